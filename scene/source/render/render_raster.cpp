#include "render_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace scene::render {
namespace {

// An edge of a triangle as a function of the sample: zero on the edge, positive inside. The
// samples exactly on an edge belong to the triangle only for a top or a left edge, so two
// triangles sharing the edge never both fill them.
struct Edge {
  std::int64_t value;  ///< at the current sample, less one where the edge is not top-left
  std::int64_t stepX;  ///< the change to the next sample in a row
  std::int64_t stepY;  ///< the change to the next row

  Edge(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t x, std::int64_t y)
      : value((x1 - x0) * (y - y0) - (y1 - y0) * (x - x0)), stepX(-(y1 - y0) << subBits), stepY((x1 - x0) << subBits) {
    const bool topLeft = y1 < y0 || (y1 == y0 && x1 > x0);
    if (!topLeft) value -= 1;
  }
};

}  // namespace

bool TriangleCover::turn(const SnappedPoint& a, const SnappedPoint& b, const SnappedPoint& c) {
  const SnappedPoint* corner[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    m_x[i] = corner[i]->x;
    m_y[i] = corner[i]->y;
    m_order[i] = i;
  }
  m_area = (m_x[1] - m_x[0]) * (m_y[2] - m_y[0]) - (m_x[2] - m_x[0]) * (m_y[1] - m_y[0]);
  if (m_area == 0) return false;
  // The grid's y runs down, so a counter-clockwise turn has a negative area here; the fill
  // wants one winding, the positive one.
  m_front = m_area < 0;
  if (m_front) {
    std::swap(m_x[1], m_x[2]);
    std::swap(m_y[1], m_y[2]);
    std::swap(m_order[1], m_order[2]);
    m_area = -m_area;
  }
  for (int i = 0; i < 3; ++i) m_nearness[i] = corner[m_order[i]]->nearness;
  return true;
}

void TriangleCover::fill(Target& target, const Rgb (&colours)[3]) const {
  // Each corner's weight is the edge opposite it; nearness is linear on the screen, and the
  // colour over nearness too, which makes the shading perspective-correct.
  const std::int64_t sx = (m_x0 << subBits) + subHalf, sy = (m_y0 << subBits) + subHalf;
  Edge row[3] = {Edge(m_x[1], m_y[1], m_x[2], m_y[2], sx, sy), Edge(m_x[2], m_y[2], m_x[0], m_y[0], sx, sy),
                 Edge(m_x[0], m_y[0], m_x[1], m_y[1], sx, sy)};
  // Each corner's colour over its nearness, red, green and blue in lanes.
  Lanes weighted[3];
  for (int i = 0; i < 3; ++i) {
    const Rgb& colour = colours[m_order[i]];
    weighted[i] = Lanes{colour.r, colour.g, colour.b, 0.0f} * m_nearness[i];
  }
  const float inverseArea = 1.0f / static_cast<float>(m_area);
  for (std::int64_t y = m_y0; y <= m_y1; ++y) {
    std::int64_t e0 = row[0].value, e1 = row[1].value, e2 = row[2].value;
    for (std::int64_t x = m_x0; x <= m_x1; ++x, e0 += row[0].stepX, e1 += row[1].stepX, e2 += row[2].stepX) {
      if ((e0 | e1 | e2) < 0) continue;
      const float w0 = static_cast<float>(e0), w1 = static_cast<float>(e1), w2 = static_cast<float>(e2);
      const float sum = w0 * m_nearness[0] + w1 * m_nearness[1] + w2 * m_nearness[2];
      if (!(sum > 0.0f)) continue;
      // Nearness first: a sample hidden behind another costs no colour.
      const float nearness = sum * inverseArea;
      if (!target.nearer(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), nearness)) continue;
      const Lanes colour = (w0 * weighted[0] + w1 * weighted[1] + w2 * weighted[2]) * (1.0f / sum);
      target.put(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), nearness, Target::pack(colour));
    }
    for (Edge& edge : row) edge.value += edge.stepY;
  }
}

Disc::Disc(float radius, std::uint32_t side)
    : m_reach(static_cast<std::int64_t>(radius)),
      m_side(static_cast<std::int32_t>(side)),
      m_low(static_cast<float>(m_reach)),
      m_high(static_cast<float>(static_cast<std::int64_t>(side) - m_reach)) {
  const float reach = radius * radius;
  for (std::int64_t dy = -m_reach; dy <= m_reach; ++dy) {
    std::int64_t width = 0;
    while (static_cast<float>((width + 1) * (width + 1) + dy * dy) <= reach) ++width;
    m_row.push_back(width);
    for (std::int64_t dx = -width; dx <= width; ++dx) m_offsets.push_back(static_cast<std::int32_t>(dy * side + dx));
  }
}

void Disc::drawWide(Target& target, std::int64_t cx, std::int64_t cy, float nearness, std::uint32_t packed) const {
  const std::int64_t last = target.side() - 1;
  for (std::int64_t dy = -m_reach; dy <= m_reach; ++dy) {
    const std::int64_t y = cy + dy;
    if (y < 0 || y > last) continue;
    const std::int64_t width = m_row[static_cast<std::size_t>(dy + m_reach)];
    const std::int64_t x1 = std::min(last, cx + width);
    for (std::int64_t x = std::max<std::int64_t>(0, cx - width); x <= x1; ++x) {
      target.put(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), nearness, packed);
    }
  }
}

void drawLine(Target& target, const Corner& a, const Corner& b) {
  if (!drawable(a.at) || !drawable(b.at)) return;
  const float dx = b.at.x - a.at.x, dy = b.at.y - a.at.y;
  const float length = std::max(std::abs(dx), std::abs(dy));
  // Off the grid a line has nothing to draw; on it, one step per sample.
  if (!(length < 4.0f * static_cast<float>(target.side()))) return;
  const int steps = static_cast<int>(std::ceil(length));
  const std::int64_t last = target.side() - 1;
  for (int i = 0; i <= steps; ++i) {
    const float t = steps ? static_cast<float>(i) / static_cast<float>(steps) : 0.0f;
    const float x = a.at.x + dx * t, y = a.at.y + dy * t;
    const float nearness = (a.at.nearness + (b.at.nearness - a.at.nearness) * t) * 1.001f;
    const Rgb colour{a.colour.r + (b.colour.r - a.colour.r) * t, a.colour.g + (b.colour.g - a.colour.g) * t,
                     a.colour.b + (b.colour.b - a.colour.b) * t};
    const std::int64_t sx = floored(x - 0.5f), sy = floored(y - 0.5f);
    for (std::int64_t py = std::max<std::int64_t>(0, sy); py <= std::min(last, sy + 1); ++py) {
      for (std::int64_t px = std::max<std::int64_t>(0, sx); px <= std::min(last, sx + 1); ++px) {
        target.put(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py), nearness, Target::pack(colour));
      }
    }
  }
}

}  // namespace scene::render
