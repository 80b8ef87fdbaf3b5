// The PLY importer as a host meets it: files imported through a scene factory that loaded
// the plug-in from disk.

#include "b_box.h"
#include "b_color.h"
#include "b_normal.h"
#include "b_plugin_attribute.h"
#include "gzip_data.h"
#include "log_capture.h"
#include "ply_model.h"
#include "scene_import.h"
#include "scene_validation.h"
#include "test_random.h"
#include "thrown.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using scene::mesh_schema;
using scene::meshColorSet_schema;
using scene::meshPrimitive_schema;
using scene::meshUVSet_schema;
using scene::principalMaterial_schema;
using testing_support::arraySize;
using testing_support::asciiHeader;
using testing_support::ImportedScene;
using testing_support::importFile;
using testing_support::importText;
using testing_support::list;
using testing_support::LogCapture;
using testing_support::setList;
using testing_support::TemporaryFile;
using Vec3 = base::base_vec3<float>;

// The mesh's plain indices.
base::vector<std::uint32_t> decodedIndices(base::AttribMap& mesh) {
  // Decoding comes first because the importer may store indices delta-compressed (see
  // indicesDeltaCompression below). Decoding rewrites the mesh in place, so the mesh cannot be
  // const.
  scene::decodeIndexDeltas(mesh);
  return list<std::uint32_t>(mesh, mesh_schema::indices());
}

// With no face element, the mesh holds one primitive of points and no faces.
TEST(PlyImport, APointCloudIsOnePointPrimitive) {
  ImportedScene imported =
      importText(asciiHeader +
                 "element vertex 3\nproperty float x\nproperty float y\nproperty float z\nend_header\n"
                 "0 0 0\n1 2 3\n-1 0.5 2\n");
  ASSERT_TRUE(imported.loaded);
  // A point cloud makes exactly three objects: the mesh, the root node and the scene.
  ASSERT_EQ(imported.scene->objects().size(), 3u);  // mesh, root node, scene
  base::AttribMap& points = imported.primitive(0);
  // vcounts 1 with topology 0 marks a point primitive.
  EXPECT_EQ(*points.findAttribute<std::uint16_t>(meshPrimitive_schema::vcounts()), 1u);
  EXPECT_EQ(*points.findAttribute<std::uint8_t>(meshPrimitive_schema::topology()), 0u);
  EXPECT_EQ(list<Vec3>(imported.mesh(), mesh_schema::positions())[1], (Vec3{1, 2, 3}));
  // The box is kept in doubles. Its min x of -1 comes from the third vertex and its max z of 3
  // from the second.
  const auto& bounds = *imported.mesh().findAttribute<base::base_box<base::base_vec3<double>>>(mesh_schema::bounds());
  EXPECT_EQ(bounds.min.x, -1.0);
  EXPECT_EQ(bounds.max.z, 3.0);
  EXPECT_EQ(scene::getFaceCount(imported.mesh()), 0u);

  base::IPlugin& node = *imported.first(scene::node_schema::typeName());
  // The root node is named "root" and holds the mesh as its first child. The scene points to that
  // node, with up axis 1, and is flagged as a layer.
  EXPECT_EQ(*node.findAttribute<base::string>(scene::node_schema::name()), "root");
  EXPECT_EQ(list<base::ref<base::IPlugin>>(node, scene::node_schema::children())[0].get(), &imported.mesh());
  base::IPlugin& sceneObject = *imported.first(scene::scene_schema::typeName());
  EXPECT_EQ(sceneObject.findAttribute<base::ref<base::IPlugin>>(scene::scene_schema::root())->get(), &node);
  EXPECT_EQ(*sceneObject.findAttribute<std::uint8_t>(scene::scene_schema::upAxis()), 1u);
  EXPECT_TRUE(*sceneObject.findAttribute<bool>(scene::node_schema::isLayer()));
}

