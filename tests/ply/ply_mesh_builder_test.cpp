// The mesh builder on its own: a file read into it gives plain columns, without a plug-in or
// a scene; committed to a factory it gives what the plug-in's import gives; and a commit
// that fails at any step leaves the factory as it was.

#include "ply_mesh_builder.h"
#include "b_exception.h"
#include "log_capture.h"
#include "ply_generator.h"
#include "scene_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::asciiHeader;
using testing_support::LogCapture;

// `text` read into a builder.
void build(ply::MeshBuilder& builder, const std::string& text) {
  base::Stream stream = base::memStream(text.data(), static_cast<std::int64_t>(text.size()));
  ASSERT_EQ(builder.read(stream), ply::ReadResult::complete);
}

// The objects of `factory` as JSON, in order.
std::string json(const base::PluginFactory& factory) {
  base::JsonWriter writer;
  writer.beginArray();
  for (const auto& object : factory.objects()) {
    if (object) object->writeValue(writer);
  }
  writer.endArray();
  return std::string(writer.text());
}

const std::string quadsWithColours = asciiHeader +
                                     "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                                     "property uchar grade\nelement face 2\nproperty list uchar int vertex_indices\n"
                                     "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                                     "element material 1\nproperty uchar diffuse_red\nproperty uchar diffuse_green\n"
                                     "property uchar diffuse_blue\nend_header\n"
                                     "0 0 0 7\n1 0 0 8\n1 1 0 9\n0 1 0 10\n"
                                     "3 2 1 0 255 0 0\n3 0 2 3 0 255 0\n255 255 255\n";

TEST(MeshBuilder, FillsPlainColumnsFromAFile) {
  LogCapture quiet;
  ply::MeshBuilder builder({.keepCustomProperties = true, .threads = {}});
  build(builder, quadsWithColours);
  const ply::MeshColumns& columns = builder.columns();
  ASSERT_TRUE(columns.hasPositions);
  EXPECT_EQ(columns.positions.size(), 4u);
  EXPECT_EQ(columns.positions[2], (base::base_vec3<float>{1, 1, 0}));
  EXPECT_EQ(columns.indices, (base::vector<std::uint32_t>{2, 1, 0, 0, 2, 3}));
  ASSERT_EQ(columns.primitives.size(), 1u);
  EXPECT_EQ(columns.primitives[0].vcounts, (base::vector<std::uint16_t>{3, 3}));
  EXPECT_EQ(columns.primitives[0].indexCount, 6u);
  // One colour per face, each corner pointing at its face's colour.
  ASSERT_EQ(columns.colourSets.size(), 1u);
  EXPECT_EQ(columns.colourSets[0].rgb[1], (base::base_vec3<float>{0, 1, 0}));
  EXPECT_EQ(columns.colourSets[0].corners.indices, (base::vector<std::uint32_t>{0, 0, 0, 1, 1, 1}));
  ASSERT_EQ(columns.kept.size(), 1u);
  EXPECT_EQ(columns.kept[0].origin.attribute, "ply:grade");
  EXPECT_EQ(std::get<base::vector<std::uint8_t>>(columns.kept[0].values), (base::vector<std::uint8_t>{7, 8, 9, 10}));
  EXPECT_EQ(columns.materials.diffuse.size(), 1u);
}

// Random valid files of every kind, committed to a plain factory, give the plug-in's scene.
TEST(MeshBuilder, CommitsWhatThePluginImports) {
  LogCapture quiet;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    const testing_support::GeneratedFile file = testing_support::randomValidFile(seed);
    ply::MeshBuilder builder({.keepCustomProperties = true, .threads = {}});
    build(builder, file.bytes);
    base::ref<base::PluginFactory> factory(new base::PluginFactory("scene"));
    scene::register_scene_schema(*factory);
    builder.commit(*factory);
    const testing_support::ImportedScene imported =
        testing_support::importText(file.bytes, true, {{"importCustomProperties", true}});
    EXPECT_EQ(json(*factory), imported.json()) << testing_support::describe(file);
  }
}

// A factory that cannot make each type in turn: the commit throws, and the factory holds the
// objects it held, in their places, empty slots included.
TEST(MeshBuilder, FailedCommitLeavesTheFactoryAsItWas) {
  LogCapture quiet;
  for (const base::name_id type : {scene::mesh_schema::typeName(), scene::principalMaterial_schema::typeName(),
                                   scene::node_schema::typeName(), scene::scene_schema::typeName()}) {
    base::ref<base::PluginFactory> factory(new base::PluginFactory("scene"));
    scene::register_scene_schema(*factory);
    factory->create(scene::node_schema::typeName());
    factory->create(scene::node_schema::typeName());
    factory->remove(1);
    const std::vector<base::ref<base::IPlugin>> before(factory->objects().begin(), factory->objects().end());
    ASSERT_TRUE(factory->unregisterDesc(type));
    ply::MeshBuilder builder({});
    build(builder, quadsWithColours);
    EXPECT_THROW(builder.commit(*factory), base::exception) << base::text(type);
    EXPECT_EQ(std::vector<base::ref<base::IPlugin>>(factory->objects().begin(), factory->objects().end()), before)
        << base::text(type);
  }
}

}  // namespace
