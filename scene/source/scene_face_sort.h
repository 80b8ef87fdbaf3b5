#pragma once

// The face order of the index delta encoding: the faces of one primitive range sorted by
// their indices (first index, then the next ones), every index channel moved in step, faces
// with equal keys in the order they had. Faces in order but for a few are merged in place; a
// few sorted runs in another order are merged piece by piece; any other order is sorted as
// records by a radix sort (scene_record_sort.h) with one spare buffer of the records' size,
// so that faces in random order cost little more than sorted ones. Templates over what the
// sort counts, so that tests can count its steps.

#include "b_alloc.h"
#include "b_containers.h"
#include "scene_record_sort.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <type_traits>

namespace scene::detail {

/// Calls `run(n)` with `n` a constant for faces of 2, 3 or 4 indices, so that the loops over
/// their indices unroll; with the plain number for any other size.
template <class Run>
void withFaceSize(std::uint32_t n, Run&& run) {
  switch (n) {
    case 2:
      return run(std::integral_constant<std::uint32_t, 2>{});
    case 3:
      return run(std::integral_constant<std::uint32_t, 3>{});
    case 4:
      return run(std::integral_constant<std::uint32_t, 4>{});
    default:
      return run(n);
  }
}

/// Calls `each(offset, n)` for every face of a range of `count` indices, in order: the faces
/// of `faceCounts`, or of `uniformCount` indices each when it is empty.
template <class Each>
void forEachFace(std::uint32_t count, std::span<const std::uint16_t> faceCounts, std::uint32_t uniformCount,
                 Each&& each) {
  if (faceCounts.empty()) {
    if (uniformCount == 0) return;
    withFaceSize(uniformCount, [&](auto n) {
      for (std::uint32_t offset = 0; offset + n <= count; offset += n) each(offset, std::uint32_t(n));
    });
    return;
  }
  std::uint32_t offset = 0;
  for (const std::uint16_t n : faceCounts) {
    each(offset, n);
    offset += n;
  }
}

/// Words for the sort's own use from the host allocator (which backs large blocks with large
/// pages where it can), left uninitialised, as the sort writes before it reads: grown when
/// more are asked for, their contents then lost, and kept for the next range.
class WordRoom {
 public:
  /// Room for `count` records of type Record.
  template <class Record>
  Record* records(std::size_t count) {
    const std::size_t bytes = count * sizeof(Record);
    if (bytes > m_bytes) {
      m_block.reset();
      m_block.reset(base::StdAllocPolicy::allocateBytes(bytes, __FILE__, __LINE__, "scene::detail::WordRoom"));
      m_bytes = bytes;
    }
    return static_cast<Record*>(m_block.get());
  }