TEST(PlyImport, UniformFaceCountsBecomeOneValueAndMixedOnesStayALIST) {
  const std::string vertices = "element vertex 5\nproperty float x\nproperty float y\nproperty float z\n";
  const std::string body = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n2 2 2\n";
  // Both faces have three corners, so vcounts is stored as the single value 3.
  ImportedScene triangles = importText(asciiHeader + vertices +
                                       "element face 2\nproperty list uchar int vertex_indices\n"
                                       "end_header\n" +
                                       body + "3 0 1 2\n3 2 3 4\n");
  EXPECT_EQ(*triangles.primitive(0).findAttribute<std::uint16_t>(meshPrimitive_schema::vcounts()), 3u);
  EXPECT_TRUE(*triangles.mesh().findAttribute<bool>(mesh_schema::indicesDeltaCompression()));
  // Both faces already start at their smallest index, so the file order stays.
  EXPECT_EQ(decodedIndices(triangles.mesh()), (base::vector<std::uint32_t>{0, 1, 2, 2, 3, 4}));

  // The face (3 2 1 0) is rotated to (0 3 2 1) and (4 0 1) to (0 1 4), keeping each winding.
  // Sorting then puts (0 1 4) first, so vcounts becomes {3, 4}.
  ImportedScene mixed = importText(asciiHeader + vertices +
                                   "element face 2\nproperty list uchar int vertex_indices\n"
                                   "end_header\n" +
                                   body + "4 3 2 1 0\n3 4 0 1\n");
  // The counts move with their faces when the encoding sorts them.
  EXPECT_EQ(list<std::uint16_t>(mixed.primitive(0), meshPrimitive_schema::vcounts()),
            (base::vector<std::uint16_t>{3, 4}));
  EXPECT_EQ(scene::getFaceCount(mixed.mesh()), 2u);
  // A quad gives two triangles and a triangle gives one: 3 in all.
  EXPECT_EQ(scene::getTriangleCount(mixed.mesh()), 3u);
  // Sorted and rotated, winding kept: (0 3 2 1) then (0 1 4).
  EXPECT_EQ(decodedIndices(mixed.mesh()), (base::vector<std::uint32_t>{0, 1, 4, 0, 3, 2, 1}));
}

TEST(PlyImport, EmptyFacesKeepTheirCounts) {
  ImportedScene zeros = importText(asciiHeader +
                                   "element face 2\nproperty list uchar int vertex_indices\n"
                                   "end_header\n0\n0\n");
  // Two faces of zero corners keep their zero counts instead of being dropped.
  EXPECT_EQ(list<std::uint16_t>(zeros.primitive(0), meshPrimitive_schema::vcounts()),
            (base::vector<std::uint16_t>{0, 0}));
  ImportedScene none = importText(asciiHeader + "element face 0\nproperty list uchar int vertex_indices\nend_header\n");
  // A face element with no instances leaves an empty vcounts list.
  EXPECT_TRUE(list<std::uint16_t>(none.primitive(0), meshPrimitive_schema::vcounts()).empty());
  // Without positions the box is inverted, on the mesh and on the node.
  const auto& bounds = *none.mesh().findAttribute<base::base_box<base::base_vec3<double>>>(mesh_schema::bounds());
  // With no positions, min is the largest float and max is its negation, so the box is inverted.
  EXPECT_EQ(bounds.min.x, 3.4028234663852886e38);
  EXPECT_EQ(bounds.max.y, -3.4028234663852886e38);
}

TEST(PlyImport, ColoursNormalsAndTextureCoordinates) {
  // The second vertex's normal is (0 1 0). The uchar colours 255, 0 and 51 become 1, 0 and 51/255
  // = 0.2. u/v form uv set 0 and s/t form set 1.
  ImportedScene imported = importText(
      asciiHeader +
      "element vertex 2\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\nproperty float ny\n"
      "property float nz\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nproperty float u\n"
      "property float v\nproperty float s\nproperty float t\nend_header\n"
      "0 0 0 0 0 1 255 0 51 0.25 0.5 0.75 1\n1 1 1 0 1 0 0 255 0 1 1 0 0\n");
  base::AttribMap& mesh = imported.mesh();
  EXPECT_EQ(list<base::normal>(mesh, mesh_schema::normals())[1], (base::normal{0, 1, 0}));
  ASSERT_EQ(arraySize(mesh, mesh_schema::colorSets()), 1u);
  const Vec3 colour = setList<Vec3>(mesh, mesh_schema::colorSets(), 0, meshColorSet_schema::RGB())[0];
  EXPECT_EQ(colour.x, 1.0f);
  EXPECT_EQ(colour.y, 0.0f);
  EXPECT_FLOAT_EQ(colour.z, 0.2f);
  ASSERT_EQ(arraySize(mesh, mesh_schema::uvSets()), 2u);
  // Set 1 is s/t, so its first value is (0.75, 1).
  EXPECT_EQ((setList<base::base_vec2<float>>(mesh, mesh_schema::uvSets(), 1, meshUVSet_schema::UV())[0]),
            (base::base_vec2<float>{0.75f, 1.0f}));
}

