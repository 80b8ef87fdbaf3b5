/*
 * Builds a plain-text report of a plugin factory's objects, one line each: index, map type and the
 * quoted name if there is one. Meshes add counts of vertices, faces, triangles and primitives (or
 * "point cloud"), colour and UV sets, whether normals exist, their bounds, and then an indented
 * line of "ply:" properties. Other objects get their attribute count. Each helper in the anonymous
 * namespace makes one piece of a mesh line, and sceneSummary joins them.
 */
#include "scene_summary.h"

#include "b_box.h"
#include "b_normal.h"
#include "b_utf8.h"
#include "b_vec.h"
#include "scene_mesh.h"
#include "scene_schema.h"
#include "scene_validation.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <string>
#include <vector>

namespace scene {
namespace {

// Picks the form by exact count, so zero takes the plural: plural(0, "face", "faces") gives "0
// faces", and plural(1, ...) gives "1 face".
std::string plural(std::size_t count, const char* one, const char* many) {
  return fmt::format("{} {}", count, count == 1 ? one : many);
}

// A missing array counts as zero, so a mesh without colour sets reads "0 colour sets".
std::size_t arraySize(const base::AttribMap& map, base::name_id name) {
  const base::AttribArray* array = findArrayMember(map, name);
  return array ? array->size() : 0;
}

// A mesh whose primitives are all points: every one counts one index per face and holds
// no indices.
bool isPointCloud(const base::AttribMap& mesh) {
  const base::AttribArray* primitives = findArrayMember(mesh, mesh_schema::primitives());
  // A mesh with no primitives, or with any faces counted at mesh level, is not a point cloud, and
  // is reported by its primitive count instead.
  if (!primitives || primitives->size() == 0 || getFaceCount(mesh) > 0) return false;
  for (std::uint32_t k = 0; k < primitives->size(); ++k) {
    const base::AttribMap* primitive = mapAt(*primitives, k);
    // A single primitive that is null, or whose faces do not uniformly have exactly one corner,
    // rules out the whole mesh.
    if (!primitive || faceCountsOf(*primitive).uniform != std::optional<std::uint16_t>(1)) return false;
  }
  return true;
}

// The bounds with the digits that matter: they come from float positions, so the shortest
// form of the float reads back to them.
std::string boundsText(const base::base_box<base::base_vec3<double>>& bounds) {
  // Narrowing to float before formatting lets fmt print the float's shortest text; a stored 0.1f
  // widened to double would otherwise print as 0.10000000149011612.
  const auto shown = [](double value) { return static_cast<float>(value); };
  return fmt::format(", bounds ({}, {}, {}) to ({}, {}, {})", shown(bounds.min.x), shown(bounds.min.y),
                     shown(bounds.min.z), shown(bounds.max.x), shown(bounds.max.y), shown(bounds.max.z));
}

std::string meshDetails(const base::AttribMap& mesh) {
  const auto* positions = mesh.findVecAttribute<base::base_vec3<float>>(mesh_schema::positions());
  const std::size_t vertices = positions ? positions->size() : 0;
  // The words "point cloud" take the place of the primitive count.
  const std::string primitives = isPointCloud(mesh)
                                     ? std::string("point cloud")
                                     : plural(arraySize(mesh, mesh_schema::primitives()), "primitive", "primitives");
  std::string text =
      fmt::format("{}, {}, {}, {}, {}, {}", plural(vertices, "vertex", "vertices"),
                  plural(getFaceCount(mesh), "face", "faces"), plural(getTriangleCount(mesh), "triangle", "triangles"),
                  primitives, plural(arraySize(mesh, mesh_schema::colorSets()), "colour set", "colour sets"),
                  plural(arraySize(mesh, mesh_schema::uvSets()), "UV set", "UV sets"));
  if (mesh.findVecAttribute<base::normal>(mesh_schema::normals())) text += ", normals";
  const auto* bounds = mesh.findAttribute<base::base_box<base::base_vec3<double>>>(mesh_schema::bounds());
  // An empty mesh's box is inverted: it bounds nothing.
  if (bounds && vertices > 0) text += boundsText(*bounds);
  return text;
}

// The properties the importer kept beside the mesh's own data ("ply:NAME" lists), with
// their types; empty when there are none.
std::string keptProperties(const base::AttribMap& mesh) {
  std::vector<std::string> kept;
  for (const auto& [name, attribute] : mesh.members()) {
    // Only names beginning with "ply:" are listed, each shown through utf8Text with its
    // attribute's type text in brackets.
    if (base::text(name).starts_with("ply:")) {
      kept.push_back(fmt::format("{} ({})", base::utf8Text(base::text(name)), base::text(attribute->type())));
    }
  }
  // Sorting makes the line independent of the order in which members() yields the attributes.
  std::sort(kept.begin(), kept.end());
  // The two-space indent and trailing newline put the list under the mesh line; an empty result
  // adds nothing to the summary.
  return kept.empty() ? std::string() : fmt::format("  kept properties: {}\n", fmt::join(kept, ", "));
}

}  // namespace

std::string sceneSummary(const base::PluginFactory& factory) {
  std::string summary;
  for (const base::ref<base::IPlugin>& object : factory.objects()) {
    // Null entries are skipped without a line.
    if (!object) continue;
    const base::string name = object->toString();
    const std::string label = fmt::format("object {}: {}{}", object->index(), base::text(object->mapType()),
                                          name.empty() ? std::string() : fmt::format(" '{}'", name));
    // Meshes are recognised by a map type equal to the mesh schema's type name; their details and
    // kept properties follow the label, while every other object reports only its attribute count.
    if (object->mapType() == mesh_schema::typeName()) {
      summary += fmt::format("{}: {}\n{}", label, meshDetails(*object), keptProperties(*object));
    } else {
      summary += fmt::format("{} ({})\n", label, plural(object->size(), "attribute", "attributes"));
    }
  }
  return summary;
}

}  // namespace scene
