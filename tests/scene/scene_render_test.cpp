// The renderer as a person looks at its pictures: where a shape lands, what colour it shows,
// whether a cloud has holes; and that no scene, however hostile, crashes it, hangs it or
// draws differently twice.

#include "scene_render.h"
#include "b_attrib_array.h"
#include "b_exception.h"
#include "b_normal.h"
#include "b_vec.h"
#include "render/render_camera.h"
#include "render/render_parts.h"
#include "render/render_raster.h"
#include "render/render_target.h"
#include "scene_mesh.h"
#include "scene_schema.h"
#include "scene_schema_registry.h"
#include "test_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using scene::mesh_schema;
using scene::meshColorSet_schema;
using scene::meshPrimitive_schema;
using scene::RenderOptions;
using scene::ViewDirection;
using Vec3 = base::base_vec3<float>;

struct Scene {
  base::ref<base::PluginFactory> factory{new base::PluginFactory("scene")};
  Scene() { scene::register_scene_schema(*factory); }

  /// A mesh of `positions` whose faces of `corners` indices each are `indices` (none: a cloud).
  base::IPlugin& add(const std::vector<Vec3>& positions, const std::vector<std::uint32_t>& indices = {},
                     std::uint16_t corners = 3) {
    base::IPlugin& mesh = *factory->create(mesh_schema::typeName());
    mesh.attribute(mesh_schema::positions(), base::vector<Vec3>(positions.begin(), positions.end()));
    if (indices.empty()) return mesh;
    mesh.attribute(mesh_schema::indices(), base::vector<std::uint32_t>(indices.begin(), indices.end()));
    base::AttribMap& primitive = scene::appendMap(scene::arrayMember(mesh, mesh_schema::primitives()));
    primitive.attribute(meshPrimitive_schema::indexStart(), std::uint32_t{0});
    primitive.attribute(meshPrimitive_schema::indexCount(), static_cast<std::uint32_t>(indices.size()));
    primitive.attribute(meshPrimitive_schema::vcounts(), corners);
    return mesh;
  }

  scene::Image draw(ViewDirection view, std::uint32_t size = 100, bool black = false) const {
    return scene::renderScene(*factory, options(view, size, black));
  }
  /// The same drawing, using up the scene.
  scene::Image drawInPlace(ViewDirection view, std::uint32_t size = 100) {
    return scene::renderSceneInPlace(*factory, options(view, size, false));
  }

  static RenderOptions options(ViewDirection view, std::uint32_t size, bool black) {
    RenderOptions options;
    options.size = size;
    options.view = view;
    if (black) options.background = std::array<std::uint8_t, 3>{0, 0, 0};
    return options;
  }
};

// The unit cube around the origin, its faces turned outwards.
std::vector<Vec3> cubeCorners() {
  std::vector<Vec3> corners;
  for (int i = 0; i < 8; ++i) corners.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
  return corners;
}
const std::vector<std::uint32_t> cubeQuads = {0, 2, 3, 1, 4, 5, 7, 6, 0, 1, 5, 4, 2, 6, 7, 3, 0, 4, 6, 2, 1, 3, 7, 5};

const std::uint8_t* pixel(const scene::Image& image, std::uint32_t x, std::uint32_t y) {
  return image.rgba.data() + (std::size_t{y} * image.width + x) * 4;
}

// The box of pixels that are not wholly transparent: {x0, y0, x1, y1}, or none drawn.
std::optional<std::array<std::uint32_t, 4>> drawnBox(const scene::Image& image) {
  std::optional<std::array<std::uint32_t, 4>> box;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      if (pixel(image, x, y)[3] == 0) continue;
      if (!box) box = std::array<std::uint32_t, 4>{x, y, x, y};
      *box = {std::min((*box)[0], x), std::min((*box)[1], y), std::max((*box)[2], x), std::max((*box)[3], y)};
    }
  }
  return box;
}

