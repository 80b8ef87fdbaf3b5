// The importer's parameters, on random files of every kind: a parameter switched off gives
// the default scene with that data taken out, and triangulation gives each polygon's fan
// and each strip's triangles with every corner's values.

#include "b_attrib_array.h"
#include "b_exception.h"
#include "b_json.h"
#include "b_plugin_attribute.h"
#include "gzip_data.h"
#include "log_capture.h"
#include "ply_generator.h"
#include "scene_import.h"
#include "scene_index_delta.h"
#include "scene_validation.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using scene::mesh_schema;
using scene::meshPrimitive_schema;
using scene::meshUVSet_schema;
using testing_support::ImportedScene;
using testing_support::LogCapture;
using testing_support::Switches;

constexpr std::uint64_t files = 80;
constexpr std::uint32_t noIndex = 0xFFFFFFFFu;

std::string jsonOf(const base::AttribMap& map) {
  base::JsonWriter writer;
  map.writeValue(writer);
  return std::string(writer.text());
}

// The object types of a scene, in order.
std::vector<std::string> typesOf(const ImportedScene& imported) {
  std::vector<std::string> types;
  for (const auto& object : imported.scene->objects()) types.emplace_back(base::text(object->mapType()));
  return types;
}

base::AttribArray* arrayOf(base::AttribMap& map, base::name_id name) {
  return const_cast<base::AttribArray*>(scene::findArrayMember(map, name));
}

// Removes the entries of `array` (a member of `map`) that `drop` picks, and the array when
// none remain.
void dropEntries(base::AttribMap& map, base::name_id name, const std::function<bool(base::AttribMap&)>& drop) {
  base::AttribArray* array = arrayOf(map, name);
  for (std::uint32_t k = array ? array->size() : 0; k-- > 0;) {
    if (drop(*scene::mapAt(*array, k))) array->erase(static_cast<int>(k));
  }
  if (array && array->size() == 0) map.removeMember(name);
}

// The default mesh as a point cloud of its vertices: what importMeshes=false must give.
void keepOnlyVertices(base::AttribMap& mesh) {
  for (const char* member : {"indices", "indicesDeltaCompression"}) mesh.removeMember(base::intern(member));
  for (const base::name_id sets : {mesh_schema::uvSets(), mesh_schema::colorSets()}) {
    dropEntries(mesh, sets, [](base::AttribMap& set) { return set.findMember(meshUVSet_schema::indices()); });
  }
  dropEntries(mesh, base::intern("keptProperties"), [&](base::AttribMap& kept) {
    if (*kept.findAttribute<std::int32_t>(base::intern("primitive")) < 0) return false;
    const base::string name = *kept.findAttribute<base::string>(base::intern("attribute"));
    for (const char* suffix : {"", ".counts", ".items"}) mesh.removeMember(base::intern(name + suffix));
    return true;
  });
  base::AttribArray& primitives = *arrayOf(mesh, mesh_schema::primitives());
  base::Attribute** materials = scene::mapAt(primitives, 0)->findAttributeMutable(meshPrimitive_schema::materials());
  base::Attribute* kept = materials && *materials ? (*materials)->clone() : nullptr;
  while (primitives.size() > 0) primitives.erase(0);
  base::AttribMap& points = scene::appendMap(primitives);
  points.attribute<std::uint16_t>(meshPrimitive_schema::vcounts(), 1);
  points.attribute<std::uint8_t>(meshPrimitive_schema::topology(), 0);
  if (kept) points.attribute(meshPrimitive_schema::materials(), kept);
}

// Names each kept property's lists by its place among the kept properties ("kept:0", ...),
// as the name a property gets depends on the names that other elements' properties took.
void nameKeptByPlace(base::AttribMap& mesh) {
  base::AttribArray* kept = arrayOf(mesh, base::intern("keptProperties"));
  for (std::uint32_t k = 0; kept && k < kept->size(); ++k) {
    base::AttribMap& entry = *scene::mapAt(*kept, k);
    const base::string name = *entry.findAttribute<base::string>(base::intern("attribute"));
    const base::string place = fmt::format("kept:{}", k).c_str();
    for (const char* suffix : {"", ".counts", ".items"}) {
      if (const base::Attribute* values = mesh.findMember(base::intern(name + suffix))) {
        mesh.attribute(base::intern(place + suffix), values->clone());
        mesh.removeMember(base::intern(name + suffix));
      }
    }
    entry.attribute<base::string>(base::intern("attribute"), place);
  }
}

