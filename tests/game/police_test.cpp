#include "game/police.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "game/track.h"
#include "plix/inifile.h"
#include "support/car_pose.h"
#include "support/engine_harness.h"
#include "support/game_folder.h"
#include "support/police_writer.h"
#include "support/temp_dir.h"
#include "support/ini_text.h"

namespace torvane {
namespace {

constexpr float kDt = 0.01f;

using test::ini_of;

std::vector<std::int32_t> list_of(std::span<const std::int32_t> s) { return {s.begin(), s.end()}; }

TEST(CopsIni, TacticSteps) {
  struct Case {
    const char* value;
    std::vector<TacticStep> steps;
  };
  const Case cases[] = {
      {"INTO,3,FRONT", {{kTacticInto, 3.0f}}},
      {"into,3", {}},
      {"INTO,0.2", {{kTacticInto, 0.5f}}},
      {"BESIDE, x ,MEGAPHONE,2.25", {{kTacticBeside, 0.5f}, {kTacticMegaphone, 2.25f}}},
      {"JUMP,2,HANDBRAKE,1,FRONT,4", {{kTacticHandbrake, 1.0f}, {kTacticFront, 4.0f}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    PoliceConfig config;
    config.read_cops(ini_of(std::string("[Cop Tactics]\nCount=2\n0=") + c.value + "\n"), 0);
    ASSERT_EQ(config.tactics.size(), 2u) << c.value;
    ASSERT_EQ(config.tactics[0].size(), c.steps.size()) << c.value;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(config.tactics[0][i].action, c.steps[i].action) << c.value;
      EXPECT_FLOAT_EQ(config.tactics[0][i].seconds, c.steps[i].seconds) << c.value;
    }
    EXPECT_TRUE(config.tactics[1].empty());
  }
}

TEST(CopsIni, CountAndKeys) {
  struct Case {
    const char* text;
    std::size_t count;
  };
  const Case cases[] = {
      {"[cop tactics]\ncount=3\n2=INTO,1\n", 3},
      {"[Cop Tactics]\nCount=x\n0=INTO,1\n", 0},
      {"[Cop Tactics]\nCount=-4\n0=INTO,1\n", 0},
      {"[Cop Tactics]\n0=INTO,1\n", 0},
      {"[Cop Tactics]\nCount=2000000000\n1999999999=INTO,1\n", static_cast<std::size_t>(kMaxCopTactics)},
  };
  for (const Case& c : cases) {
    PoliceConfig config;
    config.read_cops(ini_of(c.text), 0);
    EXPECT_EQ(config.tactics.size(), c.count) << c.text;
  }
  // Keys are the index in plain decimal; the first line of a key counts.
  PoliceConfig config;
  config.read_cops(ini_of("[Cop Tactics]\nCount=3\n01=INTO,1\n1=FRONT,2\n1=BESIDE,3\n+2=INTO,1\n"), 0);
  ASSERT_EQ(config.tactics[1].size(), 1u);
  EXPECT_EQ(config.tactics[1][0].action, kTacticFront);
  EXPECT_TRUE(config.tactics[0].empty());
  EXPECT_TRUE(config.tactics[2].empty());
}

TEST(CopsIni, TrackListsKeepUsableTactics) {
  const char* text =
      "[Cop Tactics]\nCount=4\n0=INTO,1\n1=FRONT,2\n2=BESIDE,1\n3=into,1\n"
      "[Track 3 Tactics]\nSuperCop=0,7,-1,x\nDefault=2,3,1\nsupercop=1\nSUPERCOP=2\n"
      "[Track 4 Tactics]\nother=1\n";
  PoliceConfig config;
  config.read_cops(ini_of(text), 3);
  EXPECT_EQ(config.allowed_tactics.size(), 2u);
  EXPECT_EQ(list_of(config.tactics_for_car("SUPERCOP")), (std::vector<std::int32_t>{0, 0}));
  EXPECT_EQ(list_of(config.tactics_for_car("default")), (std::vector<std::int32_t>{2, 1}));
  EXPECT_EQ(list_of(config.tactics_for_car("Other")), (std::vector<std::int32_t>{2, 1}));

  PoliceConfig no_default;
  no_default.read_cops(ini_of(text), 4);
  EXPECT_EQ(list_of(no_default.tactics_for_car("other")), (std::vector<std::int32_t>{1}));
  EXPECT_TRUE(no_default.tactics_for_car("supercop").empty());
}

TEST(IntelIni, NumbersByDifficulty) {
  PoliceConfig want;
  want.stop_speed = 9;
  want.chase_time_limit = 45;
  want.give_up_dist = 12;
  want.cops_per_player = 6;
  want.cops_per_racer = 2;
  for (std::int32_t difficulty : {0, 1, 2}) {
    PoliceConfig got;
    got.read_intel(ini_of(test::intel_ini_text(want, difficulty >= 2)), difficulty);
    EXPECT_EQ(got.stop_speed, 9.0f) << difficulty;
    EXPECT_EQ(got.chase_time_limit, 45.0f) << difficulty;
    EXPECT_EQ(got.give_up_dist, 12) << difficulty;
    EXPECT_EQ(got.cops_per_player, 6) << difficulty;
    EXPECT_EQ(got.cops_per_racer, 2) << difficulty;
  }
  // Missing keys and values without digits keep the defaults.
  PoliceConfig got;
  got.read_intel(ini_of("[GENERAL]\nStopSpeed=fast\nChaseTimeHard=30\nGiveUpDist= 33x\n"), 1);
  EXPECT_EQ(got.stop_speed, 7.0f);
  EXPECT_EQ(got.chase_time_limit, 120.0f);
  EXPECT_EQ(got.give_up_dist, 33);
  EXPECT_EQ(got.cops_per_player, 4);
  EXPECT_EQ(got.cops_per_racer, 1);
}

TEST(PoliceLoad, FilesFoundIgnoringCaseAndMissingFilesChangeNothing) {
  test::TempDir dir;
  test::GameFolder folder(dir.path());
  TacticList tactics{{{kTacticInto, 2.0f}, {kTacticFront, 1.5f}}, {}, {{kTacticMegaphone, 3.0f}}};
  folder.add_text("COPS.INI", test::cops_ini_text(tactics, 5, {{"Police1", {2, 1, 0}}}));
  PoliceConfig numbers;
  numbers.give_up_dist = 30;
  folder.add_text("Intel.Ini", test::intel_ini_text(numbers, true));
  folder.write();

  PoliceConfig config;
  config.load(folder.game_dir(), 5, 7);  // clamped to hard
  ASSERT_EQ(config.tactics.size(), 3u);
  EXPECT_EQ(config.tactics[0].size(), 2u);
  EXPECT_EQ(config.tactics[0][1].action, kTacticFront);
  EXPECT_FLOAT_EQ(config.tactics[0][1].seconds, 1.5f);
  EXPECT_EQ(list_of(config.tactics_for_car("police1")), (std::vector<std::int32_t>{2, 0}));
  EXPECT_EQ(config.give_up_dist, 30);

  test::TempDir empty_dir;
  test::GameFolder empty(empty_dir.path());
  empty.write();
  PoliceConfig untouched;
  untouched.tactics = tactics;
  untouched.stop_speed = 3;
  untouched.load(empty.game_dir(), 5, 0);
  EXPECT_EQ(untouched.tactics.size(), 3u);
  EXPECT_EQ(untouched.stop_speed, 3.0f);
}

// Tactic 0: INTO 1 s, FRONT 0.5 s. Tactic 1: BESIDE 2 s. Tactic 2: HANDBRAKE 1 s.
PoliceConfig three_tactics() {
  PoliceConfig config;
  config.tactics = {{{kTacticInto, 1.0f}, {kTacticFront, 0.5f}}, {{kTacticBeside, 2.0f}}, {{kTacticHandbrake, 1.0f}}};
  return config;
}

TEST(CopTactics, RandomChoiceFromSeed777) {
  PoliceConfig config = three_tactics();
  const std::vector<std::int32_t> allowed{1, 2, 0};
  std::uint32_t seed = 777;
  CopTactic state;
  state.step = 5;
  state.megaphone = true;
  cop_tactic_start(state, config.tactics, allowed, seed);
  // x = 0xA2E4390E: index 41700 mod 3 = 0, bit 20 clear.
  EXPECT_EQ(seed, 0xA2E4390Eu);
  EXPECT_EQ(state.tactic, 1);
  EXPECT_EQ(state.step, 0);
  EXPECT_EQ(state.time_left, 2.0f);
  EXPECT_EQ(state.side, -1.0f);
  EXPECT_FALSE(state.megaphone);
  // Next x = 2472722223: index 37730 mod 3 = 2.
  cop_tactic_start(state, config.tactics, allowed, seed);
  EXPECT_EQ(seed, 2472722223u);
  EXPECT_EQ(state.tactic, 0);
  EXPECT_EQ(state.time_left, 1.0f);

  // An index below the list's length is used as it is.
  std::vector<std::int32_t> long_list(60000, 2);
  long_list[41700] = 0;
  seed = 777;
  cop_tactic_start(state, config.tactics, long_list, seed);
  EXPECT_EQ(state.tactic, 0);

  seed = 777;
  cop_tactic_start(state, config.tactics, {}, seed);
  EXPECT_EQ(state.tactic, -1);
  EXPECT_EQ(state.time_left, 0.0f);
  EXPECT_EQ(seed, 0xA2E4390Eu);
}

TEST(CopTactics, StepsAdvanceAndANewTacticIsDrawnAtTheEnd) {
  PoliceConfig config = three_tactics();
  const std::vector<std::int32_t> allowed{1};
  CopTactic state;
  state.tactic = 0;
  state.time_left = 0.015f;
  state.megaphone = true;
  std::uint32_t seed = 777;
  EXPECT_EQ(cop_tactic_step(state, config, allowed, kDt, seed), kTacticInto);
  EXPECT_TRUE(state.megaphone);
  // Time up: the next step, with its full time (the overshoot is dropped).
  EXPECT_EQ(cop_tactic_step(state, config, allowed, kDt, seed), kTacticFront);
  EXPECT_EQ(state.step, 1);
  EXPECT_FLOAT_EQ(state.time_left, 0.5f);
  EXPECT_FALSE(state.megaphone);
  EXPECT_EQ(seed, 777u);
  int steps = 1;
  while (cop_tactic_step(state, config, allowed, kDt, seed) == kTacticFront) ++steps;
  EXPECT_NEAR(steps, 50, 1);
  EXPECT_EQ(state.tactic, 1);
  EXPECT_EQ(state.step, 0);
  EXPECT_EQ(seed, 0xA2E4390Eu);
}

TEST(CopTactics, NoTacticDrivesIntoWithoutChange) {
  PoliceConfig config = three_tactics();
  for (std::int32_t tactic : {-1, 3}) {
    CopTactic state;
    state.tactic = tactic;
    state.time_left = 0.2f;
    std::uint32_t seed = 5;
    EXPECT_EQ(cop_tactic_step(state, config, std::vector<std::int32_t>{0}, kDt, seed), kTacticInto);
    EXPECT_EQ(state.time_left, 0.2f);
    EXPECT_EQ(seed, 5u);
  }
  // A tactic that ends with nothing allowed leaves no tactic.
  CopTactic state;
  state.tactic = 1;
  state.time_left = 0.005f;
  std::uint32_t seed = 5;
  EXPECT_EQ(cop_tactic_step(state, config, {}, kDt, seed), kTacticInto);
  EXPECT_EQ(state.tactic, -1);
}

CarState car_at(float x, float z, float heading, float speed_kmh) {
  return test::car_moving(x, z, heading, speed_kmh / 3.6f);
}

TEST(CopChase, FarAwayFollowsTheWaypoints) {
  test::EngineHarness h = test::EngineHarness::strip();
  struct Case {
    float police_z, police_speed;
    float throttle, brake;
  };
  // Target at z 2000 heading +z; police behind (full throttle) or ahead
  // (holding 30 km/h: throttle below it, brake above 40).
  const Case cases[] = {
      {1000, 80, 1, 0}, {3000, 20, 1, 0}, {3000, 35, 0, 0}, {3000, 45, 0, 1},
  };
  for (const Case& c : cases) {
    CarState target = car_at(5, 2000, 0, 50);
    CarState police = car_at(-20, c.police_z, 0.3f, c.police_speed);
    AiDriver expected_ai = police.ai;
    CarControls path = ai_follow_path(expected_ai, h.stage, police, kDt);
    CarControls got = cop_chase_steer(police.ai, h.stage, police, target, kDt, kTacticBeside, 1.0f);
    EXPECT_EQ(got.steer, path.steer) << c.police_z << " " << c.police_speed;
    EXPECT_EQ(got.throttle, c.throttle) << c.police_z << " " << c.police_speed;
    EXPECT_EQ(got.brake, c.brake) << c.police_z << " " << c.police_speed;
    EXPECT_EQ(police.ai.waypoint, expected_ai.waypoint);
  }
}

TEST(CopChase, AimPointsByAction) {
  Stage stage;
  // Target at the origin heading +z at 72 km/h (20 m/s); police 150
  // behind it. k = 0.8 x 0.5 = 0.4, so the prediction is 80 ahead: Q = (0, 80).
  CarState target = car_at(0, 0, 0, 72);
  CarState police = car_at(0, -150, 0, 72);
  struct Case {
    TacticAction action;
    float side;
    float gx, gz;
  };
  const Case cases[] = {
      {kTacticInto, 1, 0, 80},       {kTacticBeside, 1, 28, 80}, {kTacticBeside, -1, -28, 80},
      {kTacticMegaphone, 1, 28, 80}, {kTacticFront, 1, 0, 150},  {kTacticHandbrake, -1, 0, 150},
  };
  for (const Case& c : cases) {
    CarState p = police;
    CarControls got = cop_chase_steer(p.ai, stage, p, target, kDt, c.action, c.side);
    const float err = std::atan2(c.gx, c.gz + 150.0f);
    EXPECT_NEAR(got.steer, 2.5f * err, 1e-5f) << int(c.action) << " " << c.side;
  }
  // Speed targets: INTO at more than 60 away aims at the police car's top
  // speed; BESIDE at TS + clamp(0.3 x 150) = 72 + 25, so at 90 km/h it
  // accelerates and at 113 it brakes.
  CarState p = police;
  EXPECT_EQ(cop_chase_steer(p.ai, stage, p, target, kDt, kTacticInto, 1).throttle, 1.0f);
  p = car_at(0, -150, 0, 90);
  EXPECT_EQ(cop_chase_steer(p.ai, stage, p, target, kDt, kTacticBeside, 1).throttle, 1.0f);
  p = car_at(0, -150, 0, 113);
  CarControls fast = cop_chase_steer(p.ai, stage, p, target, kDt, kTacticBeside, 1);
  EXPECT_EQ(fast.throttle, 0.0f);
  EXPECT_EQ(fast.brake, 1.0f);
}

TEST(CopChase, HandbrakeTurnsAcrossAheadOfTheTarget) {
  Stage stage;
  CarState target = car_at(0, 0, 0, 72);
  CarState police = car_at(10, 50, 0, 72);  // 50 ahead, 10 aside
  for (float side : {1.0f, -1.0f}) {
    CarState p = police;
    CarControls c = cop_chase_steer(p.ai, stage, p, target, kDt, kTacticHandbrake, side);
    EXPECT_EQ(c.throttle, 0.0f);
    EXPECT_EQ(c.brake, 1.0f);
    EXPECT_EQ(c.steer, side);
    // FRONT from the same place does not turn across.
    p = police;
    EXPECT_NE(cop_chase_steer(p.ai, stage, p, target, kDt, kTacticFront, side).steer, side);
  }
  // Not far enough ahead, or too far aside: no braking turn.
  for (CarState p : {car_at(10, 25, 0, 72), car_at(35, 50, 0, 72)}) {
    CarControls c = cop_chase_steer(p.ai, stage, p, target, kDt, kTacticHandbrake, 1);
    EXPECT_EQ(c.brake == 1.0f && c.steer == 1.0f && c.throttle == 0.0f, false);
  }
}

TEST(CopChase, SlowTargetCloseBy) {
  Stage stage;
  CarState target = car_at(0, 0, 0, 10);
  // The side point is (24, 0) for side +1.
  CarState near = car_at(30, 5, 1.0f, 30);
  CarControls c = cop_chase_steer(near.ai, stage, near, target, kDt, kTacticInto, 1);
  EXPECT_EQ(c.brake, 1.0f);
  EXPECT_EQ(c.throttle, 0.0f);
  EXPECT_EQ(c.steer, 0.0f);
  // Farther away it drives to the side point at 0.6 x N km/h at most.
  CarState far = car_at(24, -100, 0, 20);
  c = cop_chase_steer(far.ai, stage, far, target, kDt, kTacticFront, 1);
  EXPECT_EQ(c.steer, 0.0f);
  EXPECT_EQ(c.throttle, 1.0f);  // 20 < 60
  far = car_at(24, -30, 0, 34);  // N = 30: at most 18 km/h, brake above 33
  c = cop_chase_steer(far.ai, stage, far, target, kDt, kTacticFront, 1);
  EXPECT_EQ(c.throttle, 0.0f);
  EXPECT_EQ(c.brake, 1.0f);
  // Facing away while slow and near, it still drives on (below 25 km/h).
  CarState away = car_at(-60, -60, std::numbers::pi_v<float>, 10);
  c = cop_chase_steer(away.ai, stage, away, target, kDt, kTacticBeside, 1);
  EXPECT_EQ(c.throttle, 1.0f);
}

TEST(CopChase, ReversesOutWhenStuck) {
  Stage stage;
  CarState target = car_at(0, 300, 0, 72);
  CarState police = car_at(-50, 0, 0, 0);  // standing; the aim lies ahead and to the right
  CarControls normal = cop_chase_steer(police.ai, stage, police, target, kDt, kTacticInto, 1);
  ASSERT_GT(normal.steer, 0.0f);
  police.ai = {};
  // Runs of forward and reversing steps.
  std::vector<std::pair<bool, int>> runs;
  for (int i = 0; i < 600; ++i) {
    CarControls c = cop_chase_steer(police.ai, stage, police, target, kDt, kTacticInto, 1);
    const bool back = c.brake == 1.0f && c.throttle == 0.0f && c.steer == -normal.steer;
    if (runs.empty() || runs.back().first != back) runs.push_back({back, 0});
    ++runs.back().second;
  }
  // Stuck for more than 1.5 s, then 1 s backwards (steps of 0.01 s, give or
  // take one for rounding), and again.
  ASSERT_GE(runs.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(runs[i].first, i % 2 == 1);
    EXPECT_NEAR(runs[i].second, i % 2 ? 100 : 150, 1) << i;
  }
  // Moving again ends the stuck count once reversing is over.
  police = car_at(-50, 0, 0, 30);
  police.ai.stuck_time = 1.4f;
  cop_chase_steer(police.ai, stage, police, target, kDt, kTacticInto, 1);
  EXPECT_EQ(police.ai.stuck_time, 0.0f);
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

TEST(CopChase, ReachesTheSideOfAStandingCarOnTheStrip) {
  // A police car starting 1500 units behind a standing car drives up the
  // strip by the waypoints, then comes to the point 24 to the target's side.
  test::EngineHarness h = test::EngineHarness::strip();
  const std::size_t target = h.add_car(test::harness_car_config(), 22, 20.0f);
  const std::size_t police = h.add_car(test::harness_car_config(), 7, -30.0f);
  auto controls = [&](std::size_t i) {
    CarControls c;
    if (i == target) {
      c.hold = true;
      return c;
    }
    CarState& p = h.cars[police];
    return cop_chase_steer(p.ai, h.stage, p, h.cars[target], kDt, kTacticBeside, -1.0f);
  };
  int near_step = -1;
  float closest = 1e9f;
  for (int i = 0; i < 2000; ++i) {
    h.step(controls);
    const CarState& p = h.cars[police];
    const CarState& t = h.cars[target];
    if (near_step < 0 && std::hypot(p.position.x - t.position.x, p.position.z - t.position.z) < 200.0f) {
      near_step = i;
    }
    const float side_x = t.position.x - 24.0f * std::cos(t.heading);
    const float side_z = t.position.z + 24.0f * std::sin(t.heading);
    closest = std::min(closest, std::hypot(p.position.x - side_x, p.position.z - side_z));
  }
  EXPECT_GE(near_step, 0);
  EXPECT_LT(near_step, 1200);
  EXPECT_LT(closest, 12.0f);
}

}  // namespace
}  // namespace torvane