TEST(Render, AUnitCubeFromEachSideCoversTheSquareOfItsNearFace) {
  Scene cube;
  cube.add(cubeCorners(), cubeQuads, 4);
  // Positions far out with a component that is no number or infinite are not drawn and
  // frame nothing, however many there are (enough for the bounds to be found on threads).
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Vec3> unframed;
  while (unframed.size() < 600'000) {
    unframed.insert(unframed.end(), {{nan, 1e6f, 1e6f}, {-1e6f, INFINITY, 5}, {1e6f, -1e6f, -INFINITY}});
  }
  cube.add(unframed);
  // The camera stands where the near face fills 95% of the picture: 190 of 200 pixels.
  for (const ViewDirection view : {ViewDirection::front, ViewDirection::back, ViewDirection::left, ViewDirection::right,
                                   ViewDirection::top, ViewDirection::bottom}) {
    const scene::Image image = cube.draw(view, 200);
    const auto box = drawnBox(image);
    ASSERT_TRUE(box);
    for (const std::uint32_t low : {(*box)[0], (*box)[1]}) EXPECT_NEAR(low, 5, 1) << static_cast<int>(view);
    for (const std::uint32_t high : {(*box)[2], (*box)[3]}) EXPECT_NEAR(high, 194, 1) << static_cast<int>(view);
    // Inside, every pixel is the lit face, opaque.
    for (std::uint32_t at = 10; at < 190; at += 30) EXPECT_EQ(pixel(image, at, 100)[3], 255);
  }
}

// A small shape far from the origin, such as a survey's in its map coordinates, is framed as
// the same shape at the origin: its centre lies between the floats there, and the camera
// must not round it onto one of them.
TEST(Render, ASmallShapeFarFromTheOriginIsFramedAsNearIt) {
  for (const double far : {5'412'345.0, -1.0e7, 3.0e7}) {
    Scene nearby, faraway;
    std::vector<Vec3> near, shifted;
    // A small cube whose corners are floats at the far place too.
    const float side = std::abs(far) > 8e6 ? 2.0f : 0.5f;
    for (const Vec3& corner : cubeCorners()) {
      const Vec3 at{(corner.x + 0.5f) * side, (corner.y + 0.5f) * side, (corner.z + 0.5f) * side};
      near.push_back(at);
      const auto moved = [&](float value) { return static_cast<float>(far + value); };
      shifted.push_back({moved(at.x), moved(at.y), moved(at.z)});
    }
    nearby.add(near, cubeQuads, 4);
    faraway.add(shifted, cubeQuads, 4);
    for (const ViewDirection view : {ViewDirection::front, ViewDirection::iso}) {
      EXPECT_EQ(drawnBox(faraway.draw(view, 64)), drawnBox(nearby.draw(view, 64))) << far;
    }
  }
}

TEST(Render, FacesShowTheirVertexColoursBrighterInFrontThanBehind) {
  Scene quad;
  base::IPlugin& mesh = quad.add({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {0, 1, 2, 3}, 4);
  base::AttribMap& set = scene::appendMap(scene::arrayMember(mesh, mesh_schema::colorSets()));
  set.attribute(meshColorSet_schema::RGB(), base::vector<Vec3>(4, Vec3{1, 0, 0}));
  const scene::Image front = quad.draw(ViewDirection::front);
  const scene::Image back = quad.draw(ViewDirection::back);
  const std::uint8_t* lit = pixel(front, 50, 50);
  const std::uint8_t* behind = pixel(back, 50, 50);
  EXPECT_GT(lit[0], 150);
  EXPECT_EQ(lit[1], 0);
  EXPECT_EQ(lit[2], 0);
  EXPECT_GT(behind[0], 0);
  EXPECT_LT(behind[0], lit[0]);
}

TEST(Render, APointCloudOfAPlaneFillsItsRectangleWithoutHoles) {
  for (const std::uint32_t columns : {40u, 150u, 600u}) {
    Scene cloud;
    std::vector<Vec3> points;
    const std::uint32_t rows = columns * 2 / 3;
    for (std::uint32_t y = 0; y < rows; ++y) {
      for (std::uint32_t x = 0; x < columns; ++x) points.push_back({static_cast<float>(x), static_cast<float>(y), 0});
    }
    cloud.add(points);
    const scene::Image image = cloud.draw(ViewDirection::front, 128);
    const auto box = drawnBox(image);
    ASSERT_TRUE(box) << columns;
    std::size_t holes = 0;
    for (std::uint32_t y = (*box)[1] + 2; y + 2 <= (*box)[3]; ++y) {
      for (std::uint32_t x = (*box)[0] + 2; x + 2 <= (*box)[2]; ++x) holes += pixel(image, x, y)[3] != 255;
    }
    EXPECT_EQ(holes, 0u) << columns << " columns";
    // The rectangle keeps its shape: three wide for every two high.
    EXPECT_NEAR(static_cast<double>((*box)[2] - (*box)[0]) / ((*box)[3] - (*box)[1]), 1.5, 0.1) << columns;
  }
}

TEST(Render, APointAndPointsOnALineShowAsDiscsInsideThePicture) {
  Scene point, line, pair;
  point.add({{5, 5, 5}});
  std::vector<Vec3> along;
  for (int i = 0; i < 50; ++i) along.push_back({static_cast<float>(i), 0, 0});
  line.add(along);
  pair.add({{0, 0, 0}, {1, 1, 0}});
  for (const Scene* cloud : {&point, &line, &pair}) {
    const scene::Image image = cloud->draw(ViewDirection::front, 128);
    const auto box = drawnBox(image);
    ASSERT_TRUE(box);
    // Discs a few pixels wide, opaque in the middle, never cut by the picture's edge.
    EXPECT_GE((*box)[3] - (*box)[1], 3u);
    std::size_t opaque = 0;
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) opaque += image.rgba[i] == 255;
    EXPECT_GE(opaque, 5u);
    EXPECT_GT((*box)[0], 0u);
    EXPECT_GT((*box)[1], 0u);
    EXPECT_LT((*box)[2], 127u);
    EXPECT_LT((*box)[3], 127u);
  }
}