 private:
  struct Release {
    void operator()(void* block) const { base::StdAllocPolicy::deallocateBytes(block); }
  };
  std::unique_ptr<void, Release> m_block;
  std::size_t m_bytes = 0;
};

/// Faces [begin, end) of a range, in ascending order.
struct FaceRun {
  std::uint32_t begin, end;
};

/// Memory that the encoding reuses from one range of a mesh to the next.
struct FaceSortScratch {
  WordRoom records;  ///< face records, where faces are not sorted in place
  WordRoom spare;    ///< the radix sort's spare room, then a channel's copy
  WordRoom lifted;   ///< nearly sorted ranges: the faces out of order
  base::vector<std::uint32_t> liftedAt;
  base::vector<std::uint8_t> fromLifted;
  base::vector<std::uint32_t> starts;  ///< the delta pass's face starts for mixed faces
  base::vector<FaceRun> runs;          ///< ascending runs of faces in another order
  base::vector<FaceRun> pieces;        ///< the runs' pieces in sorted order
  base::WorkerPool* pool = nullptr;    ///< workers for the radix sort, when the encoding has them
  std::size_t parts = 1;               ///< the workers and the calling thread
};

// How many records may be out of order for the merge below: one in 64.
inline std::size_t fewOutOfOrder(std::size_t count) { return count / 64 + 16; }

// How many records of [first, last) are below the largest one before them, counted up to
// one more than fewOutOfOrder allows.
template <class Iterator>
std::size_t countOutOfOrder(Iterator first, Iterator last) {
  const std::size_t allowed = fewOutOfOrder(static_cast<std::size_t>(last - first));
  std::size_t outOfOrder = 0;
  for (Iterator at = first, kept = first; at != last && outOfOrder <= allowed; ++at) {
    if (*at < *kept) {
      ++outOfOrder;
    } else {
      kept = at;
    }
  }
  return outOfOrder;
}

// Records that are in order but for a few (as files often hold faces, and as exported
// meshes always do): the records below the largest one kept so far are lifted out, the
// others closed up, and the lifted ones sorted and merged back in from the end. Only the
// lifted records are copied. False, with nothing moved, when more than one in 64 would be.
template <class Record>
bool mergeFewOutOfOrder(Record* records, std::size_t count, FaceSortScratch& scratch) {
  const std::size_t outOfOrder = countOutOfOrder(records, records + count);
  if (outOfOrder > fewOutOfOrder(count)) return false;
  if (outOfOrder == 0) return true;
  Record* lifted = scratch.lifted.records<Record>(outOfOrder);
  std::size_t kept = 1, taken = 0;
  for (std::size_t i = 1; i < count; ++i) {
    if (records[i] < records[kept - 1]) {
      lifted[taken++] = records[i];
    } else {
      records[kept++] = records[i];
    }
  }
  std::sort(lifted, lifted + taken);
  for (std::size_t out = count; taken > 0;) {
    records[--out] = kept > 0 && lifted[taken - 1] < records[kept - 1] ? records[--kept] : lifted[--taken];
  }
  return true;
}

// Splits the first channel's faces into ascending runs, at most `mostRuns`: false when there
// are more, found after looking at little more than twice as many faces.
template <class Face>
bool findRuns(const Face* keys, std::size_t faces, std::size_t mostRuns, base::vector<FaceRun>& runs) {
  runs.clear();
  for (std::size_t begin = 0, i = 1; i <= faces; ++i) {
    if (i < faces && !(keys[i] < keys[i - 1])) continue;
    if (runs.size() == mostRuns) return false;
    base::append(runs, FaceRun{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(i)});
    begin = i;
  }
  return true;
}

// Merges the runs into pieces that follow each other in the sorted order: a run's next piece
// ends where the run whose face comes next begins. False as soon as there are more than 256
// pieces of fewer than 64 faces on average (runs that interleave face by face, as groups over
// the same vertices do, are sorted faster by records). Faces compare by their key, then by
// their place in the file, which keeps equal faces in their order.
template <class Face, class Steps>
bool mergeRuns(const Face* keys, base::vector<FaceRun>& heap, base::vector<FaceRun>& pieces, Steps& steps) {
  const auto before = [keys](std::uint32_t a, std::uint32_t b) {
    return keys[a] < keys[b] || (keys[a] == keys[b] && a < b);
  };
  const auto later = [&before](const FaceRun& a, const FaceRun& b) { return before(b.begin, a.begin); };
  std::make_heap(heap.begin(), heap.end(), later);
  pieces.clear();
  std::size_t covered = 0;
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), later);
    FaceRun run = heap.back();
    heap.pop_back();
    std::uint32_t cut = run.end;
    if (!heap.empty()) {
      const std::uint32_t next = heap.front().begin;
      const Face* ends = std::partition_point(keys + run.begin + 1, keys + run.end, [&](const Face& face) {
        return before(static_cast<std::uint32_t>(&face - keys), next);
      });
      cut = static_cast<std::uint32_t>(ends - keys);
    }
    covered += cut - run.begin;
    if (pieces.size() >= 256 && covered < pieces.size() * 64) return false;
    base::append(pieces, FaceRun{run.begin, cut});
    steps.compared(64);
    if (cut < run.end) {
      heap.push_back(FaceRun{cut, run.end});
      std::push_heap(heap.begin(), heap.end(), later);
    }
  }
  return true;
}

