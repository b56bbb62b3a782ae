/*
 * Tests reading .PTH path files and using TrackPath. read_paths parses a path count followed by
 * per-path headers and points, and stops wherever the bytes can no longer hold a whole header or
 * point. load_paths finds a stage's file ignoring case. catmull_rom and sample turn a 0..1
 * parameter into a position and heading along the points, and in_trigger_window decides which
 * chunks of the ring lie between a path's start and end chunk.
 */
#include "game/paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/bytes.h"
#include "support/game_folder.h"
#include "support/path_writer.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using test::ByteWriter;

// Builds a path straight from points and chunks, leaving kind, word3 and duration at their
// defaults.
TrackPath path_of(std::vector<Point3> points, std::int32_t start = 0, std::int32_t end = 0) {
  TrackPath p;
  p.points = std::move(points);
  p.start_chunk = start;
  p.end_chunk = end;
  return p;
}

// A header with the given duration and point count, without points.
ByteWriter& header(ByteWriter& w, std::int32_t kind, std::int32_t ms, std::int32_t points) {
  // Six 32-bit words, 24 bytes in all. Only kind, ms and points vary; the other three words are
  // fixed values.
  return w.i32(3).i32(9).i32(kind).i32(77).i32(ms).i32(points);
}

// 16 bytes per point: a leading 32-bit word, then x, y and z as floats.
ByteWriter& point(ByteWriter& w, float x, float y, float z) { return w.u32(0xDEADBEEF).f32(x).f32(y).f32(z); }

TEST(PathFile, WrittenPathsReadBack) {
  // The second path has no points and a start chunk after its end chunk; both read back as
  // written.
  std::vector<TrackPath> paths{path_of({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 5, 12), path_of({}, 30, 2)};
  paths[0].kind = 4;
  paths[0].word3 = -6;
  paths[0].duration = 12.5f;
  paths[1].kind = 13;
  paths[1].duration = 0.25f;
  auto read = read_paths(test::pth_bytes(paths));
  ASSERT_EQ(read.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read[i].start_chunk, paths[i].start_chunk);
    EXPECT_EQ(read[i].end_chunk, paths[i].end_chunk);
    EXPECT_EQ(read[i].kind, paths[i].kind);
    EXPECT_EQ(read[i].word3, paths[i].word3);
    EXPECT_FLOAT_EQ(read[i].duration, paths[i].duration);
    ASSERT_EQ(read[i].points.size(), paths[i].points.size());
  }
  EXPECT_EQ(read[0].points[2].x, 7.0f);
  EXPECT_EQ(read[0].points[2].y, 8.0f);
  EXPECT_EQ(read[0].points[2].z, 9.0f);
}

TEST(PathFile, ShortCutAndHostileFiles) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> point_counts;  // per path read
  };
  std::vector<Case> cases;
  // Too short for the 8-byte lead of one word plus the path count.
  cases.push_back({"seven bytes", std::vector<std::uint8_t>(7, 0), {}});
  {
    ByteWriter w;
    w.u32(0).i32(3);
    cases.push_back({"count 3, no headers", w.bytes(), {}});
  }
  {
    ByteWriter w;
    w.u32(0).i32(2);
    header(w, 3, 1000, 2);
    point(w, 1, 1, 1);
    point(w, 2, 2, 2);
    // A header is 24 bytes, so these 23 give no second path, and the first path still stands.
    w.zeros(23);  // not a whole second header
    cases.push_back({"count 2, one whole path", w.bytes(), {2}});
  }
  {
    ByteWriter w;
    w.u32(0).i32(-1);
    header(w, 3, 1000, 0);
    cases.push_back({"negative path count", w.bytes(), {}});
  }
  {
    ByteWriter w;
    w.u32(0).i32(2);
    // A negative point count reads as zero points, and the next header follows at once.
    header(w, 3, 1000, -5);
    header(w, 4, 1000, 1);
    point(w, 1, 1, 1);
    cases.push_back({"negative point count reads no points", w.bytes(), {0, 1}});
  }
  {
    ByteWriter w;
    w.u32(0).i32(2);
    header(w, 3, 1000, 3);
    point(w, 1, 1, 1);
    // A point is 16 bytes, so 15 zeros add nothing and the path keeps its one whole point.
    w.zeros(15);
    cases.push_back({"cut inside the points", w.bytes(), {1}});
  }
  {
    ByteWriter w;
    // Counts near 2^31 are read only as far as the bytes go, giving one path with one point.
    w.u32(0).i32(0x7FFFFFFF);
    header(w, 3, 1000, 0x7FFFFFFF);
    point(w, 1, 1, 1);
    cases.push_back({"huge counts", w.bytes(), {1}});
  }
  for (const Case& c : cases) {
    auto paths = read_paths(c.bytes);
    ASSERT_EQ(paths.size(), c.point_counts.size()) << c.what;
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(paths[i].points.size(), c.point_counts[i]) << c.what;
  }
}

