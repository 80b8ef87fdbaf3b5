#include "render_mesh.h"

#include "render_parts.h"
#include "render_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace scene::render {
namespace {

constexpr float ambient = 0.3f;
constexpr float diffuse = 0.7f;
constexpr float backTone = 0.45f;  // the share of its light a back face keeps
constexpr float edgeTone = 0.35f;  // edges over faces are drawn this much of their colour
// The corners of the triangle this many indices on are asked for ahead of their use, for a
// mesh in any order: its triangles reach all over its vertices, and each corner would cost a
// trip to memory when it is needed.
constexpr std::size_t lookAhead = 3 * 16;
// A pass over vertices is cut into parts of at least this many for the threads.
constexpr std::size_t smallestPass = std::size_t{1} << 16;

// NaN gives 0. Two plain selects, which become a max and a min without branches.
float unit(float value) {
  const float positive = value > 0.0f ? value : 0.0f;
  return positive < 1.0f ? positive : 1.0f;
}

Rgb scaled(const Rgb& colour, float by) { return {colour.r * by, colour.g * by, colour.b * by}; }

// The light a surface with `normal` (any length) gets; a normal without length or direction
// gets half the light, as it faces no way in particular.
float lightFor(const Vec3& normal, const Vec3& light) {
  const Vec3 unitNormal = normalised(normal);
  if (unitNormal == Vec3{0, 0, 0}) return ambient + diffuse * 0.5f;
  return ambient + diffuse * static_cast<float>(std::max(0.0, dot(unitNormal, light)));
}

// The light towards which surfaces turn, in floats for the common case: a normal whose
// squared length is a normal float; any other is lit by the exact path.
struct Light {
  Vec3 exact;
  float x, y, z;

  explicit Light(const Vec3& towards)
      : exact(towards),
        x(static_cast<float>(towards[0])),
        y(static_cast<float>(towards[1])),
        z(static_cast<float>(towards[2])) {}

  /// The light of a surface whose normal is (nx, ny, nz), any length.
  float operator()(float nx, float ny, float nz) const { return seen({nx, ny, nz}, true); }
  /// The light of a surface seen from its front, or from its back (`normal` turned round,
  /// and backTone kept), by selects instead of branches.
  float seen(const base::normal& n, bool front) const {
    const float length2 = n.x * n.x + n.y * n.y + n.z * n.z;
    if (!(length2 >= std::numeric_limits<float>::min() && length2 <= std::numeric_limits<float>::max())) {
      const float lit = lightFor(front ? Vec3{n.x, n.y, n.z} : Vec3{-n.x, -n.y, -n.z}, exact);
      return front ? lit : lit * backTone;
    }
    // Turning the normal round turns the dot product's sign, exactly.
    const float towards = n.x * x + n.y * y + n.z * z;
    const float lit = ambient + diffuse * std::max(0.0f, front ? towards : -towards) / std::sqrt(length2);
    return front ? lit : lit * backTone;
  }
};

Vec3 vec(const base::base_vec3<float>& p) { return {p.x, p.y, p.z}; }
Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// Where colours come from, chosen once per mesh: the value given for a triangle corner or a
// vertex (`item`), or one colour for all. A number past the values reads the plain colour.
// packFour() gives four items' colours from `item` on, each scaled by its light and packed.
struct Plain {
  Rgb colour;
  Rgb operator()(std::size_t) const { return colour; }
  LaneInts packFour(std::size_t, const Lanes& lit) const {
    return Target::pack(colour.r * lit, colour.g * lit, colour.b * lit);
  }
};

class Listed {
 public:
  Listed(std::span<const float> values, std::uint32_t components, const Rgb& plain)
      : m_values(values.data()),
        m_count(components ? values.size() / components : 0),
        m_components(components),
        m_plain(plain) {}
  Listed(const SetView& set, const Rgb& plain) : Listed(set.values, set.components, plain) {}

  Rgb operator()(std::size_t item) const {
    if (item >= m_count) return m_plain;
    const float* value = m_values + item * m_components;
    return {unit(value[0]), unit(value[1]), unit(value[2])};
  }