// Faces of N indices in a few sorted runs in another order, as meshes put together from parts
// (each part's faces in order over vertices of its own) or grouped by material hold them:
// found in one pass, which stops early when the runs are short, merged into pieces that
// follow each other in the sorted order, and put in order by copying each piece whole in every
// channel. False, with nothing moved, when there are too many runs or pieces.
template <std::size_t N, class Steps>
bool placeSortedRuns(std::span<std::uint32_t* const> channels, std::size_t faces, FaceSortScratch& scratch,
                     Steps& steps) {
  using Face = std::array<std::uint32_t, N>;
  const auto* keys = reinterpret_cast<const Face*>(channels[0]);
  if (!findRuns(keys, faces, faces / 64 + 1, scratch.runs)) return false;
  steps.looked(faces);
  if (!mergeRuns(keys, scratch.runs, scratch.pieces, steps)) return false;
  Face* copy = scratch.spare.records<Face>(faces);
  for (std::uint32_t* channel : channels) {
    auto* face = reinterpret_cast<Face*>(channel);
    Face* out = copy;
    for (const FaceRun& piece : scratch.pieces) out = std::copy(face + piece.begin, face + piece.end, out);
    std::copy(copy, copy + faces, face);
    steps.moved(2 * faces);
  }
  return true;
}

// Faces of N indices each in one channel: sorted as whole records (equal records are equal
// faces, so their order cannot show).
template <std::size_t N, class Steps>
void sortUniform(std::uint32_t* channel, std::uint32_t count, FaceSortScratch& scratch, Steps& steps) {
  using Record = std::array<std::uint32_t, N>;
  auto* records = reinterpret_cast<Record*>(channel);
  const std::size_t faces = count / N;
  if (faces < 2 || mergeFewOutOfOrder(records, faces, scratch)) return;
  // Faces in the opposite order but for a few (as some tools write them) are turned around
  // and merged: equal records are equal faces, whose order cannot show.
  using Back = std::reverse_iterator<Record*>;
  if (countOutOfOrder(Back(records + faces), Back(records)) <= fewOutOfOrder(faces)) {
    std::reverse(records, records + faces);
    mergeFewOutOfOrder(records, faces, scratch);
    return;
  }
  if (placeSortedRuns<N>(std::span<std::uint32_t* const>(&channel, 1), faces, scratch, steps)) return;
  RecordSort<N, Steps>(steps, scratch.pool, scratch.parts).sort(records, scratch.spare.records<Record>(faces), faces);
}

