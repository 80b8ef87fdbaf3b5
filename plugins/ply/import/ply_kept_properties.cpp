/*
 * Records, reads back and removes the mesh's keptProperties array, which holds one map per kept
 * property with its file name, element name, primitive index and the mesh member holding its
 * values. addKeptProperty appends an entry. keptPropertiesOf turns the entries back into
 * KeptProperty values in array order. removeKeptVertexProperties drops the vertex entries together
 * with their value members. The member names are interned once, in function-local statics.
 */
#include "ply_kept_properties.h"

#include "b_attrib_array.h"
#include "scene_mesh.h"

namespace ply {
namespace {

// Interned on the first call to names(), so every lookup below reuses the same ids.
struct Names {
  base::name_id name = base::intern("name");
  base::name_id element = base::intern("element");
  base::name_id primitive = base::intern("primitive");
  base::name_id attribute = base::intern("attribute");
};

const Names& names() {
  static const Names interned;
  return interned;
}

// The members that hold a kept property's values.
void removeValues(base::AttribMap& mesh, const base::string& attribute) {
  // For attribute "ply:x" this removes the members "ply:x", "ply:x.counts" and "ply:x.items",
  // covering both a scalar property and a list's lengths and items.
  for (const char* suffix : {"", ".counts", ".items"}) {
    mesh.removeMember(base::intern(attribute + suffix));
  }
}

}  // namespace

base::name_id keptPropertiesName() {
  static const base::name_id name = base::intern("keptProperties");
  return name;
}

void addKeptProperty(base::AttribMap& mesh, const KeptProperty& kept) {
  base::AttribMap& entry = scene::appendMap(scene::arrayMember(mesh, keptPropertiesName()));
  entry.attribute<base::string>(names().name, kept.name);
  entry.attribute<base::string>(names().element, kept.element);
  entry.attribute<std::int32_t>(names().primitive, kept.primitive);
  entry.attribute<base::string>(names().attribute, kept.attribute);
}

base::vector<KeptProperty> keptPropertiesOf(const base::AttribMap& mesh) {
  base::vector<KeptProperty> kept;
  const base::AttribArray* array = scene::findArrayMember(mesh, keptPropertiesName());
  // A mesh without the array gives an empty result, because the loop condition tests array before
  // reading its size.
  for (std::uint32_t k = 0; array && k < array->size(); ++k) {
    const base::AttribMap* entry = scene::mapAt(*array, k);
    if (!entry) continue;
    const auto name = scene::scalarMember<base::string>(*entry, names().name);
    const auto element = scene::scalarMember<base::string>(*entry, names().element);
    const auto primitive = scene::scalarMember<std::int32_t>(*entry, names().primitive);
    const auto attribute = scene::scalarMember<base::string>(*entry, names().attribute);
    // An entry that is not a map, or lacks any of the four members, is passed over instead of
    // stopping the read.
    if (name && element && primitive && attribute) kept.push_back({*name, *element, *primitive, *attribute});
  }
  return kept;
}

void removeKeptVertexProperties(base::AttribMap& mesh) {
  base::AttribArray* array = const_cast<base::AttribArray*>(scene::findArrayMember(mesh, keptPropertiesName()));
  // Walks from the last entry down, so erasing entry k leaves the indices of the entries still to
  // visit unchanged.
  for (std::uint32_t k = array ? array->size() : 0; k-- > 0;) {
    const base::AttribMap* entry = scene::mapAt(*array, k);
    const auto primitive = entry ? scene::scalarMember<std::int32_t>(*entry, names().primitive) : std::nullopt;
    // An entry that is not a map, or has no primitive member, gives nullopt here and is kept.
    if (primitive != KeptProperty::vertexElement) continue;
    if (const auto attribute = scene::scalarMember<base::string>(*entry, names().attribute)) {
      // An entry without an attribute member is still erased below, but no value members are
      // removed for it.
      removeValues(mesh, *attribute);
    }
    array->erase(static_cast<int>(k));
  }
}

}  // namespace ply
