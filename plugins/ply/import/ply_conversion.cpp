// The importer's conversion of elements and properties into mesh data: each element is
// decided once, as a route per property into the mesh's lists, which serves both the column
// plan and the per-property path.

#include "b_exception.h"
#include "b_log.h"
#include "ply_kept_properties.h"
#include "ply_mesh_builder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ply {
namespace {

// Faces and edges longer than this are refused; strips have no limit.
constexpr std::uint32_t longestFace = 65535;

// True for the red channel of each of the four colour families. prepareVertices makes one colour
// set per property this accepts, and routeVertexProperties gives each such property one group.
bool isRedLike(PropertySemantic s) {
  return s == PropertySemantic::red || s == PropertySemantic::ambientRed || s == PropertySemantic::diffuseRed ||
         s == PropertySemantic::specularRed;
}

// Counted beside the red-like properties. With none, every colour set is RGB. With fewer alphas
// than reds, the RGBA sets start opaque.
bool isAlphaLike(PropertySemantic s) {
  return s == PropertySemantic::alpha || s == PropertySemantic::ambientAlpha || s == PropertySemantic::diffuseAlpha ||
         s == PropertySemantic::specularAlpha;
}

// A colour property's family (plain, ambient, diffuse, specular) and channel (r, g, b, a);
// false for any other property.
bool colourChannel(PropertySemantic s, std::uint32_t& family, std::uint32_t& channel) {
  // This relies on the enum order. red through alpha are four consecutive values, and ambientRed
  // through specularAlpha run in blocks of four. For example, ambientRed + 5 gives family 1 + 5 /
  // 4 = 2 (diffuse) and channel 5 % 4 = 1 (green).
  const auto value = static_cast<std::uint32_t>(s);
  if (value >= static_cast<std::uint32_t>(PropertySemantic::red) &&
      value <= static_cast<std::uint32_t>(PropertySemantic::alpha)) {
    family = 0;
    channel = value - static_cast<std::uint32_t>(PropertySemantic::red);
    return true;
  }
  const auto first = static_cast<std::uint32_t>(PropertySemantic::ambientRed);
  if (value >= first && value <= static_cast<std::uint32_t>(PropertySemantic::specularAlpha)) {
    family = 1 + (value - first) / 4;
    channel = (value - first) % 4;
    return true;
  }
  return false;
}

// The test sees importedSemantic, so properties named texture_u or texture_s count as u here even
// though their own semantic is unknown.
std::size_t countOf(const Element& element, bool (*test)(PropertySemantic)) {
  return static_cast<std::size_t>(std::count_if(element.properties.begin(), element.properties.end(),
                                                [test](const Property& p) { return test(importedSemantic(p)); }));
}

// Compares the property's own semantic, without the name-based fallback of importedSemantic.
bool has(const Element& element, PropertySemantic semantic) {
  return std::any_of(element.properties.begin(), element.properties.end(),
                     [semantic](const Property& p) { return p.semantic == semantic; });
}

// A texture coordinate's family from its name: v pairs with u, t with s, ty with tx, in
// whatever order the header gives them.
std::uint32_t uvFamily(std::string_view word) {
  // u and v, and any name not listed, are family 0. texture_s pairs with texture_t, and tx with
  // ty, so a v finds its own u's set whatever order the header gives them in.
  if (word == "s" || word == "t" || word == "texture_s" || word == "texture_t") return 1;
  if (word == "tx" || word == "ty") return 2;
  return 0;
}

// Each such property becomes a set of its own with one float per vertex, read with the normalised
// conversion.
bool isFloatChannel(PropertySemantic s) {
  return s == PropertySemantic::specularPower || s == PropertySemantic::opacity;
}

// A column that is no longer the mesh's: its values go, its place stays.
template <class Column>
void drop(Column& column) {
  // Resetting to a default column releases the values. The column's position in its vector stays
  // the same, so earlier plans that refer to it by index still point at the right slot.
  column = Column{};
  column.dropped = true;
}

float converted(const Value& value, const Property& property, Conversion conversion) {
  // Only the normalised conversion goes through toFP, which is given the property. Every other
  // conversion converts the value from the property's type straight to float.
  return conversion == Conversion::normalised ? toFP(value, property) : value.convertTo<float>(property.type);
}

}  // namespace

