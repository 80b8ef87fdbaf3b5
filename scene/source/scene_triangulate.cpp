/*
 * Turns the polygon and strip primitives of a mesh into plain triangles in every per-corner
 * channel at once. rangeOf reads each primitive's span and face form, forEachRun walks its whole
 * faces or strips, and trianglesOf yields each triangle's corners. triangulatedIndexCount uses the
 * same walk to size the result. triangulateMesh rebuilds all channels together so that they stay
 * aligned corner by corner, then rewrites each primitive's start, count and face counts.
 */
#include "scene_triangulate.h"

#include "scene_corner_channels.h"
#include "scene_index_delta.h"
#include "scene_mesh.h"
#include "scene_schema.h"

#include <algorithm>

namespace scene {
namespace {

// One primitive as triangulation sees it: its range of the channels and the form of its faces.
struct Range {
  // The form "other" covers primitives left as they are, such as those whose uniform count is one
  // or two corners per face.
  enum class Form : std::uint8_t { polygons, strips, other } form = Form::other;
  std::uint32_t start = 0;
  std::uint32_t count = 0;
  FaceCounts counts;
  const base::vector<std::uint32_t>* strips = nullptr;  ///< `ecounts`
  bool startsAtFirstCorner = false;                     ///< faces rotated by the encoding already
};

// Start and count are clamped to `length`, so a primitive claiming more than the channels hold is
// cut short: start 10 and count 8 over 14 corners give start 10, count 4. Uniform counts below 3
// leave the form as other.
Range rangeOf(const base::AttribMap& primitive, std::size_t length, FanStart fan = FanStart::startCorner) {
  Range range;
  range.startsAtFirstCorner = fan == FanStart::decoded && encodesFacesOf(primitive);
  range.start = std::min<std::size_t>(
      scalarMember<std::uint32_t>(primitive, meshPrimitive_schema::indexStart()).value_or(0), length);
  range.count = std::min<std::size_t>(
      scalarMember<std::uint32_t>(primitive, meshPrimitive_schema::indexCount()).value_or(0), length - range.start);
  range.counts = faceCountsOf(primitive);
  range.strips = primitive.findVecAttribute<std::uint32_t>(meshPrimitive_schema::ecounts());
  if (range.counts.perFace || (range.counts.uniform && *range.counts.uniform >= 3)) {
    range.form = Range::Form::polygons;
  } else if (!range.counts.present() && range.strips) {
    range.form = Range::Form::strips;
  }
  return range;
}

// Calls each(offset, n) for the faces or strips of `range` that it holds whole, offsets from
// the range's start.
template <class Each>
void forEachRun(const Range& range, Each each) {
  const auto runs = [&](const auto& lengths) {
    std::uint64_t offset = 0;
    for (const auto n : lengths) {
      // The offset is 64-bit so the sum cannot wrap; the first face or strip that runs past the
      // range's count ends the walk, and any after it are ignored.
      if (offset + n > range.count) return;
      each(static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(n));
      offset += n;
    }
  };
  if (range.form == Range::Form::strips) return runs(*range.strips);
  if (range.counts.perFace) return runs(*range.counts.perFace);
  const std::uint32_t n = *range.counts.uniform;
  // Only reached for polygons with a uniform count of at least 3, so the step is never zero;
  // trailing corners too few for a face are skipped.
  for (std::uint32_t offset = 0; offset + n <= range.count; offset += n) each(offset, n);
}

// The triangles of one run, as corner positions within it: each(a, b, c).
template <class Each>
void trianglesOf(const Range& range, const std::uint32_t* run, std::uint32_t n, Each each) {
  if (range.form == Range::Form::strips) {
    // A strip of n corners yields n - 2 triangles, and each odd one swaps its first two corners to
    // keep one winding: 5 corners give (0,1,2), (2,1,3), (2,3,4).
    for (std::uint32_t j = 0; j + 2 < n; ++j) {
      if (j % 2 == 0) {
        each(j, j + 1, j + 2);
      } else {
        each(j + 1, j, j + 2);
      }
    }
    return;
  }
  const std::uint32_t s = range.startsAtFirstCorner ? 0 : faceStartCorner(run, n);
  // A fan from corner s that wraps round the face: n = 5, s = 2 gives (2,3,4), (2,4,0), (2,0,1);
  // faces under three corners give none.
  for (std::uint32_t k = 1; k + 1 < n; ++k) each(s, (s + k) % n, (s + k + 1) % n);
}

// True when triangulation would alter the primitive: every strip, and polygons with any face that
// does not have three corners.
bool changes(const Range& range) {
  if (range.form == Range::Form::strips) return true;
  if (range.form != Range::Form::polygons) return false;
  if (range.counts.uniform) return *range.counts.uniform > 3;
  return std::any_of(range.counts.perFace->begin(), range.counts.perFace->end(), [](auto n) { return n != 3; });
}

}  // namespace

std::uint64_t triangulatedIndexCount(const base::AttribMap& mesh) {
  const base::vector<std::uint32_t>* indices = mesh.findVecAttribute<std::uint32_t>(mesh_schema::indices());
  const base::AttribArray* primitives = findArrayMember(mesh, mesh_schema::primitives());
  if (!indices || !primitives) return 0;
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < primitives->size(); ++i) {
    const base::AttribMap* primitive = mapAt(*primitives, i);
    if (!primitive) continue;
    const Range range = rangeOf(*primitive, indices->size());
    if (range.form == Range::Form::other) {
      total += range.count;
      continue;
    }
    // Each whole face or strip of n corners adds 3(n - 2) indices, so a quad adds 6 and a pentagon
    // 9; primitives of other form keep their count. Degenerate strip triangles are counted here
    // although triangulateMesh drops them, so the figure can exceed what it writes.
    forEachRun(range, [&](std::uint32_t, std::uint32_t n) { total += n >= 3 ? 3 * std::uint64_t(n - 2) : 0; });
  }
  return total;
}

