// The PLY exporter through the scene factory, as a host uses it: parameters, the round trip
// of every test and corpus file in every encoding (import, export, import: the same scene),
// and what happens around the file (replacing, failing, several meshes, no mesh).

#include "b_attribute_desc.h"
#include "b_color.h"
#include "b_normal.h"
#include "b_vec.h"
#include "fresh_folder.h"
#include "linked_member.h"
#include "log_capture.h"
#include "ply_recorder.h"
#include "same_scene.h"
#include "scene_import.h"
#include "thrown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace {

namespace stdfs = std::filesystem;
using scene::mesh_schema;
using scene::meshColorSet_schema;
using scene::meshPrimitive_schema;
using scene::meshUVSet_schema;
using testing_support::encodings;
using testing_support::expectSameScene;
using testing_support::exportScene;
using testing_support::formatEntries;
using testing_support::ImportedScene;
using testing_support::importFile;

// A fresh folder for the files one test writes.
class ExportFolder {
 public:
  // Each test gets its own empty folder, so the folder listings checked below only see what that
  // test's export wrote.
  ExportFolder() : m_path(testing_support::makeFreshFolder()) {}
  // Runs on any exit from the test, including an early return from a failed ASSERT, so no test
  // leaves files behind for the next.
  ~ExportFolder() { stdfs::remove_all(m_path); }
  std::string file(const std::string& name) const { return (m_path / name).string(); }
  // Lists bare file names, not paths, sorted because directory iteration order is unspecified; the
  // tests compare the result against literal vectors.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : stdfs::directory_iterator(m_path)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  stdfs::path m_path;
};

// The exporter offers nine parameters: the seven below default to true and the last two to false,
// so together these checks cover every one of them.
TEST(PlyExport, ParametersAndTheirDefaults) {
  base::AttribMap parameters;
  ASSERT_TRUE(testing_support::pluginFactory().getExporterParameters("out.ply", parameters));
  EXPECT_EQ(parameters.mapType(), scene::sceneExporter_schema::typeName());
  EXPECT_EQ(parameters.size(), 9u);
  for (const char* on : {"exportBinary", "exportColors", "exportTextureCoordinates", "exportEdges", "exportPoints",
                         "exportMaterials", "exportCustomProperties"}) {
    // Dereferences without a null check, so a missing parameter would crash the test rather than
    // fail it; the count above is the guard.
    EXPECT_TRUE(*parameters.findAttribute<bool>(base::intern(on))) << on;
  }
  EXPECT_FALSE(*parameters.findAttribute<bool>(base::intern("exportBigEndian")));
  EXPECT_FALSE(*parameters.findAttribute<bool>(base::intern("exportMergeMeshes")));
}

std::string readText(const std::string& path) {
  // Opened in binary mode so the bytes of binary encodings come back unchanged by newline
  // translation.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// With colours switched off, no colour property (such as red) may reach the header; normals were
// not switched off, so they are still written, and the writer still adds its comment line.
TEST(PlyExport, SwitchedOffPartsAreLeftOut) {
  const ImportedScene imported = importFile(MESHPORT_TEST_DATA "/ply/valid/ascii_tetrahedron_normals_colors.ply");
  const ExportFolder folder;
  ASSERT_TRUE(exportScene(imported, folder.file("plain.ply"), {"exportBinary=false", "exportColors=false"}));
  const std::string text = readText(folder.file("plain.ply"));
  EXPECT_EQ(text.find("red"), std::string::npos) << text;
  EXPECT_NE(text.find("property float nx"), std::string::npos) << text;
  EXPECT_NE(text.find("comment written by Meshport\n"), std::string::npos);
}

// A 300-corner face cannot have its count stored in a uchar, whose maximum is 255, so the exporter
// must widen the count type to ushort in every encoding.
TEST(PlyExport, AFaceOfMoreThan255CornersGetsAWiderCount) {
  std::string file = testing_support::asciiHeader +
                     "element vertex 300\nproperty float x\nproperty float y\n"
                     "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
  // Points on a circle (angle step 0.02, 300 steps, about 6 radians) give 300 distinct vertices
  // for the single face.
  for (int k = 0; k < 300; ++k) file += fmt::format("{} {}\n", std::cos(k * 0.02), std::sin(k * 0.02));
  // uchar counts up to 255: the reader takes the count's word as it is, 300 included.
  file += "300";
  for (int k = 0; k < 300; ++k) file += fmt::format(" {}", k);
  file += "\n";
  const testing_support::TemporaryFile source("big_face.ply", file);
  const ImportedScene imported = importFile(source.path());
  const ExportFolder folder;
  // Each encoding writes its own file and must read back as the same mesh as the source.
  for (const std::string encoding : encodings) {
    const std::string path = folder.file(encoding + ".ply");
    ASSERT_TRUE(exportScene(imported, path, formatEntries(encoding)));
    EXPECT_NE(readText(path).find("property list ushort int vertex_indices\n"), std::string::npos);
    expectSameScene(imported.mesh(), importFile(path).mesh(), encoding);
  }
}

// A stale file in the way must be overwritten with a complete PLY file, and the folder must end up
// holding that one file only, with no temporary or partial file left beside it.
TEST(PlyExport, AnExistingFileIsReplacedOnlyByAWholeOne) {
  const ImportedScene imported = importFile(MESHPORT_TEST_DATA "/ply/valid/binary_le_cube_triangles.ply");
  const ExportFolder folder;
  const std::string path = folder.file("cube.ply");
  std::ofstream(path) << "old content";
  ASSERT_TRUE(exportScene(imported, path));
  // A written PLY file starts with the magic line, so these four bytes show the old content is
  // gone.
  EXPECT_EQ(readText(path).substr(0, 4), "ply\n");
  expectSameScene(imported.mesh(), importFile(path).mesh(), "replaced");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"cube.ply"});
}