  LaneInts packFour(std::size_t item, const Lanes& lit) const {
    if (item + laneCount > m_count) {
      LaneInts packed;
      for (int lane = 0; lane < laneCount; ++lane) {
        packed[lane] = static_cast<std::int32_t>(Target::pack(scaled((*this)(item + lane), lit[lane])));
      }
      return packed;
    }
    const float* value = m_values + item * m_components;
    const auto channel = [&](int c) { return clampedToUnit(gathered(value + c, m_components)) * lit; };
    return Target::pack(channel(0), channel(1), channel(2));
  }

 private:
  const float* m_values;
  std::size_t m_count;  // worked out once: a division per value would cost more than the rest
  std::uint32_t m_components;
  Rgb m_plain;
};

// How triangles are lit, chosen once per mesh. `light(corners, front, out)` gives the light
// at each of the triangle's three corners as seen from its front or its back.
struct FaceLight {
  std::span<const base::base_vec3<float>> positions;
  Light light;
  void operator()(const std::uint32_t (&v)[3], bool front, float (&out)[3]) const {
    const base::base_vec3<float>&p0 = positions[v[0]], &p1 = positions[v[1]], &p2 = positions[v[2]];
    const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
    const float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
    float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const float length2 = nx * nx + ny * ny + nz * nz;
    // Faces so large or so small that floats lose their normal take it from doubles.
    if (!(length2 >= std::numeric_limits<float>::min() && length2 <= std::numeric_limits<float>::max())) {
      const Vec3 exact = cross(minus(vec(p1), vec(p0)), minus(vec(p2), vec(p0)));
      const float lit = lightFor(front ? exact : Vec3{-exact[0], -exact[1], -exact[2]}, light.exact);
      out[0] = out[1] = out[2] = front ? lit : lit * backTone;
      return;
    }
    out[0] = out[1] = out[2] = light.seen({nx, ny, nz}, front);
  }
};

// The light of each corner from its vertex's normal, worked out for the corners of triangles
// that show, not for every vertex: most of a large mesh's triangles cover no sample.
struct VertexLight {
  std::span<const base::normal> normals;
  Light light;
  void operator()(const std::uint32_t (&v)[3], bool front, float (&out)[3]) const {
    for (int i = 0; i < 3; ++i) out[i] = light.seen(normals[v[i]], front);
  }
};

// Where a mesh is drawn: the grid, and how many threads may share its loops.
struct Canvas {
  Target& target;
  unsigned threads;
};

// Whether consecutive triangles of the list reach far apart in the vertices, judged from up to
// 4,096 pairs spread over it: a mesh in any order rather than one whose faces run along it.
bool scattered(std::span<const std::uint32_t> triangles) {
  constexpr std::size_t pairs = 4096;
  constexpr std::int64_t near = 1024;  // vertices; a few cache lines of corners either way
  const std::size_t count = triangles.size() / 3;
  if (count < 2) return false;
  const std::size_t step = std::max<std::size_t>(1, (count - 1) / pairs);
  std::size_t far = 0, looked = 0;
  for (std::size_t t = 0; t + 1 < count; t += step, ++looked) {
    const std::int64_t apart = std::int64_t{triangles[3 * t + 3]} - std::int64_t{triangles[3 * t]};
    far += apart > near || apart < -near;
  }
  return 4 * far > looked;
}

// drawTriangles() of triangles [first, end) into `grid`; `Ahead`: their corners are asked for
// ahead of their use.
template <bool Ahead, class Colours, class Shade>
void drawTriangleRange(Target& grid, std::span<const PackedCorner> screen, std::span<const std::uint32_t> triangles,
                       std::size_t first, std::size_t end, const Colours& colours, const Shade& shade) {
  const std::size_t vertices = screen.size();
  const std::size_t ahead = 3 * end > lookAhead ? 3 * end - lookAhead : 0;
  TriangleCover cover;
  for (std::size_t t = 3 * first; t < 3 * end; t += 3) {
    if constexpr (Ahead) {
      if (t < ahead) {
        for (std::size_t i = 0; i < 3; ++i) {
          const std::uint32_t later = triangles[t + lookAhead + i];
          __builtin_prefetch(screen.data() + (later < vertices ? later : 0));
        }
      }
    }
    const std::uint32_t v[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
    if (v[0] >= vertices || v[1] >= vertices || v[2] >= vertices) continue;
    if (!cover.find(grid, unpacked(screen[v[0]]), unpacked(screen[v[1]]), unpacked(screen[v[2]]))) continue;
    cover.fill(grid, [&](Rgb(&corners)[3]) {
      float lit[3];
      shade(v, cover.front(), lit);
      for (int i = 0; i < 3; ++i) corners[i] = scaled(colours(t + std::size_t(i)), lit[i]);
    });
  }
}

template <class Colours, class Shade>
void drawTriangles(const Canvas& canvas, std::span<const PackedCorner> screen, std::span<const std::uint32_t> triangles,
                   const Colours& colours, const Shade& shade) {
  // Asking ahead pays for triangles in any order, and costs those in order more than it saves.
  const bool askAhead = scattered(triangles);
  drawInParts(canvas.target, triangles.size() / 3, canvas.threads,
              [&](Target& grid, std::size_t first, std::size_t end) {
                if (askAhead) return drawTriangleRange<true>(grid, screen, triangles, first, end, colours, shade);
                drawTriangleRange<false>(grid, screen, triangles, first, end, colours, shade);
              });
}

// Triangle colours by corner: a face-varying set gives them per corner, a set per vertex by
// the corner's vertex.
template <class Shade>
void drawTrianglesLit(const Canvas& canvas, std::span<const PackedCorner> screen, const MeshView& mesh,
                      const SetView* set, std::size_t setIndex, const Rgb& plain, const Shade& shade) {
  const std::span<const std::uint32_t> triangles = mesh.triangles();
  if (!set) return drawTriangles(canvas, screen, triangles, Plain{plain}, shade);
  if (set->faceVarying) {
    return drawTriangles(canvas, screen, triangles, Listed{mesh.colourCorners(setIndex), set->components, plain},
                         shade);
  }
  const Listed byVertex(*set, plain);
  drawTriangles(
      canvas, screen, triangles, [&](std::size_t corner) { return byVertex(triangles[corner]); }, shade);
}

// The screen area that points cover, from a sample of them (up to 65,536) dropped on cells
// of 8 x 8 samples: the area of the cells they fall in. None where too few fall in each cell
// to tell (a sparse cloud, whose cells between points stay empty).
std::optional<float> occupiedArea(const Camera& camera, std::span<const base::base_vec3<float>> positions,
                                  std::uint32_t side) {
  constexpr std::uint32_t cell = 8;
  const std::uint32_t cells = (side + cell - 1) / cell;
  const std::size_t step = std::max<std::size_t>(1, positions.size() / 65536);
  std::vector<bool> hit(std::size_t{cells} * cells);
  std::size_t sampled = 0, occupied = 0;
  for (std::size_t i = 0; i < positions.size(); i += step) {
    const ScreenPoint p = camera.project(positions[i]);
    if (!(p.nearness > 0.0f && p.x >= 0.0f && p.y >= 0.0f && p.x < float(side) && p.y < float(side))) continue;
    ++sampled;
    const std::size_t at = std::size_t(p.y) / cell * cells + std::size_t(p.x) / cell;
    if (!hit[at]) ++occupied, hit[at] = true;
  }
  if (occupied == 0 || sampled < 4 * occupied) return std::nullopt;
  return static_cast<float>(occupied * cell * cell);
}

// The disc radius at which the points cover the surface they sample: a plane sampled on a
// grid shows no holes. Their spacing comes from the area they occupy on the screen, or for a
// sparse cloud from the screen box of `bounds`, along it alone when it is a line. A disc lands
// on the sample its point falls in, up to 0.71 samples off, which the added sample makes up
// for. Points denser than four to a sample are drawn as single samples; points on one spot
// get the largest discs, which the picture's margin holds wherever their centres snap.
float discRadius(const Camera& camera, std::span<const base::base_vec3<float>> positions, const Bounds& bounds,
                 std::uint32_t side) {
  float x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
  for (int corner = 0; corner < 8; ++corner) {
    const auto at = [&](int axis) {
      return static_cast<float>((corner >> axis) & 1 ? bounds.hi()[axis] : bounds.lo()[axis]);
    };
    const ScreenPoint p = camera.project({at(0), at(1), at(2)});
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  const auto largest = std::max(1.0f, static_cast<float>(side * Camera::margin) - 2.0f);
  const float width = std::max(x1 - x0, y1 - y0), height = std::min(x1 - x0, y1 - y0);
  const auto points = static_cast<float>(std::max<std::size_t>(positions.size(), 1));
  if (!(width >= 1.0f)) return largest;
  float spacing = height >= 1.0f ? std::sqrt(width * height / points) : width / points;
  if (const std::optional<float> area = occupiedArea(camera, positions, side)) {
    spacing = std::min(spacing, std::sqrt(*area / points));
  }
  if (spacing < 0.5f) return 0.0f;
  return std::clamp(0.75f * (spacing + 1.0f), 1.0f, largest);
}

// How points are lit, chosen once per cloud: by their normals, or all alike.
struct PointLight {
  std::span<const base::normal> normals;
  Light light;
  // Points have no side: a normal away from the light is lit as one towards it.
  float operator()(std::size_t v) const {
    const base::normal& n = normals[v];
    return std::max(light(n.x, n.y, n.z), light(-n.x, -n.y, -n.z));
  }
};
struct Unlit {
  float operator()(std::size_t) const { return 1.0f; }
};

template <class Colours, class Lit>
void drawPoints(const Canvas& canvas, const Camera& camera, std::span<const base::base_vec3<float>> positions,
                const Disc& disc, const Colours& colours, const Lit& lit) {
  drawInParts(canvas.target, positions.size(), canvas.threads, [&](Target& grid, std::size_t first, std::size_t end) {
    // Copies on this thread's stack: the compiler then knows the grid's stores leave them
    // alone, and keeps them in registers instead of reading them again for every point.
    const Camera view = camera;
    const Colours paint = colours;
    const Lit litAt = lit;
    const std::span<const base::base_vec3<float>> at = positions;
    std::size_t v = first;
    if (!view.exact()) {
      const FourProjection project = view.fourAtATime();
      for (; v + laneCount <= end; v += laneCount) {
        const LaneInts packed = paint.packFour(v, Lanes{litAt(v), litAt(v + 1), litAt(v + 2), litAt(v + 3)});
        disc.drawFour(grid, project(&at[v]), packed);
      }
    }
    for (; v < end; ++v) {
      const ScreenPoint point = view.project(at[v]);
      if (point.nearness > 0.0f) disc.draw(grid, point, Target::pack(scaled(paint(v), litAt(v))));
    }
  });
}

template <class Colours>
void drawPoints(const Canvas& canvas, const Camera& camera, const MeshView& mesh, const Bounds& bounds,
                const Colours& colours, const Light& light) {
  const std::span<const base::base_vec3<float>> positions = mesh.positions();
  const Disc disc(discRadius(camera, positions, bounds, canvas.target.side()), canvas.target.side());
  if (mesh.normals().size() == positions.size()) {
    return drawPoints(canvas, camera, positions, disc, colours, PointLight{mesh.normals(), light});
  }
  drawPoints(canvas, camera, positions, disc, colours, Unlit{});
}

template <class Colours>
void drawEdges(const Canvas& canvas, std::span<const ScreenPoint> screen, std::span<const std::uint32_t> edges,
               const Colours& colours, float tone) {
  drawInParts(canvas.target, edges.size() / 2, canvas.threads, [&](Target& grid, std::size_t first, std::size_t end) {
    for (std::size_t e = 2 * first; e < 2 * end; e += 2) {
      const std::uint32_t a = edges[e], b = edges[e + 1];
      if (a >= screen.size() || b >= screen.size()) continue;
      drawLine(grid, {screen[a], scaled(colours(a), tone)}, {screen[b], scaled(colours(b), tone)});
    }
  });
}

// The first set of RGB or RGBA values, and its place among the mesh's colour sets.
const SetView* colourSetOf(const MeshView& mesh, std::size_t& index) {
  const std::vector<SetView>& sets = mesh.colourSets();
  for (index = 0; index < sets.size(); ++index) {
    if (sets[index].components >= 3) return &sets[index];
  }
  return nullptr;
}

}  // namespace

void drawMesh(Target& target, unsigned threads, const Camera& camera, const MeshView& mesh, const Bounds& bounds,
              const Rgb& plain, std::span<base::base_vec3<float>> spent) {
  const Canvas canvas{target, threads};
  std::size_t setIndex = 0;
  const SetView* set = colourSetOf(mesh, setIndex);
  const Light light(camera.light());
  // Edges and points take a set's values by vertex; a face-varying set has none to give.
  const bool byVertex = set && !set->faceVarying;
  const bool hasTriangles = !mesh.triangles().empty();
  if (!hasTriangles && mesh.edges().empty()) {
    if (byVertex) return drawPoints(canvas, camera, mesh, bounds, Listed(*set, plain), light);
    return drawPoints(canvas, camera, mesh, bounds, Plain{plain}, light);
  }
  const std::span<const base::base_vec3<float>> positions = mesh.positions();
  // Where the vertices land: as points for the edges, snapped as corners for the triangles.
  const bool hasEdges = !mesh.edges().empty();
  base::vector<ScreenPoint> screen(hasEdges ? positions.size() : 0);
  // Triangles lit by their vertices' normals need no positions once the corners are snapped:
  // those of a spent mesh are snapped over them, in memory that needs no clearing.
  const bool litByNormals = mesh.normals().size() == positions.size();
  const bool overPositions =
      hasTriangles && litByNormals && spent.data() == positions.data() && spent.size() == positions.size();
  base::vector<PackedCorner> ownCorners(hasTriangles && !overPositions ? positions.size() : 0);
  const std::span<PackedCorner> corners = overPositions ? spent : std::span<PackedCorner>(ownCorners);
  forEachPart(positions.size(), threads, smallestPass, [&](std::size_t begin, std::size_t end) {
    // Copies on this thread's stack, which the stores below cannot change: the compiler keeps
    // them in registers instead of reading them again for every vertex.
    const Camera view = camera;
    const base::base_vec3<float>* const at = positions.data();
    ScreenPoint* const points = hasEdges ? screen.data() : nullptr;
    PackedCorner* const snapped = hasTriangles ? corners.data() : nullptr;
    const auto place = [&](std::size_t v, const ScreenPoint& point) {
      if (points) points[v] = point;
      if (snapped) snapped[v] = packed(snap(point));
    };
    std::size_t v = begin;
    if (!view.exact()) {
      const FourProjection project = view.fourAtATime();
      for (; v + laneCount <= end; v += laneCount) {
        const ScreenLanes four = project(&at[v]);
        for (int lane = 0; lane < laneCount; ++lane) place(v + std::size_t(lane), four[lane]);
      }
    }
    for (; v < end; ++v) place(v, view.project(at[v]));
  });
  if (hasTriangles && litByNormals) {
    drawTrianglesLit(canvas, corners, mesh, set, setIndex, plain, VertexLight{mesh.normals(), light});
  } else if (hasTriangles) {
    drawTrianglesLit(canvas, corners, mesh, set, setIndex, plain, FaceLight{positions, light});
  }
  const float tone = hasTriangles ? edgeTone : 1.0f;
  if (byVertex)
    drawEdges(canvas, screen, mesh.edges(), Listed(*set, plain), tone);
  else
    drawEdges(canvas, screen, mesh.edges(), Plain{plain}, tone);
}

}  // namespace scene::render