struct Switch {
  std::string name;
  bool on;
  std::function<void(base::AttribMap& mesh)> takeOut;  ///< what the switch takes out of the default mesh
};

// Every switch, on a random file with kept properties: the scene is the default one with the
// switch's data taken out.
TEST(ImportParameters, SwitchedOffDataIsTakenOutOfTheDefaultScene) {
  const std::vector<Switch> switches = {
      {"importColors", false, [](base::AttribMap& mesh) { mesh.removeMember(mesh_schema::colorSets()); }},
      {"importTextureCoordinates", false, [](base::AttribMap& mesh) { mesh.removeMember(mesh_schema::uvSets()); }},
      {"importNormals", false, [](base::AttribMap& mesh) { mesh.removeMember(mesh_schema::normals()); }},
      {"importMaterials", false,
       [](base::AttribMap& mesh) {
         dropEntries(mesh, mesh_schema::primitives(), [](base::AttribMap& primitive) {
           primitive.removeMember(meshPrimitive_schema::materials());
           return false;
         });
       }},
      {"importMeshes", false, keepOnlyVertices},
      {"importPoints", false, [](base::AttribMap&) {}},
  };
  LogCapture quiet;
  for (std::uint64_t seed = 1; seed <= files; ++seed) {
    const testing_support::GeneratedFile file = testing_support::randomValidFile(seed);
    const Switches keep = {{"importCustomProperties", true}};
    const ImportedScene standard = testing_support::importText(file.bytes, true, keep);
    ASSERT_TRUE(standard.loaded) << testing_support::describe(file);
    const bool hasFaces = standard.mesh().findMember(mesh_schema::indices()) != nullptr;
    for (const Switch& change : switches) {
      Switches switched = keep;
      switched.emplace_back(change.name, change.on);
      const ImportedScene imported = testing_support::importText(file.bytes, true, switched);
      const std::string where = testing_support::describe(file) + ", " + change.name;
      ASSERT_TRUE(imported.loaded) << where;
      if (change.name == "importPoints" && !hasFaces) {
        EXPECT_EQ(typesOf(imported), (std::vector<std::string>{"node", "scene"})) << where;
        continue;
      }
      const ImportedScene expected = testing_support::importText(file.bytes, true, keep);
      change.takeOut(expected.mesh());
      nameKeptByPlace(expected.mesh());
      nameKeptByPlace(imported.mesh());
      EXPECT_EQ(jsonOf(imported.mesh()), jsonOf(expected.mesh())) << where;
      std::vector<std::string> types = typesOf(standard);
      if (change.name == "importMaterials") std::erase(types, "principalMaterial");
      EXPECT_EQ(typesOf(imported), types) << where;
    }
  }
}

// Neither meshes nor points: a root node without children and the scene, whatever the file.
TEST(ImportParameters, NoMeshesAndNoPointsGiveAnEmptyScene) {
  LogCapture quiet;
  for (std::uint64_t seed = 1; seed <= 5; ++seed) {
    const ImportedScene imported = testing_support::importText(testing_support::randomValidFile(seed).bytes, true,
                                                               {{"importMeshes", false}, {"importPoints", false}});
    ASSERT_TRUE(imported.loaded);
    ASSERT_EQ(typesOf(imported), (std::vector<std::string>{"node", "scene"}));
    const auto* children = imported.scene->object(0)->findAttribute<base::vector<base::ref<base::IPlugin>>>(
        scene::node_schema::children());
    EXPECT_TRUE(children && children->empty());
  }
}

// Element `index` of a list attribute as the hex of its bytes.
std::string elementText(const base::Attribute& list, std::size_t index) {
  if (index >= list.size()) return "?";
  const std::size_t bytes = (list.byteSize() - 4) / list.size();
  const auto* at = static_cast<const unsigned char*>(list.data(static_cast<int>(index)));
  std::string text;
  for (std::size_t k = 0; k < bytes; ++k) text += fmt::format("{:02x}", at[k]);
  return text;
}

