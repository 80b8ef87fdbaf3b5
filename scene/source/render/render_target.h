#pragma once

// The grid of samples the renderer draws into: a colour and a nearness per sample, twice the
// image's resolution each way, resolved into the image by averaging each 2x2 block.

#include "b_containers.h"
#include "render_lanes.h"
#include "scene_image.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace scene::render {

/// A colour with components from 0 to 1.
struct Rgb {
  float r = 0.0f, g = 0.0f, b = 0.0f;
};

class Target {
 public:
  /// A grid of `side` x `side` samples, all empty.
  explicit Target(std::uint32_t side);

  std::uint32_t side() const { return m_side; }
  /// The memory the grid takes.
  std::size_t bytes() const { return m_samples.size() * sizeof(Sample); }

  /// Puts `colour` (packed by pack()) at sample (x, y), which must lie inside the grid,
  /// unless a sample as near or nearer is there already. The first of two equally near
  /// samples stays, so the order of drawing decides ties the same way on every run.
  void put(std::uint32_t x, std::uint32_t y, float nearness, std::uint32_t colour) {
    put(std::size_t{y} * m_side + x, nearness, colour);
  }
  /// Whether put() at (x, y) would take a sample of `nearness`.
  bool nearer(std::uint32_t x, std::uint32_t y, float nearness) const {
    return nearness > m_samples[std::size_t{y} * m_side + x].nearness;
  }
  /// The same for the sample at `index`, y * side() + x.
  void put(std::size_t index, float nearness, std::uint32_t colour) {
    // Selects, not a branch: whether a point or a triangle's sample is nearer than what is
    // there follows no pattern a branch could learn.
    Sample& sample = m_samples[index];
    const Sample before = sample;
    const bool nearer = nearness > before.nearness;
    sample = {nearer ? nearness : before.nearness, nearer ? colour : before.colour};
  }

  /// The colour as the grid keeps it: 8-bit RGBA, opaque.
  static std::uint32_t pack(const Rgb& colour) {
    return channel(colour.r) | channel(colour.g) << 8 | channel(colour.b) << 16 | 0xff000000u;
  }
  /// pack() of one colour given as red, green and blue in the first three lanes.
  static std::uint32_t pack(const Lanes& colour) {
    const LaneInts channel = channels(colour);
    return static_cast<std::uint32_t>(channel[0] | channel[1] << 8 | channel[2] << 16) | 0xff000000u;
  }
  /// pack() of four colours at once, given by their channels; the same, lane by lane.
  static LaneInts pack(const Lanes& r, const Lanes& g, const Lanes& b) {
    return channels(r) | channels(g) << 8 | channels(b) << 16 | static_cast<std::int32_t>(0xff000000u);
  }

  /// Takes each sample of `other`, a grid of the same side, that is nearer than this grid's;
  /// on up to `threads` threads.
  void takeNearer(const Target& other, unsigned threads = 1);

  /// The image: each pixel the average of its 2x2 samples over `background` (transparent
  /// when it has none); blank when no sample was drawn. Rows are resolved on up to `threads`
  /// threads.
  Image resolve(const std::optional<std::array<std::uint8_t, 3>>& background, unsigned threads = 1) const;

 private:
  static std::uint32_t channel(float value) {
    // NaN gives 0. Two plain selects, which become a max and a min without branches.
    const float positive = value > 0.0f ? value : 0.0f;
    const float clamped = positive < 1.0f ? positive : 1.0f;
    return static_cast<std::uint32_t>(clamped * 255.0f + 0.5f);
  }
  static LaneInts channels(const Lanes& values) {
    return __builtin_convertvector(clampedToUnit(values) * 255.0f + 0.5f, LaneInts);
  }

  // A sample's nearness and colour lie together: points land anywhere, and each costs one
  // trip to memory, not two.
  struct Sample {
    float nearness = 0.0f;
    std::uint32_t colour = 0;  ///< RGBA, alpha 0 where nothing was drawn
  };

  // resolve() of image rows [first, end); whether a sample of theirs was drawn.
  bool resolveRows(Image& image, const std::optional<std::array<std::uint8_t, 3>>& background, std::size_t first,
                   std::size_t end) const;

  std::uint32_t m_side;
  base::vector<Sample> m_samples;  // large pages where the system has them: fewer faults
};

}  // namespace scene::render