TEST(PathFile, DurationIsMillisecondsAtLeastATenth) {
  // Seconds are ms / 1000 with a floor of 0.1. So 50 gives 0.05, raised to 0.1; 2500 gives 2.5;
  // zero and negative values give 0.1.
  const std::pair<std::int32_t, float> cases[] = {{50, 0.1f}, {-1000, 0.1f}, {0, 0.1f}, {100, 0.1f}, {2500, 2.5f}};
  for (auto [ms, seconds] : cases) {
    ByteWriter w;
    w.u32(0).i32(1);
    header(w, 5, ms, 0);
    auto paths = read_paths(w.bytes());
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_FLOAT_EQ(paths[0].duration, seconds) << ms;
  }
}

TEST(PathFile, LoadedByStageNameIgnoringCase) {
  test::TempDir dir;
  test::GameFolder folder(dir.path());
  folder.add_file("RING01.PTH", test::pth_bytes({path_of({{1, 0, 1}}), path_of({{2, 0, 2}})}));
  folder.write();
  std::string unreadable;
  // ring01 finds RING01.PTH. A stage with no file gives no paths and leaves unreadable empty.
  EXPECT_EQ(load_paths(folder.game_dir(), "ring01", unreadable).size(), 2u);
  EXPECT_EQ(unreadable, "");
  EXPECT_TRUE(load_paths(folder.game_dir(), "strip", unreadable).empty());
  EXPECT_EQ(unreadable, "");
}

TEST(PathCurve, PassesThroughItsPoints) {
  TrackPath p = path_of({{0, 0, 0}, {10, 5, 0}, {10, 0, 20}, {-4, 2, 30}});
  // Four points make three segments, so point k sits at t = k / 3.
  for (int k = 0; k < 4; ++k) {
    Point3 q = p.catmull_rom(static_cast<float>(k) / 3.0f);
    EXPECT_NEAR(q.x, p.points[k].x, 1e-4f) << k;
    EXPECT_NEAR(q.y, p.points[k].y, 1e-4f) << k;
    EXPECT_NEAR(q.z, p.points[k].z, 1e-4f) << k;
  }
  // Outside 0..1 the ends hold.
  EXPECT_EQ(p.catmull_rom(-3.0f).x, 0.0f);
  EXPECT_EQ(p.catmull_rom(7.0f).x, -4.0f);
  // NaN is held to the first point, as values below 0 are.
  EXPECT_EQ(p.catmull_rom(std::nanf("")).x, 0.0f);
  // Between two points: the tangents of the inner control points.
  // Segment 1 at u = 0.5: (p1 + p2) / 2 + ((p2 - p0) - (p3 - p1)) / 16.
  Point3 mid = p.catmull_rom(0.5f);
  // For x, 10 + (10 + 14) / 16 = 11.5. For z, 10 + (20 - 30) / 16 = 9.375.
  EXPECT_NEAR(mid.x, 10.0f + ((10.0f - 0.0f) - (-4.0f - 10.0f)) / 16.0f, 1e-4f);
  EXPECT_NEAR(mid.z, 10.0f + ((20.0f - 0.0f) - (30.0f - 0.0f)) / 16.0f, 1e-4f);
}