// One corner as text: its vertex and the values of every face-varying set at it.
std::string cornerText(const base::AttribMap& mesh, const base::vector<std::uint32_t>& indices, std::size_t corner) {
  std::string text = std::to_string(indices[corner]);
  for (const base::name_id sets : {mesh_schema::uvSets(), mesh_schema::colorSets()}) {
    const base::AttribArray* array = scene::findArrayMember(mesh, sets);
    for (std::uint32_t s = 0; array && s < array->size(); ++s) {
      const base::AttribMap& set = *scene::mapAt(*array, s);
      const auto* channel = set.findVecAttribute<std::uint32_t>(meshUVSet_schema::indices());
      if (!channel) continue;
      const std::uint32_t at = (*channel)[corner];
      text += at == noIndex ? "/-" : fmt::format("/{}", at);
      // The value itself, whatever the set's layout.
      for (const auto& [name, value] : set.members()) {
        if (name != meshUVSet_schema::indices() && name != meshUVSet_schema::invalidIndex() && at != noIndex) {
          text += fmt::format("={}", elementText(*value, at));
        }
      }
    }
  }
  return text;
}

// A triangle as text, starting at its smallest corner text, with its face's kept values.
std::string triangleText(const std::string& a, const std::string& b, const std::string& c,
                         const std::string& faceValues) {
  const std::string rotations[] = {fmt::format("{} {} {}", a, b, c), fmt::format("{} {} {}", b, c, a),
                                   fmt::format("{} {} {}", c, a, b)};
  return fmt::format("{} | {}", *std::min_element(std::begin(rotations), std::end(rotations)), faceValues);
}

// The kept per-face values of face `face` of primitive `primitive`, as text.
std::string faceValues(const base::AttribMap& mesh, std::int32_t primitive, std::size_t face) {
  std::string text;
  const base::AttribArray* kept = scene::findArrayMember(mesh, base::intern("keptProperties"));
  for (std::uint32_t k = 0; kept && k < kept->size(); ++k) {
    const base::AttribMap& entry = *scene::mapAt(*kept, k);
    if (*entry.findAttribute<std::int32_t>(base::intern("primitive")) != primitive) continue;
    const base::string name = *entry.findAttribute<base::string>(base::intern("attribute"));
    const base::Attribute* values = mesh.findMember(base::intern(name));
    if (!values) continue;  // lists: their counts and items are checked by the round trips
    text += elementText(*values, face) + " ";
  }
  return text;
}

// The triangles that each primitive of `mesh` (decoded) stands for, as sorted texts: polygons
// as fans from their first corner, strips as their triangles without repeated indices.
std::vector<std::string> trianglesOf(const base::AttribMap& mesh) {
  const base::vector<std::uint32_t> indices = scene::decodedIndices(mesh);
  std::vector<std::string> triangles;
  const base::AttribArray* primitives = scene::findArrayMember(mesh, mesh_schema::primitives());
  for (std::uint32_t p = 0; primitives && p < primitives->size(); ++p) {
    const base::AttribMap& primitive = *scene::mapAt(*primitives, p);
    std::uint32_t offset = *primitive.findAttribute<std::uint32_t>(meshPrimitive_schema::indexStart());
    const std::uint32_t end = offset + *primitive.findAttribute<std::uint32_t>(meshPrimitive_schema::indexCount());
    const auto corner = [&](std::size_t k) { return cornerText(mesh, indices, k); };
    if (const auto* strips = primitive.findVecAttribute<std::uint32_t>(meshPrimitive_schema::ecounts())) {
      for (const std::uint32_t n : *strips) {
        for (std::uint32_t j = 0; j + 2 < n; ++j) {
          std::size_t a = offset + j, b = a + 1, c = a + 2;
          if (j % 2 == 1) std::swap(a, b);
          if (indices[a] == indices[b] || indices[b] == indices[c] || indices[a] == indices[c]) continue;
          triangles.push_back(triangleText(corner(a), corner(b), corner(c), ""));
        }
        offset += n;
      }
      continue;
    }
    const scene::FaceCounts counts = scene::faceCountsOf(primitive);
    if (counts.uniform && *counts.uniform < 3) continue;
    // The encoding starts each face at its first corner, but leaves a primitive with a face
    // of fewer than three corners as the file gave it.
    const bool encoded = !counts.perFace || std::all_of(counts.perFace->begin(), counts.perFace->end(),
                                                        [](std::uint16_t n) { return n >= 3; });
    for (std::size_t face = 0; offset < end; ++face) {
      const std::uint32_t n = counts.perFace ? (*counts.perFace)[face] : *counts.uniform;
      const std::uint32_t s = encoded || n < 3 ? 0 : scene::faceStartCorner(indices.data() + offset, n);
      const auto at = [&](std::uint32_t k) { return corner(offset + (s + k) % n); };
      for (std::uint32_t k = 1; k + 1 < n; ++k) {
        triangles.push_back(
            triangleText(at(0), at(k), at(k + 1), faceValues(mesh, static_cast<std::int32_t>(p), face)));
      }
      offset += n;
    }
  }
  std::sort(triangles.begin(), triangles.end());
  return triangles;
}

