#pragma once

// Four floats worked on at once, for the loops that run once per point of a cloud. These are
// the vector types of GCC and Clang (every compiler this builds with): lane by lane they do
// the same IEEE operations as single floats, so a point lands on the same sample with the
// same colour as it would one at a time.

#include <cstddef>
#include <cstdint>

namespace scene::render {

using Lanes = float __attribute__((vector_size(16)));
using LaneInts = std::int32_t __attribute__((vector_size(16)));

inline constexpr int laneCount = 4;

/// Each lane clamped to 0..1; NaN gives 0. Two selects, as for single floats.
inline Lanes clampedToUnit(Lanes value) {
  const Lanes positive = value > 0.0f ? value : 0.0f;
  return positive < 1.0f ? positive : 1.0f;
}

/// Four values `stride` floats apart, from `first` on.
inline Lanes gathered(const float* first, std::size_t stride) {
  return Lanes{first[0], first[stride], first[2 * stride], first[3 * stride]};
}

}  // namespace scene::render
