#include "scene_index_delta.h"

#include "b_log.h"
#include "scene_corner_channels.h"
#include "scene_face_sort.h"
#include "scene_mesh.h"
#include "scene_schema.h"

#include <algorithm>
#include <array>
#include <optional>
#include <type_traits>

namespace scene {

std::uint32_t faceStartCorner(const std::uint32_t* f, std::uint32_t n) {
  if (n == 3) {
    if (f[1] <= f[0] && f[1] <= f[2]) return 1;
    if (f[2] <= f[0] && f[2] <= f[1]) return 2;
    return 0;
  }
  if (n == 4) {
    for (std::uint32_t s = 1; s < 4; ++s) {
      bool smallest = true;
      for (std::uint32_t j = 0; j < 4; ++j) smallest = smallest && (j == s || f[s] <= f[j]);
      if (smallest) return s;
    }
    return 0;
  }
  return static_cast<std::uint32_t>(std::min_element(f, f + n) - f);
}

bool encodesFacesOf(const base::AttribMap& primitive) {
  const FaceCounts counts = faceCountsOf(primitive);
  // Sorting rewrites a count list: one reached through a link may be shared.
  if (counts.perFace) {
    return counts.own && std::none_of(counts.perFace->begin(), counts.perFace->end(), [](auto n) { return n < 3; });
  }
  return counts.uniform && *counts.uniform >= 2 && *counts.uniform <= 4;
}

namespace {

// Faces per part below which a pass over faces is not worth a worker's wake-up.
constexpr std::size_t smallestFacePart = std::size_t{1} << 16;

// Where the faces [0, faces) are cut for the scratch's workers: the parts' first faces and,
// last, `faces`. One part when there are no workers or few faces.
base::vector<std::size_t> facePartBounds(std::size_t faces, const detail::FaceSortScratch& scratch) {
  const std::size_t parts = scratch.pool ? std::clamp<std::size_t>(faces / smallestFacePart, 1, scratch.parts) : 1;
  base::vector<std::size_t> bounds(parts + 1);
  for (std::size_t part = 0; part <= parts; ++part) bounds[part] = faces * part / parts;
  return bounds;
}

// Runs `pass(part, first, last)` for the parts that `bounds` cut, on the scratch's workers.
template <class Pass>
void inFaceParts(const base::vector<std::size_t>& bounds, const detail::FaceSortScratch& scratch, Pass&& pass) {
  const std::size_t parts = bounds.size() - 1;
  if (parts == 1) return pass(std::size_t{0}, bounds[0], bounds[1]);
  scratch.pool->run(parts, [&](std::size_t part) { pass(part, bounds[part], bounds[part + 1]); });
}

// Faces [first, last) of N indices: the same rotation in a loop the compiler sees through,
// with a loop of its own for a single channel.
template <std::uint32_t N>
void rotateUniform(std::span<std::uint32_t* const> channels, std::size_t first, std::size_t last) {
  if (channels.size() == 1) {
    std::uint32_t* const channel = channels[0];
    for (std::uint32_t* f = channel + first * N; f != channel + last * N; f += N) {
      if (const std::uint32_t start = faceStartCorner(f, N)) std::rotate(f, f + start, f + N);
    }
    return;
  }
  for (std::size_t offset = first * N; offset != last * N; offset += N) {
    const std::uint32_t start = faceStartCorner(channels[0] + offset, N);
    if (start == 0) continue;
    for (std::uint32_t* channel : channels)
      std::rotate(channel + offset, channel + offset + start, channel + offset + N);
  }
}

template <std::uint32_t N>
void rotateUniformInParts(std::span<std::uint32_t* const> channels, std::uint32_t count,
                          const detail::FaceSortScratch& scratch) {
  inFaceParts(facePartBounds(count / N, scratch), scratch,
              [&](std::size_t, std::size_t first, std::size_t last) { rotateUniform<N>(channels, first, last); });
}

void rotateFaces(std::span<std::uint32_t* const> channels, std::uint32_t count,
                 std::span<const std::uint16_t> faceCounts, std::uint32_t uniformCount,
                 const detail::FaceSortScratch& scratch) {
  if (faceCounts.empty()) {
    if (uniformCount == 2) return rotateUniformInParts<2>(channels, count, scratch);
    if (uniformCount == 3) return rotateUniformInParts<3>(channels, count, scratch);
    if (uniformCount == 4) return rotateUniformInParts<4>(channels, count, scratch);
  }
  detail::forEachFace(count, faceCounts, uniformCount, [&](std::uint32_t offset, std::uint32_t n) {
    if (n == 2) {
      if (channels[0][offset + 1] < channels[0][offset]) {
        for (std::uint32_t* channel : channels) std::swap(channel[offset], channel[offset + 1]);
      }
      return;
    }
    const std::uint32_t start = faceStartCorner(channels[0] + offset, n);
    if (start == 0) return;
    for (std::uint32_t* channel : channels)
      std::rotate(channel + offset, channel + offset + start, channel + offset + n);
  });
}

// Pass 3 over faces [first, last): each face against the previous one, from the last face to
// the first, so that the previous face still holds plain values. `before` holds the plain
// first two indices of the face before `first`, or is null for a range's first face.
// `startOf(k)` and `sizeOf(k)` describe face k.
template <class StartOf, class SizeOf>
void encodeFaces(std::uint32_t* channel, std::size_t first, std::size_t last, const std::uint32_t* before,
                 StartOf startOf, SizeOf sizeOf) {
  const auto encode = [](std::uint32_t* f, std::uint32_t n, const std::uint32_t* p) {
    const std::uint32_t base = p && f[0] == p[0] ? p[1] : f[0];
    f[1] -= base;
    for (std::uint32_t j = 2; j < n; ++j) f[j] -= f[0];
    if (p) f[0] -= p[0];
  };
  for (std::size_t k = last; k-- > first + 1;) encode(channel + startOf(k), sizeOf(k), channel + startOf(k - 1));
  if (first < last) encode(channel + startOf(first), sizeOf(first), before);
}

// Pass 3 in parts: each part's first face is encoded against a copy of the face before it,
// taken before any part starts, as the part before may already have encoded it.
template <class StartOf, class SizeOf>
void encodeFacesInParts(std::uint32_t* channel, std::size_t faces, const detail::FaceSortScratch& scratch,
                        StartOf startOf, SizeOf sizeOf) {
  const base::vector<std::size_t> bounds = facePartBounds(faces, scratch);
  base::vector<std::array<std::uint32_t, 2>> before(bounds.size());
  for (std::size_t part = 1; part + 1 < bounds.size(); ++part) {
    const std::uint32_t* p = channel + startOf(bounds[part] - 1);
    before[part] = {p[0], p[1]};
  }
  inFaceParts(bounds, scratch, [&](std::size_t part, std::size_t first, std::size_t last) {
    encodeFaces(channel, first, last, part > 0 ? before[part].data() : nullptr, startOf, sizeOf);
  });
}

void encodeDeltas(std::uint32_t* channel, std::uint32_t count, std::span<const std::uint16_t> faceCounts,
                  std::uint32_t uniformCount, detail::FaceSortScratch& scratch) {
  if (faceCounts.empty()) {
    detail::withFaceSize(uniformCount, [&](auto n) {
      encodeFacesInParts(
          channel, count / n, scratch, [n](std::size_t k) { return k * n; },
          [n](std::size_t) { return std::uint32_t(n); });
    });
    return;
  }
  base::vector<std::uint32_t>& starts = scratch.starts;
  starts.clear();
  detail::forEachFace(count, faceCounts, uniformCount,
                      [&](std::uint32_t offset, std::uint32_t) { base::append(starts, offset); });
  encodeFacesInParts(
      channel, starts.size(), scratch, [&starts](std::size_t k) { return starts[k]; },
      [faceCounts](std::size_t k) { return std::uint32_t(faceCounts[k]); });
}

void encodeRange(std::span<std::uint32_t* const> channels, std::uint32_t count, std::span<std::uint16_t> faceCounts,
                 std::uint32_t uniformCount, detail::FaceSortScratch& scratch) {
  if (channels.empty() || count == 0) return;
  rotateFaces(channels, count, faceCounts, uniformCount, scratch);
  detail::NoSortSteps steps;
  detail::sortFaces(channels, count, faceCounts, uniformCount, scratch, steps);
  encodeDeltas(channels[0], count, faceCounts, uniformCount, scratch);
}

// One face of `n` indices back to plain indices, after a face whose plain first two indices
// are p0 and p1, which then become this face's.
inline void decodeFace(std::uint32_t* f, std::uint32_t n, std::uint32_t& p0, std::uint32_t& p1) {
  const std::uint32_t f0 = f[0] + p0;
  const std::uint32_t f1 = f[1] + (f0 == p0 ? p1 : f0);
  f[0] = f0;
  f[1] = f1;
  for (std::uint32_t j = 2; j < n; ++j) f[j] += f0;
  p0 = f0;
  p1 = f1;
}

// Faces [first, last) of N indices back to plain indices, the face before `first` holding
// plain p0 and p1 first (both 0 for a range's first face, which then decodes as the encoding
// left it: its F0 plain, its F1 against its F0).
template <std::uint32_t N>
void decodeUniform(std::uint32_t* channel, std::size_t first, std::size_t last, std::uint32_t p0, std::uint32_t p1) {
  for (std::uint32_t* f = channel + first * N; f != channel + last * N; f += N) decodeFace(f, N, p0, p1);
}

// decodeUniform over a range in parts on the scratch's workers. A part starts at a face whose
// F0 differs from the one before (an F0 difference other than 0), so that its F1 needs nothing
// from the face before, and its F0 only the sum of the F0 differences before it.
template <std::uint32_t N>
void decodeUniformInParts(std::uint32_t* channel, std::uint32_t count, const detail::FaceSortScratch& scratch) {
  base::vector<std::size_t> bounds = facePartBounds(count / N, scratch);
  for (std::size_t part = 1; part + 1 < bounds.size(); ++part) {
    std::size_t& start = bounds[part];
    start = std::max(start, bounds[part - 1]);
    while (start < bounds.back() && channel[start * N] == 0) ++start;
  }
  // Then the plain F0 of the face before each part's first.
  base::vector<std::uint32_t> before(bounds.size(), 0);
  inFaceParts(bounds, scratch, [&](std::size_t part, std::size_t first, std::size_t last) {
    std::uint32_t sum = 0;
    for (std::size_t k = first; k < last; ++k) sum += channel[k * N];
    before[part + 1] = sum;
  });
  for (std::size_t part = 1; part < before.size(); ++part) before[part] += before[part - 1];
  inFaceParts(bounds, scratch, [&](std::size_t part, std::size_t first, std::size_t last) {
    decodeUniform<N>(channel, first, last, before[part], 0);
  });
}

void decodeRange(std::uint32_t* channel, std::uint32_t count, std::span<const std::uint16_t> faceCounts,
                 std::uint32_t uniformCount, const detail::FaceSortScratch& scratch) {
  if (!faceCounts.empty() || uniformCount < 2 || uniformCount > 4) {
    std::uint32_t p0 = 0, p1 = 0;  // as for a range's first face
    detail::forEachFace(count, faceCounts, uniformCount,
                        [&](std::uint32_t offset, std::uint32_t n) { decodeFace(channel + offset, n, p0, p1); });
    return;
  }
  detail::withFaceSize(uniformCount, [&](auto n) {
    if constexpr (!std::is_same_v<decltype(n), std::uint32_t>) decodeUniformInParts<n>(channel, count, scratch);
  });
}

// Workers for the passes over a mesh of `length` indices on up to `threads` threads: none
// below a million indices, where they do not pay, as for reading.
void addWorkers(detail::FaceSortScratch& scratch, std::optional<base::WorkerPool>& pool, unsigned threads,
                std::uint32_t length) {
  if (threads > 1 && length >= (1u << 20)) {
    scratch.parts = threads;
    scratch.pool = &pool.emplace(threads - 1);
  }
}

// The channels of a mesh as pointers, first channel first; false when the mesh cannot be
// encoded.
bool gatherChannels(base::AttribMap& mesh, base::vector<std::uint32_t*>& channels, std::uint32_t& length,
                    std::span<base::vector<std::uint32_t>* const> companions = {}) {
  base::vector<base::vector<std::uint32_t>*> lists;
  if (!detail::cornerChannels(mesh, lists, companions)) return false;
  length = static_cast<std::uint32_t>(lists[0]->size());
  for (base::vector<std::uint32_t>* list : lists) channels.push_back(list->data());
  return true;
}

// Calls `range(start, count, faceCounts, uniformCount)` for every primitive range that the
// encoding covers: whole faces of 2 to 4 indices each, or of 3 and more by a count list,
// inside the channels.
template <class Range>
void forEachEncodableRange(const base::AttribMap& mesh, std::uint32_t length, Range&& range) {
  const base::AttribArray* primitives = findArrayMember(mesh, mesh_schema::primitives());
  for (std::uint32_t i = 0; primitives && i < primitives->size(); ++i) {
    const base::AttribMap* primitive = mapAt(*primitives, i);
    if (!primitive) continue;
    if (!encodesFacesOf(*primitive)) continue;
    const FaceCounts counts = faceCountsOf(*primitive);
    const std::uint32_t start = valueOf<std::uint32_t>(*primitive, meshPrimitive_schema::indexStart()).value_or(0);
    if (start >= length) continue;
    std::uint32_t count = std::min(
        valueOf<std::uint32_t>(*primitive, meshPrimitive_schema::indexCount()).value_or(length), length - start);
    std::span<std::uint16_t> faceCounts;
    if (counts.perFace) {
      auto* list = const_cast<base::vector<std::uint16_t>*>(counts.perFace);
      std::size_t faces = 0;
      std::uint32_t covered = 0;
      while (faces < list->size() && covered + (*list)[faces] <= count) covered += (*list)[faces++];
      faceCounts = std::span<std::uint16_t>(list->data(), faces);
      count = covered;
    } else {
      count -= count % *counts.uniform;
    }
    if (count > 0) range(start, count, faceCounts, counts.perFace ? 3u : std::uint32_t(*counts.uniform));
  }
}

bool marked(const base::AttribMap& mesh) {
  return scalarMember<bool>(mesh, mesh_schema::indicesDeltaCompression()).value_or(false);
}

}  // namespace

void encodeRangeDeltas(std::span<std::uint32_t* const> channels, std::uint32_t count,
                       std::span<std::uint16_t> faceCounts, std::uint32_t uniformCount) {
  detail::FaceSortScratch scratch;
  encodeRange(channels, count, faceCounts, uniformCount, scratch);
}

void decodeRangeDeltas(std::uint32_t* channel, std::uint32_t count, std::span<const std::uint16_t> faceCounts,
                       std::uint32_t uniformCount) {
  decodeRange(channel, count, faceCounts, uniformCount, detail::FaceSortScratch{});
}

bool encodeIndexDeltas(base::AttribMap& mesh, std::span<base::vector<std::uint32_t>* const> companions,
                       unsigned threads) {
  if (marked(mesh)) return false;
  base::vector<std::uint32_t*> channels;
  std::uint32_t length = 0;
  if (!gatherChannels(mesh, channels, length, companions)) return false;
  base::vector<std::uint32_t*> atStart(channels.size());
  detail::FaceSortScratch scratch;  // one for every range of the mesh
  std::optional<base::WorkerPool> pool;
  addWorkers(scratch, pool, threads, length);
  forEachEncodableRange(
      mesh, length,
      [&](std::uint32_t start, std::uint32_t count, std::span<std::uint16_t> faceCounts, std::uint32_t uniformCount) {
        for (std::size_t c = 0; c < channels.size(); ++c) atStart[c] = channels[c] + start;
        encodeRange(atStart, count, faceCounts, uniformCount, scratch);
      });
  mesh.attribute<bool>(mesh_schema::indicesDeltaCompression(), true);
  return true;
}

bool decodeIndexDeltas(base::AttribMap& mesh, unsigned threads) {
  if (!marked(mesh)) return false;
  base::vector<std::uint32_t*> channels;
  std::uint32_t length = 0;
  // Channels that no longer run in step cannot be decoded: the mark stays, so nobody reads
  // the differences as plain indices.
  if (!gatherChannels(mesh, channels, length)) return false;
  detail::FaceSortScratch scratch;
  std::optional<base::WorkerPool> pool;
  addWorkers(scratch, pool, threads, length);
  forEachEncodableRange(
      mesh, length,
      [&](std::uint32_t start, std::uint32_t count, std::span<std::uint16_t> faceCounts, std::uint32_t uniformCount) {
        decodeRange(channels[0] + start, count, faceCounts, uniformCount, scratch);
      });
  mesh.attribute<bool>(mesh_schema::indicesDeltaCompression(), false);
  return true;
}

base::vector<std::uint32_t> decodedIndices(const base::AttribMap& mesh, unsigned threads) {
  const base::vector<std::uint32_t>* stored = mesh.findVecAttribute<std::uint32_t>(mesh_schema::indices());
  if (!stored) return {};
  base::vector<std::uint32_t> plain = *stored;
  // Only the mesh's own list is ever encoded: one reached through a link holds plain indices.
  if (!marked(mesh) || stored != listMember<std::uint32_t>(mesh, mesh_schema::indices())) return plain;
  detail::FaceSortScratch scratch;
  std::optional<base::WorkerPool> pool;
  addWorkers(scratch, pool, threads, static_cast<std::uint32_t>(plain.size()));
  forEachEncodableRange(
      mesh, static_cast<std::uint32_t>(plain.size()),
      [&](std::uint32_t start, std::uint32_t count, std::span<std::uint16_t> faceCounts, std::uint32_t uniformCount) {
        decodeRange(plain.data() + start, count, faceCounts, uniformCount, scratch);
      });
  return plain;
}

}  // namespace scene