PropertySemantic importedSemantic(const Property& property) {
  // A semantic the header already gave wins. Only unknown properties fall back to these texture_*
  // names.
  if (property.semantic != PropertySemantic::unknown) return property.semantic;
  if (property.name == "texture_u" || property.name == "texture_s") return PropertySemantic::u;
  if (property.name == "texture_v" || property.name == "texture_t") return PropertySemantic::v;
  return PropertySemantic::unknown;
}

// The previous element is finished first. Then all per-element state is reset, with one empty
// route per property. m_elementCustomLists keeps the count of custom lists made by earlier
// elements, so markInstance, dropInstance and dataEnded touch only this element's lists.
bool MeshBuilder::plyElement(const Element& element) {
  finishElement();
  m_element = &element;
  m_targets.clear();
  m_routes.assign(element.properties.size(), Route{});
  m_dropped.clear();
  m_elementCustomLists = m_customLists.size();
  bool wanted = false;
  switch (element.semantic) {
    case ElementSemantic::vertex:
      wanted = (m_options.meshes || m_options.points) && prepareVertices(element);
      break;
    case ElementSemantic::face:
    case ElementSemantic::tristrips:
    case ElementSemantic::edge:
      wanted = m_options.meshes && prepareIndices(element);
      break;
    case ElementSemantic::material:
      wanted = m_options.materials && (m_options.meshes || m_options.points);
      if (wanted) prepareMaterials(element);
      break;
    case ElementSemantic::unknown:
      break;
  }
  // Instances need marks only when something could be rolled back: a primitive's index lists or
  // custom lists added by this element.
  m_marksInstances = m_primitive || m_customLists.size() > m_elementCustomLists;
  // watchPrecision runs even for elements that are not read, because finishElement always calls
  // m_precision.finish.
  if (wanted) noteNamesRead(element);
  watchPrecision(element);
  return wanted;
}

void MeshBuilder::watchPrecision(const Element& element) {
  // A property is narrowed when the file gives a float64 and its route stores a float, so the
  // value may lose precision.
  base::vector<bool> narrowed(element.properties.size());
  for (std::size_t p = 0; p < narrowed.size(); ++p) {
    narrowed[p] = element.properties[p].type == DataType::float64 && m_routes[p].storesFloat();
  }
  m_precision.begin(element, narrowed);
}

void MeshBuilder::noteNamesRead(const Element& element) {
  // Records, once each, the word of every property that has no known semantic and is not dropped.
  for (std::size_t p = 0; p < element.properties.size(); ++p) {
    const Property& property = element.properties[p];
    if (property.semantic != PropertySemantic::unknown || m_routes[p].kind == Route::Kind::drop) continue;
    if (std::find(m_namesRead.begin(), m_namesRead.end(), property.word) == m_namesRead.end()) {
      m_namesRead.emplace_back(property.word);
    }
  }
}

void MeshBuilder::finish() {
  // Finishes the last element before padding the corner channels, so the last element's lists are
  // already evened out.
  finishElement();
  padCornerChannels();
}

void MeshBuilder::finishElement() {
  // The first plyElement call arrives with no element open, so there is nothing to finish.
  if (!m_element) return;
  m_badIndices.finish(*m_element);
  m_precision.finish();
  if (m_primitive && m_primitive->form == PrimitiveColumn::Form::faces) {
    spreadOverFaces();
  } else {
    evenTargets();
  }
  if (m_primitive) {
    // The primitive's range covers what this element appended to the shared index list. For
    // example, indexStart 30 with 42 indices now gives indexCount 12.
    m_primitive->indexCount = static_cast<std::uint32_t>(m_columns.indices.size()) - m_primitive->indexStart;
  }
  m_primitive = nullptr;
  m_element = nullptr;
}

