// The renderer on scenes built in memory, at the preview's default size: a wavy sphere of 1M
// vertices and 2M triangles with its faces in row order and in random order, with and without
// vertex normals, and a 2M-point scan of a wavy plane in scan order and in random order (the
// order decides how the samples are reached). And the PNG encoder on the picture it drew.

#include "b_attrib_array.h"
#include "b_normal.h"
#include "b_plugin_factory.h"
#include "b_vec.h"
#include "scene_mesh.h"
#include "scene_render.h"
#include "scene_schema.h"
#include "scene_schema_registry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using scene::mesh_schema;
using Vec3 = base::base_vec3<float>;

// The grid has side rows of side vertices; the rows do not wrap, so 999 strips of 1000 quads give
// 1,998,000 triangles.
constexpr std::uint32_t side = 1000;  // the sphere's grid: 1M vertices, 2M triangles
// The cloud lays these out in rows of floor(sqrt(2,000,000)) = 1414 points, so its last row is
// partly filled.
constexpr std::uint32_t points = 2'000'000;

base::ref<base::PluginFactory> emptyScene() {
  base::ref<base::PluginFactory> scene(new base::PluginFactory("scene"));
  scene::register_scene_schema(*scene);
  return scene;
}

// Takes the positions by value and moves them into the new mesh object, which it returns for
// further attributes.
base::IPlugin& addMesh(base::PluginFactory& scene, base::vector<Vec3> positions) {
  base::IPlugin& mesh = *scene.create(mesh_schema::typeName());
  mesh.attribute(mesh_schema::positions(), std::move(positions));
  return mesh;
}

// v runs from 0.01 to pi - 0.01, so no row sits on a pole; the normals are the positions
// themselves, directions from the centre of length r, between 0.9 and 1.1.
base::ref<base::PluginFactory> sphere(bool shuffled, bool normals) {
  base::vector<Vec3> positions;
  base::vector<base::normal> directions;
  for (std::uint32_t row = 0; row < side; ++row) {
    for (std::uint32_t column = 0; column < side; ++column) {
      const double u = 2 * M_PI * column / side, v = 0.01 + (M_PI - 0.02) * row / (side - 1);
      const double r = 1 + 0.1 * std::sin(5 * u) * std::sin(4 * v);
      const Vec3 p{float(r * std::sin(v) * std::cos(u)), float(r * std::cos(v)), float(r * std::sin(v) * std::sin(u))};
      positions.push_back(p);
      directions.push_back({p.x, p.y, p.z});
    }
  }
  std::vector<std::array<std::uint32_t, 3>> triangles;
  for (std::uint32_t row = 0; row + 1 < side; ++row) {
    for (std::uint32_t column = 0; column < side; ++column) {
      // The column wraps through % side, so column 999 joins column 0; a + side is the vertex
      // below a in the next row.
      const std::uint32_t a = row * side + column, b = row * side + (column + 1) % side;
      triangles.push_back({a, a + side, b});
      triangles.push_back({b, a + side, b + side});
    }
  }
  // A fixed seed gives the same face order on each run.
  if (shuffled) std::shuffle(triangles.begin(), triangles.end(), std::mt19937(1));
  base::vector<std::uint32_t> indices;
  for (const auto& triangle : triangles) indices.insert(indices.end(), triangle.begin(), triangle.end());
  base::ref<base::PluginFactory> scene = emptyScene();
  base::IPlugin& mesh = addMesh(*scene, std::move(positions));
  if (normals) mesh.attribute(mesh_schema::normals(), std::move(directions));
  // One primitive spans every index from 0, with 3 in its vcounts for the triangles.
  base::AttribMap& primitive = scene::appendMap(scene::arrayMember(mesh, mesh_schema::primitives()));
  primitive.attribute(scene::meshPrimitive_schema::indexStart(), std::uint32_t{0});
  // The count is read here, before the indices are moved into the mesh below.
  primitive.attribute(scene::meshPrimitive_schema::indexCount(), static_cast<std::uint32_t>(indices.size()));
  primitive.attribute(scene::meshPrimitive_schema::vcounts(), std::uint16_t{3});
  mesh.attribute(mesh_schema::indices(), std::move(indices));
  return scene;
}

// The cloud is a mesh with positions alone, no indices or primitives. Point i = 1414 starts the
// second row at x = 0, y = 1/1414.
base::ref<base::PluginFactory> cloud(bool shuffled) {
  base::vector<Vec3> positions;
  const auto across = static_cast<std::uint32_t>(std::sqrt(double(points)));
  for (std::uint32_t i = 0; i < points; ++i) {
    const float x = float(i % across) / across, y = float(i / across) / across;
    positions.push_back({x, y, 0.1f * std::sin(10 * x) * std::cos(7 * y)});
  }
  if (shuffled) std::shuffle(positions.begin(), positions.end(), std::mt19937(2));
  base::ref<base::PluginFactory> scene = emptyScene();
  addMesh(*scene, std::move(positions));
  return scene;
}

// Each iteration draws the whole scene with default options; DoNotOptimize keeps the picture from
// being dropped.
void render(benchmark::State& state, const base::PluginFactory& scene) {
  for (auto _ : state) benchmark::DoNotOptimize(scene::renderScene(scene, {}));
}

// The scene is built before render runs its loop, so only drawing is timed.
void BM_Render(benchmark::State& state, bool mesh, bool shuffled, bool normals) {
  const base::ref<base::PluginFactory> scene = mesh ? sphere(shuffled, normals) : cloud(shuffled);
  render(state, *scene);
}

// The arguments are mesh, shuffled and normals, in that order.
BENCHMARK_CAPTURE(BM_Render, sphere_rows, true, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, sphere_random, true, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, sphere_random_normals, true, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, cloud_scan, false, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, cloud_random, false, true, false)->Unit(benchmark::kMillisecond);

// The picture is drawn once, outside the loop, so only the PNG encoding is timed.
void BM_EncodePng(benchmark::State& state) {
  const base::ref<base::PluginFactory> scene = sphere(false, false);
  const scene::Image picture = scene::renderScene(*scene, {});
  for (auto _ : state) benchmark::DoNotOptimize(scene::encodePng(picture));
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);

}  // namespace
