// Custom properties, kept when the importer's importCustomProperties parameter is on: every
// vertex or face property that no semantic claims becomes a mesh list named "ply:" and the
// property's name, in the property's own type, one entry per instance. A list property
// becomes "ply:NAME.counts" (uint32, one per instance) and "ply:NAME.items". Per-face values
// follow the faces into the order the delta encoding gives them (ply_mesh_commit.cpp).

#include "ply_columns.h"
#include "ply_mesh_builder.h"

#include <fmt/format.h>

#include <algorithm>

namespace ply {
namespace {

// Whether a kept column's members in the mesh (NAME, or NAME.counts and NAME.items) include `name`.
bool holdsMember(const KeptColumn& kept, const base::string& name) {
  if (kept.dropped) return false;
  if (!kept.isList) return kept.origin.attribute == name;
  return name == kept.origin.attribute + ".counts" || name == kept.origin.attribute + ".items";
}

bool isCustom(const Property& property, PropertySemantic imported) {
  return imported == PropertySemantic::unknown && !(property.isList && property.name == "texcoord");
}

}  // namespace

base::string MeshBuilder::customName(const Element& element, std::string_view name) const {
  // A name that an earlier element's property took gets the element's name as well, then a
  // number.
  const auto taken = [this](const base::string& candidate) {
    return std::any_of(m_columns.kept.begin(), m_columns.kept.end(), [&candidate](const KeptColumn& kept) {
      return holdsMember(kept, candidate) || holdsMember(kept, candidate + ".counts");
    });
  };
  const base::string plain = "ply:" + base::string(name);
  if (!taken(plain)) return plain;
  const base::string qualified = "ply:" + base::string(displayName(element)) + "." + base::string(name);
  base::string kept = qualified;
  for (int k = 2; taken(kept); ++k) kept = qualified + fmt::format(".{}", k).c_str();
  return kept;
}

void MeshBuilder::prepareCustomProperties(const Element& element) {
  if (!m_options.keepCustomProperties) return;
  const bool faces = element.semantic == ElementSemantic::face;
  const auto primitive =
      faces ? static_cast<std::int32_t>(m_columns.primitives.size() - 1) : KeptProperty::vertexElement;
  for (std::size_t p = 0; p < element.properties.size(); ++p) {
    const Property& property = element.properties[p];
    if (m_routes[p].kind != Route::Kind::drop || !isCustom(property, importedSemantic(property))) continue;
    KeptColumn& kept = m_columns.kept.emplace_back();
    kept.origin = {property.word, element.word, primitive, customName(element, property.name)};
    kept.isList = property.isList;
    detail::forType<Conversion::native>(property.type, [&]<DataType T, Conversion>() {
      auto& values = kept.values.emplace<base::vector<detail::NativeType<T>>>();
      if (!property.isList) {
        values.resize(initialCount(element));  // sized like the mesh's other lists
        m_routes[p] = Route{Route::Kind::value, Conversion::native, addTarget(values), 0};
      } else {
        m_routes[p] =
            Route{Route::Kind::customList, Conversion::native, static_cast<std::uint32_t>(m_customLists.size()), 0};
        m_customLists.push_back({&kept.counts, listTarget(values)});
      }
      return true;
    });
  }
}

void MeshBuilder::storeCustomList(const Route& route, const Property& property, const ValueArray& values) {
  CustomList& list = m_customLists[route.target];
  base::append(*list.counts, static_cast<std::uint32_t>(values.size()));
  const std::size_t start = list.items.size();
  std::byte* at = list.items.resize(start + values.size()) + start * list.items.stride;
  for (const Value& value : values) {
    storeNative(value, property.type, at);
    at += list.items.stride;
  }
}

}  // namespace ply
