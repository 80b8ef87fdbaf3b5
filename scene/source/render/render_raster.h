#pragma once

// The three things the renderer draws into the sample grid: triangles, discs and lines.
// Positions come from the camera, so their nearness says whether they are drawn at all.

#include "render_camera.h"
#include "render_target.h"

#include <cstdint>
#include <vector>

namespace scene::render {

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
  /// Fills the disc around `centre` at its nearness; nothing when it is not drawn.
  void draw(Target& target, const ScreenPoint& centre, const Rgb& colour) const;

 private:
  std::int64_t m_reach;             ///< the disc's rows run from -m_reach to m_reach
  std::vector<std::int64_t> m_row;  ///< half the width of each row
};

/// Draws a line two samples wide (one pixel of the image) from `a` to `b`, a little nearer
/// than it is, so that it shows over the faces it borders.
void drawLine(Target& target, const Corner& a, const Corner& b);

}  // namespace scene::render
