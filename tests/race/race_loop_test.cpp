/*
 * Exercises the race loop's per-frame steps on a one-player ring race: handle_race_keys, which
 * returns true when the race should be left, advance_race_status, which moves the player's status
 * on and returns true when the race is over, and the fixed steps of simulate_frame. Each test
 * builds a fresh state with race_with_player, so no test depends on another's changes.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "race/race_state.h"
#include "support/stage_geometry.h"

namespace torvane {
namespace {

// Sets the player's status after prepare_race, so the test's status is the one in force.
RaceState race_with_player(std::uint8_t status) {
  RaceState race;
  race.stage.road_chunks = test::ring_road({});
  race.stage.waypoints = test::chunk_waypoints(race.stage.road_chunks, true);
  race.cars.resize(1);
  race.cars[0].is_player = true;
  race.racers = 1;
  prepare_race(race);
  race.cars[0].race_progress.status = status;
  return race;
}

// As the case names show, requester 1 is the pause and 2 the leave question, and keys 27 and 13
// are Esc and Enter. Cases that end the race skip the checks of what remains.
TEST(RaceLoop, Requesters) {
  struct Case {
    const char* name;
    std::uint8_t status;
    std::int32_t requester;
    std::int32_t key;
    bool ends;
    std::int32_t requester_after;
    std::int32_t key_after;
  } cases[] = {
      {"P pauses", kStatusRacing, 0, 'p', false, 1, 0},
      {"capital P pauses", kStatusCountdown, 0, 'P', false, 1, 0},
      {"any key closes the pause", kStatusRacing, 1, 'x', false, 0, 0},
      {"no key keeps the pause", kStatusRacing, 1, 0, false, 1, 0},
      {"Esc asks while racing", kStatusCountdown, 0, 27, false, 2, 0},
      {"Esc after the finish leaves", kStatusFinished, 0, 27, true, 0, 0},
      {"P does nothing in the question", kStatusRacing, 2, 'p', false, 2, 0},
      {"N closes the question", kStatusRacing, 2, 'N', false, 0, 0},
      {"Esc closes the question", kStatusRacing, 2, 27, false, 0, 0},
      {"y leaves", kStatusRacing, 2, 'y', true, 2, 0},
      {"J leaves", kStatusRacing, 2, 'J', true, 2, 0},
      {"Enter stays for later phases", kStatusRacing, 0, 13, false, 0, 13},
  };
  for (const Case& c : cases) {
    RaceState race = race_with_player(c.status);
    race.requester = c.requester;
    race.input.key = c.key;
    EXPECT_EQ(handle_race_keys(race), c.ends) << c.name;
    if (c.ends) continue;
    EXPECT_EQ(race.requester, c.requester_after) << c.name;
    EXPECT_EQ(race.input.key, c.key_after) << c.name;
  }
}

// Enter under the reset hint puts the player back at the current clock and clears the slow time.
TEST(RaceLoop, EnterWithTheResetHintPutsThePlayerBack) {
  RaceState race = race_with_player(kStatusRacing);
  race.hints.reset_hint = true;
  race.hints.slow_time = 12.0f;
  race.clock = 40.0f;
  race.input.key = 13;
  EXPECT_FALSE(handle_race_keys(race));
  EXPECT_EQ(race.cars[0].last_reset_time, 40.0f);
  EXPECT_EQ(race.hints.slow_time, 0.0f);
}

// Autopilot stays on at exactly its end time and switches off only once the clock passes it.
TEST(RaceLoop, AutopilotStopsAtItsEndTime) {
  RaceState race = race_with_player(kStatusRacing);
  race.autopilot = true;
  race.autopilot_end = 30.0f;
  race.clock = 30.0f;
  handle_race_keys(race);
  EXPECT_TRUE(race.autopilot);
  race.clock = 30.01f;
  handle_race_keys(race);
  EXPECT_FALSE(race.autopilot);
}

// Damage of 1099 ends the race as a total loss only while racing; 1098.9 does not.
TEST(RaceLoop, TotalLossOnlyWhileRacing) {
  for (std::uint8_t status : {kStatusCountdown, kStatusRacing}) {
    RaceState race = race_with_player(status);
    race.cars[0].damage = 1099.0f;
    advance_race_status(race);
    EXPECT_EQ(race.cars[0].race_progress.status, status == kStatusRacing ? kStatusTotalLoss : kStatusCountdown);
  }
  RaceState race = race_with_player(kStatusRacing);
  race.cars[0].damage = 1098.9f;
  advance_race_status(race);
  EXPECT_EQ(race.cars[0].race_progress.status, kStatusRacing);
}

// With a 30-second limit and race time stepping by 0.25 from 20, the ticked second counts 5 down
// to 0; past 30 the status turns to time up with time_over at 0, and the race is over once
// time_over passes 15.
TEST(RaceLoop, TimeLimitTicksTheLastSecondsThenEnds) {
  RaceState race = race_with_player(kStatusRacing);
  race.bonus.time_limit = 30.0f;
  RaceProgress& p = race.cars[0].race_progress;
  std::vector<std::int32_t> ticks;
  for (float t = 20.0f; t < 30.0f; t += 0.25f) {
    p.race_time = t;
    std::int32_t before = race.bonus.last_ticked_second;
    advance_race_status(race);
    if (race.bonus.last_ticked_second != before) ticks.push_back(race.bonus.last_ticked_second);
  }
  EXPECT_EQ(ticks, (std::vector<std::int32_t>{5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(p.status, kStatusRacing);
  p.race_time = 30.01f;
  EXPECT_FALSE(advance_race_status(race));
  EXPECT_EQ(p.status, kStatusTimeUp);
  EXPECT_EQ(p.time_over, 0.0f);
  p.time_over = 15.01f;
  EXPECT_TRUE(advance_race_status(race));
}

// From 3 seconds in steps of 0.25, beeps mark 3, 2 and 1 at 2.75, 1.75 and 0.75, the first step
// below each whole second.
TEST(RaceLoop, CountdownBeepsThreeTimes) {
  RaceState race = race_with_player(kStatusCountdown);
  RaceProgress& p = race.cars[0].race_progress;
  // The second the countdown is in when each beep comes, and when it came.
  std::vector<std::pair<std::int32_t, float>> beeps;
  for (float t = 3.0f; t > 0.0f; t -= 0.25f) {
    p.countdown = t;
    const std::int32_t before = race.beep_mark;
    advance_race_status(race);
    if (race.beep_mark != before) beeps.emplace_back(race.beep_mark, t);
  }
  EXPECT_EQ(beeps, (std::vector<std::pair<std::int32_t, float>>{{3, 2.75f}, {2, 1.75f}, {1, 0.75f}}));
}

// Once the clock passes race_limit the player is finished with time_over set to 14; a frame with
// no key goes on, Enter or space leaves at once, and time_over past 15 leaves too.
TEST(RaceLoop, ForcedFinishAndTheEndOfTheRace) {
  RaceState race = race_with_player(kStatusRacing);
  race.config.race_limit = 20.0f;
  race.clock = 20.0f;
  EXPECT_FALSE(advance_race_status(race));
  EXPECT_EQ(race.cars[0].race_progress.status, kStatusRacing);
  race.clock = 20.01f;
  EXPECT_FALSE(advance_race_status(race));
  EXPECT_EQ(race.cars[0].race_progress.status, kStatusFinished);
  EXPECT_EQ(race.cars[0].race_progress.time_over, 14.0f);
  EXPECT_FALSE(advance_race_status(race));
  for (std::int32_t key : {13, 32}) {
    race.input.key = key;
    EXPECT_TRUE(advance_race_status(race)) << key;
  }
  race.input.key = 0;
  race.cars[0].race_progress.time_over = 15.01f;
  EXPECT_TRUE(advance_race_status(race));
}

// In steps of 0.01, a frame time of 0.035 runs three, adding 0.03 to the clock and keeping 0.005;
// a zero frame time runs none, leaving the countdown at 2.97.
TEST(RaceLoop, SimulationRunsWholeStepsOfTheFrameTime) {
  RaceState race = race_with_player(kStatusCountdown);
  race.frame_time = 0.035f;
  simulate_frame(race);
  EXPECT_NEAR(race.clock, 0.03f, 1e-6);
  EXPECT_NEAR(race.accumulator, 0.005f, 1e-6);
  race.frame_time = 0.0f;
  simulate_frame(race);
  EXPECT_NEAR(race.clock, 0.03f, 1e-6);
  EXPECT_NEAR(race.cars[0].race_progress.countdown, 2.97f, 1e-5);
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

// From the shown dashboard of level 3, d and D both toggle it and x leaves it as it is.
TEST(RaceLoop, TheDKeySwitchesTheDashboardOfTheDrawingSettings) {
  RaceState race = race_with_player(kStatusRacing);
  race.dashboard = DashboardSettings::of(GfxOptions{});  // level 3
  race.hud.show_dashboard = race.dashboard.shown();
  std::vector<bool> shown;
  for (std::int32_t key : {'d', 'D', 'x', 'd'}) {
    race.input.key = key;
    handle_race_keys(race);
    shown.push_back(race.hud.show_dashboard);
  }
  EXPECT_EQ(shown, (std::vector<bool>{false, true, true, false}));
}

}  // namespace
}  // namespace torvane
