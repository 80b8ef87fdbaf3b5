#pragma once

// The three things the renderer draws into the sample grid: triangles, discs and lines.
// Positions come from the camera, so their nearness says whether they are drawn at all.

#include "render_camera.h"
#include "render_target.h"

#include <bit>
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

/// Triangle corners are snapped to 1/256 of a sample, so that edge tests are exact integer
/// arithmetic: neighbouring triangles neither overlap nor leave gaps.
inline constexpr int subBits = 8;
inline constexpr float subScale = 256.0f;
inline constexpr std::int64_t subHalf = 128;  ///< a sample's centre from its edge, in sub-samples

/// Where a triangle corner lands, in 1/256 of a sample, and its nearness: 0 when it is not
/// drawn. Worked out once for each vertex of a mesh, not once for each triangle it is in.
struct SnappedPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  float nearness = 0.0f;
};

inline SnappedPoint snap(const ScreenPoint& p) {
  if (!drawable(p)) return {};
  // Rounded to the nearest sub-sample, shifted to the positive side as floored() does;
  // drawable positions fit in 32 bits this way.
  const auto rounded = [](float value) {
    return static_cast<std::int32_t>(
        static_cast<std::int64_t>(static_cast<double>(value) * subScale + (0.5 + positiveShift)) -
        static_cast<std::int64_t>(positiveShift));
  };
  return {rounded(p.x), rounded(p.y), p.nearness};
}

/// A snapped point stored as the three floats of a position, bit for bit: a mesh whose
/// positions are needed no more has its corners snapped over them, in memory already in use.
using PackedCorner = base::base_vec3<float>;

inline PackedCorner packed(const SnappedPoint& p) {
  return {std::bit_cast<float>(p.x), std::bit_cast<float>(p.y), p.nearness};
}
inline SnappedPoint unpacked(const PackedCorner& p) {
  return {std::bit_cast<std::int32_t>(p.x), std::bit_cast<std::int32_t>(p.y), p.z};
}

/// A corner of a triangle or an end of a line: where it lands and its colour there, lit.
struct Corner {
  ScreenPoint at;
  Rgb colour;
};

namespace detail {

/// An edge of a triangle as a function of the sample: zero on the edge, positive inside. The
/// samples exactly on an edge belong to the triangle only for a top or a left edge, so two
/// triangles sharing the edge never both fill them.
struct Edge {
  std::int64_t value = 0;  ///< at the current sample, less one where the edge is not top-left
  std::int64_t stepX = 0;  ///< the change to the next sample in a row
  std::int64_t stepY = 0;  ///< the change to the next row

  Edge() = default;
  /// The edge from (x0, y0) to (x1, y1), given relative to a sample, at that sample.
  Edge(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1)
      : value(x0 * y1 - y0 * x1), stepX(-(y1 - y0) << subBits), stepY((x1 - x0) << subBits) {
    // Without branches: which edges are top-left follows no pattern a branch could learn.
    const bool topLeft = (y1 < y0) | ((y1 == y0) & (x1 > x0));
    value -= !topLeft;
  }
  /// The value `dx` samples along the row and `dy` rows down.
  std::int64_t at(std::int64_t dx, std::int64_t dy) const { return value + dx * stepX + dy * stepY; }
};

}  // namespace detail