// mergeFewOutOfOrder for faces of N indices in several channels. The moves are worked out on
// the first channel before anything moves (which faces are lifted, and for each place of
// the result whether it takes a lifted face or the next kept one), then made in every
// channel alike: only the lifted faces are copied. False, with nothing moved, when more than
// one face in 64 is out of order.
template <std::size_t N>
bool mergeFewOutOfOrderChannels(std::span<std::uint32_t* const> channels, std::size_t faces, FaceSortScratch& scratch) {
  using Face = std::array<std::uint32_t, N>;
  using Record = std::array<std::uint32_t, N + 1>;  // a lifted face's indices, then its place
  const auto* keys = reinterpret_cast<const Face*>(channels[0]);
  const std::size_t allowed = faces / 64 + 16;
  base::vector<std::uint32_t>& liftedAt = scratch.liftedAt;  // ascending
  liftedAt.clear();
  for (std::size_t i = 1, kept = 0; i < faces; ++i) {
    if (!(keys[i] < keys[kept])) {
      kept = i;
    } else if (liftedAt.size() == allowed) {
      return false;
    } else {
      base::append(liftedAt, static_cast<std::uint32_t>(i));
    }
  }
  const std::size_t taken = liftedAt.size();
  if (taken == 0) return true;
  Record* lifted = scratch.records.records<Record>(taken);
  for (std::size_t k = 0; k < taken; ++k) {
    std::copy(keys[liftedAt[k]].begin(), keys[liftedAt[k]].end(), lifted[k].begin());
    lifted[k][N] = liftedAt[k];
  }
  std::sort(lifted, lifted + taken);
  const auto liftedLess = [](const Record& record, const Face& face) {
    return std::lexicographical_compare(record.begin(), record.begin() + N, face.begin(), face.end());
  };
  // The merge from the last place back, as mergeFewOutOfOrder makes it.
  base::vector<std::uint8_t>& fromLifted = scratch.fromLifted;
  fromLifted.assign(faces, 0);
  std::size_t original = faces, skip = taken;
  const auto previousKept = [&] {
    while (original > 0) {
      --original;
      if (skip > 0 && liftedAt[skip - 1] == original) {
        --skip;
        continue;
      }
      return true;
    }
    return false;
  };
  bool haveKept = previousKept();
  for (std::size_t out = faces, t = taken; out-- > 0 && t > 0;) {
    if (haveKept && liftedLess(lifted[t - 1], keys[original])) {
      haveKept = previousKept();
    } else {
      fromLifted[out] = 1;
      --t;
    }
  }
  auto* liftedFaces = scratch.lifted.records<Face>(taken);
  for (std::uint32_t* channel : channels) {
    auto* face = reinterpret_cast<Face*>(channel);
    for (std::size_t k = 0; k < taken; ++k) liftedFaces[k] = face[lifted[k][N]];
    std::size_t kept = 0;
    for (std::size_t i = 0, s = 0; i < faces; ++i) {
      if (s < taken && liftedAt[s] == i) {
        ++s;
      } else {
        face[kept++] = face[i];
      }
    }
    for (std::size_t out = faces, t = taken; out-- > 0 && t > 0;)
      face[out] = fromLifted[out] ? liftedFaces[--t] : face[--kept];
  }
  return true;
}

// Rewrites `channels` in the order of the sorted records, whose word `at` holds where each
// face started and which hold `faceSize(record)` indices each: each through a copy in the
// spare room.
template <class Record, class FaceSize>
void gatherFaces(std::span<std::uint32_t* const> channels, std::uint32_t count, const Record* records,
                 std::size_t faces, std::size_t at, FaceSize faceSize, FaceSortScratch& scratch) {
  std::uint32_t* copy = scratch.spare.records<std::uint32_t>(count);
  for (std::uint32_t* channel : channels) {
    std::copy(channel, channel + count, copy);
    std::uint32_t* out = channel;
    for (std::size_t f = 0; f < faces; ++f) out = std::copy_n(copy + records[f][at], faceSize(records[f]), out);
  }
}

// The same for faces of N indices, whose records hold the face's number in word N.
template <std::size_t N, class Record>
void gatherUniformFaces(std::span<std::uint32_t* const> channels, const Record* records, std::size_t faces,
                        FaceSortScratch& scratch) {
  using Face = std::array<std::uint32_t, N>;
  Face* copy = scratch.spare.records<Face>(faces);
  for (std::uint32_t* channel : channels) {
    auto* face = reinterpret_cast<Face*>(channel);
    std::copy(face, face + faces, copy);
    for (std::size_t f = 0; f < faces; ++f) face[f] = copy[records[f][N]];
  }
}

