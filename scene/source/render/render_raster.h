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
/// wherever it lands.
class Disc {
 public:
  explicit Disc(float radius);
  /// draw() of four points, lane by lane. Inline: it runs once per four points of a cloud.
  void drawFour(Target& target, const ScreenLanes& centres, const LaneInts& packed) const {
    if (m_reach > 0) {
      for (int lane = 0; lane < laneCount; ++lane)
        draw(target, centres[lane], static_cast<std::uint32_t>(packed[lane]));
      return;
    }
    // As draw(), with the tests and the sample numbers worked out for all four at once; the
    // grid's side is at most a few thousand, so the numbers fit in the lanes.
    const auto side = static_cast<std::int32_t>(target.side());
    const auto sideFloat = static_cast<float>(side);
    const LaneInts onGrid = (centres.nearness > 0.0f) & (centres.x >= 0.0f) & (centres.y >= 0.0f) &
                            (centres.x < sideFloat) & (centres.y < sideFloat);
    const LaneInts x = __builtin_convertvector(onGrid ? centres.x : 0.0f, LaneInts);
    const LaneInts index = __builtin_convertvector(onGrid ? centres.y : 0.0f, LaneInts) * side + x;
    for (int lane = 0; lane < laneCount; ++lane) {
      if (onGrid[lane]) {
        target.put(static_cast<std::size_t>(index[lane]), centres.nearness[lane],
                   static_cast<std::uint32_t>(packed[lane]));
      }
    }
  }
  /// Fills the disc around `centre` at its nearness with `packed` (by Target::pack());
  /// nothing when it is not drawn. Inline: it runs once per point of a cloud, and a dense
  /// cloud's discs are single samples.
  void draw(Target& target, const ScreenPoint& centre, std::uint32_t packed) const {
    if (m_reach > 0) {
      if (!drawable(centre)) return;
      return drawWide(target, floored(centre.x), floored(centre.y), centre.nearness, packed);
    }
    // A single sample, on the grid where its centre is: there the truncation is the floor,
    // and the grid's side is exact in floats.
    const auto side = static_cast<float>(target.side());
    if (!(centre.nearness > 0.0f && centre.x >= 0.0f && centre.y >= 0.0f && centre.x < side && centre.y < side)) {
      return;
    }
    target.put(static_cast<std::uint32_t>(centre.x), static_cast<std::uint32_t>(centre.y), centre.nearness, packed);
  }

 private:
  void drawWide(Target& target, std::int64_t cx, std::int64_t cy, float nearness, std::uint32_t packed) const;

  std::int64_t m_reach;             ///< the disc's rows run from -m_reach to m_reach
  std::vector<std::int64_t> m_row;  ///< half the width of each row
};

/// Draws a line two samples wide (one pixel of the image) from `a` to `b`, a little nearer
/// than it is, so that it shows over the faces it borders.
void drawLine(Target& target, const Corner& a, const Corner& b);

}  // namespace scene::render