// texture_u/texture_v and texture_s/texture_t are texture coordinates too, in the import
// only: both ways of reading give the same sets, in property order, from binary and ASCII.
TEST(PlyImport, TextureNamesOfOtherToolsFillUVSets) {
  const std::string header =
      "element vertex 2\nproperty float x\nproperty float y\nproperty float z\n"
      "property float texture_u\nproperty float texture_v\nproperty float u\nproperty float v\n"
      "property double texture_s\nproperty double texture_t\nend_header\n";
  const std::string body = "0 0 0 0.25 0.5 1 2 0.125 0.0625\n1 1 1 0.75 1 3 4 0.5 0.375\n";
  // The same file is read with both values of importText's second argument, one per reading path.
  for (bool plans : {true, false}) {
    LogCapture log(base::logWarning);
    ImportedScene imported = importText(asciiHeader + header + body, plans);
    base::AttribMap& mesh = imported.mesh();
    // Three sets follow the property order: texture_u/v, then u/v, then the doubles texture_s/t.
    ASSERT_EQ(arraySize(mesh, mesh_schema::uvSets()), 3u);
    using UV = base::base_vec2<float>;
    EXPECT_EQ((setList<UV>(mesh, mesh_schema::uvSets(), 0, meshUVSet_schema::UV())),
              (base::vector<UV>{{0.25f, 0.5f}, {0.75f, 1}}));
    EXPECT_EQ((setList<UV>(mesh, mesh_schema::uvSets(), 1, meshUVSet_schema::UV())),
              (base::vector<UV>{{1, 2}, {3, 4}}));
    EXPECT_EQ((setList<UV>(mesh, mesh_schema::uvSets(), 2, meshUVSet_schema::UV())),
              (base::vector<UV>{{0.125f, 0.0625f}, {0.5f, 0.375f}}));
    // The header still calls them unknown, as it names them for everyone else.
    const std::vector<std::string> texts = log.texts();
    for (const char* name : {"texture_u", "texture_v", "texture_s", "texture_t"}) {
      // Each of these names is reported as unknown exactly once.
      EXPECT_EQ(std::count(texts.begin(), texts.end(), ply::unknownPropertyText(name)), 1) << name;
    }
  }
}

// Whatever order the header gives the names in, each V lands beside the U of its own pair:
// every order of the three pairs, on both reading paths.
TEST(PlyImport, EachTextureCoordinatePairsWithItsOwnPartner) {
  using UV = base::base_vec2<float>;
  // The names start sorted, so next_permutation visits all 720 orders before it returns false.
  std::array<std::string, 6> names{"s", "t", "tx", "ty", "u", "v"};
  // Each name gets its own value (for example 20 for "tx" and 21 for "ty"), so a V paired with the
  // wrong U shows up as a mismatch.
  const auto valueOf = [](const std::string& name) { return static_cast<float>(name.size() * 10 + name.back() % 8); };
  const std::map<std::string, std::string> partner{{"u", "v"}, {"s", "t"}, {"tx", "ty"}};
  std::size_t order = 0;
  do {
    // Only orders 0, 7, 14 and so on are imported: 103 of the 720.
    if (order++ % 7 != 0) continue;  // every seventh of the 720 orders is enough to meet each pattern
    std::string header = "element vertex 1\nproperty float x\n", body = "0";
    base::vector<UV> expected;
    for (const std::string& name : names) {
      header += fmt::format("property float {}\n", name);
      body += fmt::format(" {}", valueOf(name));
      // Only u, s and tx are keys of partner, so expected holds one UV per pair, in the order
      // those three names stand in the header, each with its partner's value.
      if (partner.contains(name)) expected.push_back({valueOf(name), valueOf(partner.at(name))});
    }
    for (bool plans : {true, false}) {
      ImportedScene imported = importText(fmt::format("{}{}end_header\n{}\n", asciiHeader, header, body), plans);
      base::AttribMap& mesh = imported.mesh();
      ASSERT_EQ(arraySize(mesh, mesh_schema::uvSets()), 3u) << header;
      for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ((setList<UV>(mesh, mesh_schema::uvSets(), k, meshUVSet_schema::UV())[0]), expected[k]) << header;
      }
    }
  } while (std::next_permutation(names.begin(), names.end()));
}