void MeshBuilder::evenTargets() {
  // Pads every target to the longest one, so all lists of the element have one entry per instance.
  std::size_t length = 0;
  for (const Target& target : m_targets) length = std::max(length, target.size());
  for (const Target& target : m_targets) target.resize(length);
  // This runs after the padding, so padded entries also get an opaque alpha.
  for (base::vector<base::base_vec4<float>>* colours : m_opaqueColours) {
    for (auto& colour : *colours) colour.w = 1.0f;
  }
  m_opaqueColours.clear();
}

bool MeshBuilder::prepareVertices(const Element& element) {
  MeshColumns& mesh = m_columns;
  const std::uint32_t count = initialCount(element);
  bool wanted = false;
  // Lists made by an earlier vertex element take no values from this one.
  std::uint32_t positions = noTarget, normals = noTarget;
  // Only an element with x replaces the positions. An element without them adds its lists next to
  // the current vertices.
  if (has(element, PropertySemantic::x)) {
    // A file may hold several vertex elements; the last one's positions are the mesh's, so
    // say that the earlier ones are no longer there.
    if (mesh.hasPositions) {
      base::log().message(base::logScene, base::logWarning,
                          "Element 'vertex' appears again: its vertices replace the earlier ones, with all their data");
      dropVertexData();
    }
    mesh.hasPositions = true;
    mesh.positions.assign(count, {});
    positions = addTarget(mesh.positions);
    wanted = true;
  }
  if (m_options.normals && has(element, PropertySemantic::nx)) {
    mesh.hasNormals = true;
    mesh.normals.assign(count, {});
    normals = addTarget(mesh.normals);
    wanted = true;
  }
  base::vector<std::uint32_t> uvTargets, colourTargets, floatTargets;
  // Each u-like property makes its own UV set. The v properties are matched to these sets in
  // routeVertexProperties.
  const std::size_t k =
      m_options.textureCoordinates ? countOf(element, [](PropertySemantic s) { return s == PropertySemantic::u; }) : 0;
  if (k > 0) {
    for (std::size_t i = 0; i < k; ++i) {
      UVColumn& set = mesh.uvSets.emplace_back();
      set.uv.resize(count);
      uvTargets.push_back(addTarget(set.uv));
    }
    wanted = true;
  }
  if (const std::size_t c = m_options.colours ? countOf(element, isRedLike) : 0) {
    m_rgbaLists.clear();
    const std::size_t a = countOf(element, isAlphaLike);
    for (std::size_t i = 0; i < c; ++i) {
      ColourColumn& set = mesh.colourSets.emplace_back();
      // With no alpha anywhere in the element, every set is RGB.
      if (a == 0) {
        set.rgb.resize(count);
        colourTargets.push_back(addTarget(set.rgb));
        continue;
      }
      set.layout = ColourColumn::Layout::rgba;
      // A set that no alpha may reach reads as opaque; the others keep what the file gives.
      set.rgba.resize(count, {0, 0, 0, a != c ? 1.0f : 0.0f});
      // Kept so that routeVertexProperties can allow alpha channels and mark sets that no alpha
      // fills.
      m_rgbaLists.push_back(&set.rgba);
      colourTargets.push_back(addTarget(set.rgba));
    }
    wanted = true;
  }
  if (const std::size_t f = m_options.colours ? countOf(element, isFloatChannel) : 0) {
    for (std::size_t i = 0; i < f; ++i) {
      ColourColumn& set = mesh.colourSets.emplace_back();
      set.layout = ColourColumn::Layout::a;
      set.a.resize(count);
      floatTargets.push_back(addTarget(set.a));
    }
  }
  // A material index makes the element wanted even though no target is made for it here.
  if (has(element, PropertySemantic::materialIndex)) wanted = true;
  routeVertexProperties(element, positions, normals, uvTargets, colourTargets, floatTargets);
  prepareCustomProperties(element);
  // A vertex element is also read when only kept properties or native-typed values need it.
  return wanted || std::any_of(m_routes.begin(), m_routes.end(), [](const Route& route) {
           return route.kind == Route::Kind::customList || route.conversion == Conversion::native;
         });
}

