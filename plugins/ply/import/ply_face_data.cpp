// Per-face data of the face element: its `texcoord` lists and its colours become face-varying
// sets of the mesh. Each set has an index channel beside the vertex indices (one entry per
// face corner), which the delta encoding moves with the faces; corners of other primitives
// hold the set's invalid index.

#include "b_log.h"
#include "ply_mesh_builder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

namespace ply {
namespace {

// Value a corner-index channel holds for corners that have no entry in the set, both before this
// element's primitive and past the corners written.
constexpr std::uint32_t invalidIndex = invalidCornerIndex;
// A face's texcoord list is kept up to this many values, the most a face's count list holds.
constexpr std::uint32_t longestItemList = 65535;

// These are the four semantics prepareFaceData routes into one colour record; it takes the channel
// as semantic minus red, so red, green, blue and alpha are expected to be consecutive in that
// order.
bool isFaceColour(PropertySemantic s) {
  return s == PropertySemantic::red || s == PropertySemantic::green || s == PropertySemantic::blue ||
         s == PropertySemantic::alpha;
}

bool isTexcoordList(const Property& property) {
  return property.isList && property.semantic == PropertySemantic::unknown && property.name == "texcoord";
}

// The instance of face f: sources[f], or f itself when there are no sources.
std::uint32_t sourceOf(const base::vector<std::uint32_t>& sources, std::size_t f) {
  return sources.empty() ? static_cast<std::uint32_t>(f) : sources[f];
}

// Record f of `target` becomes the record of face f's instance; `faces` records remain.
void gatherRecords(const ListTarget& target, const base::vector<std::uint32_t>& sources, std::size_t faces) {
  // Without sources, face f is instance f, so trimming or growing to the face count is the whole
  // gather.
  if (sources.empty()) {
    target.resize(faces);
    return;
  }
  const std::size_t stride = target.stride;
  const std::size_t have = target.size();
  // Resizing to the current size only yields the base pointer. Records are gathered into a
  // separate buffer because sources can repeat: with sources {0, 0, 1}, writing face 1 in place
  // would overwrite record 1 before face 2 reads it.
  const std::byte* from = target.resize(have);
  base::vector<std::byte> gathered(faces * stride);
  for (std::size_t f = 0; f < faces; ++f) {
    // A source at or past `have`, such as the element count that faceSources pads with, copies
    // nothing for that face.
    if (sources[f] < have) std::memcpy(gathered.data() + f * stride, from + sources[f] * stride, stride);
  }
  if (faces > 0) std::memcpy(target.resize(faces), gathered.data(), gathered.size());
}

// The same for lists: `counts` has an entry per instance and `items` every list's items.
void gatherLists(base::vector<std::uint32_t>& counts, const ListTarget& items,
                 const base::vector<std::uint32_t>& sources, std::size_t faces) {
  // Prefix sums of the counts give each instance's first item: counts {2, 0, 3} give starts {0, 2,
  // 2, 5}, so instance 2 owns items 2 to 4. The sums are 64-bit so that many long lists cannot
  // wrap them.
  base::vector<std::uint64_t> starts(counts.size() + 1, 0);
  for (std::size_t k = 0; k < counts.size(); ++k) starts[k + 1] = starts[k] + counts[k];
  const std::size_t stride = items.stride;
  const std::byte* from = items.resize(items.size());
  base::vector<std::uint32_t> gatheredCounts;
  base::vector<std::byte> gatheredItems;
  gatheredCounts.reserve(faces);
  for (std::size_t f = 0; f < faces; ++f) {
    const std::uint32_t instance = sourceOf(sources, f);
    // A face with no instance in range gets an empty list, which keeps the counts at one per face.
    if (instance >= counts.size()) {
      gatheredCounts.push_back(0);
      continue;
    }
    gatheredCounts.push_back(counts[instance]);
    gatheredItems.insert(gatheredItems.end(), from + starts[instance] * stride, from + starts[instance + 1] * stride);
  }
  // Counts now hold one entry per face, and items are resized to the gathered total in stride
  // units before the bytes are copied back.
  counts.swap(gatheredCounts);
  std::byte* to = items.resize(gatheredItems.size() / stride);
  if (!gatheredItems.empty()) std::memcpy(to, gatheredItems.data(), gatheredItems.size());
}

}  // namespace

void MeshBuilder::prepareFaceData(const Element& element) {
  // Both set pointers are cleared first, so an element without colours or texcoords leaves nothing
  // from an earlier element for finishFaceData.
  m_faceUVSet = nullptr;
  m_faceColourSet = nullptr;
  const bool colours =
      m_options.colours && std::any_of(element.properties.begin(), element.properties.end(),
                                       [](const Property& p) { return p.semantic == PropertySemantic::red; });
  // A colour set needs a red property. When alpha is present the record switches to the rgba
  // layout, and the record array starts at initialCount like the element's other targets, which
  // spreadOverFaces later gathers per face.
  if (colours) {
    m_faceColourSet = &m_columns.colourSets.emplace_back();
    m_faceColourSet->corners.present = true;
    const bool alpha = std::any_of(element.properties.begin(), element.properties.end(),
                                   [](const Property& p) { return p.semantic == PropertySemantic::alpha; });
    std::uint32_t target;
    if (alpha) {
      m_faceColourSet->layout = ColourColumn::Layout::rgba;
      m_faceColourSet->rgba.resize(initialCount(element));
      target = addTarget(m_faceColourSet->rgba);
    } else {
      m_faceColourSet->rgb.resize(initialCount(element));
      target = addTarget(m_faceColourSet->rgb);
    }
    for (std::size_t p = 0; p < element.properties.size(); ++p) {
      const Property& property = element.properties[p];
      if (property.isList || !isFaceColour(property.semantic)) continue;
      // The route's offset is 4 times the channel: green is channel 1 and gets 4, blue is channel
      // 2 and gets 8.
      const auto channel =
          static_cast<std::uint32_t>(property.semantic) - static_cast<std::uint32_t>(PropertySemantic::red);
      if (channel == 3 && !alpha) continue;
      m_routes[p] = Route{Route::Kind::value, Conversion::normalised, target, 4 * channel};
    }
  }
  const auto texcoord = std::find_if(element.properties.begin(), element.properties.end(), isTexcoordList);
  if (!m_options.textureCoordinates || texcoord == element.properties.end()) return;
  m_faceUVSet = &m_columns.uvSets.emplace_back();
  m_faceUVSet->corners.present = true;
  m_faceItems.clear();
  m_faceItemCounts.clear();
  // The sink collects the lists into m_faceItems and m_faceItemCounts, capped at longestItemList
  // items so each count fits the 16-bit count list. Switching the route to faceItems sends the
  // values to storeFaceItems.
  m_itemSink = ListSink{};
  m_itemSink.items = &m_faceItems;
  m_itemSink.listCounts = &m_faceItemCounts;
  m_itemSink.maxLength = longestItemList;
  m_routes[static_cast<std::size_t>(texcoord - element.properties.begin())].kind = Route::Kind::faceItems;
}

// Each value is converted to float, noted for precision loss, and stored as its bit pattern so
// finishFaceUVs can copy the items straight into UV pairs.
void MeshBuilder::storeFaceItems(const Property& property, const ValueArray& values) {
  // Longer lists than a plan takes come here; what a count cannot hold is left out.
  const std::size_t count = std::min<std::size_t>(values.size(), longestItemList);
  base::reserveForAppend(m_faceItems, count);
  for (std::size_t k = 0; k < count; ++k) {
    const float item = values[k].convertTo<float>(property.type);
    m_precision.note(indexOf(property), values[k], item);
    base::append(m_faceItems, std::bit_cast<std::uint32_t>(item));
  }
  base::append(m_faceItemCounts, static_cast<std::uint16_t>(count));
}

// An empty result means face f is instance f, which holds when nothing was dropped and each
// instance gave one face. Otherwise each kept instance repeats once per list it gave. The single
// forward iterator matches dropped instances only in ascending order: with 3 instances, {1}
// dropped and 2 lists each, sources are {0, 0, 2, 2}. Faces beyond those get the element count,
// which the gathers treat as no instance.
base::vector<std::uint32_t> MeshBuilder::faceSources() const {
  base::vector<std::uint32_t> sources;
  if (m_dropped.empty() && m_listsPerInstance == 1) return sources;
  const std::size_t faces = m_primitive->vcounts.size();
  sources.reserve(faces);
  auto dropped = m_dropped.begin();
  for (std::uint32_t instance = 0; instance < m_element->count && sources.size() < faces; ++instance) {
    if (dropped != m_dropped.end() && *dropped == instance) {
      ++dropped;
      continue;
    }
    for (std::uint32_t k = 0; k < m_listsPerInstance && sources.size() < faces; ++k) sources.push_back(instance);
  }
  sources.resize(faces, m_element->count);  // faces of no instance take none of their values
  return sources;
}

// Per-instance targets, then this element's custom lists (from m_elementCustomLists on), are
// rearranged to one record per face. The face-varying sets are then built from the same sources.
void MeshBuilder::spreadOverFaces() {
  const base::vector<std::uint32_t> sources = faceSources();
  const std::size_t faces = m_primitive->vcounts.size();
  for (const Target& target : m_targets) gatherRecords(target, sources, faces);
  for (std::size_t k = m_elementCustomLists; k < m_customLists.size(); ++k) {
    gatherLists(*m_customLists[k].counts, m_customLists[k].items, sources, faces);
  }
  finishFaceData(sources);
}

void MeshBuilder::finishFaceData(const base::vector<std::uint32_t>& sources) {
  if (!m_faceColourSet && !m_faceUVSet) return;
  // Corners are the vertex indices appended since the primitive's indexStart. Earlier corners
  // belong to other primitives and get invalidIndex, so each channel lines up with
  // m_columns.indices.
  const std::uint32_t start = m_primitive->indexStart;
  const auto corners = static_cast<std::uint32_t>(m_columns.indices.size()) - start;
  if (m_faceColourSet) {
    // One colour per face read (spread over the faces already): the corners of face f point
    // at colour f.
    const auto faces = static_cast<std::uint32_t>(m_primitive->vcounts.size());
    base::vector<std::uint32_t>& channel = m_faceColourSet->corners.indices;
    channel.reserve(std::size_t(start) + corners);
    channel.assign(start, invalidIndex);
    const std::size_t end = std::size_t(start) + corners;
    // A triangle then a quad fill the corners after start with 0, 0, 0, 1, 1, 1, 1. The clamp
    // stops at the corner count if the vcounts sum to more.
    for (std::uint32_t f = 0; f < faces && channel.size() < end; ++f) {
      channel.insert(channel.end(), std::min<std::size_t>(m_primitive->vcounts[f], end - channel.size()), f);
    }
    channel.resize(end, invalidIndex);
  }
  if (m_faceUVSet) finishFaceUVs(start, corners, sources);
  m_faceColourSet = nullptr;
  m_faceUVSet = nullptr;
}

void MeshBuilder::finishFaceUVs(std::uint32_t start, std::uint32_t corners,
                                const base::vector<std::uint32_t>& sources) {
  using UV = base::base_vec2<float>;
  base::vector<UV>& uvs = m_faceUVSet->uv;
  base::vector<std::uint32_t>& channel = m_faceUVSet->corners.indices;
  channel.assign(start, invalidIndex);
  channel.resize(std::size_t(start) + corners);
  // Every corner gets its own UV, so the channel after start simply counts 0, 1, 2 and so on.
  std::iota(channel.begin() + start, channel.end(), 0u);
  const base::vector<std::uint16_t>& faces = m_primitive->vcounts;
  // The fast path needs faces in instance order and each list holding exactly two floats per
  // corner. A triangle and a quad need counts {6, 8} and 14 items for 7 corners, and then the
  // items already form the UV array.
  const bool matching = sources.empty() && m_faceItemCounts.size() == faces.size() &&
                        m_faceItems.size() == 2 * std::size_t(corners) &&
                        std::equal(faces.begin(), faces.end(), m_faceItemCounts.begin(),
                                   [](std::uint16_t n, std::uint16_t items) { return 2u * n == items; });
  uvs.resize(corners);
  if (matching) {
    if (!m_faceItems.empty()) {
      std::memcpy(static_cast<void*>(uvs.data()), m_faceItems.data(), m_faceItems.size() * sizeof(std::uint32_t));
    }
  } else {
    spreadFaceUVs(uvs, sources);
  }
  // Released so that their storage does not outlive the element.
  base::release(m_faceItems);
  base::release(m_faceItemCounts);
}

void MeshBuilder::spreadFaceUVs(base::vector<base::base_vec2<float>>& uvs, const base::vector<std::uint32_t>& sources) {
  // An instance's list covers the corners of every face it gave, in order; missing pairs
  // read (0, 0). Lists come one per instance, an instance that was left out has an empty one.
  using UV = base::base_vec2<float>;
  const base::vector<std::uint16_t>& faces = m_primitive->vcounts;
  std::size_t item = 0, corner = 0, mismatched = 0;
  std::uint32_t listed = 0;  // instances whose lists lie before `item`
  for (std::size_t f = 0; f < faces.size();) {
    const std::uint32_t instance = sourceOf(sources, f);
    std::size_t instanceCorners = 0;
    const std::size_t first = corner;
    // Consecutive faces of the same instance form one run, and that instance's list covers the
    // run's corners.
    for (; f < faces.size() && sourceOf(sources, f) == instance; ++f) instanceCorners += faces[f];
    // The item offset advances over the lists of all earlier instances, including those that gave
    // no face, because lists come one per instance.
    for (; listed < instance && listed < m_faceItemCounts.size(); ++listed) item += m_faceItemCounts[listed];
    const std::size_t items = instance < m_faceItemCounts.size() ? m_faceItemCounts[instance] : 0;
    // Pairs are capped by the run's corners, the list's whole pairs and the UVs left from `first`,
    // so neither array is overrun.
    const std::size_t pairs = std::min({instanceCorners, items / 2, uvs.size() - std::min(first, uvs.size())});
    if (pairs > 0) std::memcpy(static_cast<void*>(uvs.data() + first), m_faceItems.data() + item, pairs * sizeof(UV));
    // One mismatch is counted per run whose list does not hold exactly two values per corner.
    if (items != 2 * instanceCorners) ++mismatched;
    corner = first + instanceCorners;
  }
  if (mismatched == 0) return;
  base::log().message(base::logScene, base::logWarning,
                      "Element '{}': {} faces have a texcoord list without two values per corner: corners without "
                      "values read (0, 0), values beyond the corners are dropped",
                      base::clipped(displayName(*m_element)), mismatched);
}

// Grows every present corner channel to the full index count, so corners of primitives added after
// a set was finished read invalidIndex.
void MeshBuilder::padCornerChannels() {
  const std::size_t length = m_columns.indices.size();
  for (UVColumn& set : m_columns.uvSets) {
    if (set.corners.present) set.corners.indices.resize(length, invalidIndex);
  }
  for (ColourColumn& set : m_columns.colourSets) {
    if (set.corners.present) set.corners.indices.resize(length, invalidIndex);
  }
}

}  // namespace ply