Triangulation triangulateMesh(base::AttribMap& mesh, std::span<base::vector<std::uint32_t>* const> companions,
                              FanStart fan) {
  Triangulation result;
  // Delta-compressed indices are left alone, and the returned result reports no change.
  if (scalarMember<bool>(mesh, mesh_schema::indicesDeltaCompression()).value_or(false)) return result;
  base::vector<base::vector<std::uint32_t>*> lists;
  base::AttribArray* primitives = const_cast<base::AttribArray*>(findArrayMember(mesh, mesh_schema::primitives()));
  if (!primitives || !detail::cornerChannels(mesh, lists, companions)) return result;
  // Ranges are clamped to the first channel's length, and that channel's values are the indices
  // used to pick fan starts and to find degenerate strip triangles.
  const std::size_t length = lists[0]->size();
  base::vector<Range> ranges;
  for (std::uint32_t i = 0; i < primitives->size(); ++i) {
    const base::AttribMap* primitive = mapAt(*primitives, i);
    // A null primitive gets a default Range of form other, so that ranges stays indexed like
    // primitives.
    ranges.push_back(primitive ? rangeOf(*primitive, length, fan) : Range{});
  }
  // If no primitive would change, the mesh is not touched at all.
  if (std::none_of(ranges.begin(), ranges.end(), changes)) return result;

  base::vector<base::vector<std::uint32_t>> out(lists.size());
  for (auto& list : out) list.reserve(triangulatedIndexCount(mesh));
  // Copies one corner from every channel, which keeps the channels aligned corner by corner.
  const auto copyCorner = [&](std::size_t at) {
    for (std::size_t c = 0; c < lists.size(); ++c) out[c].push_back((*lists[c])[at]);
  };
  for (std::uint32_t i = 0; i < primitives->size(); ++i) {
    base::AttribMap* primitive = mapAt(*primitives, i);
    if (!primitive) continue;
    const Range& range = ranges[i];
    // Each primitive's new start is wherever the output stands now, since earlier primitives may
    // have grown.
    const auto start = static_cast<std::uint32_t>(out[0].size());
    if (!changes(range)) {
      for (std::uint32_t k = 0; k < range.count; ++k) copyCorner(std::size_t(range.start) + k);
    } else {
      forEachRun(range, [&](std::uint32_t offset, std::uint32_t n) {
        const std::size_t first = std::size_t(range.start) + offset;
        const std::uint32_t* run = lists[0]->data() + first;
        // Polygon faces of one or two corners make no triangle and are counted as dropped.
        if (n < 3 && range.form == Range::Form::polygons) ++result.droppedFaces;
        trianglesOf(range, run, n, [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
          // Strip triangles that repeat an index have no area and are counted instead of copied.
          if (range.form == Range::Form::strips && (run[a] == run[b] || run[b] == run[c] || run[a] == run[c])) {
            ++result.droppedStripTriangles;
            return;
          }
          copyCorner(first + a);
          copyCorner(first + b);
          copyCorner(first + c);
        });
      });
      // The strip lengths no longer apply, and the primitive's faces become uniformly three
      // corners.
      primitive->removeMember(meshPrimitive_schema::ecounts());
      primitive->attribute<std::uint16_t>(meshPrimitive_schema::vcounts(), 3);
    }
    // Written for unchanged primitives too, since their place in the output may have moved.
    primitive->attribute<std::uint32_t>(meshPrimitive_schema::indexStart(), start);
    primitive->attribute<std::uint32_t>(meshPrimitive_schema::indexCount(),
                                        static_cast<std::uint32_t>(out[0].size()) - start);
  }
  // Swapping replaces each channel's contents; corners that no primitive covered, or that lay past
  // its last whole face, are gone afterwards.
  for (std::size_t c = 0; c < lists.size(); ++c) lists[c]->swap(out[c]);
  result.changed = true;
  return result;
}

}  // namespace scene
