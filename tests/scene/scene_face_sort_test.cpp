// The delta encoding's face order against a reference: every face a record of its key and
// its number, sorted by std::stable_sort. Ranges come in the orders real files hold faces
// in, with one to three channels, faces of two to four corners or of mixed sizes, and index
// patterns that stress the sort: ties, long runs of one first index, indices far apart, all
// equal. Hostile patterns must cost steps linear in the faces.

#include "scene_face_sort.h"
#include "test_random.h"

#include "b_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <string>
#include <vector>

namespace {

using testing_support::Random;

// A primitive's range: its faces' corners in every channel, and each face's size.
struct Range {
  std::vector<std::vector<std::uint32_t>> channels;
  std::vector<std::uint16_t> counts;
  std::uint32_t uniform = 3;  ///< every face's size; 0 when the sizes are in `counts`
};

enum class Order { sorted, reversed, blocks, groups, random, nearlySorted, nearlyReversed };
enum class Pattern { dense, fewVertices, farApart, allEqual, allLargest, fan };

std::uint32_t indexOf(Pattern pattern, std::size_t faces, std::size_t corner, Random& random) {
  switch (pattern) {
    case Pattern::dense:
      return static_cast<std::uint32_t>(random.below(faces / 2 + 1));
    case Pattern::fewVertices:
      return static_cast<std::uint32_t>(random.below(3));
    case Pattern::farApart:
      return static_cast<std::uint32_t>(random.next());
    case Pattern::allEqual:
      return 7;
    case Pattern::allLargest:
      return 0xFFFFFFFFu;
    case Pattern::fan:
      return corner == 0 ? 0 : static_cast<std::uint32_t>(random.below(faces + 1));
  }
  return 0;
}

// The key the encoding sorts by: the first four corners, a missing one as 0xFFFFFFFF.
using Key = std::array<std::uint32_t, 4>;
Key keyOf(const std::uint32_t* face, std::size_t size) {
  Key key;
  key.fill(0xFFFFFFFFu);
  std::copy_n(face, std::min<std::size_t>(size, 4), key.begin());
  return key;
}
Key keyOf(const std::vector<std::uint32_t>& face) { return keyOf(face.data(), face.size()); }

// Puts the faces (each a corner list) in `order`, starting from their sorted order.
void arrange(std::vector<std::vector<std::uint32_t>>& faces, Order order, Random& random) {
  std::stable_sort(faces.begin(), faces.end(), [](const auto& a, const auto& b) { return keyOf(a) < keyOf(b); });
  const std::size_t n = faces.size();
  switch (order) {
    case Order::sorted:
      break;
    case Order::reversed:
      std::reverse(faces.begin(), faces.end());
      break;
    case Order::blocks: {
      const std::size_t size = std::max<std::size_t>(1, n / 20);
      std::vector<std::vector<std::vector<std::uint32_t>>> blocks;
      for (std::size_t at = 0; at < n; at += size) {
        blocks.emplace_back(faces.begin() + at, faces.begin() + std::min(n, at + size));
      }
      random.shuffle(blocks.begin(), blocks.end());
      faces.clear();
      for (const auto& block : blocks) faces.insert(faces.end(), block.begin(), block.end());
      break;
    }
    case Order::groups: {
      // Sorted groups over the same vertices, as faces grouped by material are: runs that
      // overlap.
      std::vector<std::vector<std::vector<std::uint32_t>>> groups(6);
      for (auto& face : faces) groups[random.below(groups.size())].push_back(std::move(face));
      faces.clear();
      for (const auto& group : groups) faces.insert(faces.end(), group.begin(), group.end());
      break;
    }
    case Order::random:
      random.shuffle(faces.begin(), faces.end());
      break;
    case Order::nearlySorted:
    case Order::nearlyReversed:
      for (std::size_t moved = 0; moved < n / 100 + 2 && n > 1; ++moved) {
        std::swap(faces[random.below(n)], faces[random.below(n)]);
      }
      if (order == Order::nearlyReversed) std::reverse(faces.begin(), faces.end());
      break;
  }
}

// A range of `faces` faces; channel 0 holds the pattern's indices, the others numbers unique
// to each corner, so that a face moved apart from its corners or out of its order shows.
Range makeRange(std::size_t faces, std::uint32_t uniform, std::size_t channels, Pattern pattern, Order order,
                Random& random) {
  std::vector<std::vector<std::uint32_t>> corners(faces);
  for (auto& face : corners) {
    face.resize(uniform ? uniform : 3 + random.below(5));
    for (std::size_t c = 0; c < face.size(); ++c) face[c] = indexOf(pattern, faces, c, random);
  }
  arrange(corners, order, random);
  Range range;
  range.uniform = uniform;
  range.channels.resize(channels);
  for (const auto& face : corners) {
    if (!uniform) range.counts.push_back(static_cast<std::uint16_t>(face.size()));
    for (const std::uint32_t index : face) {
      range.channels[0].push_back(index);
      for (std::size_t k = 1; k < channels; ++k) {
        range.channels[k].push_back(static_cast<std::uint32_t>(range.channels[0].size() * k));
      }
    }
  }
  return range;
}

// The reference: face records sorted by std::stable_sort on the key, every channel and the
// counts rewritten in their order.
Range referenceOrder(const Range& range) {
  struct FaceAt {
    Key key;
    std::size_t start;
    std::size_t size;
  };
  std::vector<FaceAt> faces;
  const std::size_t total = range.channels[0].size();
  for (std::size_t at = 0, f = 0; at < total; at += faces.back().size, ++f) {
    const std::size_t size = range.uniform ? range.uniform : range.counts[f];
    const auto& first = range.channels[0];
    faces.push_back({keyOf(first.data() + at, size), at, size});
  }
  std::stable_sort(faces.begin(), faces.end(), [](const FaceAt& a, const FaceAt& b) { return a.key < b.key; });
  Range sorted{std::vector<std::vector<std::uint32_t>>(range.channels.size()), {}, range.uniform};
  for (const FaceAt& face : faces) {
    if (!range.uniform) sorted.counts.push_back(static_cast<std::uint16_t>(face.size));
    for (std::size_t k = 0; k < range.channels.size(); ++k) {
      const auto& channel = range.channels[k];
      sorted.channels[k].insert(sorted.channels[k].end(), channel.begin() + face.start,
                                channel.begin() + face.start + face.size);
    }
  }
  return sorted;
}

template <class Steps = scene::detail::NoSortSteps>
Range sortedByTheEncoding(Range range, Steps&& steps = {}, base::WorkerPool* pool = nullptr, std::size_t parts = 1) {
  std::vector<std::uint32_t*> channels;
  for (auto& channel : range.channels) channels.push_back(channel.data());
  scene::detail::FaceSortScratch scratch;
  scratch.pool = pool;
  scratch.parts = parts;
  scene::detail::sortFaces(channels, static_cast<std::uint32_t>(range.channels[0].size()), range.counts, range.uniform,
                           scratch, steps);
  return range;
}

std::string describe(std::size_t faces, std::uint32_t uniform, std::size_t channels, Pattern pattern, Order order) {
  return "faces " + std::to_string(faces) + ", size " + (uniform ? std::to_string(uniform) : "mixed") + ", channels " +
         std::to_string(channels) + ", pattern " + std::to_string(int(pattern)) + ", order " +
         std::to_string(int(order));
}

void expectReferenceOrder(std::size_t faces, std::uint32_t uniform, std::size_t channels, Pattern pattern, Order order,
                          Random& random, base::WorkerPool* pool = nullptr, std::size_t parts = 1) {
  const Range range = makeRange(faces, uniform, channels, pattern, order, random);
  const Range expected = referenceOrder(range);
  const Range actual = sortedByTheEncoding(range, scene::detail::NoSortSteps{}, pool, parts);
  ASSERT_EQ(actual.channels, expected.channels) << describe(faces, uniform, channels, pattern, order);
  ASSERT_EQ(actual.counts, expected.counts) << describe(faces, uniform, channels, pattern, order);
}

constexpr Order orders[] = {Order::sorted, Order::reversed,     Order::blocks,        Order::groups,
                            Order::random, Order::nearlySorted, Order::nearlyReversed};
constexpr Pattern patterns[] = {Pattern::dense,    Pattern::fewVertices, Pattern::farApart,
                                Pattern::allEqual, Pattern::allLargest,  Pattern::fan};
constexpr std::uint32_t shapes[] = {2, 3, 4, 0};

TEST(FaceSort, EveryOrderShapeAndChannelMixGivesTheStableReferenceOrder) {
  Random random(31);
  for (const std::uint32_t uniform : shapes) {
    for (std::size_t channels = 1; channels <= 3; ++channels) {
      for (const Pattern pattern : patterns) {
        for (const Order order : orders) {
          // A few hundred faces and fewer take the paths for short parts; 3,000 the rest.
          for (const std::size_t faces :
               {random.pick(std::vector<std::size_t>{0, 1, 2, 5, 40, 700}), std::size_t(3000)}) {
            expectReferenceOrder(faces, uniform, channels, pattern, order, random);
          }
        }
      }
    }
  }
}

// Ranges beyond the part of the sort that fits the cache, in both nearly sorted and
// scattered orders.
TEST(FaceSort, LargeRangesGiveTheStableReferenceOrder) {
  Random random(32);
  for (const std::uint32_t uniform : shapes) {
    for (const Pattern pattern : {Pattern::dense, Pattern::fan, Pattern::farApart}) {
      for (const Order order : {Order::random, Order::blocks, Order::groups, Order::nearlyReversed}) {
        expectReferenceOrder(30'000, uniform, uniform == 3 ? 2 : 1, pattern, order, random);
      }
    }
  }
}

// Counts what the sort does; a sort that turned quadratic on some pattern would count
// billions here.
struct CountedSteps {
  std::size_t steps = 0;
  void looked(std::size_t n) { steps += n; }
  void moved(std::size_t n) { steps += n; }
  void compared(std::size_t n) { steps += n; }
};

// The radix sort's buckets shared out among threads: the same order for every count,
// whether the buckets are even, few (a fan, all equal) or far apart.
TEST(FaceSort, LargeRangesSortAlikeOnSeveralThreads) {
  Random random(34);
  base::WorkerPool pool(7);
  for (const std::size_t parts : {2u, 3u, 8u}) {
    for (const std::uint32_t uniform : shapes) {
      for (const Pattern pattern : {Pattern::dense, Pattern::fan, Pattern::allEqual, Pattern::farApart}) {
        expectReferenceOrder(30'000, uniform, 1 + parts % 2, pattern, Order::random, random, &pool, parts);
      }
    }
  }
}

TEST(FaceSort, HostileIndicesCostStepsLinearInTheFaces) {
  Random random(33);
  constexpr std::size_t faces = 12'000;
  for (const std::uint32_t uniform : shapes) {
    for (std::size_t channels = 1; channels <= 2; ++channels) {
      for (const Pattern pattern : patterns) {
        for (const Order order : {Order::random, Order::blocks, Order::groups}) {
          const Range range = makeRange(faces, uniform, channels, pattern, order, random);
          CountedSteps counted;
          sortedByTheEncoding(range, counted);
          // Each face is looked at once per word of its record and moved a few times a level.
          EXPECT_LT(counted.steps, 150 * faces) << describe(faces, uniform, channels, pattern, order);
        }
      }
    }
  }
}

}  // namespace
