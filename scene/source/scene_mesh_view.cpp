#include "scene_mesh_view.h"

#include "b_threads.h"
#include "scene_index_delta.h"
#include "scene_mesh.h"
#include "scene_schema.h"
#include "scene_triangulate.h"

#include <algorithm>
#include <deque>

namespace scene {
namespace {

// The sets' lists are handed out as floats.
static_assert(sizeof(base::base_vec2<float>) == 2 * sizeof(float) &&
              sizeof(base::base_vec3<float>) == 3 * sizeof(float) &&
              sizeof(base::base_vec4<float>) == 4 * sizeof(float));

template <class T>
std::span<const T> spanOf(const base::vector<T>* list) {
  return list ? std::span<const T>(*list) : std::span<const T>();
}

// Takes the set's list `name` into `view` when it is a list of `T`s.
template <class T>
bool addList(const base::AttribMap& set, base::name_id name, std::uint32_t components, SetView& view) {
  const base::vector<T>* list = set.findVecAttribute<T>(name);
  if (!list) return false;
  view.components = components;
  view.values = std::span(reinterpret_cast<const float*>(list->data()), list->size() * components);
  return true;
}

// The sets of the mesh's array `sets`, each named by its member `name`, face-varying with a
// member `channel`, its values taken by `addValues(set, view)`.
template <class AddValues>
std::vector<SetView> setsOf(const base::AttribMap& mesh, base::name_id sets, base::name_id name, base::name_id channel,
                            AddValues addValues) {
  std::vector<SetView> views;
  const base::AttribArray* array = findArrayMember(mesh, sets);
  for (std::uint32_t i = 0; array && i < array->size(); ++i) {
    const base::AttribMap* set = mapAt(*array, i);
    if (!set) continue;
    SetView& view = views.emplace_back();
    if (const base::string* text = set->findAttribute<base::string>(name)) view.name = *text;
    addValues(*set, view);
    view.faceVarying = set->findVecAttribute<std::uint32_t>(channel) != nullptr;
  }
  return views;
}

std::vector<SetView> uvSetsOf(const base::AttribMap& mesh) {
  return setsOf(mesh, mesh_schema::uvSets(), meshUVSet_schema::name(), meshUVSet_schema::indices(),
                [](const base::AttribMap& set, SetView& view) {
                  addList<base::base_vec2<float>>(set, meshUVSet_schema::UV(), 2, view) ||
                      addList<base::base_vec3<float>>(set, meshUVSet_schema::UVW(), 3, view) ||
                      addList<base::base_vec4<float>>(set, meshUVSet_schema::UVWQ(), 4, view);
                });
}

std::vector<SetView> colourSetsOf(const base::AttribMap& mesh) {
  return setsOf(mesh, mesh_schema::colorSets(), meshColorSet_schema::name(), meshColorSet_schema::indices(),
                [](const base::AttribMap& set, SetView& view) {
                  addList<base::base_vec4<float>>(set, meshColorSet_schema::RGBA(), 4, view) ||
                      addList<base::base_vec3<float>>(set, meshColorSet_schema::RGB(), 3, view) ||
                      addList<float>(set, meshColorSet_schema::A(), 1, view);
                });
}

// The index channels (`channel`) of a mesh's sets (`sets` names the array), as copies: null
// for a set without one or one whose channel does not run in step with `length` indices.
void copyCornerChannels(const base::AttribMap& mesh, base::name_id sets, base::name_id channel, std::size_t length,
                        std::deque<base::vector<std::uint32_t>>& copies,
                        std::vector<base::vector<std::uint32_t>*>& channels) {
  const base::AttribArray* array = findArrayMember(mesh, sets);
  for (std::uint32_t i = 0; array && i < array->size(); ++i) {
    const base::AttribMap* set = mapAt(*array, i);
    if (!set) continue;
    const auto* stored = set->findVecAttribute<std::uint32_t>(channel);
    channels.push_back(stored && stored->size() == length ? &copies.emplace_back(*stored) : nullptr);
  }
}

// How many faces of `n` indices a primitive's `counts` give in a range of `count` indices:
// all it holds whole by a single count, those of a per-face list when every face has `n`;
// none when the faces have other sizes.
std::optional<std::size_t> facesOf(const FaceCounts& counts, std::uint16_t n, std::size_t count) {
  if (counts.uniform) return *counts.uniform == n ? std::optional<std::size_t>(count / n) : std::nullopt;
  if (!counts.perFace || counts.perFace->empty() ||
      std::any_of(counts.perFace->begin(), counts.perFace->end(), [n](auto k) { return k != n; })) {
    return std::nullopt;
  }
  return std::min(counts.perFace->size(), count / n);
}

// The ranges of every primitive whose faces have `n` indices each, cut to whole faces
// inside `length` indices: (start, count) pairs.
std::vector<std::pair<std::size_t, std::size_t>> rangesOf(const base::AttribMap& mesh, std::uint16_t n,
                                                          std::size_t length) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  const base::AttribArray* primitives = findArrayMember(mesh, mesh_schema::primitives());
  for (std::uint32_t i = 0; primitives && i < primitives->size(); ++i) {
    const base::AttribMap* primitive = mapAt(*primitives, i);
    if (!primitive) continue;
    const std::size_t start = std::min<std::size_t>(
        valueOf<std::uint32_t>(*primitive, meshPrimitive_schema::indexStart()).value_or(0), length);
    const std::size_t count = std::min<std::size_t>(
        valueOf<std::uint32_t>(*primitive, meshPrimitive_schema::indexCount()).value_or(0), length - start);
    const std::optional<std::size_t> faces = facesOf(faceCountsOf(*primitive), n, count);
    if (faces && *faces > 0) ranges.emplace_back(start, *faces * n);
  }
  return ranges;
}

// The `ranges` of `list`, one after the other. With `take`, a single range over the whole
// list takes the list itself, which is left empty: for the list's last use.
base::vector<std::uint32_t> gather(const std::vector<std::pair<std::size_t, std::size_t>>& ranges,
                                   base::vector<std::uint32_t>& list, bool take) {
  base::vector<std::uint32_t> out;
  if (take && ranges.size() == 1 && ranges[0].first == 0 && ranges[0].second == list.size()) {
    out.swap(list);
    return out;
  }
  for (const auto& [start, count] : ranges) {
    out.insert(out.end(), list.begin() + static_cast<std::ptrdiff_t>(start),
               list.begin() + static_cast<std::ptrdiff_t>(start + count));
  }
  return out;
}

// The values of `set` for every corner index of `corners`; zeros for an index past them.
base::vector<float> cornerValues(const SetView& set, const base::vector<std::uint32_t>& corners) {
  base::vector<float> values(corners.size() * set.components, 0.0f);
  const std::size_t known = set.components ? set.values.size() / set.components : 0;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    if (corners[k] >= known) continue;
    std::copy_n(set.values.data() + std::size_t(corners[k]) * set.components, set.components,
                values.data() + k * set.components);
  }
  return values;
}

