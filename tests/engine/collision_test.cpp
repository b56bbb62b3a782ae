/*
 * Checks the collision world: how build and add_triangle sort triangles into upward floors and
 * tall walls of each chunk, how floor_height picks the highest floor under a limit, how
 * push_out_of_walls moves a point out in front of walls and sums their normals, and how
 * nearest_chunk searches a wrapping window around a hint. Worlds come either from road chunks or
 * from an empty row of chunk centres with triangles added by hand; the last tests place meshes by
 * angle and offset and run a car over a generated ring road.
 */
#include "engine/collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "support/stage_geometry.h"

namespace torvane {
namespace {

// A world of n empty chunks with centres at (10 i, 0, 0).
CollisionWorld empty_world(std::int32_t n) {
  CollisionWorld world;
  world.chunks.resize(static_cast<std::size_t>(n));
  // Only the centres are set; each test adds its own triangles.
  for (std::int32_t i = 0; i < n; ++i) world.chunks[static_cast<std::size_t>(i)].centre = {10.0f * i, 0.0f, 0.0f};
  return world;
}

// A vertical wall triangle pair from (x0, z0) to (x1, z1), heights y0..y1;
// its face looks to the left of the direction of travel.
void add_wall(CollisionWorld& world, std::int32_t chunk, Point3 from, Point3 to, float height) {
  Point3 to_top{to.x, to.y + height, to.z};
  Point3 from_top{from.x, from.y + height, from.z};
  // Both triangles are wound the same way, so both walls face the same side.
  world.add_triangle(chunk, from, to, to_top, 1, 0);
  world.add_triangle(chunk, from, to_top, from_top, 1, 0);
}

TEST(Collision, FlatQuadGivesTwoUpwardFloorsWhicheverTheWinding) {
  for (bool reversed : {false, true}) {
    RoadChunk chunk;
    RoadPolygon poly;
    // Four corners at height 5 make a 10 by 10 square.
    poly.vertices = {RoadVertex{0, 5, 0, 0, 0, 0xFF000001u}, RoadVertex{10, 5, 0, 0, 0, 0xFF000002u},
                     RoadVertex{10, 5, 10, 0, 0, 0xFF000003u}, RoadVertex{0, 5, 10, 0, 0, 0xFF000004u}};
    // Corners name vertex indices, three per triangle; the two orders wind the triangles
    // oppositely, yet both must give upward normals.
    poly.corners = reversed ? std::array<std::uint8_t, 6>{0, 2, 1, 0, 3, 2} : std::array<std::uint8_t, 6>{0, 1, 2, 0, 2, 3};
    // Polygons in list 2 become floors of surface 2.
    chunk.polygons[2].push_back(poly);
    CollisionWorld world;
    world.build({chunk});
    ASSERT_EQ(world.chunks.size(), 1u);
    ASSERT_EQ(world.chunks[0].floors.size(), 2u);
    EXPECT_TRUE(world.chunks[0].walls.empty());
    for (const auto& floor : world.chunks[0].floors) {
      EXPECT_EQ(floor.normal.x, 0.0f);
      EXPECT_EQ(floor.normal.y, 1.0f);
      EXPECT_EQ(floor.normal.z, 0.0f);
      EXPECT_EQ(floor.surface, 2);
    }
    // The tag is the colour of the vertex named by corner 2 (resp. 5).
    EXPECT_EQ(world.chunks[0].floors[0].tag, reversed ? 0xFF000002u : 0xFF000003u);
    EXPECT_EQ(world.chunks[0].floors[1].tag, reversed ? 0xFF000003u : 0xFF000004u);
    // (3, 7) lies inside the square, and the limit 100 is above its height 5.
    FloorHit hit = world.floor_height(3.0f, 7.0f, 100.0f, 0);
    EXPECT_TRUE(hit.found);
    EXPECT_FLOAT_EQ(hit.height, 5.0f);
    EXPECT_EQ(hit.surface, 2);
  }
}

TEST(Collision, TriangleClassification) {
  // A cross product of (sqrt 7, 3, 0) has length 4: normal y exactly 0.75.
  float s = std::sqrt(7.0f);
  ASSERT_EQ(3.0f / std::sqrt(s * s + 9.0f), 0.75f);
  struct Case {
    const char* name;
    Point3 p0, p1, p2;
    std::size_t floors, walls;
  };
  // Floors need a normal y strictly above 0.75: (2.6, 3, 0) gives about 0.756. A steep triangle
  // spanning 3 in height is no wall, one spanning 4 is; a triangle only 0.5 long seen from above,
  // and three points on one line, give neither.
  const Case cases[] = {
      {"normal y exactly 0.75", {0, 0, 0}, {0, 0, 1}, {3, -s, 0}, 0, 0},
      {"normal y just above 0.75", {0, 0, 0}, {0, 0, 1}, {3, -2.6f, 0}, 1, 0},
      {"steep, 3 high", {0, 0, 0}, {10, 0, 0}, {10, 3, 0.1f}, 0, 0},
      {"steep, 4 high", {0, 0, 0}, {10, 0, 0}, {10, 4, 0.1f}, 0, 1},
      {"vertical, too short from above", {0, 0, 0}, {0.5f, 0, 0}, {0.5f, 10, 0}, 0, 0},
      {"degenerate", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CollisionWorld world = empty_world(1);
    world.add_triangle(0, c.p0, c.p1, c.p2, 0, 0);
    EXPECT_EQ(world.chunks[0].floors.size(), c.floors);
    EXPECT_EQ(world.chunks[0].walls.size(), c.walls);
  }
}

TEST(Collision, WallSegmentIsTheLongestEdgeWithProjections) {
  CollisionWorld world = empty_world(1);
  world.add_triangle(0, {0, 0, 0}, {10, 0, 0}, {10, 8, 0.0f}, 0, 0);
  // p1-p2 has no length from above and p2-p0 ties with p0-p1: the edge is p0-p1.
  ASSERT_EQ(world.chunks[0].walls.size(), 1u);
  const WallSegment& w = world.chunks[0].walls[0];
  // t is each vertex's place along the segment from a to b, 0 to 1, and y its height.
  EXPECT_EQ(w.ax, 0.0f);
  EXPECT_EQ(w.bx, 10.0f);
  EXPECT_EQ(w.t, (std::array<float, 3>{0.0f, 1.0f, 1.0f}));
  EXPECT_EQ(w.y, (std::array<float, 3>{0.0f, 0.0f, 8.0f}));
  EXPECT_EQ(w.y_min, 0.0f);
  EXPECT_EQ(w.y_max, 8.0f);
  EXPECT_EQ(w.normal_x, 0.0f);
  EXPECT_EQ(w.normal_z, 1.0f);  // (10,0,0) x (10,8,0) points along +z
}

TEST(Collision, FloorHeightTakesTheHighestBelowTheLimit) {
  CollisionWorld world = empty_world(10);
  // Two floor triangles at heights 0 and 10 over x + z up to 20, both in chunk 3.
  for (float y : {0.0f, 10.0f}) world.add_triangle(3, {0, y, 0}, {20, y, 0}, {0, y, 20}, 0, 0);
  struct Case {
    float x, z, limit;
    std::int64_t hint;
    bool found;
    float height;
  };
  // Limit 5 skips the floor at 10 and takes 0; limit 10 finds 10, so a floor at the limit counts.
  // (30, 30) lies outside both triangles. The huge hint 2147483643 reduces modulo 10 to 3.
  const Case cases[] = {
      {2, 2, 5, 3, true, 0},   {2, 2, 20, 3, true, 10},  {2, 2, 10, 5, true, 10},
      {2, 2, -1, 3, false, 0}, {30, 30, 20, 3, false, 0}, {2, 2, 20, 6, false, 0},  // chunk 3 is outside 4..8
      {2, 2, 20, 3 + 10LL * 214748364, true, 10},                                 // hint far past the ring wraps
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z << " limit " << c.limit << " hint " << c.hint);
    FloorHit hit = world.floor_height(c.x, c.z, c.limit, c.hint);
    EXPECT_EQ(hit.found, c.found);
    if (c.found) {
      EXPECT_FLOAT_EQ(hit.height, c.height);
    }
  }
}

TEST(Collision, WallPushesPointsInFrontAndLeavesPointsBehind) {
  struct Case {
    const char* name;
    bool reversed;  // wall drawn from +x to -x: pushes towards -z
    float x, z;
    bool hit;
    float out_x, out_z;
  };
  // With reach 10, a point in front of the wall moves to z 10 and one on the segment is pushed
  // forward too; one at 12 is already out of reach and points behind the face stay.
  const Case cases[] = {
      {"in front", false, 5, 3, true, 5, 10},
      {"behind", false, 5, -3, false, 5, -3},
      {"out of reach", false, 5, 12, false, 5, 12},
      {"reversed, in front", true, 5, -3, true, 5, -10},
      {"reversed, behind", true, 5, 3, false, 5, 3},
      {"on the segment", false, 5, 0, true, 5, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CollisionWorld world = empty_world(1);
    if (c.reversed) {
      add_wall(world, 0, {20, 0, 0}, {0, 0, 0}, 10);
    } else {
      add_wall(world, 0, {0, 0, 0}, {20, 0, 0}, 10);
    }
    ASSERT_EQ(world.chunks[0].walls.size(), 2u);
    float x = c.x, z = c.z;
    // Whichever triangle of the quad meets the point pushes it out fully.
    WallPush push = world.push_out_of_walls(x, z, 10.0f, 2.0f, 8.0f, 0);
    EXPECT_EQ(push.hit, c.hit);
    EXPECT_NEAR(x, c.out_x, 1e-4f);
    EXPECT_NEAR(z, c.out_z, 1e-4f);
    if (c.hit) {
      // The sum holds the unit normal of each wall that pushed; a size of 1 means only one
      // triangle's normal was added.
      EXPECT_NEAR(push.sum_x, 0.0f, 1e-6f);
      EXPECT_NEAR(std::fabs(push.sum_z), 1.0f, 1e-6f);
    }
  }
}

TEST(Collision, TwoWallsInOneCallAddUp) {
  // A corner: one wall along x pushing to +z, one along z pushing to +x.
  CollisionWorld world = empty_world(1);
  add_wall(world, 0, {0, 0, 0}, {20, 0, 0}, 10);
  // Drawn from z 20 to z 0, this wall faces +x.
  add_wall(world, 0, {0, 0, 20}, {0, 0, 0}, 10);
  float x = 3.0f, z = 4.0f;
  // (3, 4) is pushed by both walls, z to 10 and x to 10, and both normals add up.
  WallPush push = world.push_out_of_walls(x, z, 10.0f, 2.0f, 8.0f, 0);
  EXPECT_TRUE(push.hit);
  EXPECT_NEAR(x, 10.0f, 1e-4f);
  EXPECT_NEAR(z, 10.0f, 1e-4f);
  EXPECT_NEAR(push.sum_x, 1.0f, 1e-6f);
  EXPECT_NEAR(push.sum_z, 1.0f, 1e-6f);
}

TEST(Collision, WallsOutsideTheHeightRangeDoNotPush) {
  CollisionWorld world = empty_world(1);
  add_wall(world, 0, {0, 0, 0}, {20, 0, 0}, 10);
  // The wall spans heights 0 to 10; car ranges of 11 to 20 and -9 to -1 miss it.
  for (auto [low, high] : {std::pair{11.0f, 20.0f}, std::pair{-9.0f, -1.0f}}) {
    float x = 10.0f, z = 3.0f;
    EXPECT_FALSE(world.push_out_of_walls(x, z, 10.0f, low, high, 0).hit);
    EXPECT_EQ(z, 3.0f);
  }
}

TEST(Collision, WallTraceLine) {
  CollisionWorld world = empty_world(3);
  add_wall(world, 2, {0, 0, 0}, {20, 0, 0}, 10);
  // With trace_walls set, the push prints the wall it meets: chunk, end points, height span, the
  // point's t, the triangle's height span there and the car's range.
  world.trace_walls = true;
  testing::internal::CaptureStdout();
  float x = 10.0f, z = 3.0f;
  world.push_out_of_walls(x, z, 10.0f, 2.0f, 8.0f, 1);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  world.trace_walls = false;
  // At t 0.5 along (0, 0) to (20, 0), the first triangle, whose top edge runs diagonally, spans 0
  // to 5, overlapping the car's 2 to 8.
  EXPECT_EQ(out, "        wall chunk 2 (0 0)-(20 0) y 0..10 at t 0.50: 0..5, car y 2..8\n");
  x = 10.0f;
  z = 3.0f;
  testing::internal::CaptureStdout();
  world.push_out_of_walls(x, z, 10.0f, 2.0f, 8.0f, 1);
  std::fflush(stdout);
  // Once trace_walls is off, the same call prints nothing.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Collision, NearestChunkSearchesAroundTheHint) {
  struct Case {
    const char* name;
    std::int32_t chunks;
    float x;
    std::int64_t hint;
    std::int32_t expected;
  };
  // Centres lie every 10 along x, so x 151 is nearest chunk 15. The window runs from hint - 6 to
  // hint + 6 and wraps: hint 5 stops at 11 for x 131, hint 0 reaches 17, hint 18 reaches 2, and
  // hint 17 covers 11 to 19 and 0 to 3, so x 91 gets 11 rather than 9.
  const Case cases[] = {
      {"no hint scans all", 20, 151, -1, 15},
      {"hint past the end scans all", 20, 151, 20, 15},
      {"the window stops at hint + 6", 20, 131, 5, 11},
      {"the window wraps below 0", 20, 171, 0, 17},
      {"the window wraps past the end", 20, 21, 18, 2},
      {"outside the window keeps the best inside", 20, 91, 17, 11},
      {"empty world", 0, 5, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(empty_world(c.chunks).nearest_chunk(c.x, 0.0f, c.hint), c.expected);
  }
}

TEST(Collision, NearestChunkOfEqualDistancesTakesTheFirstInWindowOrder) {
  CollisionWorld world = empty_world(10);
  for (auto& chunk : world.chunks) chunk.centre = {0, 0, 0};
  EXPECT_EQ(world.nearest_chunk(1.0f, 1.0f, 5), 9);  // hint 5 looks at 9, 0, 1, ..., 9, 0, 1
  // Without a hint the scan starts at 0, so the tie goes to chunk 0.
  EXPECT_EQ(world.nearest_chunk(1.0f, 1.0f, -1), 0);
}

TEST(Collision, PlacedMeshesTurnAndMoveIntoTheirChunk) {
  // About y by 90 degrees: +x turns to -z.
  std::vector<Point3> turned = collision_transform_vertices(std::vector<Point3>{{1, 0, 0}}, {0, 90, 0}, {10, 20, 30});
  ASSERT_EQ(turned.size(), 1u);
  EXPECT_NEAR(turned[0].x, 10.0f, 1e-5f);
  EXPECT_NEAR(turned[0].y, 20.0f, 1e-5f);
  EXPECT_NEAR(turned[0].z, 29.0f, 1e-5f);

  // The drawing matrix does the same as the collision transform.
  const std::array<float, 3> angles{25, -70, 140};
  const Point3 at{3, -4, 5};
  const std::vector<Point3> points{{1, 2, 3}, {-4, 0.5f, 2}, {0, 0, -7}};
  std::vector<Point3> moved = collision_transform_vertices(points, angles, at);
  // The matrix is column-major, with the translation in m[12] to m[14].
  std::array<float, 16> m = placed_object_matrix(angles, at);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point3& p = points[i];
    EXPECT_NEAR(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], moved[i].x, 1e-4f);
    EXPECT_NEAR(m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13], moved[i].y, 1e-4f);
    EXPECT_NEAR(m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14], moved[i].z, 1e-4f);
  }
  EXPECT_EQ(m[3], 0.0f);
  EXPECT_EQ(m[15], 1.0f);