TEST(Render, EdgesShowAsLines) {
  Scene lines;
  lines.add({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1, 1, 2}, 2);
  const scene::Image image = lines.draw(ViewDirection::front);
  const auto box = drawnBox(image);
  ASSERT_TRUE(box);
  // Two sides of a square: the bottom row and the right column are drawn, the middle not.
  EXPECT_NE(pixel(image, 50, (*box)[3])[3], 0);
  EXPECT_NE(pixel(image, (*box)[2], 50)[3], 0);
  EXPECT_EQ(pixel(image, 50, 50)[3], 0);
}

TEST(Render, NothingToDrawGivesTheBackground) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int kind = 0; kind < 3; ++kind) {
    Scene empty;
    if (kind == 1) empty.add({});
    if (kind == 2) empty.add({{nan, 0, 0}, {0, nan, 0}, {0, 0, INFINITY}}, {0, 1, 2});
    const scene::Image clear = empty.draw(ViewDirection::iso, 16);
    EXPECT_EQ(clear.rgba, std::vector<std::uint8_t>(16 * 16 * 4, 0)) << kind;
    EXPECT_TRUE(clear.blank) << kind;
    const scene::Image black = empty.draw(ViewDirection::iso, 16, /*black=*/true);
    for (std::size_t i = 0; i < black.rgba.size(); ++i) ASSERT_EQ(black.rgba[i], i % 4 == 3 ? 255 : 0) << kind;
  }
}

float hostileValue(testing_support::Random& random) {
  switch (random.below(8)) {
    case 0:
      return std::numeric_limits<float>::quiet_NaN();
    case 1:
      return random.chance(50) ? INFINITY : -INFINITY;
    case 2:
      return random.chance(50) ? 3.4e38f : -3.4e38f;
    case 3:
      return 1e-38f * static_cast<float>(random.below(5));
    case 4:
      return 1e20f * static_cast<float>(random.between(-3, 3));
    default:
      return static_cast<float>(random.between(-4, 4));
  }
}

TEST(Render, HostileMeshesDrawTheSameTwiceAndNeverCrash) {
  testing_support::Random random(7);
  for (int round = 0; round < 300; ++round) {
    Scene hostile;
    for (std::uint64_t meshes = 1 + random.below(2); meshes > 0; --meshes) {
      std::vector<Vec3> positions(random.below(12));
      for (Vec3& p : positions) p = {hostileValue(random), hostileValue(random), hostileValue(random)};
      std::vector<std::uint32_t> indices(random.below(30));
      for (std::uint32_t& index : indices) index = static_cast<std::uint32_t>(random.below(positions.size() + 3));
      base::IPlugin& mesh = hostile.add(positions, indices, static_cast<std::uint16_t>(2 + random.below(3)));
      if (random.chance(30)) {
        mesh.attribute(mesh_schema::normals(),
                       base::vector<base::normal>(positions.size(), {hostileValue(random), 0, 1}));
      }
    }
    const auto view = static_cast<ViewDirection>(random.below(7));
    const auto size = static_cast<std::uint32_t>(scene::minImageSize + random.below(40));
    const scene::Image first = hostile.draw(view, size);
    EXPECT_EQ(first.rgba, hostile.draw(view, size).rgba) << round;
    // Corners snapped over the positions, their bits kept in floats, whatever they hold.
    EXPECT_EQ(first.rgba, hostile.drawInPlace(view, size).rgba) << round;
  }
}

