#pragma once

// The three things the renderer draws into the sample grid: triangles, discs and lines.
// Positions come from the camera, so their nearness says whether they are drawn at all.

#include "render_camera.h"
#include "render_target.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace scene::render {

/// Positions farther out than this are never on the grid; they are not drawn.
inline constexpr float farOut = 1 << 20;
/// Whether a position is drawn at all.
inline bool drawable(const ScreenPoint& p) {
  return p.nearness > 0.0f && std::abs(p.x) < farOut && std::abs(p.y) < farOut;
}

/// Shifting a value to the positive side first makes the conversion's truncation a floor,
/// without a call to floor() (drawable positions are bounded).
inline constexpr double positiveShift = 1 << 30;
/// The sample a drawable coordinate falls in.
inline std::int64_t floored(float value) {
  return static_cast<std::int64_t>(static_cast<double>(value) + positiveShift) -
         static_cast<std::int64_t>(positiveShift);
}

/// A corner of a triangle or an end of a line: where it lands and its colour there, lit.
struct Corner {
  ScreenPoint at;
  Rgb colour;
};

/// The samples a triangle covers: those whose centres lie inside it (an edge shared by two
/// triangles covers each sample once). Most triangles of a large mesh cover none, so the
/// cover is found before anyone works out the triangle's colours.
class TriangleCover {
 public:
  /// Finds the cover of the triangle (a, b, c) in `target`; false when it covers no sample or
  /// a corner is not drawn.
  bool find(const Target& target, const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c);
  /// Whether the triangle shows its front (its corners run counter-clockwise as the camera
  /// sees them) rather than its back.
  bool front() const { return m_front; }
  /// Fills the cover with the corners' colours (in the order a, b, c), nearness and colour
  /// interpolated in perspective.
  void fill(Target& target, const Rgb (&colours)[3]) const;

 private:
  std::int64_t m_x[3], m_y[3], m_area = 0;
  std::int64_t m_x0 = 0, m_x1 = 0, m_y0 = 0, m_y1 = 0;
  float m_nearness[3] = {};
  int m_order[3] = {0, 1, 2};  ///< which of a, b, c each corner is, after turning them to one winding
  bool m_front = false;
};

/// A disc of samples: those whose centres lie within a radius of the centre of the sample a
/// point falls in. Worked out once for all the points of a cloud, it is drawn the same way
/// wherever it lands. Inline: it runs once per point of a cloud.
class Disc {
 public:
  /// A disc of `radius` samples on grids of `side` samples.
  Disc(float radius, std::uint32_t side);

  /// Fills the disc around `centre` at its nearness with `packed` (by Target::pack());
  /// nothing when it is not drawn.
  void draw(Target& target, const ScreenPoint& centre, std::uint32_t packed) const {
    // On the grid, away from its edges, truncation is the floor, and the side is exact in floats.
    if (centre.nearness > 0.0f && centre.x >= m_low && centre.y >= m_low && centre.x < m_high && centre.y < m_high) {
      const auto x = static_cast<std::int32_t>(centre.x), y = static_cast<std::int32_t>(centre.y);
      return fill(target, y * m_side + x, centre.nearness, packed);
    }
    if (m_reach > 0 && drawable(centre))
      drawWide(target, floored(centre.x), floored(centre.y), centre.nearness, packed);
  }
  /// draw() of four points, lane by lane, the tests and the sample numbers worked out for all
  /// four at once; the grid's side is at most a few thousand, so the numbers fit in the lanes.
  void drawFour(Target& target, const ScreenLanes& centres, const LaneInts& packed) const {
    const LaneInts inside = (centres.nearness > 0.0f) & (centres.x >= m_low) & (centres.y >= m_low) &
                            (centres.x < m_high) & (centres.y < m_high);
    const LaneInts x = __builtin_convertvector(inside ? centres.x : 0.0f, LaneInts);
    const LaneInts index = __builtin_convertvector(inside ? centres.y : 0.0f, LaneInts) * m_side + x;
    for (int lane = 0; lane < laneCount; ++lane) {
      const auto colour = static_cast<std::uint32_t>(packed[lane]);
      if (inside[lane]) {
        fill(target, index[lane], centres.nearness[lane], colour);
      } else if (m_reach > 0) {
        draw(target, centres[lane], colour);
      }
    }
  }

 private:
  void fill(Target& target, std::int32_t centre, float nearness, std::uint32_t packed) const {
    for (const std::int32_t offset : m_offsets) target.put(static_cast<std::size_t>(centre + offset), nearness, packed);
  }
  // The same near the grid's edges, sample by sample.
  void drawWide(Target& target, std::int64_t cx, std::int64_t cy, float nearness, std::uint32_t packed) const;

  std::int64_t m_reach;                 ///< the disc's rows run from -m_reach to m_reach
  std::vector<std::int64_t> m_row;      ///< half the width of each row
  std::int32_t m_side;                  ///< the grid's side
  std::vector<std::int32_t> m_offsets;  ///< of the disc's samples from its centre, y * side + x
  float m_low, m_high;                  ///< centres from m_low to below m_high have the whole disc on the grid
};

/// Draws a line two samples wide (one pixel of the image) from `a` to `b`, a little nearer
/// than it is, so that it shows over the faces it borders.
void drawLine(Target& target, const Corner& a, const Corner& b);

}  // namespace scene::render