// Whether `mesh`'s `length` indices are triangles alone: one primitive of triangles over
// the whole list.
bool isTriangleList(const base::AttribMap& mesh, std::size_t length) {
  const base::AttribArray* primitives = findArrayMember(mesh, mesh_schema::primitives());
  if (length == 0 || !primitives || primitives->size() != 1) return false;
  const auto ranges = rangesOf(mesh, 3, length);
  return ranges.size() == 1 && ranges[0].first == 0 && ranges[0].second == length;
}

// The triangles and the edges of `mesh`, worked out on a mesh of its decoded indices and its
// primitives alone, so that the scene's mesh is never changed. `companions` (copies of the
// sets' index channels) move with the corners. Gives the ranges of the triangles in them.
std::vector<std::pair<std::size_t, std::size_t>> triangulatedCopy(
    const base::AttribMap& mesh, bool decoded, std::span<base::vector<std::uint32_t>* const> companions,
    base::vector<std::uint32_t>& triangles, base::vector<std::uint32_t>& edges) {
  base::AttribMap work;
  base::vector<std::uint32_t>& indices = work.attribute<base::vector<std::uint32_t>>(mesh_schema::indices());
  base::vector<std::uint32_t> plain = decodedIndices(mesh, base::defaultThreads());
  indices.swap(plain);
  if (const base::AttribArray* primitives = findArrayMember(mesh, mesh_schema::primitives())) {
    work.attribute(mesh_schema::primitives(), primitives->clone());
  }
  // Edges first: the triangulation leaves out faces of two corners in a polygon primitive.
  edges = gather(rangesOf(work, 2, indices.size()), indices, false);
  triangulateMesh(work, companions, decoded ? FanStart::decoded : FanStart::startCorner);
  auto ranges = rangesOf(work, 3, indices.size());
  triangles = gather(ranges, indices, true);
  return ranges;
}

}  // namespace

std::vector<const base::AttribMap*> meshesIn(const base::PluginFactory& scene) {
  std::vector<const base::AttribMap*> meshes;
  for (const base::ref<base::IPlugin>& object : scene.objects()) {
    if (object && object->mapType() == mesh_schema::typeName()) meshes.push_back(object.get());
  }
  return meshes;
}

MeshView::MeshView(const base::AttribMap& mesh)
    : m_mesh(mesh),
      m_positions(spanOf(mesh.findVecAttribute<base::base_vec3<float>>(mesh_schema::positions()))),
      m_normals(spanOf(mesh.findVecAttribute<base::normal>(mesh_schema::normals()))),
      m_uvSets(uvSetsOf(mesh)),
      m_colourSets(colourSetsOf(mesh)) {}