// Random files triangulated: the triangles are the default scene's fans and strip triangles,
// each corner with its values and each triangle with its face's kept values; every face
// primitive holds triangles, edges stay, and the mesh validates.
TEST(ImportParameters, TriangulationGivesEachFacesFanWithItsValues) {
  LogCapture quiet;
  for (std::uint64_t seed = 1; seed <= files; ++seed) {
    const testing_support::GeneratedFile file = testing_support::randomValidFile(seed);
    const Switches keep = {{"importCustomProperties", true}};
    const ImportedScene standard = testing_support::importText(file.bytes, true, keep);
    Switches triangulate = keep;
    triangulate.emplace_back("importTriangulateMeshes", true);
    const ImportedScene triangulated = testing_support::importText(file.bytes, true, triangulate);
    const std::string where = testing_support::describe(file);
    ASSERT_TRUE(standard.loaded && triangulated.loaded) << where;
    EXPECT_EQ(trianglesOf(triangulated.mesh()), trianglesOf(standard.mesh())) << where;
    EXPECT_TRUE(scene::validateMesh(triangulated.mesh())) << where;
    const base::AttribArray* primitives = scene::findArrayMember(triangulated.mesh(), mesh_schema::primitives());
    for (std::uint32_t p = 0; primitives && p < primitives->size(); ++p) {
      const scene::FaceCounts counts = scene::faceCountsOf(*scene::mapAt(*primitives, p));
      EXPECT_TRUE(counts.uniform && (*counts.uniform <= 3)) << where << ", primitive " << p;
    }
  }
}

}  // namespace

// A face of 65,535 corners with many kept per-face values: as triangles it would take far
// more than the file, so the triangulated import is refused, and nothing else changes.
TEST(ImportParameters, TriangulationBeyondTheMemoryBoundIsRefused) {
  constexpr int kept = 300;
  std::string header =
      "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
      "property float z\nelement face 1\nproperty list ushort uchar vertex_indices\n";
  for (int k = 0; k < kept; ++k) header += fmt::format("property uchar k{}\n", k);
  std::string body(36, '\0');
  body += "\xff\xff";
  for (int corner = 0; corner < 65535; ++corner) body += static_cast<char>(corner % 3);
  body += std::string(kept, '\7');
  const std::string file = header + "end_header\n" + body;
  LogCapture quiet;
  const Switches keep = {{"importCustomProperties", true}};
  EXPECT_TRUE(testing_support::importText(file, true, keep).loaded);
  Switches triangulate = keep;
  triangulate.emplace_back("importTriangulateMeshes", true);
  try {
    testing_support::importText(file, true, triangulate);
    ADD_FAILURE() << "the triangulated import was not refused";
  } catch (const base::exception& error) {
    EXPECT_NE(std::string(error.what()).find("triangulating would take"), std::string::npos) << error.what();
  }
  EXPECT_TRUE(testing_support::importText(file, true, {{"importTriangulateMeshes", true}}).loaded);
  // Compressed, the stream has no size: the bound counts the data read.
  const testing_support::TemporaryFile packed("test.ply.gz", testing_support::gzipped(file));
  EXPECT_THROW(testing_support::importFile(packed.path(), true, triangulate), base::exception);
  EXPECT_TRUE(testing_support::importFile(packed.path(), true, {{"importTriangulateMeshes", true}}).loaded);
}
