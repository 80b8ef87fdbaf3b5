// The mesh view over meshes no importer makes: random primitives whose ranges run past the
// indices or over each other, count lists of any sizes, strips, marked and unmarked index
// lists, sets whose index channels have other lengths or point past their values. The view
// must stay inside every list, give whole faces and never change the mesh.

#include "scene_mesh_view.h"
#include "b_attrib_array.h"
#include "b_json.h"
#include "log_capture.h"
#include "scene_mesh.h"
#include "scene_schema.h"
#include "test_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>

namespace {

using scene::mesh_schema;
using scene::meshColorSet_schema;
using scene::meshPrimitive_schema;
using scene::meshUVSet_schema;
using testing_support::Random;

template <class T>
base::vector<T> randomList(Random& random, std::size_t size, std::uint32_t below) {
  base::vector<T> list(size);
  for (T& value : list) value = static_cast<T>(random.below(below));
  return list;
}

// Start and count are each drawn below the index count plus eight, so a range may begin past the
// list or run up to seven past its end; with 10 indices, start 9 and count 12 reach index 21.
// Ranges of different primitives are drawn independently and may overlap.
void addPrimitive(Random& random, base::AttribArray& primitives, std::size_t indices) {
  base::AttribMap& primitive = scene::appendMap(primitives);
  primitive.attribute(meshPrimitive_schema::indexStart(), static_cast<std::uint32_t>(random.below(indices + 8)));
  primitive.attribute(meshPrimitive_schema::indexCount(), static_cast<std::uint32_t>(random.below(indices + 8)));
  // Four shapes, equally likely: a single vertex count from 0 to 6, a list of one repeated count,
  // a list of mixed counts including 0, or edge counts in place of vertex counts.
  switch (random.below(4)) {
    case 0:
      primitive.attribute(meshPrimitive_schema::vcounts(), static_cast<std::uint16_t>(random.below(7)));
      break;
    case 1: {
      const auto n = static_cast<std::uint16_t>(1 + random.below(4));
      // The repeated count n is 1 to 4, and the list holds up to 11 entries, possibly none.
      primitive.attribute(meshPrimitive_schema::vcounts(), base::vector<std::uint16_t>(random.below(12), n));
      break;
    }
    case 2:
      primitive.attribute(meshPrimitive_schema::vcounts(), randomList<std::uint16_t>(random, random.below(12), 7));
      break;
    default:
      primitive.attribute(meshPrimitive_schema::ecounts(), randomList<std::uint32_t>(random, random.below(5), 9));
  }
}

// A set holds 0 to 9 equal four-float values. Index values run below 14, so they can point past
// the values.
void addSet(Random& random, base::AttribMap& mesh, base::name_id sets, base::name_id values, std::size_t indices) {
  base::AttribMap& set = scene::appendMap(scene::arrayMember(mesh, sets));
  set.attribute(values, base::vector<base::base_vec4<float>>(random.below(10), {1, 2, 3, 4}));
  // 30% of sets get no index channel. Of the rest, 70% match the mesh's index count and the others
  // take a random length from 0 to indices plus 3.
  if (random.chance(70)) {
    const std::size_t length = random.chance(70) ? indices : random.below(indices + 4);
    set.attribute(meshUVSet_schema::indices(), randomList<std::uint32_t>(random, length, 14));
  }
}

std::unique_ptr<base::AttribMap> randomMesh(Random& random) {
  auto mesh = std::make_unique<base::AttribMap>();
  // Positions run 0 to 11 while mesh index values run below 16, so some indices name no position.
  mesh->attribute(mesh_schema::positions(), base::vector<base::base_vec3<float>>(random.below(12)));
  const std::size_t indices = random.below(40);
  // 10% of meshes have no index list, but their primitives and sets are still sized against
  // `indices`.
  if (random.chance(90)) mesh->attribute(mesh_schema::indices(), randomList<std::uint32_t>(random, indices, 16));
  // The delta flag is set independently of the index list, so the same random values are read both
  // ways.
  if (random.chance(40)) mesh->attribute(mesh_schema::indicesDeltaCompression(), true);
  base::AttribArray& primitives = scene::arrayMember(*mesh, mesh_schema::primitives());
  for (std::uint64_t k = random.below(4); k > 0; --k) addPrimitive(random, primitives, indices);
  for (std::uint64_t k = random.below(3); k > 0; --k) {
    addSet(random, *mesh, mesh_schema::uvSets(), meshUVSet_schema::UVWQ(), indices);
  }
  for (std::uint64_t k = random.below(3); k > 0; --k) {
    addSet(random, *mesh, mesh_schema::colorSets(), meshColorSet_schema::RGBA(), indices);
  }
  return mesh;
}

// The whole map is serialised, so any change the view makes to the mesh shows as a different
// string.
std::string jsonOf(const base::AttribMap& map) {
  base::JsonWriter writer;
  map.writeValue(writer);
  return std::string(writer.text());
}

TEST(MeshView, HostileMeshesGiveWholeFacesFromInsideTheirLists) {
  testing_support::LogCapture quiet;
  // Each seed builds its own mesh, and every assertion streams the seed, so a failure can be
  // replayed.
  for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
    Random random(seed);
    const auto mesh = randomMesh(random);
    const std::string before = jsonOf(*mesh);
    const scene::MeshView view(*mesh);
    const auto counts = view.polygonCounts();
    // The per-face counts must add up exactly to the index list, which only holds when each face
    // is given whole.
    ASSERT_EQ(std::accumulate(counts.begin(), counts.end(), std::size_t(0)), view.polygonIndices().size()) << seed;
    ASSERT_EQ(view.triangles().size() % 3, 0u) << seed;
    ASSERT_EQ(view.edges().size() % 2, 0u) << seed;
    for (std::size_t k = 0; k < view.uvSets().size(); ++k) {
      const std::size_t corners = view.uvCorners(k).size();
      // A set's corner list is either empty or holds one four-float value for each triangle
      // corner.
      ASSERT_TRUE(corners == 0 || corners == view.triangles().size() * 4) << seed;
    }
    for (std::size_t k = 0; k < view.colourSets().size(); ++k) {
      const std::size_t corners = view.colourCorners(k).size();
      ASSERT_TRUE(corners == 0 || corners == view.triangles().size() * 4) << seed;
    }
    ASSERT_EQ(jsonOf(*mesh), before) << seed;
  }
}

}  // namespace
