/*
 * Checks the race view's math: advance_flight moves a position along the ring in chunks,
 * race_view_camera turns it into an eye and target over chunk centres, race_view_projection builds
 * the lens, race_view_object_visible picks the chunks whose objects draw, and race_view_centres
 * derives the centres from the road. The expected values show a flight of six chunks per second,
 * an eye 30 units above the glided centre and a target 20 units above the centre four chunks
 * ahead.
 */
#include "race/race_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/track.h"

namespace torvane {
namespace {

// Centres that differ in every coordinate from chunk to chunk.
std::vector<Point3> distinct_centres(std::int32_t n) {
  std::vector<Point3> c;
  // Centre i is (10i, 1.5i + 2, −7i + 3), so any mix-up of chunks shows in every coordinate.
  for (std::int32_t i = 0; i < n; ++i) c.push_back({10.0f * i, 1.5f * i + 2.0f, -7.0f * i + 3.0f});
  return c;
}

void expect_point(const Point3& got, const Point3& want) {
  EXPECT_NEAR(got.x, want.x, 1e-3);
  EXPECT_NEAR(got.y, want.y, 1e-3);
  EXPECT_NEAR(got.z, want.z, 1e-3);
}

Point3 lifted(Point3 p, float dy) { return {p.x, p.y + dy, p.z}; }

TEST(RaceViewCamera, AfterOneSecondEyeIsOverChunkSixLookingAtChunkTen) {
  auto centres = distinct_centres(12);
  // 1000 ms at six chunks per second gives s = 6.
  double s = advance_flight(0.0, 1000, 12);
  EXPECT_NEAR(s, 6.0, 1e-9);
  auto cam = race_view_camera(centres, s);
  EXPECT_EQ(cam.chunk, 6);
  expect_point(cam.eye, lifted(centres[6], 30));
  expect_point(cam.target, lifted(centres[10], 20));
}

TEST(RaceViewCamera, GlidesBetweenCentresAndWrapsAtTheEndOfTheRing) {
  auto c = distinct_centres(12);
  struct Case {
    double s;
    std::int32_t chunk;
    Point3 eye;
    Point3 target;
  } cases[] = {
      {2.25, 2, {22.5f, 5.375f + 30, -12.75f}, lifted(c[6], 20)},
      {11.5, 11, {55.0f, 10.25f + 30, -35.5f}, lifted(c[3], 20)},  // between chunk 11 and chunk 0
      {9.0, 9, lifted(c[9], 30), lifted(c[1], 20)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.s);
    auto cam = race_view_camera(c, k.s);
    EXPECT_EQ(cam.chunk, k.chunk);
    expect_point(cam.eye, k.eye);
    expect_point(cam.target, k.target);
  }
}

TEST(RaceViewCamera, FlightOnFiveChunksWrapsEveryFiveSixthsOfASecond) {
  auto centres = distinct_centres(5);
  // 833 ms gives 4.998 chunks, still chunk 4; 834 ms gives 5.004, which wraps to 0.004.
  double before = advance_flight(0.0, 833, 5);
  double after = advance_flight(0.0, 834, 5);
  EXPECT_EQ(race_view_camera(centres, before).chunk, 4);
  EXPECT_EQ(race_view_camera(centres, after).chunk, 0);
  EXPECT_NEAR(after, 0.004, 1e-9);
  // Frame by frame the same as in one step, and s stays on the ring.
  double s = 0.0;
  // 500 frames of 16 ms are 8000 ms, 48 chunks, so s ends at 48 mod 5 = 3, and an unwrapped 48
  // must place the same eye.
  for (int frame = 0; frame < 500; ++frame) {
    s = advance_flight(s, 16, 5);
    ASSERT_GE(s, 0.0);
    ASSERT_LT(s, 5.0);
  }
  EXPECT_NEAR(s, advance_flight(0.0, 8000, 5), 1e-9);
  expect_point(race_view_camera(centres, s).eye, race_view_camera(centres, 48.0).eye);
}

TEST(RaceViewCamera, TwoChunkRingLooksAtItself) {
  auto centres = distinct_centres(2);
  auto cam = race_view_camera(centres, 1.5);
  EXPECT_EQ(cam.chunk, 1);
  expect_point(cam.target, lifted(centres[1], 20));  // (1 + 4) mod 2
}

TEST(RaceViewProjection, SixtyDegreesNearFourFarThirtyThousand) {
  // f = 1 / tan 30° = 1.7320509 and m[0] = f × 3/4; m[10] = −(30000 + 4) / 29996 and m[14] = −2 ×
  // 30000 × 4 / 29996 = −8.0010672; m[11] = −1 makes the w divide.
  auto m = race_view_projection(4.0f / 3.0f);
  for (int e = 0; e < 16; ++e) {
    SCOPED_TRACE(e);
    switch (e) {
      case 0: EXPECT_FLOAT_EQ(m[0], 1.7320509f * 0.75f); break;
      case 5: EXPECT_FLOAT_EQ(m[5], 1.7320509f); break;
      case 10: EXPECT_FLOAT_EQ(m[10], -1.0002667f); break;
      case 11: EXPECT_EQ(m[11], -1.0f); break;
      case 14: EXPECT_FLOAT_EQ(m[14], -8.0010672f); break;
      default: EXPECT_EQ(m[static_cast<std::size_t>(e)], 0.0f);
    }
  }
}

TEST(RaceViewObjects, WindowIsTwentyFiveAheadAndThreeBehind) {
  struct Case {
    std::int64_t chunk;
    std::int32_t camera;
    std::int32_t n;
    bool drawn;
  } cases[] = {
      {10, 10, 40, true},  {35, 10, 40, true},   {36, 10, 40, false}, {7, 10, 40, true},
      {6, 10, 40, false},  {38, 1, 40, true},    {37, 1, 40, false},  {-33, 10, 40, true},
      {47, 10, 40, true},  {26, 0, 30, false},   {27, 0, 30, true},   {-3, 0, 30, true},
      {-4, 0, 30, false},  {2147483647, 7, 40, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.chunk << " from " << k.camera << " of " << k.n);
    EXPECT_EQ(race_view_object_visible(k.chunk, k.camera, k.n), k.drawn);
  }
}

TEST(RaceViewObjects, EveryObjectIsDrawnOnRingsOfTwentyNineOrFewer) {
  // A window of 3 behind, the camera chunk and 25 ahead covers 29 chunks, so every chunk of a ring
  // this small is drawn.
  for (std::int32_t n : {1, 2, 5, 29}) {
    for (std::int32_t i = 0; i < n; ++i) {
      for (std::int32_t c = 0; c < n; ++c) EXPECT_TRUE(race_view_object_visible(c, i, n)) << n << " " << i << " " << c;
    }
  }
}

RoadPolygon flat_quad(float x0, float z0, float x1, float z1, float y) {
  RoadPolygon p;
  p.vertices[0] = {x0, y, z0};
  p.vertices[1] = {x1, y, z0};
  p.vertices[2] = {x1, y, z1};
  p.vertices[3] = {x0, y, z1};
  return p;
}

// Centres average the corners of slot 0's polygons; a chunk with none there falls back to its
// stored centre.
TEST(RaceViewCentres, ChunkWithoutFirstSlotPolygonsIsFlownOverAtItsStoredCentre) {
  Stage stage;
  stage.road_chunks.resize(12);
  for (std::int32_t i = 0; i < 12; ++i) {
    auto& chunk = stage.road_chunks[static_cast<std::size_t>(i)];
    chunk.centre = {-1000.0f, -1000.0f, -1000.0f};  // ignored while slot 0 has polygons
    const float z = 100.0f * static_cast<float>(i);
    chunk.polygons[0] = {flat_quad(0, z, 40, z + 100, 5), flat_quad(40, z, 60, z + 100, 8)};
  }
  auto& bare = stage.road_chunks[3];
  bare.polygons[0].clear();
  bare.polygons[1] = {flat_quad(500, 500, 600, 600, 50)};  // other slots do not count
  bare.centre = {25.0f, 7.0f, 333.0f};

  auto centres = race_view_centres(stage);
  ASSERT_EQ(centres.size(), 12u);
  // Chunk 2 spans z 200 to 300: x averages the eight corners to 35, y (4 × 5 + 4 × 8) / 8 = 6.5, z
  // 250.
  expect_point(centres[2], {(0 + 40 + 40 + 0 + 40 + 60 + 60 + 40) / 8.0f, 6.5f, 250.0f});
  expect_point(centres[3], bare.centre);
  // The camera flies over the fallback centre like any other, 30 units above it.
  expect_point(race_view_camera(centres, 3.0).eye, lifted(bare.centre, 30));
}

}  // namespace
}  // namespace torvane