/// The samples a triangle covers: those whose centres lie inside it (an edge shared by two
/// triangles covers each sample once). Most triangles of a large mesh cover none, so the
/// cover is found, sample by sample for a small one, before anyone works out its colours;
/// and a sample hidden behind another costs no colour either.
class TriangleCover {
 public:
  /// Finds the cover of the triangle (a, b, c) in `target`; false when it covers no sample or
  /// a corner is not drawn.
  /// Inline up to the box of samples around it, which is empty for most.
  bool find(const Target& target, const SnappedPoint& a, const SnappedPoint& b, const SnappedPoint& c) {
    if (!(a.nearness > 0.0f && b.nearness > 0.0f && c.nearness > 0.0f)) return false;
    const auto least = [](std::int32_t p, std::int32_t q, std::int32_t r) {
      return p < q ? (p < r ? p : r) : (q < r ? q : r);
    };
    const auto most = [](std::int32_t p, std::int32_t q, std::int32_t r) {
      return p > q ? (p > r ? p : r) : (q > r ? q : r);
    };
    // The first sample whose centre is at or after the least corner, the last at or before
    // the most.
    const std::int64_t last = target.side() - 1;
    m_x0 = std::max<std::int64_t>(0, -((subHalf - least(a.x, b.x, c.x)) >> subBits));
    m_x1 = std::min<std::int64_t>(last, (most(a.x, b.x, c.x) - subHalf) >> subBits);
    m_y0 = std::max<std::int64_t>(0, -((subHalf - least(a.y, b.y, c.y)) >> subBits));
    m_y1 = std::min<std::int64_t>(last, (most(a.y, b.y, c.y) - subHalf) >> subBits);
    if (m_x0 > m_x1 || m_y0 > m_y1) return false;
    return coverInBox(a, b, c);
  }
  /// Whether the triangle shows its front (its corners run counter-clockwise as the camera
  /// sees them) rather than its back.
  bool front() const { return m_front; }
  /// Fills the cover with the corners' colours, nearness and colour interpolated in
  /// perspective. `colours(Rgb (&)[3])` gives the colours of a, b and c; it is called once,
  /// when the first sample is nearer than what the grid holds, or not at all.
  template <class Colours>
  void fill(Target& target, const Colours& colours) const {
    Shading shading;
    shading.inverseArea = 1.0f / static_cast<float>(m_area);
    if (m_small) {
      for (unsigned few = m_few; few != 0; few &= few - 1) {
        const int at = std::countr_zero(few);
        const std::int64_t dx = at & 1, dy = at >> 1;
        const std::int64_t e[3] = {m_row[0].at(dx, dy), m_row[1].at(dx, dy), m_row[2].at(dx, dy)};
        shadeSample(target, m_x0 + dx, m_y0 + dy, e, shading, colours);
      }
      return;
    }
    detail::Edge row[3] = {m_row[0], m_row[1], m_row[2]};
    for (std::int64_t y = m_y0; y <= m_y1; ++y) {
      std::int64_t e[3] = {row[0].value, row[1].value, row[2].value};
      for (std::int64_t x = m_x0; x <= m_x1; ++x) {
        if ((e[0] | e[1] | e[2]) >= 0) shadeSample(target, x, y, e, shading, colours);
        for (int i = 0; i < 3; ++i) e[i] += row[i].stepX;
      }
      for (detail::Edge& edge : row) edge.value += edge.stepY;
    }
  }

 private:
  // The corners' colours over their nearness (red, green and blue in lanes), once known.
  struct Shading {
    Lanes weighted[3] = {};
    bool known = false;
    float inverseArea = 0.0f;
  };

  // The rest of find(): the edges at the box's first sample, their corners in one winding;
  // for a small box, its covered samples. False for a triangle without area, or a small box
  // that holds no sample.
  bool coverInBox(const SnappedPoint& a, const SnappedPoint& b, const SnappedPoint& c);

  template <class Colours>
  void shadeSample(Target& target, std::int64_t x, std::int64_t y, const std::int64_t (&e)[3], Shading& shading,
                   const Colours& colours) const {
    // Each corner's weight is the edge opposite it; nearness is linear on the screen, and the
    // colour over nearness too, which makes the shading perspective-correct.
    const float w0 = static_cast<float>(e[0]), w1 = static_cast<float>(e[1]), w2 = static_cast<float>(e[2]);
    const float sum = w0 * m_nearness[0] + w1 * m_nearness[1] + w2 * m_nearness[2];
    if (!(sum > 0.0f)) return;
    const float nearness = sum * shading.inverseArea;
    const auto sx = static_cast<std::uint32_t>(x), sy = static_cast<std::uint32_t>(y);
    if (!target.nearer(sx, sy, nearness)) return;
    if (!shading.known) {
      Rgb corners[3];
      colours(corners);
      for (int i = 0; i < 3; ++i) {
        // In the positive winding the corners run a, c, b for the front.
        const Rgb& colour = corners[m_front && i > 0 ? 3 - i : i];
        shading.weighted[i] = Lanes{colour.r, colour.g, colour.b, 0.0f} * m_nearness[i];
      }
      shading.known = true;
    }
    const Lanes colour =
        (w0 * shading.weighted[0] + w1 * shading.weighted[1] + w2 * shading.weighted[2]) * (1.0f / sum);
    target.put(sx, sy, nearness, Target::pack(colour));
  }

  std::int64_t m_area = 0;
  std::int64_t m_x0 = 0, m_x1 = 0, m_y0 = 0, m_y1 = 0;
  detail::Edge m_row[3];
  // A box of up to 2 x 2 samples is looked at sample by sample in find(): bit dx + 2 dy of
  // m_few is set when sample (m_x0 + dx, m_y0 + dy) is covered. A mask, not a list: where
  // the next sample would go would wait on the test of the one before.
  bool m_small = false;
  unsigned m_few = 0;
  float m_nearness[3] = {};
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