// A snapped corner keeps its bits when stored in a position's floats and copied there, those
// that make a float NaN included.
TEST(Render, SnappedCornersKeepTheirBitsInPositions) {
  using scene::render::SnappedPoint;
  const std::int32_t values[] = {0, 1, -1, 256, -(1 << 28), 1 << 28, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max(),
                                 // signalling and quiet NaNs, and an infinity, as floats
                                 std::bit_cast<std::int32_t>(0xff800001u), std::bit_cast<std::int32_t>(0x7f800001u),
                                 std::bit_cast<std::int32_t>(0xffc00000u), std::bit_cast<std::int32_t>(0x7f800000u)};
  base::vector<scene::render::PackedCorner> stored;
  for (const std::int32_t x : values) {
    for (const std::int32_t y : values) stored.push_back(scene::render::packed(SnappedPoint{x, y, 0.5f}));
  }
  const base::vector<scene::render::PackedCorner> copied = stored;
  std::size_t next = 0;
  for (const std::int32_t x : values) {
    for (const std::int32_t y : values) {
      const SnappedPoint back = scene::render::unpacked(copied[next++]);
      EXPECT_EQ(back.x, x);
      EXPECT_EQ(back.y, y);
      EXPECT_EQ(back.nearness, 0.5f);
    }
  }
}

// A mesh that takes its positions and normals from another through its base map is drawn
// from them after the other: drawing in place must leave them alone.
TEST(Render, DrawingInPlaceLeavesPositionsThatAnotherMeshDrawsFrom) {
  constexpr std::uint32_t side = 20;
  std::vector<Vec3> positions;
  for (std::uint32_t v = 0; v < side * side; ++v) positions.push_back({float(v % side), float(v / side), 0.0f});
  std::vector<std::uint32_t> lower, upper;
  for (std::uint32_t v = 0; v + side + 1 < side * side; ++v) {
    if (v % side == side - 1) continue;
    std::vector<std::uint32_t>& half = v < side * side / 2 ? lower : upper;
    half.insert(half.end(), {v, v + 1, v + side, v + 1, v + side + 1, v + side});
  }
  Scene shared;
  base::IPlugin& owner = shared.add(positions, lower);
  owner.attribute(mesh_schema::normals(), base::vector<base::normal>(positions.size(), {0.3f, 0.2f, 1.0f}));
  base::IPlugin& borrower = shared.add({}, upper);
  borrower.removeMember(mesh_schema::positions());
  borrower.setBaseMap(&owner);
  const scene::Image copied = shared.draw(ViewDirection::front, 64);
  ASSERT_FALSE(copied.blank);
  EXPECT_EQ(shared.drawInPlace(ViewDirection::front, 64).rgba, copied.rgba);
}