const MeshView::Polygons& MeshView::polygons() const {
  if (m_polygons) return *m_polygons;
  Polygons& polygons = m_polygons.emplace();
  const base::vector<std::uint32_t> indices = decodedIndices(m_mesh, base::defaultThreads());
  const base::AttribArray* primitives = findArrayMember(m_mesh, mesh_schema::primitives());
  for (std::uint32_t i = 0; primitives && i < primitives->size(); ++i) {
    const base::AttribMap* primitive = mapAt(*primitives, i);
    if (!primitive) continue;
    const FaceCounts counts = faceCountsOf(*primitive);
    // Polygons: a single count of 3 or more, or a per-face list, unless it holds edges alone
    // (a face element's faces of fewer than three corners are still its faces).
    const bool polygonal =
        counts.perFace ? std::any_of(counts.perFace->begin(), counts.perFace->end(), [](auto n) { return n != 2; })
                       : counts.uniform && *counts.uniform >= 3;
    if (!polygonal) continue;
    const std::size_t start = std::min<std::size_t>(
        valueOf<std::uint32_t>(*primitive, meshPrimitive_schema::indexStart()).value_or(0), indices.size());
    std::size_t count = std::min<std::size_t>(
        valueOf<std::uint32_t>(*primitive, meshPrimitive_schema::indexCount()).value_or(0), indices.size() - start);
    // Whole faces only, and their counts.
    if (counts.uniform) {
      count -= count % *counts.uniform;
      polygons.counts.insert(polygons.counts.end(), count / *counts.uniform, *counts.uniform);
    } else {
      std::size_t faces = 0, covered = 0;
      for (; faces < counts.perFace->size() && covered + (*counts.perFace)[faces] <= count; ++faces) {
        covered += (*counts.perFace)[faces];
      }
      count = covered;
      polygons.counts.insert(polygons.counts.end(), counts.perFace->begin(),
                             counts.perFace->begin() + static_cast<std::ptrdiff_t>(faces));
    }
    polygons.indices.insert(polygons.indices.end(), indices.begin() + static_cast<std::ptrdiff_t>(start),
                            indices.begin() + static_cast<std::ptrdiff_t>(start + count));
  }
  return polygons;
}

const MeshView::Faces& MeshView::faces() const {
  if (m_faces) return *m_faces;
  Faces& faces = m_faces.emplace();
  const base::vector<std::uint32_t>* stored = m_mesh.findVecAttribute<std::uint32_t>(mesh_schema::indices());
  const std::size_t length = stored ? stored->size() : 0;
  std::deque<base::vector<std::uint32_t>> copies;
  std::vector<base::vector<std::uint32_t>*> uvChannels, colourChannels;
  copyCornerChannels(m_mesh, mesh_schema::uvSets(), meshUVSet_schema::indices(), length, copies, uvChannels);
  copyCornerChannels(m_mesh, mesh_schema::colorSets(), meshColorSet_schema::indices(), length, copies, colourChannels);
  // Only a mesh's own list is encoded; one reached through a link holds its faces as written.
  const bool decoded = scalarMember<bool>(m_mesh, mesh_schema::indicesDeltaCompression()).value_or(false) &&
                       listMember<std::uint32_t>(m_mesh, mesh_schema::indices()) == stored;
  std::vector<std::pair<std::size_t, std::size_t>> triangles;
  if (!decoded && isTriangleList(m_mesh, length)) {
    // Plain triangles alone are their own list: nothing to decode, triangulate or copy.
    triangles.emplace_back(0, length);
    faces.triangles = *stored;
  } else {
    std::vector<base::vector<std::uint32_t>*> companions;
    for (auto* channel : uvChannels)
      if (channel) companions.push_back(channel);
    for (auto* channel : colourChannels)
      if (channel) companions.push_back(channel);
    triangles = triangulatedCopy(m_mesh, decoded, companions, faces.ownTriangles, faces.edges);
    faces.triangles = faces.ownTriangles;
  }
  const auto corners = [&](const std::vector<SetView>& sets, const std::vector<base::vector<std::uint32_t>*>& channels,
                           std::vector<base::vector<float>>& out) {
    for (std::size_t k = 0; k < sets.size() && k < channels.size(); ++k) {
      const bool perCorner = channels[k] && sets[k].faceVarying;
      out.push_back(perCorner ? cornerValues(sets[k], gather(triangles, *channels[k], true)) : base::vector<float>());
    }
  };
  corners(m_uvSets, uvChannels, faces.uvCorners);
  corners(m_colourSets, colourChannels, faces.colourCorners);
  return faces;
}

std::span<const std::uint32_t> MeshView::polygonIndices() const { return polygons().indices; }
std::span<const std::uint32_t> MeshView::polygonCounts() const { return polygons().counts; }
std::span<const std::uint32_t> MeshView::triangles() const { return faces().triangles; }
std::span<const std::uint32_t> MeshView::edges() const { return faces().edges; }

std::span<const float> MeshView::uvCorners(std::size_t set) const {
  return set < faces().uvCorners.size() ? std::span<const float>(faces().uvCorners[set]) : std::span<const float>();
}

std::span<const float> MeshView::colourCorners(std::size_t set) const {
  return set < faces().colourCorners.size() ? std::span<const float>(faces().colourCorners[set])
                                            : std::span<const float>();
}

}  // namespace scene