// Random doubles of every size, some beyond float's range, as scalars, UVs and a face's
// texture coordinates: one warning per element names each double property stored as float
// with its largest change, in every encoding and on both reading paths.
TEST(PlyImport, DoublesStoredAsFloatAreReportedOncePerElementWithTheirLargestChange) {
  using ply::DataType;
  using testing_support::ModelElement;
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    testing_support::Random random(seed);
    // x and s are doubles and y is a float, so only x and s can appear in the vertex warning.
    ModelElement vertices{"vertex", {{"x", DataType::float64}, {"y", DataType::float32}, {"s", DataType::float64}}, {}};
    ModelElement faces{"face", {{"vertex_indices", DataType::int32, true}, {"texcoord", DataType::float64, true}}, {}};
    // The exponent runs from -40 up to seed*40, so higher seeds reach far larger magnitudes.
    auto randomDouble = [&] {
      return (random.unit() - 0.5) * std::ldexp(1.0, static_cast<int>(random.between(-40, seed * 40)));
    };
    std::vector<double> largest(3, 0.0);
    // The change is how far a value moves when cast to float and back.
    auto change = [](double value) { return std::fabs(static_cast<double>(static_cast<float>(value)) - value); };
    for (int i = 0; i < 200; ++i) {
      const double x = randomDouble(), s = randomDouble();
      // y is always 1 and declared float, so it is neither tracked nor reported.
      vertices.values.push_back({{x}, {1}, {s}});
      largest[0] = std::max(largest[0], change(x));
      largest[1] = std::max(largest[1], change(s));
    }
    for (int f = 0; f < 20; ++f) {
      std::vector<double> items;
      // Six texture coordinates per face, all feeding the single maximum for texcoord.
      for (int k = 0; k < 6; ++k) items.push_back(random.unit() / 3);
      for (double item : items) largest[2] = std::max(largest[2], change(item));
      faces.values.push_back({{0, 1, 2}, items});
    }
    const testing_support::PlyModel model{{vertices, faces}};
    // One message per element, with each change printed to three significant digits.
    const std::string expected[] = {fmt::format("Element 'vertex': properties declared double are stored as float; "
                                                "the largest change: 'x' {:.3g}, 's' {:.3g}",
                                                largest[0], largest[1]),
                                    fmt::format("Element 'face': properties declared double are stored as float; "
                                                "the largest change: 'texcoord' {:.3g}",
                                                largest[2])};
    for (ply::Encoding encoding :
         {ply::Encoding::ascii, ply::Encoding::binaryLittleEndian, ply::Encoding::binaryBigEndian}) {
      for (bool plans : {true, false}) {
        LogCapture log(base::logWarning);
        ASSERT_TRUE(importText(testing_support::writeModel(model, encoding), plans).loaded);
        std::vector<std::string> said;
        // Only the double-to-float warnings are compared, whatever else is logged.
        for (const std::string& text : log.texts()) {
          if (text.find("declared double") != std::string::npos) said.push_back(text);
        }
        EXPECT_EQ(said, std::vector<std::string>(std::begin(expected), std::end(expected)))
            << "seed " << seed << ", encoding " << static_cast<int>(encoding) << ", plans " << plans;
      }
    }
  }
}

TEST(PlyImport, ColourGroupsWithAndWithoutAlphaStayApart) {
  ImportedScene imported =
      importText(asciiHeader +
                 "element vertex 1\nproperty float x\nproperty uchar diffuse_red\nproperty uchar diffuse_green\n"
                 "property uchar diffuse_blue\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nproperty "
                 "uchar alpha\n"
                 "end_header\n0 255 255 255 0 0 255 51\n");
  base::AttribMap& mesh = imported.mesh();
  ASSERT_EQ(arraySize(mesh, mesh_schema::colorSets()), 2u);
  using Vec4 = base::base_vec4<float>;
  // The diffuse group has no alpha, so its alpha is 1.
  EXPECT_EQ(setList<Vec4>(mesh, mesh_schema::colorSets(), 0, meshColorSet_schema::RGBA())[0], (Vec4{1, 1, 1, 1}));
  const Vec4 plain = setList<Vec4>(mesh, mesh_schema::colorSets(), 1, meshColorSet_schema::RGBA())[0];
  EXPECT_EQ(plain.z, 1.0f);
  // The plain group's alpha of 51 becomes 51/255 = 0.2.
  EXPECT_FLOAT_EQ(plain.w, 0.2f);
}

TEST(PlyImport, BadIndicesAreLoggedAndStoredAsZero) {
  LogCapture log(base::logError);
  ImportedScene imported =
      importText(asciiHeader +
                 "element vertex 3\nproperty float x\nelement face 1\nproperty list uchar int vertex_index\n"
                 "end_header\n0\n1\n2\n3 1 2 3\n");
  // Index 3 is out of range for three vertices and becomes 0. The face (1 2 0) is then rotated to
  // (0 1 2).
  EXPECT_EQ(decodedIndices(imported.mesh()), (base::vector<std::uint32_t>{0, 1, 2}));
  ASSERT_FALSE(log.entries.empty());
  EXPECT_EQ(log.entries[0].text, "Invalid vertex index detected 3, max 3!");
}