TEST(PathCurve, TwoPointsGiveTheirMidpoint) {
  TrackPath p = path_of({{2, 4, 6}, {12, 8, -6}});
  // Two points make one segment, whose middle is the plain midpoint (7, 6, 0).
  Point3 q = p.catmull_rom(0.5f);
  EXPECT_NEAR(q.x, 7.0f, 1e-5f);
  EXPECT_NEAR(q.y, 6.0f, 1e-5f);
  EXPECT_NEAR(q.z, 0.0f, 1e-5f);
}

TEST(PathCurve, SampleHeadings) {
  const float pi = std::numbers::pi_v<float>;
  TrackPath east = path_of({{0, 0, 0}, {100, 0, 0}, {200, 0, 0}});
  TrackPath south = path_of({{0, 0, 0}, {0, 0, -100}});
  for (float t : {0.0f, 0.4f, 1.0f}) {
    // Heading is atan2(dx, dz), so +x gives π/2. Moving along -z gives π or -π, hence the fabs.
    EXPECT_NEAR(east.sample(t).heading, pi / 2, 1e-4f) << t;
    EXPECT_NEAR(std::fabs(south.sample(t).heading), pi, 1e-4f) << t;
  }
  PathSample end = east.sample(1.0f);
  EXPECT_NEAR(end.position.x, 200.0f, 1e-3f);

  // At t = 1 the heading is that of the curve between 0.99 and 1.
  TrackPath bend = path_of({{0, 0, 0}, {0, 0, 100}, {100, 0, 100}});
  Point3 a = bend.catmull_rom(0.99f);
  Point3 b = bend.catmull_rom(1.0f);
  EXPECT_FLOAT_EQ(bend.sample(1.0f).heading, std::atan2(b.x - a.x, b.z - a.z));

  // A single point gives that point and heading 0 for any t.
  TrackPath one = path_of({{3, 4, 5}});
  for (float t : {0.0f, 0.5f, 1.0f}) {
    PathSample s = one.sample(t);
    EXPECT_EQ(s.position.x, 3.0f);
    EXPECT_EQ(s.position.z, 5.0f);
    EXPECT_EQ(s.heading, 0.0f);
  }
  PathSample none = path_of({}).sample(0.5f);
  EXPECT_EQ(none.position.x, 0.0f);
  EXPECT_EQ(none.heading, 0.0f);
  // Points on top of each other: no direction, heading 0.
  EXPECT_EQ(path_of({{1, 0, 1}, {1, 5, 1}}).sample(0.5f).heading, 0.0f);
}

TEST(PathTrigger, WindowOnTheRing) {
  struct Case {
    std::int32_t start, end, n;
    std::vector<std::int32_t> inside;
  };
  // The window runs from start to end on a ring of n chunks and always covers at least two chunks
  // (10..10 gives 10 and 11). 38..2 wraps through 0, and a start of -2 counts as 38.
  const Case cases[] = {
      {10, 10, 40, {10, 11}},
      {10, 11, 40, {10, 11}},
      {10, 13, 40, {10, 11, 12, 13}},
      {38, 2, 40, {38, 39, 0, 1, 2}},
      {-2, 1, 40, {38, 39, 0, 1}},
  };
  for (const Case& c : cases) {
    TrackPath p = path_of({}, c.start, c.end);
    std::vector<std::int32_t> got;
    for (std::int32_t chunk = 0; chunk < c.n; ++chunk) {
      if (p.in_trigger_window(chunk, c.n)) got.push_back(chunk);
    }
    std::vector<std::int32_t> want = c.inside;
    // The expected chunks are sorted because the wrapped cases list them in ring order, while got
    // rises from 0.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.start << ".." << c.end;
    // A negative chunk is never inside the window.
    EXPECT_FALSE(p.in_trigger_window(-1, c.n));
  }
}

}  // namespace
}  // namespace torvane
