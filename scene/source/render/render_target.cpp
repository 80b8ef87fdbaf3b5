/*
 * Merges sample grids and turns them into pixels. takeNearer keeps, sample by sample, whichever of
 * two grids holds the nearer one, with the index range split into parts across threads. resolve
 * gives each part a range of image rows, which resolveRows reduces 2x2 blocks at a time into RGBA
 * pixels, and each part reports through a shared flag whether it met a drawn sample.
 */
#include "render_target.h"

#include "render_parts.h"

#include <atomic>

namespace scene::render {
namespace {

// Sums of a channel over the drawn samples of a 2x2 block, and how many were drawn.
struct BlockSum {
  std::uint32_t channel[3] = {0, 0, 0};
  std::uint32_t drawn = 0;

  void add(std::uint32_t sample) {
    // An alpha byte of zero marks an empty sample; pack() always sets it to 0xff, so every drawn
    // sample counts.
    if (!(sample >> 24)) return;
    for (int c = 0; c < 3; ++c) channel[c] += sample >> (8 * c) & 0xff;
    ++drawn;
  }
};

}  // namespace

Target::Target(std::uint32_t side) : m_side(side), m_samples(std::size_t{side} * side) {}

void Target::takeNearer(const Target& other, unsigned threads) {
  forEachPart(m_samples.size(), threads, std::size_t{1} << 18, [&](std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) {
      // The comparison is strict, so on equal nearness this grid's sample stays.
      if (other.m_samples[i].nearness > m_samples[i].nearness) m_samples[i] = other.m_samples[i];
    }
  });
}

Image Target::resolve(const std::optional<std::array<std::uint8_t, 3>>& background, unsigned threads) const {
  Image image;
  image.width = image.height = m_side / 2;
  image.rgba.resize(std::size_t{image.width} * image.height * 4);
  std::atomic<bool> drawn = false;
  forEachPart(image.height, threads, 64, [&](std::size_t first, std::size_t end) {
    if (resolveRows(image, background, first, end)) drawn.store(true, std::memory_order_relaxed);
  });
  // The image is blank only when no part found a drawn sample.
  image.blank = !drawn.load();
  return image;
}

bool Target::resolveRows(Image& image, const std::optional<std::array<std::uint8_t, 3>>& background, std::size_t first,
                         std::size_t end) const {
  bool drawn = false;
  std::uint8_t* out = image.rgba.data() + first * image.width * 4;
  for (std::size_t y = first; y < end; ++y) {
    // Image row y reads sample rows 2y and 2y+1, so the grid's side must be twice the image's.
    const Sample* top = m_samples.data() + 2 * y * m_side;
    const Sample* bottom = top + m_side;
    for (std::uint32_t x = 0; x < image.width; ++x, out += 4) {
      BlockSum sum;
      for (const Sample* sample : {top + 2 * x, top + 2 * x + 1, bottom + 2 * x, bottom + 2 * x + 1}) {
        sum.add(sample->colour);
      }
      drawn = drawn || sum.drawn != 0;
      if (background) {
        // Empty samples show the background: the pixel is opaque.
        for (int c = 0; c < 3; ++c) {
          // Empty samples count as the background colour, and the +2 rounds to nearest: two drawn
          // samples with red 100 over a red of 255 give (200 + 2*255 + 2) / 4 = 178.
          out[c] = static_cast<std::uint8_t>((sum.channel[c] + (4 - sum.drawn) * (*background)[c] + 2) / 4);
        }
        out[3] = 255;
      } else if (sum.drawn) {
        // Transparent: the drawn samples' colour, as opaque as their share of the pixel.
        for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((sum.channel[c] + sum.drawn / 2) / sum.drawn);
        // Alpha is the drawn share of the block, rounded: one drawn sample gives (255 + 2) / 4 =
        // 64, and four give 255.
        out[3] = static_cast<std::uint8_t>((sum.drawn * 255 + 2) / 4);
      } else {
        out[0] = out[1] = out[2] = out[3] = 0;
      }
    }
  }
  return drawn;
}

}  // namespace scene::render