// Faces of N indices each in several channels: in order but for a few, they are merged in
// place; otherwise the first channel's faces, each with its number (which keeps equal faces
// in their order), are sorted as records, the first channel takes their indices and the
// other channels are gathered by the numbers.
template <std::size_t N, class Steps>
void sortUniformChannels(std::span<std::uint32_t* const> channels, std::uint32_t count, FaceSortScratch& scratch,
                         Steps& steps) {
  using Record = std::array<std::uint32_t, N + 1>;
  const std::size_t faces = count / N;
  if (faces < 2 || mergeFewOutOfOrderChannels<N>(channels, faces, scratch)) return;
  if (placeSortedRuns<N>(channels, faces, scratch, steps)) return;
  Record* records = scratch.records.records<Record>(faces);
  for (std::size_t f = 0; f < faces; ++f) {
    std::copy_n(channels[0] + f * N, N, records[f].begin());
    records[f][N] = static_cast<std::uint32_t>(f);
  }
  RecordSort<N + 1, Steps>(steps, scratch.pool, scratch.parts)
      .sort(records, scratch.spare.records<Record>(faces), faces);
  for (std::size_t f = 0; f < faces; ++f) std::copy_n(records[f].begin(), N, channels[0] + f * N);
  gatherUniformFaces<N>(channels.subspan(1), records, faces, scratch);
}

// A face of mixed sizes as a sort record: its key (the first four indices, 0xFFFFFFFF for
// those it lacks, so that a triangle sorts after the quad it starts like), where it starts
// (which keeps faces of equal keys in their order) and its size.
using MixedFace = std::array<std::uint32_t, 6>;
inline constexpr std::size_t mixedStart = 4, mixedSize = 5;

// Several channels or faces of mixed sizes: the face records are sorted, then every channel
// (and the counts) rewritten in the new order.
template <class Steps>
void sortMixed(std::span<std::uint32_t* const> channels, std::uint32_t count, std::span<std::uint16_t> faceCounts,
               std::uint32_t uniformCount, FaceSortScratch& scratch, Steps& steps) {
  std::size_t faces = 0;
  forEachFace(count, faceCounts, uniformCount, [&](std::uint32_t, std::uint32_t) { ++faces; });
  MixedFace* records = scratch.records.records<MixedFace>(faces);
  std::size_t f = 0;
  forEachFace(count, faceCounts, uniformCount, [&](std::uint32_t offset, std::uint32_t n) {
    const std::uint32_t* face = channels[0] + offset;
    records[f++] = {
        face[0], n > 1 ? face[1] : 0xFFFFFFFFu, n > 2 ? face[2] : 0xFFFFFFFFu, n > 3 ? face[3] : 0xFFFFFFFFu, offset,
        n};
  });
  RecordSort<6, Steps>(steps, scratch.pool, scratch.parts)
      .sort(records, scratch.spare.records<MixedFace>(faces), faces);
  gatherFaces(
      channels, count, records, faces, mixedStart, [](const MixedFace& record) { return record[mixedSize]; }, scratch);
  for (std::size_t k = 0; k < faceCounts.size(); ++k) faceCounts[k] = static_cast<std::uint16_t>(records[k][mixedSize]);
}

/// Sorts the faces of a range (`count` indices per channel, rotated so that each face starts
/// at its smallest first-channel index) by the first channel, faces of equal keys keeping
/// their order; `faceCounts` is rewritten in the new order. `steps` counts the work.
template <class Steps = NoSortSteps>
void sortFaces(std::span<std::uint32_t* const> channels, std::uint32_t count, std::span<std::uint16_t> faceCounts,
               std::uint32_t uniformCount, FaceSortScratch& scratch, Steps& steps) {
  if (faceCounts.empty() && channels.size() == 1) {
    if (uniformCount == 2) return sortUniform<2>(channels[0], count, scratch, steps);
    if (uniformCount == 3) return sortUniform<3>(channels[0], count, scratch, steps);
    if (uniformCount == 4) return sortUniform<4>(channels[0], count, scratch, steps);
  }
  if (faceCounts.empty()) {
    if (uniformCount == 2) return sortUniformChannels<2>(channels, count, scratch, steps);
    if (uniformCount == 3) return sortUniformChannels<3>(channels, count, scratch, steps);
    if (uniformCount == 4) return sortUniformChannels<4>(channels, count, scratch, steps);
  }
  sortMixed(channels, count, faceCounts, uniformCount, scratch, steps);
}

}  // namespace scene::detail
