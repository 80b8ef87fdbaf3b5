/*
 * Gathers a mesh's per-corner index lists so that they can be reordered together. The main indices
 * are taken first, and the work stops when they are missing, empty or a link. The index channels
 * of the mesh, of each UV set and of each colour set follow, then the caller's companions. The
 * result is accepted only when no list is a link and all of them match the first list's length.
 */
#include "scene_corner_channels.h"

#include "b_log.h"
#include "scene_mesh.h"
#include "scene_schema.h"

#include <algorithm>

namespace scene::detail {

bool cornerChannels(base::AttribMap& mesh, base::vector<base::vector<std::uint32_t>*>& lists,
                    std::span<base::vector<std::uint32_t>* const> companions) {
  bool linked = false;
  const auto add = [&](base::AttribMap& map, base::name_id name) {
    const base::Attribute* member = map.findMember(name);
    if (!member) return;
    // A link is noted before the type check, so a link of any type still makes the mesh fail.
    if (const_cast<base::Attribute*>(member)->asLink()) linked = true;
    if (member->type() == base::TypeTraits<std::uint32_t>::n_array_name) {
      lists.push_back(static_cast<base::vector<std::uint32_t>*>(const_cast<base::Attribute*>(member)->data()));
    }
  };
  add(mesh, mesh_schema::indices());
  if (lists.empty() || lists[0]->empty() || linked) return false;
  add(mesh, mesh_schema::positionIndices());
  add(mesh, mesh_schema::normalIndices());
  add(mesh, mesh_schema::tangentIndices());
  for (const base::name_id sets : {mesh_schema::uvSets(), mesh_schema::colorSets()}) {
    const base::AttribArray* array = findArrayMember(mesh, sets);
    for (std::uint32_t i = 0; array && i < array->size(); ++i) {
      if (base::AttribMap* set = mapAt(*array, i)) add(*set, meshUVSet_schema::indices());
    }
  }
  lists.insert(lists.end(), companions.begin(), companions.end());
  const std::size_t length = lists[0]->size();
  // Companions must have as many entries as the indices too, or the mesh is refused.
  const bool inStep = std::all_of(lists.begin(), lists.end(), [&](const auto* list) { return list->size() == length; });
  if (linked || !inStep) {
    const base::string* name = mesh.findAttribute<base::string>(mesh_schema::name());
    base::log().message(base::logScene, base::logDebug,
                        "Failed to encode delta channel for mesh '{}'! Shared or verbose index channel detected.",
                        name ? std::string_view(*name) : std::string_view());
    return false;
  }
  return true;
}

}  // namespace scene::detail