void MeshBuilder::dropVertexData() {
  // Lists of the vertices that are no longer the mesh's cannot stay beside the new ones:
  // nothing could tell which vertices they describe. Face-varying sets belong to faces,
  // which stay. Dropped columns keep their place, as plans of earlier elements named them.
  m_columns.hasNormals = false;
  // The normals go with the replaced vertices. Only sets without corner data are dropped, because
  // sets with corner data follow the faces.
  base::release(m_columns.normals);
  for (UVColumn& set : m_columns.uvSets) {
    if (!set.corners.present) drop(set);
  }
  for (ColourColumn& set : m_columns.colourSets) {
    if (!set.corners.present) drop(set);
  }
  for (KeptColumn& kept : m_columns.kept) {
    if (kept.origin.primitive == KeptProperty::vertexElement) drop(kept);
  }
}

void MeshBuilder::routeVertexProperties(const Element& element, std::uint32_t positions, std::uint32_t normals,
                                        const base::vector<std::uint32_t>& uvTargets,
                                        const base::vector<std::uint32_t>& colourTargets,
                                        const base::vector<std::uint32_t>& floatTargets) {
  // The colour groups: one per red-like property, in order, each with its family; the UV
  // sets likewise, one per u-like property.
  base::vector<std::uint32_t> groupFamily, uvSetFamily;
  // groupFamily and uvSetFamily follow property order, so group g is the g-th red-like property
  // and set s the s-th u-like property.
  for (const Property& property : element.properties) {
    std::uint32_t family = 0, channel = 0;
    if (isRedLike(property.semantic) && colourChannel(property.semantic, family, channel))
      groupFamily.push_back(family);
    if (importedSemantic(property) == PropertySemantic::u) uvSetFamily.push_back(uvFamily(property.word));
  }
  // One flag per channel, so a second red of the same family starts the next group. Only the v
  // flag (index 1) is used for UV sets.
  base::vector<std::array<bool, 4>> filled(groupFamily.size(), {false, false, false, false});
  base::vector<std::array<bool, 4>> uvFilled(uvSetFamily.size(), {false, false, false, false});
  // u-like and float-channel properties take their targets in the order they appear.
  std::uint32_t uCursor = 0, floatCursor = 0;
  for (std::size_t p = 0; p < element.properties.size(); ++p) {
    const Property& property = element.properties[p];
    Route& route = m_routes[p];
    // On a vertex element, a vertex_index list is routed as indices and any other list is dropped
    // here.
    if (property.isList) {
      route.kind = property.semantic == PropertySemantic::vertexIndex ? Route::Kind::indices : Route::Kind::drop;
      continue;
    }
    const auto value = [&](std::uint32_t target, std::uint32_t offset, Conversion conversion) {
      if (target != noTarget) route = Route{Route::Kind::value, conversion, target, offset};
    };
    std::uint32_t family = 0, channel = 0;
    switch (importedSemantic(property)) {
      case PropertySemantic::x:
      case PropertySemantic::y:
      case PropertySemantic::z:
        // The offsets assume x, y, z are the enum's first three values and nx, ny, nz the next
        // three, giving byte offsets 0, 4 and 8 into each float triple.
        value(positions, 4 * static_cast<std::uint32_t>(property.semantic), Conversion::toFloat);
        break;
      case PropertySemantic::nx:
      case PropertySemantic::ny:
      case PropertySemantic::nz:
        value(normals, 4 * (static_cast<std::uint32_t>(property.semantic) - 3), Conversion::toFloat);
        break;
      case PropertySemantic::u:
        // A u beyond the available targets (for example, texture coordinates switched off) keeps
        // its default route. The cursor still moves on.
        if (uCursor < uvTargets.size()) value(uvTargets[uCursor], 0, Conversion::toFloat);
        ++uCursor;
        break;
      case PropertySemantic::v: {
        // A v goes to the first set of its family that still lacks a v, then writes the second
        // float of the pair.
        const std::size_t set = groupOf(uvSetFamily, uvFilled, uvFamily(property.word), 1);
        if (set < uvTargets.size()) {
          uvFilled[set][1] = true;
          value(uvTargets[set], 4, Conversion::toFloat);
        }
        break;
      }
      case PropertySemantic::specularPower:
      case PropertySemantic::opacity:
        if (floatCursor < floatTargets.size()) value(floatTargets[floatCursor], 0, Conversion::normalised);
        ++floatCursor;
        break;
      default:
        // For example, with diffuse_red, diffuse_green, red the groups are families [2, 0], and
        // red goes to group 1. An alpha is routed only when RGBA lists exist. The offset is 4
        // bytes per channel.
        if (colourChannel(property.semantic, family, channel)) {
          const std::size_t group = groupOf(groupFamily, filled, family, channel);
          if (group < colourTargets.size() && (channel < 3 || !m_rgbaLists.empty())) {
            filled[group][channel] = true;
            value(colourTargets[group], 4 * channel, Conversion::normalised);
          }
        }
        break;
    }
  }
  // Lists that grow with the data start without their opaque alpha.
  m_opaqueColours.clear();
  // Only lists that grow with the data are listed, and only for groups whose alpha no property
  // fills. evenTargets sets their w to 1 when the element finishes.
  for (std::size_t g = 0; !m_options.sized && g < m_rgbaLists.size() && g < filled.size(); ++g) {
    if (!filled[g][3]) m_opaqueColours.push_back(m_rgbaLists[g]);
  }
}