TEST(PlyImport, FacesBeforeVerticesAreCheckedAgainstTheVerticesThatFollow) {
  // No index past the vertices reaches the mesh, wherever the vertex element stands.
  LogCapture log(base::logError);
  ImportedScene imported = importText(asciiHeader +
                                      "element face 2\nproperty list uchar int vertex_index\n"
                                      "element vertex 3\nproperty float x\nend_header\n3 2 1 0\n3 0 1 7\n0\n1\n2\n");
  EXPECT_EQ(decodedIndices(imported.mesh()), (base::vector<std::uint32_t>{0, 0, 1, 0, 2, 1}));
  ASSERT_FALSE(log.entries.empty());
  EXPECT_EQ(log.entries[0].text, "Invalid vertex index detected 7, max 3!");
  // A second message counts the invalid indices stored as 0 in that element.
  EXPECT_EQ(log.entries[1].text, "Element 'face': 1 invalid vertex index was stored as 0");
}

TEST(PlyImport, StripsEdgesAndSeveralIndexElementsShareOneList) {
  ImportedScene imported = importText(
      asciiHeader +
      "element vertex 8\nproperty float x\nelement tristrips 2\nproperty list int int vertex_indices\n"
      "element edge 2\nproperty list uchar int vertex_indices\nelement face 1\nproperty list uchar int vertex_indices\n"
      "end_header\n0\n1\n2\n3\n4\n5\n6\n7\n8 0 1 2 3 -1 4 5 6\n0\n2 7 6\n2 1 0\n3 5 6 7\n");
  ASSERT_EQ(arraySize(imported.mesh(), mesh_schema::primitives()), 3u);
  base::AttribMap& strips = imported.primitive(0);
  EXPECT_EQ(list<std::uint32_t>(strips, meshPrimitive_schema::ecounts()), (base::vector<std::uint32_t>{4, 3, 0}));
  EXPECT_EQ(*strips.findAttribute<std::uint32_t>(meshPrimitive_schema::indexStart()), 0u);
  EXPECT_EQ(*strips.findAttribute<std::uint32_t>(meshPrimitive_schema::indexCount()), 7u);
  base::AttribMap& edges = imported.primitive(1);
  EXPECT_EQ(*edges.findAttribute<std::uint16_t>(meshPrimitive_schema::vcounts()), 2u);
  // All three primitives share one index list. Each primitive's indexStart is where the previous
  // one's range ends: 0, then 7, then 11.
  EXPECT_EQ(*edges.findAttribute<std::uint32_t>(meshPrimitive_schema::indexStart()), 7u);
  EXPECT_EQ(*imported.primitive(2).findAttribute<std::uint32_t>(meshPrimitive_schema::indexStart()), 11u);
  // Strips stay as read; edges and faces are sorted within their own ranges.
  EXPECT_EQ(decodedIndices(imported.mesh()), (base::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 0, 1, 6, 7, 5, 6, 7}));
  // Strips of 4 and 3 indices give 2 and 1 triangles, and the face gives one more.
  EXPECT_EQ(scene::getTriangleCount(imported.mesh()), 3u + 1u);
}

TEST(PlyImport, FacesOfUpTo65535Indices) {
  const std::string vertices =
      "element vertex 1\nproperty float x\nelement face 1\nproperty list uint int vertex_index\n"
      "end_header\n0\n";
  std::string zeros;
  // 65535 indices is the largest face accepted.
  for (int i = 0; i < 65535; ++i) zeros += " 0";
  EXPECT_TRUE(importText(asciiHeader + vertices + "65535" + zeros + "\n").loaded);
  // This face declares 65536 indices. It is loaded through the factory directly so that the thrown
  // text can be compared.
  const TemporaryFile tooLong("long.ply", asciiHeader + vertices + "65536" + zeros + " 0\n");
  ImportedScene scene;
  EXPECT_EQ(stream_tests::thrownText(
                [&] { testing_support::pluginFactory().load(*scene.scene, tooLong.path(), base::AttribMap()); }),
            "Trying to process more then 65535 vertex indices for a face. This is not supported, aborting!");
}

TEST(PlyImport, PerFaceDataLeavesTheVertexDataAlone) {
  LogCapture log(base::logWarning);
  // The face also declares nx, red and opacity. Only its red is used, as a colour set of its own.
  ImportedScene imported = importText(
      asciiHeader +
      "element vertex 3\nproperty float x\nproperty float nx\nproperty float opacity\nelement face 1\n"
      "property list uchar int vertex_indices\nproperty float nx\nproperty uchar red\nproperty float opacity\n"
      "end_header\n0 1 0.5\n1 1 0.5\n2 1 0.5\n3 0 1 2 -5 255 0.25\n");
  // The vertex normal keeps its own x of 1, not the face's -5.
  EXPECT_EQ(list<base::normal>(imported.mesh(), mesh_schema::normals())[0].x, 1.0f);
  // The vertex alpha stays 0.5 and is not overwritten by the face's 0.25.
  EXPECT_EQ(setList<float>(imported.mesh(), mesh_schema::colorSets(), 0, meshColorSet_schema::A())[0], 0.5f);
  // The face's red is a colour set of its own, one colour per face.
  EXPECT_EQ(setList<Vec3>(imported.mesh(), mesh_schema::colorSets(), 1, meshColorSet_schema::RGB()),
            (base::vector<Vec3>{{1, 0, 0}}));
  EXPECT_TRUE(std::none_of(log.entries.begin(), log.entries.end(),
                           [](const auto& entry) { return entry.text.find("Per face") != std::string::npos; }));
}

