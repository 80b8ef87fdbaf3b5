#include "render_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace scene::render {

bool TriangleCover::coverInBox(const SnappedPoint& a, const SnappedPoint& b, const SnappedPoint& c) {
  const std::int64_t sx = (m_x0 << subBits) + subHalf, sy = (m_y0 << subBits) + subHalf;
  const std::int64_t ax = a.x - sx, ay = a.y - sy;
  std::int64_t bx = b.x - sx, by = b.y - sy, cx = c.x - sx, cy = c.y - sy;
  float bNearness = b.nearness, cNearness = c.nearness;
  const std::int64_t area = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
  if (area == 0) return false;
  // The grid's y runs down, so a counter-clockwise turn has a negative area here; the fill
  // wants one winding, the positive one: a, c, b for the front. Swapped by selects, not a
  // branch: which way the next triangle turns is anyone's guess.
  m_front = area < 0;
  const auto swapIfFront = [front = m_front](auto& p, auto& q) {
    const auto first = p;
    p = front ? q : p;
    q = front ? first : q;
  };
  swapIfFront(bx, cx), swapIfFront(by, cy), swapIfFront(bNearness, cNearness);
  m_nearness[0] = a.nearness, m_nearness[1] = bNearness, m_nearness[2] = cNearness;
  m_area = m_front ? -area : area;
  m_row[0] = detail::Edge(bx, by, cx, cy), m_row[1] = detail::Edge(cx, cy, ax, ay),
  m_row[2] = detail::Edge(ax, ay, bx, by);
  // A box of up to 2 x 2 samples is looked at sample by sample here, without loops; a larger
  // one is left to fill().
  const std::int64_t width = m_x1 - m_x0 + 1, height = m_y1 - m_y0 + 1;
  m_small = width <= 2 && height <= 2;
  if (!m_small) return true;
  const auto covered = [&](bool inBox, std::int64_t dx, std::int64_t dy) {
    return static_cast<unsigned>(inBox & ((m_row[0].at(dx, dy) | m_row[1].at(dx, dy) | m_row[2].at(dx, dy)) >= 0));
  };
  const bool wide = width == 2, tall = height == 2;
  m_few = covered(true, 0, 0) | covered(wide, 1, 0) << 1 | covered(tall, 0, 1) << 2 | covered(wide & tall, 1, 1) << 3;
  return m_few != 0;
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