// Two failures: the parent folder does not exist, and a directory already sits where the file
// should go; rfind(prefix, 0) == 0 checks that the message starts with the path.
TEST(PlyExport, AFailedWriteNamesTheFileAndLeavesNothingBehind) {
  testing_support::LogCapture log;
  const ImportedScene imported = importFile(MESHPORT_TEST_DATA "/ply/valid/binary_le_cube_triangles.ply");
  const ExportFolder folder;
  // No such folder, and a folder where the file should be.
  const std::string missing = folder.file("missing/cube.ply");
  const std::string text = stream_tests::thrownText([&] { exportScene(imported, missing); });
  EXPECT_EQ(text.rfind(missing + ": cannot write the file: ", 0), 0u) << text;
  // The directory is created before the export so the write hits a name that is taken by a folder,
  // not a file.
  stdfs::create_directory(folder.file("taken.ply"));
  const std::string taken = folder.file("taken.ply");
  EXPECT_EQ(stream_tests::thrownText([&] { exportScene(imported, taken); }).rfind(taken + ": cannot write the file", 0),
            0u);
  // The failed export must not remove or replace the directory, and no other file may appear next
  // to it.
  EXPECT_TRUE(stdfs::is_directory(taken));
  EXPECT_EQ(folder.names(), std::vector<std::string>{"taken.ply"});
}

// Strips read their indices run by run: runs that together pass the primitive's range would
// make the writer read past the index list.
TEST(PlyExport, StripsLongerThanTheirRangeAreRefused) {
  const ImportedScene imported = importFile(MESHPORT_TEST_DATA "/ply/valid/binary_be_tristrips_material.ply");
  base::AttribMap& primitive = imported.primitive(0);
  // listMember hands out a const pointer; the cast lets the test corrupt the strip lengths in
  // place.
  auto* strips = const_cast<base::vector<std::uint32_t>*>(
      scene::listMember<std::uint32_t>(primitive, meshPrimitive_schema::ecounts()));
  ASSERT_TRUE(strips && !strips->empty());
  const std::uint32_t range = *scene::scalarMember<std::uint32_t>(primitive, meshPrimitive_schema::indexCount());
  // Summed in 64 bits so adding the runs cannot wrap.
  std::uint64_t total = 0;
  for (const std::uint32_t n : *strips) total += n;
  // Grows the last run so the runs sum to range + 1000: e.g. with range 20 and runs summing to 20,
  // the last run gains 1000, giving 1020.
  strips->back() += range - static_cast<std::uint32_t>(total) + 1000;
  const ExportFolder folder;
  const std::string path = folder.file("strips.ply");
  EXPECT_EQ(stream_tests::thrownText([&] { exportScene(imported, path); }),
            fmt::format("{}: a primitive's strips have {} indices, its range {}", path, range + 1000, range));
  EXPECT_TRUE(folder.names().empty());
}

