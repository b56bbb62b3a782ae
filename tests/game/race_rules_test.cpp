/*
 * Checks how race_rules_track_progress turns the car's current chunk into race progress, lap times
 * and status changes. The racing helper builds a progress record that is already racing, and drive
 * feeds it one chunk per call with a fixed time step. The cases cover laps on a circuit, a car
 * starting behind the line, a point-to-point finish across the end of the chunk list, how chunk
 * jumps are measured, and the countdown.
 */
#include "game/race_rules.h"

#include <gtest/gtest.h>

namespace torvane {
namespace {

// Each call adds 0.01 s, so 100 calls make the 1.0 s lap times expected below.
constexpr float kDt = 0.01f;

// With countdown at zero the first call already counts as race time.
RaceProgress racing(std::int32_t chunks, std::int32_t laps) {
  RaceProgress p;
  p.chunk_count = chunks;
  p.laps = laps;
  p.status = kStatusRacing;
  p.countdown = 0.0f;
  return p;
}

// Moves the car one chunk per step from its last chunk, `steps` times.
void drive(RaceProgress& p, int steps, int direction = 1) {
  // Each call names the next chunk, so progress moves by exactly one per step and never jumps.
  for (int i = 0; i < steps; ++i) race_rules_track_progress(p, kDt, p.last_chunk + direction);
}

TEST(RaceRules, CircuitRecordsLapsAndFinishesAfterTheLast) {
  RaceProgress p = racing(100, 2);
  drive(p, 99);
  EXPECT_TRUE(p.lap_times.empty());
  drive(p, 1);  // progress 100
  ASSERT_EQ(p.lap_times.size(), 1u);
  EXPECT_NEAR(p.lap_times[0], 1.0f, 1e-4);
  // laps_done already reads 2 once the first of the two laps is recorded.
  EXPECT_EQ(p.laps_done, 2);
  EXPECT_EQ(p.status, kStatusRacing);
  drive(p, 100);  // progress 200
  ASSERT_EQ(p.lap_times.size(), 2u);
  EXPECT_NEAR(p.lap_times[1], 1.0f, 1e-4);
  EXPECT_EQ(p.status, kStatusFinished);
  // After the finish the car keeps being followed and its time over runs.
  drive(p, 5);
  EXPECT_EQ(p.progress, 205.0f);
  EXPECT_EQ(p.lap_times.size(), 2u);
  EXPECT_NEAR(p.time_over, 0.05f, 1e-5);
}

// Progress -3 at chunk 97 puts the car three chunks before the line, so it needs 103 steps to
// reach progress 100: after 102 it is at 99 and still racing.
TEST(RaceRules, CarBehindTheLineDrivesTheExtraChunks) {
  RaceProgress p = racing(100, 1);
  p.progress = -3.0f;
  p.last_chunk = 97;
  drive(p, 102);
  EXPECT_EQ(p.status, kStatusRacing);
  drive(p, 1);
  EXPECT_EQ(p.status, kStatusFinished);
}

TEST(RaceRules, PointToPointFinishesAtTheFinishChunk) {
  RaceProgress p = racing(120, 1);
  p.lapped = false;
  p.start_chunk = 100;
  // 120 chunks: from 100, 20 steps reach chunk 0 and 30 more reach chunk 30, 50 in all.
  p.finish_chunk = 30;  // 50 chunks on, across the end of the chunk list
  p.last_chunk = 100;
  drive(p, 49);
  EXPECT_EQ(p.status, kStatusRacing);
  drive(p, 1);
  EXPECT_EQ(p.status, kStatusFinished);
  ASSERT_EQ(p.lap_times.size(), 1u);
  // A point-to-point stage records one lap, equal to the whole race time.
  EXPECT_EQ(p.lap_times[0], p.race_time);
}

TEST(RaceRules, ChunkJumpsCountTheShorterWay) {
  struct Case {
    std::int32_t chunks, from, to;
    float delta;
  };
  // In 100 chunks, 10 to 70 is 60 forward, more than half, so it counts as 40 back. 10 to 60 is
  // exactly half and counts forward. 10 to 61 counts back 49. A jump of a whole multiple of the
  // chunk count, or a list of one or zero chunks, gives 0. The last case has an exact difference
  // of -4294967295, which is -3 modulo 7.
  const Case cases[] = {
      {100, 10, 70, -40}, {100, 10, 60, 50}, {100, 10, 61, -49}, {100, 99, 0, 1}, {100, 0, 99, -1},
      {100, 5, 4, -1},    {100, 5, 205, 0},  {1, 0, 7, 0},       {0, 3, 4, 0},    {7, 2147483647, -2147483647 - 1, -3},
  };
  for (const Case& k : cases) {
    RaceProgress p = racing(k.chunks, 2);
    p.last_chunk = k.from;
    race_rules_track_progress(p, kDt, k.to);
    EXPECT_EQ(p.progress, k.delta) << k.chunks << ": " << k.from << " -> " << k.to;
    EXPECT_EQ(p.last_chunk, k.to);
  }
}

// A default RaceProgress is in countdown. Progress still follows the car during the countdown,
// here to -1.
TEST(RaceRules, CountdownFollowsTheCarAndThenStartsTheRace) {
  RaceProgress p;
  p.chunk_count = 100;
  drive(p, 1, -1);
  EXPECT_EQ(p.progress, -1.0f);
  EXPECT_EQ(p.status, kStatusCountdown);
  // The loop is capped at 400 steps (4 s), so a countdown that never ends fails the test instead
  // of hanging it.
  for (int i = 0; i < 400 && p.status == kStatusCountdown; ++i) race_rules_track_progress(p, kDt, p.last_chunk);
  EXPECT_EQ(p.status, kStatusRacing);
  EXPECT_EQ(p.countdown, 0.0f);
  // Race time starts at zero on the step the race begins, and only the next step adds kDt.
  EXPECT_EQ(p.race_time, 0.0f);
  race_rules_track_progress(p, kDt, p.last_chunk);
  EXPECT_FLOAT_EQ(p.race_time, kDt);
}

}  // namespace
}  // namespace torvane