// Vertices are placed and lit four at a time where they can be: a vertex with hostile
// neighbours in the lists (normals of no length, huge, tiny or NaN) lands and shows the same,
// so the picture does not change when the vertices are numbered otherwise.
TEST(Render, AVertexIsPlacedAndLitAloneWhateverItsNeighbours) {
  testing_support::Random random(11);
  constexpr std::uint32_t side = 30, count = side * side;
  std::vector<Vec3> positions;
  std::vector<base::normal> normals;
  for (std::uint32_t v = 0; v < count; ++v) {
    positions.push_back({float(v % side), float(v / side), 0.25f * float(random.below(5))});
    normals.push_back(random.chance(20) ? base::normal{hostileValue(random), hostileValue(random), hostileValue(random)}
                                        : base::normal{float(random.unit()) - 0.5f, float(random.unit()) - 0.5f, 1});
  }
  std::vector<std::uint32_t> triangles;
  for (std::uint32_t v = 0; v + side + 1 < count; ++v) {
    if (v % side != side - 1) triangles.insert(triangles.end(), {v, v + 1, v + side, v + 1, v + side + 1, v + side});
  }
  std::vector<std::uint8_t> first;  // from above and from below, where the backs show
  for (std::uint32_t shift = 0; shift < 4; ++shift) {
    const auto moved = [&](std::uint32_t v) { return (v + shift) % count; };
    std::vector<Vec3> shiftedPositions(count);
    base::vector<base::normal> shiftedNormals(count);
    for (std::uint32_t v = 0; v < count; ++v) {
      shiftedPositions[moved(v)] = positions[v];
      shiftedNormals[moved(v)] = normals[v];
    }
    std::vector<std::uint32_t> shiftedTriangles(triangles.size());
    std::transform(triangles.begin(), triangles.end(), shiftedTriangles.begin(), moved);
    Scene scene;
    scene.add(shiftedPositions, shiftedTriangles).attribute(mesh_schema::normals(), std::move(shiftedNormals));
    std::vector<std::uint8_t> pixels = scene.draw(ViewDirection::iso, 64).rgba;
    const std::vector<std::uint8_t> below = scene.draw(ViewDirection::bottom, 64).rgba;
    pixels.insert(pixels.end(), below.begin(), below.end());
    if (shift == 0) first = pixels;
    EXPECT_EQ(pixels, first) << "vertices moved on by " << shift;
  }
}

TEST(Render, EveryThreadCountDrawsTheSamePixels) {
  // Enough of each primitive for three parts, overlapping at equal depths so that the order
  // of drawing decides which sample stays.
  testing_support::Random random(3);
  Scene crowded;
  // Small triangles and edges of a grid, each drawn many times over.
  std::vector<Vec3> positions;
  for (std::uint32_t i = 0; i < 1600; ++i) {
    positions.push_back({static_cast<float>(i % 40), static_cast<float>(i / 40), static_cast<float>(random.below(3))});
  }
  std::vector<std::uint32_t> indices;
  while (indices.size() < 3 * 400'000) {
    const auto corner = static_cast<std::uint32_t>(random.below(1560));
    indices.insert(indices.end(), {corner, corner + 1, corner + 40});
  }
  crowded.add(positions, indices, 3);
  crowded.add(positions, std::vector<std::uint32_t>(indices.begin(), indices.begin() + 800'000), 2);
  std::vector<Vec3> cloud(400'000);
  for (Vec3& p : cloud) p = {static_cast<float>(random.below(30)), static_cast<float>(random.below(30)), 1.0f};
  base::IPlugin& points = crowded.add(cloud);
  base::AttribMap& set = scene::appendMap(scene::arrayMember(points, mesh_schema::colorSets()));
  base::vector<Vec3> colours(cloud.size());
  for (Vec3& c : colours) c = {static_cast<float>(random.unit()), 0.5f, static_cast<float>(random.unit())};
  set.attribute(meshColorSet_schema::RGB(), std::move(colours));
  RenderOptions options;
  options.size = 64;
  options.threads = 1;
  const scene::Image one = scene::renderScene(*crowded.factory, options);
  for (const unsigned threads : {2u, 3u, 8u}) {
    options.threads = threads;
    EXPECT_EQ(scene::renderScene(*crowded.factory, options).rgba, one.rgba) << threads << " threads";
  }
}

// Triangles that tile a surface cover each of its samples exactly once, whichever way each
// one turns and whatever its size: the edge rule, the small boxes looked at sample by
// sample, the larger ones scanned and the boxes cut by the grid's edge must all agree.
TEST(Render, TrianglesThatTileASurfaceCoverEachSampleOnce) {
  using scene::render::SnappedPoint;
  constexpr std::uint32_t side = 40;
  testing_support::Random random(23);
  for (int round = 0; round < 24; ++round) {
    // A jittered grid of corners reaching past the grid's edges on every side, in sub-samples,
    // from cells of a quarter of a sample to cells of several. Corners on quarters of a sample
    // put many edges through sample centres, and many along a row or a column.
    const std::int64_t spacing = 64 * random.between(1, 28), jitter = spacing / 5 / 64;
    const std::int64_t from = -2 * spacing, cells = (side * 256 + 4 * spacing) / spacing + 1;
    const auto corner = [&](std::int64_t i, std::int64_t j) {
      testing_support::Random at(static_cast<std::uint64_t>(round * 1'000'003 + i * 1'009 + j));
      return SnappedPoint{static_cast<std::int32_t>(from + i * spacing + 64 * at.between(-jitter, jitter)),
                          static_cast<std::int32_t>(from + j * spacing + 64 * at.between(-jitter, jitter)), 1.0f};
    };
    std::vector<int> covered(std::size_t{side} * side, 0);
    const auto draw = [&](SnappedPoint a, SnappedPoint b, SnappedPoint c) {
      if (random.chance(50)) std::swap(b, c);  // either way round
      scene::render::Target grid(side);
      scene::render::TriangleCover cover;
      if (!cover.find(grid, a, b, c)) return;
      cover.fill(grid, [](scene::render::Rgb(&colours)[3]) { colours[0] = colours[1] = colours[2] = {1, 1, 1}; });
      for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) covered[y * side + x] += grid.nearer(x, y, 1e-30f) ? 0 : 1;
      }
    };
    for (std::int64_t i = 0; i < cells; ++i) {
      for (std::int64_t j = 0; j < cells; ++j) {
        const SnappedPoint p = corner(i, j), q = corner(i + 1, j), r = corner(i + 1, j + 1), t = corner(i, j + 1);
        if (random.chance(50)) {
          draw(p, q, r), draw(p, r, t);
        } else {
          draw(p, q, t), draw(q, r, t);
        }
      }
    }
    EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](int n) { return n == 1; }))
        << "cells of " << spacing << " sub-samples: a sample covered "
        << *std::min_element(covered.begin(), covered.end()) << " to "
        << *std::max_element(covered.begin(), covered.end()) << " times";
  }
}