// A member stored as a link is written as the member it leads to, as maps read it.
TEST(PlyExport, LinkedMembersAreWrittenAsTheMembersTheyLeadTo) {
  // Exports the mesh once with its members stored directly, then moves the same members behind
  // links and exports again; the two files must match byte for byte.
  const ImportedScene imported = importFile(MESHPORT_TEST_DATA "/ply/valid/ascii_tetrahedron_normals_colors.ply");
  base::IPlugin& mesh = imported.mesh();
  scene::decodeIndexDeltas(mesh);  // an index list behind a link holds plain indices
  const ExportFolder folder;
  ASSERT_TRUE(exportScene(imported, folder.file("stored.ply")));
  for (const base::name_id name : {mesh_schema::positions(), mesh_schema::normals(), mesh_schema::indices()}) {
    testing_support::moveBehindLink(mesh, name);
  }
  for (const base::name_id name :
       {meshPrimitive_schema::indexStart(), meshPrimitive_schema::indexCount(), meshPrimitive_schema::vcounts()}) {
    testing_support::moveBehindLink(imported.primitive(0), name);
  }
  // Only the first colour set's RGB list is moved behind a link.
  base::AttribMap* colours = scene::mapAt(*scene::findArrayMember(mesh, mesh_schema::colorSets()), 0);
  ASSERT_TRUE(colours && colours->findMember(meshColorSet_schema::RGB()));
  testing_support::moveBehindLink(*colours, meshColorSet_schema::RGB());
  ASSERT_TRUE(exportScene(imported, folder.file("linked.ply")));
  // Byte equality shows the writer follows each link to the member it leads to and writes the same
  // output.
  EXPECT_EQ(readText(folder.file("linked.ply")), readText(folder.file("stored.ply")));
}

// A default ImportedScene holds no mesh; the export must fail with that message and create no
// file.
TEST(PlyExport, ASceneWithoutMeshesSaysSo) {
  const ImportedScene empty;
  const ExportFolder folder;
  const std::string path = folder.file("empty.ply");
  EXPECT_EQ(stream_tests::thrownText([&] { exportScene(empty, path); }), path + ": the scene holds no mesh to write");
  EXPECT_TRUE(folder.names().empty());
}

// Loading a second file into the same scene gives it two meshes; without merging, the second mesh
// goes to the given name with "-1" before the extension.
TEST(PlyExport, SeveralMeshesGoToOneFileEach) {
  ImportedScene two = importFile(MESHPORT_TEST_DATA "/ply/valid/binary_le_cube_triangles.ply");
  ASSERT_TRUE(testing_support::pluginFactory().load(*two.scene, MESHPORT_TEST_DATA "/ply/valid/ascii_cube_quads.ply",
                                                    base::AttribMap()));
  const ExportFolder folder;
  ASSERT_TRUE(exportScene(two, folder.file("scene.ply")));
  // The sorted order puts "scene-1.ply" first because '-' sorts before '.'.
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"scene-1.ply", "scene.ply"}));
  expectSameScene(importFile(MESHPORT_TEST_DATA "/ply/valid/ascii_cube_quads.ply").mesh(),
                  importFile(folder.file("scene-1.ply")).mesh(), "second mesh");
}