// Returns groupFamily.size() when no group fits, which callers reject by comparing it with their
// target count. For example, a plain alpha when only diffuse groups exist takes the first group
// without an alpha.
std::size_t MeshBuilder::groupOf(const base::vector<std::uint32_t>& groupFamily,
                                 const base::vector<std::array<bool, 4>>& filled, std::uint32_t family,
                                 std::uint32_t channel) {
  // The first group of the property's own family that lacks this channel; a family without
  // groups of its own (an alpha of another family, say) takes the first group that lacks it.
  const bool familyHasGroups = std::find(groupFamily.begin(), groupFamily.end(), family) != groupFamily.end();
  for (std::size_t g = 0; g < groupFamily.size(); ++g) {
    if ((!familyHasGroups || groupFamily[g] == family) && !filled[g][channel]) return g;
  }
  return groupFamily.size();
}

bool MeshBuilder::prepareIndices(const Element& element) {
  const bool faces = element.semantic == ElementSemantic::face;
  // An element without vertex_index is not read and gets no primitive.
  if (!has(element, PropertySemantic::vertexIndex)) return false;
  // Every index element appends to one shared list; its primitive names its own range.
  m_columns.hasIndices = true;
  m_primitive = &m_columns.primitives.emplace_back();
  // Each primitive's range starts where the shared list ends now, so ranges of successive elements
  // follow one another.
  m_primitive->indexStart = static_cast<std::uint32_t>(m_columns.indices.size());
  m_sink = ListSink{};
  m_sink.items = &m_columns.indices;
  m_primitive->element = displayName(element);
  // Indices can be checked against a vertex count only when positions were read before this
  // element.
  if (m_columns.hasPositions) {
    m_sink.vertexCount = static_cast<std::uint32_t>(m_columns.positions.size());
    m_primitive->checkedAgainst = m_sink.vertexCount;
  }
  // Strips record the length of each run and have no length limit. Faces record one count per
  // face. Edges record no counts.
  if (element.semantic == ElementSemantic::tristrips) {
    m_primitive->form = PrimitiveColumn::Form::strips;
    m_sink.runCounts = &m_primitive->ecounts;
  } else {
    m_sink.maxLength = longestFace;
    if (faces) {
      m_sink.listCounts = &m_primitive->vcounts;
    } else {
      m_primitive->form = PrimitiveColumn::Form::edges;
    }
  }
  m_listsPerInstance = 0;
  for (std::size_t p = 0; p < element.properties.size(); ++p) {
    if (element.properties[p].semantic != PropertySemantic::vertexIndex) continue;
    m_routes[p].kind = Route::Kind::indices;
    ++m_listsPerInstance;
  }
  // Only face elements carry per-face data and custom properties.
  if (faces) {
    prepareFaceData(element);
    prepareCustomProperties(element);
  }
  return true;
}