TEST(Render, PassesInPartsVisitEveryItemOnce) {
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{131'079}, std::size_t{1'000'003}}) {
    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
      std::vector<std::atomic<int>> visits(count);
      scene::render::forEachPart(count, threads, 1 << 16, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) ++visits[i];
      });
      EXPECT_TRUE(std::all_of(visits.begin(), visits.end(), [](const std::atomic<int>& n) { return n == 1; }))
          << count << " items, " << threads << " threads";
    }
  }
}

// Clouds are drawn four points at a time: each lane must land and colour its point exactly as
// one point at a time does, for any position (behind the camera, NaN, infinite, huge) and
// any colour value (NaN, negative, past 1).
TEST(Render, FourPointsAtATimeLandAndColourEachAsOneAtATime) {
  testing_support::Random random(11);
  const std::vector<float> odd = {NAN, INFINITY, -INFINITY, 0.0f, -0.0f, 1e30f, -1e30f, 1e-40f, 1.0f, -1.0f};
  const auto value = [&](float spread) {
    return random.chance(10) ? random.pick(odd) : static_cast<float>((random.unit() - 0.5) * spread);
  };
  const auto same = [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
  // Discs of one sample and of a few, drawn four at a time and sample by sample into grids of
  // their own over all rounds: a sample is covered when its centre lies within the radius.
  const std::vector<float> radii = {0.0f, 1.2f, 2.7f};
  std::vector<scene::render::Target> byFour(radii.size(), scene::render::Target(64)), byOne = byFour;
  const auto drawByHand = [](scene::render::Target& grid, float radius, const scene::render::ScreenPoint& at,
                             std::uint32_t colour) {
    if (!(at.nearness > 0.0f && std::abs(at.x) < 1e6f && std::abs(at.y) < 1e6f)) return;
    const auto cx = static_cast<std::int64_t>(std::floor(at.x)), cy = static_cast<std::int64_t>(std::floor(at.y));
    const auto reach = static_cast<std::int64_t>(radius);
    for (std::int64_t y = std::max<std::int64_t>(cy - reach, 0); y <= std::min<std::int64_t>(cy + reach, 63); ++y) {
      for (std::int64_t x = std::max<std::int64_t>(cx - reach, 0); x <= std::min<std::int64_t>(cx + reach, 63); ++x) {
        if (static_cast<float>((x - cx) * (x - cx) + (y - cy) * (y - cy)) > radius * radius) continue;
        grid.put(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), at.nearness, colour);
      }
    }
  };
  for (int round = 0; round < 200; ++round) {
    scene::render::Bounds bounds;
    const std::vector<Vec3> corners = {{value(10), value(10), value(10)}, {value(10), value(10), value(10)}};
    bounds.add(corners);
    if (bounds.empty()) continue;
    const auto view = static_cast<ViewDirection>(random.below(7));
    const scene::render::Camera camera(bounds, view, 64);
    if (camera.exact()) continue;
    std::vector<Vec3> four(4);
    for (Vec3& p : four) p = {value(40), value(40), value(40)};
    const scene::render::ScreenLanes lanes = camera.fourAtATime()(four.data());
    scene::render::Lanes r, g, b;
    for (int lane = 0; lane < 4; ++lane) {
      const scene::render::ScreenPoint one = camera.project(four[lane]);
      EXPECT_TRUE(same(lanes[lane].nearness, one.nearness)) << round << " lane " << lane;
      if (one.nearness > 0.0f) {
        EXPECT_TRUE(same(lanes[lane].x, one.x) && same(lanes[lane].y, one.y)) << round;
      }
      r[lane] = value(3), g[lane] = value(3), b[lane] = value(3);
    }
    const scene::render::LaneInts packed = scene::render::Target::pack(r, g, b);
    for (int lane = 0; lane < 4; ++lane) {
      EXPECT_EQ(static_cast<std::uint32_t>(packed[lane]), scene::render::Target::pack({r[lane], g[lane], b[lane]}))
          << r[lane] << " " << g[lane] << " " << b[lane];
      for (std::size_t d = 0; d < radii.size(); ++d) {
        drawByHand(byOne[d], radii[d], camera.project(four[lane]), static_cast<std::uint32_t>(packed[lane]));
      }
    }
    for (std::size_t d = 0; d < radii.size(); ++d) scene::render::Disc(radii[d], 64).drawFour(byFour[d], lanes, packed);
  }
  // Centres on and beside the edges of the grid and of the region where whole discs fit.
  const std::vector<float> edges = {-1.0f, -0.0f, 0.5f, 1.0f, 1.99f, 2.0f, 61.99f, 62.0f, 62.5f, 63.0f, 63.99f, 64.0f};
  for (std::size_t first = 0; first < edges.size() * edges.size(); first += 4) {
    scene::render::ScreenLanes lanes;
    scene::render::LaneInts colours;
    for (int lane = 0; lane < 4; ++lane) {
      const std::size_t at = first + static_cast<std::size_t>(lane);
      lanes.x[lane] = edges[at % edges.size()], lanes.y[lane] = edges[at / edges.size()];
      lanes.nearness[lane] = 1.0f + static_cast<float>(at);
      colours[lane] = static_cast<std::int32_t>(0xff000000u | at);
    }
    for (std::size_t d = 0; d < radii.size(); ++d) {
      scene::render::Disc(radii[d], 64).drawFour(byFour[d], lanes, colours);
      for (int lane = 0; lane < 4; ++lane) {
        drawByHand(byOne[d], radii[d], lanes[lane], static_cast<std::uint32_t>(colours[lane]));
      }
    }
  }
  for (std::size_t d = 0; d < radii.size(); ++d) EXPECT_EQ(byFour[d].resolve({}).rgba, byOne[d].resolve({}).rgba) << d;
}

TEST(Render, OptionsOutsideTheirRangesAreRefused) {
  Scene cube;
  cube.add(cubeCorners(), cubeQuads, 4);
  for (const std::uint32_t size : {0u, scene::minImageSize - 1, scene::maxImageSize + 1}) {
    EXPECT_THROW(cube.draw(ViewDirection::iso, size), base::invalid_argument) << size;
  }
  EXPECT_EQ(scene::viewDirectionNamed("top"), ViewDirection::top);
  EXPECT_FALSE(scene::viewDirectionNamed("Top"));
  EXPECT_EQ(scene::backgroundNamed("#1a2B3c"), (std::array<std::uint8_t, 3>{0x1a, 0x2b, 0x3c}));
  for (const char* wrong : {"1a2b3c", "#1a2b3", "#1a2b3cd", "#1a2b3g", ""}) EXPECT_FALSE(scene::backgroundNamed(wrong));
}

}  // namespace