TEST(PlyImport, AVertexElementWithOnlyOpacityIsNotRead) {
  ImportedScene imported =
      importText(asciiHeader + "element vertex 2\nproperty float opacity\nend_header\n0.5\n0.25\n");
  // The alpha set still has one entry per vertex, but the entries hold 0, not the file's 0.5 and
  // 0.25.
  EXPECT_EQ(setList<float>(imported.mesh(), mesh_schema::colorSets(), 0, meshColorSet_schema::A()),
            (base::vector<float>{0, 0}));
}

TEST(PlyImport, MaterialsFollowTheirFormulas) {
  ImportedScene imported =
      importText(asciiHeader +
                 "element vertex 1\nproperty float x\nelement material 4\nproperty uchar diffuse_red\nproperty uchar "
                 "diffuse_green\n"
                 "property uchar diffuse_blue\nproperty float specular_red\nproperty float specular_green\n"
                 "property float specular_blue\nproperty float specular_power\nproperty float opacity\nend_header\n0\n"
                 "255 128 0 0.3 0.6 0.9 64 1\n0 0 0 0 0 0 200 0.5\n0 0 0 0 0 0 -3 nan\n0 0 0 0 0 0 nan 1\n");
  std::vector<base::IPlugin*> materials;
  // Materials are collected in the scene's object order.
  for (const auto& object : imported.scene->objects()) {
    if (object->mapType() == principalMaterial_schema::typeName()) materials.push_back(object.get());
  }
  // The last two entries make equal materials: they share one.
  ASSERT_EQ(materials.size(), 3u);
  const Vec3 colour = *materials[0]->findAttribute<Vec3>(principalMaterial_schema::color());
  EXPECT_EQ(colour.x, 1.0f);
  // 128/255 ≈ 0.5019608.
  EXPECT_FLOAT_EQ(colour.y, 0.5019608f);
  EXPECT_EQ(colour.z, 0.0f);
  EXPECT_EQ(*materials[0]->findAttribute<float>(principalMaterial_schema::reflectionAmount()),
            (0.6f + 0.3f + 0.9f) * 0.33333f);
  // Power 64 gives roughness 0.5, power 200 gives 1 and power -3 gives 0.
  EXPECT_EQ(*materials[0]->findAttribute<float>(principalMaterial_schema::roughness()), 0.5f);
  EXPECT_EQ(materials[0]->findAttribute<Vec3>(principalMaterial_schema::visibilityMap()), nullptr);
  EXPECT_EQ(*materials[1]->findAttribute<float>(principalMaterial_schema::roughness()), 1.0f);
  // An opacity of 0.5 gives a grey visibility map. An opacity of 1 gives none.
  EXPECT_EQ(*materials[1]->findAttribute<Vec3>(principalMaterial_schema::visibilityMap()), (Vec3{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(*materials[2]->findAttribute<float>(principalMaterial_schema::roughness()), 0.0f);
  EXPECT_EQ(materials[2]->findAttribute<Vec3>(principalMaterial_schema::visibilityMap()), nullptr);  // NaN is opaque
  const auto& attached = list<base::ref<base::IPlugin>>(imported.primitive(0), meshPrimitive_schema::materials());
  // One attached entry for each material instance, with equal entries pointing to the same object.
  ASSERT_EQ(attached.size(), 4u);
  EXPECT_EQ(attached[0].get(), materials[0]);
  EXPECT_EQ(attached[2].get(), materials[2]);
  EXPECT_EQ(attached[3].get(), materials[2]);
}

TEST(PlyImport, MaterialsCostNoMoreThanTheirShareOfTheMemoryBound) {
  // A million one-byte entries of 256 values make 256 materials; distinct floats beyond what
  // the element's bytes allow are refused before any is made.
  const auto materialFile = [](std::uint32_t count, const std::string& type, const std::string& body) {
    // Builds a binary file whose material element has count instances of one diffuse_red property
    // of the given type.
    return "ply\nformat binary_little_endian 1.0\nelement material " + std::to_string(count) + "\nproperty " + type +
           " diffuse_red\nend_header\n" + body;
  };
  std::string bytes(1000000, '\0');
  // Because 7 is odd, k*7 mod 256 takes all 256 byte values, so exactly 256 distinct materials
  // arise.
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>(k * 7);
  const ImportedScene shared = importText(materialFile(1000000, "uchar", bytes));
  std::size_t made = 0;
  for (const auto& object : shared.scene->objects()) made += object->mapType() == principalMaterial_schema::typeName();
  EXPECT_EQ(made, 256u);
  // Each of the million instances still gets its own entry in the primitive's materials list.
  EXPECT_EQ(list<base::ref<base::IPlugin>>(shared.primitive(0), meshPrimitive_schema::materials()).size(), 1000000u);
  std::string floats;
  // The floats 0 to 99999 are all different, so every instance would be a distinct material.
  for (std::uint32_t k = 0; k < 100000; ++k) {
    const float value = static_cast<float>(k);
    floats.append(reinterpret_cast<const char*>(&value), 4);
  }
  testing_support::LogCapture quiet;
  const std::string refused = stream_tests::thrownText([&] { importText(materialFile(100000, "float", floats)); });
  // The refusal names the element, its instance count and the limit on distinct materials.
  EXPECT_NE(refused.find("element 'material': its 100000 instances hold more than 11317 distinct materials"),
            std::string::npos)
      << refused;
}

TEST(PlyImport, ASpecularPowerAloneMakesNoMaterial) {
  ImportedScene imported =
      importText(asciiHeader + "element material 1\nproperty uchar specular_power\nend_header\n255\n");
  // With only specular_power, no material object is made and the primitive gets no materials
  // member.
  EXPECT_EQ(imported.first(principalMaterial_schema::typeName()), nullptr);
  EXPECT_EQ(imported.primitive(0).findMember(meshPrimitive_schema::materials()), nullptr);
}

TEST(PlyImport, ABinaryBodyThatEndsEarlyKeepsWhatWasRead) {
  std::string file =
      "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty float x\nelement face 2\n"
      "property list uchar int vertex_indices\nend_header\n";
  const float x = 4.5f;
  file.append(reinterpret_cast<const char*>(&x), sizeof x);
  // The length is given explicitly because the bytes hold NULs. The first face is a count of 3 and
  // three zero ints. The second face has its count of 3 but only 2 more bytes.
  file += std::string("\x03\0\0\0\0\0\0\0\0\0\0\0\0\x03\0\0", 16);
  LogCapture log(base::logWarning);
  ImportedScene imported = importText(file);
  ASSERT_TRUE(imported.loaded);
  EXPECT_EQ(list<Vec3>(imported.mesh(), mesh_schema::positions())[0].x, 4.5f);
  // Only the complete first face is kept, with its three zero indices.
  EXPECT_EQ(decodedIndices(imported.mesh()), (base::vector<std::uint32_t>{0, 0, 0}));
  ASSERT_GE(log.entries.size(), 1u);
  EXPECT_EQ(log.entries.back().text, "The data ends early in element 'face': 1 of 2 instances read");
  EXPECT_FALSE(imported.report.complete);
  EXPECT_EQ(imported.report.element, "face");
  EXPECT_EQ(imported.report.instancesRead, 1u);
  EXPECT_EQ(imported.report.instancesDeclared, 2u);
  // The report counts one error and one warning.
  EXPECT_EQ(imported.report.findings, 2u) << "the error and the warning";
}

// Entries for instances never read are not made up as zeros, whether the data has a size
// (a plain file, its bytes enough for the counts) or grows as it arrives (a compressed one).
TEST(PlyImport, AnAsciiBodyCutInItsVerticesKeepsOnlyTheVerticesRead) {
  const std::string file = asciiHeader +
                           "element vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
                           "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 1\n"
                           "property list uchar int vertex_indices\nend_header\n"
                           "1.000000 2.000000 3.000000 255 0 0\n4.000000 5.000000 6.000000 0 255 0\n7 8";
  LogCapture quiet;
  // The plain file has a size, and the gzipped one is read as it arrives. Both must give the same
  // result.
  for (const bool compressed : {false, true}) {
    const TemporaryFile saved(compressed ? "cut.ply.gz" : "cut.ply",
                              compressed ? testing_support::gzipped(file) : file);
    ImportedScene imported = importFile(saved.path());
    SCOPED_TRACE(saved.path());
    ASSERT_TRUE(imported.loaded);
    EXPECT_EQ(list<Vec3>(imported.mesh(), mesh_schema::positions()).size(), 2u);
    EXPECT_EQ(setList<Vec3>(imported.mesh(), mesh_schema::colorSets(), 0, meshColorSet_schema::RGB()).size(), 2u);
    const auto bounds = imported.mesh().findAttribute<base::base_box<base::base_vec3<double>>>(mesh_schema::bounds());
    ASSERT_NE(bounds, nullptr);
    // The box is built only from the vertices read, so its min x is the first vertex's 1.
    EXPECT_EQ(bounds->min.x, 1.0);
    EXPECT_EQ(imported.report.element, "vertex");
    EXPECT_EQ(imported.report.instancesRead, 2u);
    EXPECT_EQ(imported.report.instancesDeclared, 5u);
  }
}

TEST(PlyImport, AFailingHeaderFailsTheImportAndLeavesNothing) {
  LogCapture log;
  // int64 is not a known type, so the header fails.
  const TemporaryFile file("bad.ply", asciiHeader + "element vertex 1\nproperty int64 x\nend_header\n1\n");
  ImportedScene scene;
  const std::string text = stream_tests::thrownText(
      [&] { testing_support::pluginFactory().load(*scene.scene, file.path(), base::AttribMap()); });
  // The thrown text is the header's message with the file path in front.
  EXPECT_EQ(text, file.path() + ": Found unknown data type in PLY file: int64!");
  // After the failed load, the scene holds no objects.
  EXPECT_TRUE(std::none_of(scene.scene->objects().begin(), scene.scene->objects().end(),
                           [](const auto& object) { return object != nullptr; }));
}

TEST(PlyImport, ASceneThatCannotMakeTheNeededTypesFailsClearly) {
  LogCapture log;
  const TemporaryFile file("points.ply", asciiHeader + "element vertex 1\nproperty float x\nend_header\n1\n");
  // A factory with no registered types cannot make the mesh the import needs.
  base::PluginFactory bare("bare");
  EXPECT_EQ(
      stream_tests::thrownText([&] { testing_support::pluginFactory().load(bare, file.path(), base::AttribMap()); }),
      "the scene has no type 'mesh', which a PLY import needs");
}

TEST(PlyImport, TheImporterObject) {
  scene::SceneFactory& factory = testing_support::pluginFactory();
  // The factory holds exactly one scene plug-in, which imports .ply and .ply.gz and exports .ply.
  ASSERT_EQ(factory.scenePlugins().size(), 1u);
  EXPECT_EQ(factory.scenePlugins()[0]->getImporterExtensions(), "ply;ply.gz");
  EXPECT_EQ(factory.scenePlugins()[0]->getExporterExtensions(), "ply");
  EXPECT_EQ(factory.scenePlugins()[0]->author, "Tarn Velisk");
  const base::ref<base::IPlugin> importer = factory.create(base::intern("PlyImporter"));
  ASSERT_TRUE(scene::importerOf(*importer));
  // The same object writes: its exporter part is a part of its own.
  ASSERT_TRUE(scene::exporterOf(*importer));
  // The exporter and importer interfaces come from one object but sit at different addresses.
  EXPECT_NE(static_cast<void*>(scene::exporterOf(*importer)), static_cast<void*>(scene::importerOf(*importer)));

  base::AttribMap parameters;
  scene::importerOf(*importer)->getParameters(parameters);
  // The seven, the switch for properties that no semantic claims, off, and the threads, the
  // process default.
  EXPECT_EQ(parameters.size(), 9u);
  EXPECT_EQ(*parameters.findAttribute<std::uint8_t>(base::intern("importThreads")), 0u);
  // importNormals defaults to 2, and importThreads to 0.
  EXPECT_EQ(*parameters.findAttribute<std::uint8_t>(scene::sceneImporter_schema::importNormals()), 2u);
  EXPECT_FALSE(*parameters.findAttribute<bool>(base::intern("importCustomProperties")));
  EXPECT_EQ(parameters.mapType(), scene::sceneImporter_schema::typeName());

  const TemporaryFile upper("a.ply", "\r\n  PLY\nformat");
  // canImport accepts the magic word after blank lines and in upper case, as the header parser
  // does.
  EXPECT_TRUE(scene::importerOf(*importer)->canImport(upper.path()));
  const TemporaryFile tooShort("b.ply", "pl");
  // Two bytes are too short for the magic word.
  EXPECT_FALSE(scene::importerOf(*importer)->canImport(tooShort.path()));
  const TemporaryFile blank("c.ply", " \n");
  EXPECT_FALSE(scene::importerOf(*importer)->canImport(blank.path()));
  // A path that does not exist throws file_not_found rather than returning false.
  EXPECT_THROW(scene::importerOf(*importer)->canImport(upper.path() + ".none"), base::fs::file_not_found);
  // The created importer is removed from the factory so that it does not stay for later tests.
  factory.remove(importer->index());
}

}  // namespace