bool MeshBuilder::plyPlan(const Element& element, ElementPlan& plan) {
  // Returning false leaves material elements to the per-property path.
  if (element.semantic == ElementSemantic::material) return false;
  // Arrays are pushed in target order, so a route's target is also its array index in the plan.
  for (const Target& target : m_targets) plan.arrays.push_back({target.resize, target.stride});
  if (m_primitive) plan.sinks.push_back(m_sink);
  // Taken before the push, this is the index the item sink will have. For example, it is 1 when a
  // primitive sink comes first.
  const auto itemSink = static_cast<std::uint32_t>(plan.sinks.size());
  if (m_faceUVSet) plan.sinks.push_back(m_itemSink);
  for (std::size_t p = 0; p < element.properties.size(); ++p) {
    const Route& route = m_routes[p];
    PropertyPlan property;
    switch (route.kind) {
      case Route::Kind::drop:
        property.kind = PropertyPlan::Kind::skip;
        break;
      case Route::Kind::value:
        property = {PropertyPlan::Kind::scalar, route.conversion, route.target, route.offset};
        break;
      case Route::Kind::indices:
        // A lone index (not a list) and indices outside an index element are the receiver's.
        if (m_primitive && element.properties[p].isList) property.kind = PropertyPlan::Kind::indices;
        break;
      case Route::Kind::faceItems:
        property = {PropertyPlan::Kind::itemList, Conversion::toFloat};
        property.sink = itemSink;
        break;
      case Route::Kind::customList:
      case Route::Kind::material:
        break;
    }
    // Every property, skipped or not, gets its largest change, so plan.properties stays one entry
    // per property.
    property.largestChange = m_precision.largestChange(p);
    plan.properties.push_back(property);
  }
  return true;
}

void MeshBuilder::plyProperty(const Element& element, const Property& property, const ValueArray& values) {
  // The route index comes from the property's position in element.properties, so property must be
  // an element of that vector.
  const Route& route = m_routes[static_cast<std::size_t>(&property - element.properties.data())];
  switch (route.kind) {
    case Route::Kind::drop:
      return;
    case Route::Kind::value:
      storeValue(route, property, values);
      return;
    case Route::Kind::indices:
      storeIndices(property, values);
      return;
    case Route::Kind::faceItems:
      storeFaceItems(property, values);
      return;
    case Route::Kind::customList:
      storeCustomList(route, property, values);
      return;
    case Route::Kind::material:
      // Only the first value of a material property is used.
      if (!values.empty()) {
        const float value = toFP(values[0], property);
        m_precision.note(indexOf(property), values[0], value);
        storeMaterialValue(property, value);
      }
      return;
  }
}

// Records the sizes before an instance is read, so dropInstance can cut back exactly what that
// instance added.
void MeshBuilder::markInstance() {
  if (m_primitive) {
    m_mark.indices = m_columns.indices.size();
    m_mark.faceCounts = m_primitive->vcounts.size();
    m_mark.runCounts = m_primitive->ecounts.size();
  }
  if (m_faceUVSet) {
    m_mark.items = m_faceItems.size();
    m_mark.itemCounts = m_faceItemCounts.size();
  }
  for (std::size_t k = m_elementCustomLists; k < m_customLists.size(); ++k) {
    m_customLists[k].countsMark = m_customLists[k].counts->size();
    m_customLists[k].itemsMark = m_customLists[k].items.size();
  }
}

