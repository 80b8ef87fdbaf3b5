#pragma once

// The camera of the renderer: where it stands for a view of some bounds, and where points
// land in the grid of samples. Everything here is exact IEEE arithmetic and square roots, so
// that every platform puts every point on the same sample.

#include "b_vec.h"
#include "render_lanes.h"
#include "scene_render.h"

#include <array>
#include <limits>
#include <span>

namespace scene::render {

using Vec3 = std::array<double, 3>;

/// The box around the finite positions seen so far; empty until one is added.
class Bounds {
 public:
  void add(std::span<const base::base_vec3<float>> positions);
  /// The same, on up to `threads` threads when there are enough positions to pay for them.
  void add(std::span<const base::base_vec3<float>> positions, unsigned threads);
  void add(const Bounds& other);
  bool empty() const { return m_lo[0] > m_hi[0]; }
  const Vec3& lo() const { return m_lo; }
  const Vec3& hi() const { return m_hi; }

 private:
  Vec3 m_lo{1.0, 1.0, 1.0};
  Vec3 m_hi{0.0, 0.0, 0.0};
};

/// Where a position lands: (x, y) in samples from the grid's top left, and its nearness, the
/// inverse of its distance from the camera scaled to about 1. Nearness is 0 for a position
/// that is not drawn (a component that is NaN or infinite); it grows towards the camera and
/// is linear across the screen, so it serves as depth and for perspective-correct shading.
struct ScreenPoint {
  float x = 0.0f;
  float y = 0.0f;
  float nearness = 0.0f;
};

/// Where four positions land, lane by lane as ScreenPoint.
struct ScreenLanes {
  Lanes x, y, nearness;
  ScreenPoint operator[](int lane) const { return {x[lane], y[lane], nearness[lane]}; }
};

/// A camera's projection of four positions at a time: project() lane by lane. It holds the
/// camera's factors four-wide, so that a loop over a cloud does not spread them out again for
/// every four points.
class FourProjection {
 public:
  explicit FourProjection(const std::array<float, 18>& factors) {
    for (std::size_t i = 0; i < factors.size(); ++i) m_f[i] = Lanes{} + factors[i];
  }
  /// The four positions from `first` on. Inline: it runs once per four points of a cloud.
  ScreenLanes operator()(const base::base_vec3<float>* first) const {
    const Lanes x = (Lanes{first[0].x, first[1].x, first[2].x, first[3].x} - m_f[0]) - m_f[15];
    const Lanes y = (Lanes{first[0].y, first[1].y, first[2].y, first[3].y} - m_f[1]) - m_f[16];
    const Lanes z = (Lanes{first[0].z, first[1].z, first[2].z, first[3].z} - m_f[2]) - m_f[17];
    const Lanes distance = m_f[12] - (x * m_f[9] + y * m_f[10] + z * m_f[11]);
    const LaneInts drawn = (distance > 0.0f) & (distance < std::numeric_limits<float>::infinity());
    const Lanes inverse = 1.0f / distance;
    return {m_f[14] + (x * m_f[3] + y * m_f[4] + z * m_f[5]) * inverse * m_f[13],
            m_f[14] - (x * m_f[6] + y * m_f[7] + z * m_f[8]) * inverse * m_f[13], drawn ? m_f[12] * inverse : 0.0f};
  }

 private:
  Lanes m_f[18];  ///< as the camera's floats
};

/// A perspective camera looking at the centre of some bounds from a view direction, standing
/// where every corner of the bounds fits inside 95% of a square grid of samples.
class Camera {
 public:
  /// The share of the grid's side left clear at each edge around the bounds.
  static constexpr double margin = 0.025;

  /// `bounds` must not be empty; `samples` is the grid's side.
  Camera(const Bounds& bounds, ViewDirection view, std::uint32_t samples);

  ScreenPoint project(const base::base_vec3<float>& position) const {
    return m_exact ? projectExact(position) : projectFast(position);
  }
  /// Whether positions need doubles here; projectFour() is only for a camera that does not.
  bool exact() const { return m_exact; }
  /// Projects four positions at a time, for a camera that is not exact().
  FourProjection fourAtATime() const { return FourProjection(m_fast); }
  /// The unit direction towards the light, in the scene's axes.
  const Vec3& light() const { return m_light; }

 private:
  ScreenPoint projectExact(const base::base_vec3<float>& position) const;
  // Inline: it runs once per position of a cloud.
  ScreenPoint projectFast(const base::base_vec3<float>& position) const {
    const float* f = m_fast.data();
    const float x = (position.x - f[0]) - f[15], y = (position.y - f[1]) - f[16], z = (position.z - f[2]) - f[17];
    const float distance = f[12] - (x * f[9] + y * f[10] + z * f[11]);
    // NaN and infinite positions fail here too: their distance is no number or infinite.
    if (!(distance > 0.0f && distance < std::numeric_limits<float>::infinity())) return {};
    const float inverse = 1.0f / distance;
    const float scale = f[13], half = f[14];
    return {half + (x * f[3] + y * f[4] + z * f[5]) * inverse * scale,
            half - (x * f[6] + y * f[7] + z * f[8]) * inverse * scale, f[12] * inverse};
  }

  bool m_exact = true;  ///< positions need doubles: the bounds are too large for floats to span
  // In floats: the centre, the axes, distance, scale and half, and what the centre's floats
  // leave out of it. A position is taken from the centre's floats first, exactly when it lies
  // near the centre, and then from the rest: a small shape far from the origin would
  // otherwise be framed off its centre by as much as the floats there are apart.
  std::array<float, 18> m_fast{};
  Vec3 m_centre{};
  Vec3 m_right{}, m_up{}, m_back{};  ///< the camera's axes; it looks along -m_back
  double m_distance = 1.0;           ///< from the camera to the centre, along its view
  double m_scale = 1.0;              ///< samples per unit of x / distance
  double m_half = 0.5;               ///< half the grid's side
  Vec3 m_light{};
};

Vec3 cross(const Vec3& a, const Vec3& b);
double dot(const Vec3& a, const Vec3& b);
/// `v` at unit length; zeros for a vector without length.
Vec3 normalised(const Vec3& v);

}  // namespace scene::render