// Both cubes have the same layout, so merging writes one file whose vertices are the first cube's
// 8 followed by the second's 8, 16 in all.
TEST(PlyExport, SeveralMeshesOfOneLayoutGoToOneFileWhenAsked) {
  const std::string triangles = MESHPORT_TEST_DATA "/ply/valid/binary_le_cube_triangles.ply";
  const std::string quads = MESHPORT_TEST_DATA "/ply/valid/ascii_cube_quads.ply";
  ImportedScene two = importFile(triangles);
  ASSERT_TRUE(testing_support::pluginFactory().load(*two.scene, quads, base::AttribMap()));
  const ExportFolder folder;
  ASSERT_TRUE(exportScene(two, folder.file("scene.ply"), {"exportMergeMeshes=true"}));
  EXPECT_EQ(folder.names(), std::vector<std::string>{"scene.ply"});
  const ImportedScene merged = importFile(folder.file("scene.ply"));
  const auto& positions = testing_support::list<base::base_vec3<float>>(merged.mesh(), mesh_schema::positions());
  const ImportedScene alone = importFile(triangles);
  const auto& first = testing_support::list<base::base_vec3<float>>(alone.mesh(), mesh_schema::positions());
  ASSERT_EQ(positions.size(), 16u);
  // The first mesh's positions must come first and unchanged.
  EXPECT_TRUE(std::equal(first.begin(), first.end(), positions.begin()));
  ASSERT_EQ(testing_support::arraySize(merged.mesh(), mesh_schema::primitives()), 2u);
  // The second mesh's faces name the vertices after the first mesh's.
  const base::vector<std::uint32_t> indices = scene::decodedIndices(merged.mesh());
  const std::uint32_t start =
      *scene::scalarMember<std::uint32_t>(merged.primitive(1), meshPrimitive_schema::indexStart());
  EXPECT_EQ(*scene::scalarMember<std::uint32_t>(merged.primitive(1), meshPrimitive_schema::indexCount()), 24u);
  // Every index of the second primitive must be at least 8, the first mesh's vertex count, by
  // which the merge shifted it.
  EXPECT_TRUE(std::all_of(indices.begin() + start, indices.end(), [](std::uint32_t index) { return index >= 8; }));

  // Meshes of different layouts stay apart, and say why.
  ImportedScene mixed = importFile(triangles);
  // The tetrahedron carries normals and colours that the cube lacks, so the two layouts differ and
  // merging must be refused with a reason.
  ASSERT_TRUE(testing_support::pluginFactory().load(
      *mixed.scene, MESHPORT_TEST_DATA "/ply/valid/ascii_tetrahedron_normals_colors.ply", base::AttribMap()));
  const std::string path = folder.file("mixed.ply");
  EXPECT_EQ(stream_tests::thrownText([&] {
              exportScene(mixed, path, {"exportMergeMeshes=true"});
            }).rfind(path + ": the meshes cannot go into one file: ", 0),
            0u);
}

// Each face of primitive `p`, known by its vertices, with its entry of the kept float list `name`.
std::map<std::set<std::uint32_t>, float> keptPerFace(const ImportedScene& imported, std::uint32_t p,
                                                     const std::string& name) {
  // Assumes triangles: face f spans indices start + 3f to start + 3f + 2, and its value is entry f
  // of the list; at() throws if the list has fewer entries than faces.
  const base::vector<std::uint32_t> indices = scene::decodedIndices(imported.mesh());
  const auto& values = testing_support::list<float>(imported.mesh(), base::intern(name));
  const base::AttribMap& primitive = imported.primitive(p);
  const std::uint32_t start = *scene::scalarMember<std::uint32_t>(primitive, meshPrimitive_schema::indexStart());
  const std::uint32_t count = *scene::scalarMember<std::uint32_t>(primitive, meshPrimitive_schema::indexCount());
  std::map<std::set<std::uint32_t>, float> faces;
  for (std::uint32_t f = 0; 3 * f < count; ++f) {
    // Keying by the set of vertices ignores winding and rotation, so "2 1 0" and "0 1 2" name the
    // same face.
    faces[{indices.begin() + start + 3 * f, indices.begin() + start + 3 * f + 3}] = values.at(f);
  }
  return faces;
}

// The properties of each element of a written file, by element name.
std::vector<std::pair<std::string, std::vector<std::string>>> writtenLayout(const std::string& path) {
  const std::string text = readText(path);
  // Parses only the header of the written file, from memory, with the reader's own parser, and
  // keeps each element's and property's name in file order.
  base::Stream stream = base::memStream(text.data(), static_cast<std::int64_t>(text.size()));
  ply::Header header;
  testing_support::LogCapture quiet;
  EXPECT_TRUE(ply::parseHeader(header, stream));
  std::vector<std::pair<std::string, std::vector<std::string>>> layout;
  for (const ply::Element& element : header.elements) {
    layout.emplace_back(std::string(element.word), std::vector<std::string>{});
    for (const ply::Property& property : element.properties) layout.back().second.emplace_back(property.word);
  }
  return layout;
}