void MeshBuilder::dropInstance(std::uint32_t index) {
  if (m_primitive) {
    m_columns.indices.resize(m_mark.indices);
    m_primitive->vcounts.resize(m_mark.faceCounts);
    m_primitive->ecounts.resize(m_mark.runCounts);
  }
  // Lists of values per instance keep the instance's place with an empty list, so that they
  // stay in step with the values stored by instance number.
  if (m_faceUVSet) {
    m_faceItems.resize(m_mark.items);
    m_faceItemCounts.resize(m_mark.itemCounts);
    // The empty count keeps face-item counts indexed by instance.
    base::append(m_faceItemCounts, std::uint16_t{0});
  }
  for (std::size_t k = m_elementCustomLists; k < m_customLists.size(); ++k) {
    CustomList& list = m_customLists[k];
    list.counts->resize(list.countsMark);
    list.items.resize(list.itemsMark);
    base::append(*list.counts, 0u);
  }
  // A vertex keeps its place even when its line ended before any of its values.
  if (!m_primitive) {
    for (const Target& target : m_targets) {
      // For vertex elements, the targets grow to cover the dropped index, so later instances keep
      // their numbers.
      if (target.size() <= index) target.resize(std::size_t(index) + 1);
    }
  }
  // The index is kept so that later steps know which instances were dropped.
  base::append(m_dropped, index);
}

void MeshBuilder::dataEnded(std::uint64_t read) {
  // Entries for instances that were never read would be made-up data.
  for (const Target& target : m_targets) {
    // Cuts targets sized ahead of time down to the instances actually read.
    if (target.size() > read) target.resize(read);
  }
  if (m_element && m_element->semantic == ElementSemantic::material) cutMaterials(read);
  if (m_faceItemCounts.size() > read && m_faceUVSet) m_faceItemCounts.resize(read);
  for (std::size_t k = m_elementCustomLists; k < m_customLists.size(); ++k) {
    if (m_customLists[k].counts->size() > read) m_customLists[k].counts->resize(read);
  }
}

void MeshBuilder::storeValue(const Route& route, const Property& property, const ValueArray& values) {
  const Target& target = m_targets[route.target];
  // An empty value array leaves the entry as it was, either preset or zero.
  if (values.empty()) return;
  // Lists that grow with the data take each instance as it arrives.
  if (m_instanceIndex >= target.size()) target.resize(std::size_t(m_instanceIndex) + 1);
  // Calling resize with the current size only yields the base pointer. The offset is in bytes
  // within the instance's stride.
  std::byte* at = target.resize(target.size()) + std::size_t(m_instanceIndex) * target.stride + route.offset;
  // Native values keep the file's type and skip the precision note.
  if (route.conversion == Conversion::native) return storeNative(values[0], property.type, at);
  const float value = converted(values[0], property, route.conversion);
  std::memcpy(at, &value, sizeof value);
  m_precision.note(indexOf(property), values[0], value);
}

void MeshBuilder::storeIndices(const Property& property, const ValueArray& values) {
  if (!m_columns.hasIndices) {
    // Raised only when no index element has been prepared at all in the file.
    base::raise<base::exception>("ply::MeshBuilder::plyProperty",
                                 "Trying to process vertex indices without supported element!");
  }
  // Indices in an element that is no face, strip or edge element have no primitive to go to.
  if (!m_primitive) return;
  // Strips are exempt from the face length limit. Faces and edges above 65535 indices stop the
  // import.
  if (!m_sink.runCounts && values.size() > longestFace) {
    base::raise<base::exception>("ply::MeshBuilder::plyProperty",
                                 "Trying to process more then 65535 vertex indices for a face. This is not "
                                 "supported, aborting!");
  }
  // m_scratch is reused across instances. Each index goes through int64 to uint32 before storeList
  // checks it against the sink's limits.
  m_scratch.resize(values.size());
  for (std::size_t k = 0; k < values.size(); ++k) {
    m_scratch[k] = static_cast<std::uint32_t>(values[k].convertTo<std::int64_t>(property.type));
  }
  detail::storeList(m_sink, m_scratch.data(), m_scratch.size(), m_badIndices);
}

}  // namespace ply