  // A flat mesh on chunk -1 of a 4-chunk world lands in chunk 3 as surface 3.
  CollisionWorld world = empty_world(4);
  const std::vector<Point3> quad{{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
  const std::vector<std::uint16_t> indices{0, 1, 2, 0, 2, 9, 1};  // 9 is read as 0; the last pair is ignored
  // Chunk -1 wraps to 3 in a 4-chunk world, and the mesh is moved by (100, 2, 0).
  world.add_mesh(quad, indices, {100, 2, 0}, {0, 0, 0}, -1);
  ASSERT_EQ(world.chunks[3].floors.size(), 1u);  // 0, 2, 0 has no area
  EXPECT_EQ(world.chunks[3].floors[0].surface, 3);
  EXPECT_EQ(world.chunks[3].floors[0].tag, 0xFFFFFFFFu);
  // (108, 2) lies in the moved triangle (100, 0), (110, 0), (110, 10), at height 2.
  FloorHit hit = world.floor_height(108.0f, 2.0f, 10.0f, 3);
  EXPECT_TRUE(hit.found);
  EXPECT_FLOAT_EQ(hit.height, 2.0f);

  // A mesh of the race archive goes the same way.
  Mesh mesh;
  for (const auto& p : quad) mesh.vertices.push_back(MeshVertex{p.x, p.y, p.z});
  mesh.indices = {0, 1, 2, 0, 2, 3};
  // Chunk 5 wraps to 1 in 4 chunks; both triangles have area.
  world.add_mesh(mesh, {0, 7, 0}, {0, 0, 0}, 5);
  ASSERT_EQ(world.chunks[1].floors.size(), 2u);
  // (2, 8) lies in the triangle 0, 2, 3, raised to 7.
  hit = world.floor_height(2.0f, 8.0f, 10.0f, 1);
  EXPECT_TRUE(hit.found);
  EXPECT_FLOAT_EQ(hit.height, 7.0f);

  CollisionWorld none;
  // With no chunks there is nowhere to put the mesh: nothing is added and no chunk is created.
  none.add_mesh(quad, indices, {}, {}, 0);
  EXPECT_TRUE(none.chunks.empty());
}

TEST(Collision, RingKeepsACarOnTheRoad) {
  test::RingOptions options;
  CollisionWorld world;
  world.build(test::ring_road(options));
  // ring_road gives 48 chunks, each with two floors and four walls.
  ASSERT_EQ(world.chunks.size(), 48u);
  for (const auto& chunk : world.chunks) {
    EXPECT_EQ(chunk.floors.size(), 2u);
    EXPECT_EQ(chunk.walls.size(), 4u);
  }
  // Chunk 0 runs from angle 0 towards +x; a car beyond the outer edge (z grows)
  // is pushed back inside, one beyond the inner edge outwards.
  float outer = options.radius + options.width / 2.0f;
  float inner = options.radius - options.width / 2.0f;
  // 5 inside the outer edge with reach 20, so the push must move the car at least 15 further in.
  float x = 40.0f, z = outer - 5.0f;
  WallPush push = world.push_out_of_walls(x, z, 20.0f, 1.0f, 15.0f, 0);
  EXPECT_TRUE(push.hit);
  EXPECT_LT(push.sum_z, 0.0f);
  EXPECT_LT(std::hypot(x, z), outer - 15.0f);
  x = 40.0f;
  z = inner + 5.0f;
  push = world.push_out_of_walls(x, z, 20.0f, 1.0f, 15.0f, 0);
  EXPECT_TRUE(push.hit);
  EXPECT_GT(push.sum_z, 0.0f);
  EXPECT_GT(std::hypot(x, z), inner + 15.0f);
  // Hint 47's window wraps to chunk 0, where (40, radius) lies on flat road at height 0.
  FloorHit hit = world.floor_height(40.0f, options.radius, 50.0f, 47);
  EXPECT_TRUE(hit.found);
  EXPECT_EQ(hit.surface, 0);
  EXPECT_NEAR(hit.height, 0.0f, 1e-4f);
  EXPECT_EQ(world.nearest_chunk(40.0f, options.radius, -1), 0);
  // The window around hint 2 wraps down to chunk 47.
  EXPECT_EQ(world.nearest_chunk(-40.0f, options.radius, 2), 47);
}

}  // namespace
}  // namespace torvane
