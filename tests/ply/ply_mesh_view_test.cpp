// The mesh view over imported scenes: the triangles of random files are those the
// triangulating import gives, corner values included; the view never changes the scene; and
// every kind of mesh (triangles, polygons, strips, edges, points) answers without a crash.

#include "b_json.h"
#include "log_capture.h"
#include "ply_generator.h"
#include "scene_import.h"
#include "scene_mesh_view.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace {

using testing_support::ImportedScene;

std::vector<std::uint32_t> vectorOf(std::span<const std::uint32_t> values) { return {values.begin(), values.end()}; }

// A corner as text: its vertex number and its values in every face-varying set.
std::string cornerText(const scene::MeshView& view, std::size_t corner) {
  std::string text = std::to_string(view.triangles()[corner]);
  const auto add = [&](std::span<const float> values, std::uint32_t components) {
    for (std::uint32_t c = 0; c < components && !values.empty(); ++c)
      text += fmt::format(" {}", values[corner * components + c]);
  };
  for (std::size_t k = 0; k < view.uvSets().size(); ++k) add(view.uvCorners(k), view.uvSets()[k].components);
  for (std::size_t k = 0; k < view.colourSets().size(); ++k)
    add(view.colourCorners(k), view.colourSets()[k].components);
  return text;
}

// The view's triangles as sorted texts, each starting at its smallest corner text (the
// encoding may start a triangle at another of its corners).
std::vector<std::string> triangleTexts(const scene::MeshView& view) {
  std::vector<std::string> texts;
  for (std::size_t t = 0; t + 2 < view.triangles().size(); t += 3) {
    const std::string a = cornerText(view, t), b = cornerText(view, t + 1), c = cornerText(view, t + 2);
    texts.push_back(std::min({a + "|" + b + "|" + c, b + "|" + c + "|" + a, c + "|" + a + "|" + b}));
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

std::string jsonOf(const base::AttribMap& map) {
  base::JsonWriter writer;
  map.writeValue(writer);
  return std::string(writer.text());
}

TEST(MeshView, TrianglesAreThoseOfTheTriangulatingImport) {
  testing_support::LogCapture quiet;
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    const testing_support::GeneratedFile file = testing_support::randomValidFile(seed);
    const std::string where = testing_support::describe(file);
    const ImportedScene standard = testing_support::importText(file.bytes);
    const ImportedScene triangulated =
        testing_support::importText(file.bytes, true, {{"importTriangulateMeshes", true}});
    ASSERT_TRUE(standard.loaded && triangulated.loaded) << where;
    const std::string before = jsonOf(standard.mesh());
    const scene::MeshView view(standard.mesh()), reference(triangulated.mesh());
    EXPECT_EQ(triangleTexts(view), triangleTexts(reference)) << where;
    EXPECT_EQ(vectorOf(view.edges()).size(), vectorOf(reference.edges()).size()) << where;
    EXPECT_EQ(view.positions().size(), reference.positions().size()) << where;
    EXPECT_EQ(view.normals().size(),
              testing_support::list<base::normal>(standard.mesh(), scene::mesh_schema::normals()).size())
        << where;
    // Polygons: every face whole, every vertex number a vertex.
    const auto counts = view.polygonCounts();
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), std::size_t(0)), view.polygonIndices().size()) << where;
    for (const std::span<const std::uint32_t> numbers : {view.polygonIndices(), view.triangles(), view.edges()}) {
      EXPECT_TRUE(std::all_of(numbers.begin(), numbers.end(), [&](auto n) { return n < view.positions().size(); }))
          << where;
    }
    EXPECT_EQ(jsonOf(standard.mesh()), before) << where;
  }
}

struct Shape {
  const char* name;
  const char* body;  // after the vertex element
  std::vector<std::uint32_t> polygonCounts, triangles, edges;
};

// Five vertices, then the shape's elements. The faces come out decoded: each starts at its
// smallest vertex number and the faces of a primitive are sorted.
TEST(MeshView, EveryKindOfMeshAnswers) {
  const std::string vertices = "element vertex 5\nproperty float x\nproperty float y\nproperty float z\n";
  const std::string points = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n2 2 2\n";
  const Shape shapes[] = {
      {"triangles",
       "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
       "@3 2 1 0\n3 0 3 2\n",
       {3, 3},
       {0, 2, 1, 0, 3, 2},
       {}},
      // A quad whose smallest number is on two corners: fanned from the one the import picks.
      {"polygons",
       "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
       "@4 0 1 2 3\n4 4 0 2 0\n",
       {4, 4},
       {0, 1, 2, 0, 2, 3, 0, 2, 0, 0, 0, 4},
       {}},
      {"strips",
       "element tristrips 1\nproperty list int int vertex_indices\nend_header\n"
       "@5 0 1 2 3 4\n",
       {},
       {0, 1, 2, 2, 1, 3, 2, 3, 4},
       {}},
      {"edges",
       "element edge 2\nproperty list uchar int vertex_indices\nend_header\n"
       "@2 3 1\n2 0 4\n",
       {},
       {},
       {0, 4, 1, 3}},
      // Faces too small to be polygons are still the file's faces, as a face element
      // gives them: nothing makes them edges.
      {"faces of two corners and none",
       "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
       "@2 3 1\n0\n",
       {2, 0},
       {},
       {}},
      {"points", "end_header\n@", {}, {}, {}},
  };
  for (const Shape& shape : shapes) {
    std::string body = shape.body;
    body.replace(body.find('@'), 1, points);
    const ImportedScene imported = testing_support::importText(testing_support::asciiHeader + vertices + body);
    ASSERT_TRUE(imported.loaded) << shape.name;
    const std::vector<const base::AttribMap*> meshes = scene::meshesIn(*imported.scene);
    ASSERT_EQ(meshes.size(), 1u) << shape.name;
    const scene::MeshView view(*meshes.front());
    EXPECT_EQ(view.positions().size(), 5u) << shape.name;
    EXPECT_EQ(view.positions()[4].z, 2.0f) << shape.name;
    EXPECT_TRUE(view.normals().empty() && view.uvSets().empty() && view.colourSets().empty()) << shape.name;
    EXPECT_EQ(vectorOf(view.polygonCounts()), shape.polygonCounts) << shape.name;
    EXPECT_EQ(vectorOf(view.triangles()), shape.triangles) << shape.name;
    EXPECT_EQ(vectorOf(view.edges()), shape.edges) << shape.name;
    EXPECT_TRUE(view.uvCorners(0).empty() && view.colourCorners(3).empty()) << shape.name;
  }
}

}  // namespace