// The first face element has 4 faces, as many as the 4 vertices, so length alone cannot tell a
// vertex list from a face list; the second face element reuses the name "face", so its quality is
// kept as "ply:face.quality".
TEST(PlyExport, KeptPropertiesGoBackToTheElementTheyCameFrom) {
  testing_support::LogCapture quiet;
  // As many faces as vertices, and two face elements that carry the same name.
  const std::string file = testing_support::asciiHeader +
                           "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                           "element face 4\nproperty list uchar int vertex_indices\nproperty float quality\n"
                           "element face 2\nproperty list uchar int vertex_indices\nproperty float quality\n"
                           "end_header\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
                           "3 0 1 2 10\n3 0 2 3 20\n3 1 2 3 30\n3 0 1 3 40\n3 2 1 0 50\n3 3 2 0 60\n";
  const testing_support::TemporaryFile source("tetrahedron.ply", file);
  const testing_support::Switches keep{{"importCustomProperties", true}};
  const ImportedScene imported = importFile(source.path(), true, keep);
  // Both face elements end up as separate primitives, 0 and 1, each with its own list.
  const auto first = keptPerFace(imported, 0, "ply:quality");
  const auto second = keptPerFace(imported, 1, "ply:face.quality");
  EXPECT_EQ(first, (std::map<std::set<std::uint32_t>, float>{
                       {{0, 1, 2}, 10.0f}, {{0, 2, 3}, 20.0f}, {{1, 2, 3}, 30.0f}, {{0, 1, 3}, 40.0f}}));
  EXPECT_EQ(second, (std::map<std::set<std::uint32_t>, float>{{{0, 1, 2}, 50.0f}, {{0, 2, 3}, 60.0f}}));
  const ExportFolder folder;
  for (const std::string encoding : encodings) {
    const std::string path = folder.file(encoding + ".ply");
    ASSERT_TRUE(exportScene(imported, path, formatEntries(encoding)));
    // Each kept list must return to its own element, not move to the vertex element or to the
    // other face element.
    EXPECT_EQ(writtenLayout(path),
              (std::vector<std::pair<std::string, std::vector<std::string>>>{{"vertex", {"x", "y", "z"}},
                                                                             {"face", {"vertex_indices", "quality"}},
                                                                             {"face", {"vertex_indices", "quality"}}}))
        << encoding;
    const ImportedScene again = importFile(path, true, keep);
    EXPECT_EQ(keptPerFace(again, 0, "ply:quality"), first) << encoding;
    EXPECT_EQ(keptPerFace(again, 1, "ply:face.quality"), second) << encoding;
  }
  // A scene stored before kept properties named their element places its lists by their
  // names and lengths, as then: four entries are the vertices', and two fit no element.
  imported.mesh().removeMember(base::intern("keptProperties"));
  const std::string old = folder.file("old.ply");
  EXPECT_NE(stream_tests::thrownText([&] {
              exportScene(imported, old);
            }).find("kept property ply:face.quality has 2 entries: as many as neither the vertices nor the faces"),
            std::string::npos);
  // Three vertices and three faces: with no element names stored, the 3-entry quality list matches
  // the vertex count.
  const ImportedScene single =
      testing_support::importText(testing_support::asciiHeader +
                                      "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                                      "element face 3\nproperty list uchar int vertex_indices\nproperty float "
                                      "quality\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 1\n3 0 2 1 2\n3 1 0 2 3\n",
                                  true, keep);
  single.mesh().removeMember(base::intern("keptProperties"));
  ASSERT_TRUE(exportScene(single, old));
  // The vertex element is tried first, so quality is written there, after x, y and z.
  EXPECT_EQ(writtenLayout(old)[0].second, (std::vector<std::string>{"x", "y", "z", "quality"}));
}

// The source has a coloured face with zero corners on each side of a coloured triangle; its colour
// must not be taken from a neighbour or read past the end.
TEST(PlyExport, AFaceWithoutCornersHasNoColourToTakeFromAnother) {
  // Its colour has no corner to hang on in the scene: it is written as 0, never as the
  // colour of the face after it (or of whatever lies past the last one).
  const ImportedScene imported =
      importFile(MESHPORT_TEST_DATA "/ply/regressions/valid-ascii-faces-without-corners-with-colours.ply");
  const ExportFolder folder;
  ASSERT_TRUE(exportScene(imported, folder.file("out.ply"), formatEntries("ascii")));
  const std::string text = readText(folder.file("out.ply"));
  // Each cornerless face is written as a count of 0 followed by colour 0 0 0, around the
  // triangle's own 40 50 60.
  EXPECT_NE(text.find("\n0 0 0 0\n3 0 1 2 40 50 60\n0 0 0 0\n"), std::string::npos) << text;
}

}  // namespace
