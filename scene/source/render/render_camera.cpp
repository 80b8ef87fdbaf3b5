#include "render_camera.h"

#include "render_parts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace scene::render {
namespace {

// The vertical (and horizontal) field of view is 30 degrees: tan(15 degrees), written out so
// that no platform's tan() takes part.
constexpr double tanHalfView = 0.2679491924311227;
// The bounds fill this share of the image, leaving a margin around them.
constexpr double fill = 1.0 - 2.0 * Camera::margin;

struct Axes {
  Vec3 back;  ///< from the centre towards the camera
  Vec3 upHint;
};

Axes axesFor(ViewDirection view) {
  const double iso = 1.0 / std::sqrt(3.0);
  switch (view) {
    case ViewDirection::front:
      return {{0, 0, 1}, {0, 1, 0}};
    case ViewDirection::back:
      return {{0, 0, -1}, {0, 1, 0}};
    case ViewDirection::left:
      return {{-1, 0, 0}, {0, 1, 0}};
    case ViewDirection::right:
      return {{1, 0, 0}, {0, 1, 0}};
    case ViewDirection::top:
      return {{0, 1, 0}, {0, 0, -1}};
    case ViewDirection::bottom:
      return {{0, -1, 0}, {0, 0, 1}};
    case ViewDirection::iso:
      break;
  }
  return {{iso, iso, iso}, {0, 1, 0}};
}

bool finite(const base::base_vec3<float>& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 normalised(const Vec3& v) {
  const double length = std::sqrt(dot(v, v));
  if (!(length > 0.0) || !std::isfinite(length)) return {0, 0, 0};
  return {v[0] / length, v[1] / length, v[2] / length};
}

void Bounds::add(std::span<const base::base_vec3<float>> positions) {
  // In floats, which hold every position exactly, four positions at a time. x - x is 0 for
  // a finite x alone, so one test per position finds the NaN and infinite ones, which then
  // move no bound; plain selects, which become blends, minima and maxima without branches.
  Lanes lo[3], hi[3];
  for (int axis = 0; axis < 3; ++axis) lo[axis] = Lanes{} + INFINITY, hi[axis] = Lanes{} - INFINITY;
  const auto take = [&](const Lanes(&at)[3]) {
    const LaneInts finite = (at[0] - at[0]) + (at[1] - at[1]) + (at[2] - at[2]) == 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
      const Lanes low = finite ? at[axis] : INFINITY, high = finite ? at[axis] : -INFINITY;
      lo[axis] = low < lo[axis] ? low : lo[axis];
      hi[axis] = high > hi[axis] ? high : hi[axis];
    }
  };
  std::size_t i = 0;
  for (; i + laneCount <= positions.size(); i += laneCount) {
    const base::base_vec3<float>* p = &positions[i];
    take({Lanes{p[0].x, p[1].x, p[2].x, p[3].x}, Lanes{p[0].y, p[1].y, p[2].y, p[3].y},
          Lanes{p[0].z, p[1].z, p[2].z, p[3].z}});
  }
  for (; i < positions.size(); ++i) {
    const base::base_vec3<float>& p = positions[i];
    take({Lanes{} + p.x, Lanes{} + p.y, Lanes{} + p.z});
  }
  Bounds found;
  for (int axis = 0; axis < 3; ++axis) {
    // + 0 makes a zero positive: the bounds do not depend on which of 0 and -0 came first.
    found.m_lo[axis] = std::min({lo[axis][0], lo[axis][1], lo[axis][2], lo[axis][3]}) + 0.0f;
    found.m_hi[axis] = std::max({hi[axis][0], hi[axis][1], hi[axis][2], hi[axis][3]}) + 0.0f;
  }
  if (!(found.m_lo[0] <= found.m_hi[0])) return;  // no finite position
  add(found);
}

void Bounds::add(std::span<const base::base_vec3<float>> positions, unsigned threads) {
  // Minima and maxima come out the same whichever part is taken first.
  std::mutex taking;
  forEachPart(positions.size(), threads, std::size_t{1} << 18, [&](std::size_t begin, std::size_t end) {
    Bounds part;
    part.add(positions.subspan(begin, end - begin));
    const std::lock_guard lock(taking);
    add(part);
  });
}

void Bounds::add(const Bounds& other) {
  if (other.empty()) return;
  if (empty()) {
    *this = other;
    return;
  }
  for (int axis = 0; axis < 3; ++axis) {
    m_lo[axis] = std::min(m_lo[axis], other.m_lo[axis]);
    m_hi[axis] = std::max(m_hi[axis], other.m_hi[axis]);
  }
}

Camera::Camera(const Bounds& bounds, ViewDirection view, std::uint32_t samples) {
  const Axes axes = axesFor(view);
  m_back = axes.back;
  m_right = normalised(cross(axes.upHint, m_back));
  m_up = cross(m_back, m_right);
  for (int axis = 0; axis < 3; ++axis) m_centre[axis] = bounds.lo()[axis] / 2 + bounds.hi()[axis] / 2;
  // The nearest distance at which every corner of the bounds lies inside the view.
  m_distance = 0.0;
  for (int corner = 0; corner < 8; ++corner) {
    Vec3 offset;
    for (int axis = 0; axis < 3; ++axis) {
      offset[axis] = ((corner >> axis) & 1 ? bounds.hi()[axis] : bounds.lo()[axis]) - m_centre[axis];
    }
    const double across = std::max(std::abs(dot(offset, m_right)), std::abs(dot(offset, m_up)));
    m_distance = std::max(m_distance, dot(offset, m_back) + across / (fill * tanHalfView));
  }
  // A single point (or a pile of them) has no extent to frame: any distance shows it.
  if (!(m_distance > 0.0) || !std::isfinite(m_distance)) m_distance = 1.0;
  m_half = samples / 2.0;
  m_scale = m_half / tanHalfView;
  // Floats span the bounds when their offsets from the centre, their distances and their
  // sums stay far from overflowing; nearly every scene takes this faster way.
  const double reach =
      std::max({std::abs(bounds.lo()[0]), std::abs(bounds.lo()[1]), std::abs(bounds.lo()[2]), std::abs(bounds.hi()[0]),
                std::abs(bounds.hi()[1]), std::abs(bounds.hi()[2]), m_distance});
  m_exact = !(reach < 1e30);
  m_fast = {static_cast<float>(m_centre[0]), static_cast<float>(m_centre[1]), static_cast<float>(m_centre[2]),
            static_cast<float>(m_right[0]),  static_cast<float>(m_right[1]),  static_cast<float>(m_right[2]),
            static_cast<float>(m_up[0]),     static_cast<float>(m_up[1]),     static_cast<float>(m_up[2]),
            static_cast<float>(m_back[0]),   static_cast<float>(m_back[1]),   static_cast<float>(m_back[2]),
            static_cast<float>(m_distance),  static_cast<float>(m_scale),     static_cast<float>(m_half)};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    m_fast[15 + axis] = static_cast<float>(m_centre[axis] - static_cast<double>(m_fast[axis]));
  }
  const Vec3 light = normalised({-0.4, 0.6, 0.7});
  for (int axis = 0; axis < 3; ++axis) {
    m_light[axis] = light[0] * m_right[axis] + light[1] * m_up[axis] + light[2] * m_back[axis];
  }
}

ScreenPoint Camera::projectExact(const base::base_vec3<float>& position) const {
  if (!finite(position)) return {};
  const Vec3 offset{position.x - m_centre[0], position.y - m_centre[1], position.z - m_centre[2]};
  const double distance = m_distance - dot(offset, m_back);
  if (!(distance > 0.0)) return {};
  const double inverse = 1.0 / distance;
  return {static_cast<float>(m_half + dot(offset, m_right) * inverse * m_scale),
          static_cast<float>(m_half - dot(offset, m_up) * inverse * m_scale), static_cast<float>(m_distance * inverse)};
}

}  // namespace scene::render
