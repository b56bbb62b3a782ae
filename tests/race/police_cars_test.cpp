/*
 * Tests the police: whether they are switched on, which arrest sample plays, and how police cars
 * wait, chase, warn, arrest and give up. PoliceScene keeps a player at index 0 on chunk 0 of a
 * 100-chunk ring. Each frame() runs update_police over all cars with a shared random seed, a
 * freeze timer, and a sound and radio probe. Cops added with add_cop chase index 0 unless
 * chase_target is changed. Tactic tests also call step_car directly, and path police are moved by
 * move_path_police on their own.
 */
#include "race/police_cars.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "race/racers.h"
#include "support/ini_text.h"
#include "support/sound_probe.h"

namespace torvane {
namespace {

using test::ini_of;

// The game.ini key Police=0 turns the police off, and a non-number such as "x" leaves them on. An
// environment value of "0" or "0ff" turns them off, while an empty value or "1" leaves them on.
TEST(Police, SwitchFromGameIniAndEnvironment) {
  struct Case {
    std::string ini;
    std::optional<std::string> env;
    bool on;
  } cases[] = {
      {"", std::nullopt, true},
      {"[OPTIONS]\nPolice=0\n", std::nullopt, false},
      {"[OPTIONS]\nPolice=1\n", std::nullopt, true},
      {"[OPTIONS]\nPolice=x\n", std::nullopt, true},
      {"", std::string("0"), false},
      {"", std::string("0ff"), false},
      {"", std::string(""), true},
      {"", std::string("1"), true},
  };
  for (const Case& c : cases) EXPECT_EQ(police_switch(ini_of(c.ini), c.env), c.on) << c.ini;
}

// Bit 0x100 of the random value picks the B sample. The warning number is capped at 3, so 7 plays
// a 3 sample. The second warning has only an A sample, even with the bit set.
TEST(Police, ArrestSamples) {
  EXPECT_EQ(arrest_sample(1, 0), "ARREST_1A");
  EXPECT_EQ(arrest_sample(1, 0x100), "ARREST_1B");
  EXPECT_EQ(arrest_sample(2, 0x100), "ARREST_2A");
  EXPECT_EQ(arrest_sample(3, 0x100), "ARREST_3B");
  EXPECT_EQ(arrest_sample(7, 0), "ARREST_3A");
}

// A player at the origin on chunk 0 of a 100-chunk ring, and police cars.
struct PoliceScene {
  RacePolice police;
  std::vector<CarState> cars;
  std::uint32_t random = 12345;
  // update_police writes the freeze timer through a pointer, and the tests read and clear it
  // between rounds.
  float freeze = 0.0f;
  Behaviour behaviour;
  CollisionWorld world;
  Stage stage;
  RaceService service;
  test::SoundProbe probe{service, {"ARREST_1A", "ARREST_1B", "ARREST_2A", "ARREST_3A", "ARREST_3B", "POLITIE_SIRENE"}};

  PoliceScene() {
    test::load_radio_probe(service.radio, {"SYSTEM_copalert", "~attack", "~knock_out"});
    // A single tactic with one step, allowed for every car through the "default" list, so a new
    // chase always gets tactic 0.
    police.config.tactics = {{TacticStep{kTacticInto, 1.0f}}};
    police.config.allowed_tactics["default"] = {0};
    cars.push_back(racer(true, 0.0f));
  }
  static CarState racer(bool player, float x) {
    CarState car;
    car.is_player = player;
    car.position = {x, 0.0f, 0.0f};
    car.chunk = 0;
    car.race_progress.status = kStatusRacing;
    return car;
  }
  std::size_t add_cop(float x, std::int32_t kind = kControlPoliceHolding, bool supercop = false) {
    CarState car = racer(false, x);
    car.control_kind = kind;
    car.supercop = supercop;
    // Target index 0 is the player.
    car.chase_target = 0;
    cars.push_back(car);
    return cars.size() - 1;
  }
  void frame(float dt = 0.1f) {
    // 100 is the number of chunks in the ring.
    update_police(police, cars, PoliceFrame{100, dt, 0.0f, &random, &freeze, &behaviour, &world, &stage}, service);
  }
  std::vector<std::string> sounds() const { return probe.one_shots(); }
};

TEST(Police, WaitingCarChasesAFastRacerWithinRangeUpToTheLimit) {
  PoliceScene s;
  // Speeds are in metres per second, and 20 times 3.6 gives 72 km/h.
  s.cars[0].velocity = {20.0f, 0.0f, 0.0f};  // 72 km/h
  // The cops at 100 and -100 are both in range, but one cop per player caps the chase, and the cop
  // at 200 is out of range. A rival moving at the same speed later takes the second cop. At 16 m/s
  // the player stays below the chase speed, so the cop keeps holding.
  s.police.config.cops_per_player = 1;
  const std::size_t first = s.add_cop(100.0f);
  const std::size_t second = s.add_cop(-100.0f);
  const std::size_t far = s.add_cop(200.0f);
  s.frame();
  EXPECT_EQ(s.cars[first].control_kind, kControlPoliceChasing);
  EXPECT_EQ(s.cars[first].cop.tactic, 0);
  EXPECT_EQ(s.cars[second].control_kind, kControlPoliceHolding);  // the limit is reached
  EXPECT_EQ(s.cars[far].control_kind, kControlPoliceHolding);
  // The chasing car's siren loops, louder the nearer it is (100 of 1500).
  ASSERT_EQ(s.probe.playing("POLITIE_SIRENE").size(), 1u);
  EXPECT_EQ(s.probe.playing("POLITIE_SIRENE")[0]->id, s.cars[first].siren_voice);
  EXPECT_NEAR(s.probe.playing("POLITIE_SIRENE")[0]->volume, (1.0f - 100.0f / 1500.0f) * 0.7f, 1e-5f);

  // A rival takes the second car instead.
  s.cars.push_back(PoliceScene::racer(false, -120.0f));
  s.cars.back().velocity = {0.0f, 0.0f, 20.0f};
  s.frame();
  EXPECT_EQ(s.cars[second].control_kind, kControlPoliceChasing);
  EXPECT_EQ(s.cars[second].chase_target, s.cars.size() - 1);

  PoliceScene slow;
  slow.cars[0].velocity = {16.0f, 0.0f, 0.0f};  // 57.6 km/h
  const std::size_t cop = slow.add_cop(100.0f);
  slow.frame();
  EXPECT_EQ(slow.cars[cop].control_kind, kControlPoliceHolding);
}

TEST(Police, PlayerWarningsFreezeAndThenArrest) {
  PoliceScene s;
  // Each round adds a fresh chasing cop 50 away from a player standing still. 30 frames of 0.1 s
  // are not enough, and the 31st raises the warning. Warnings 1 and 2 freeze play for 4 s and send
  // that cop out with skill 0.4. The third warning arrests the player and leaves the cop chasing.
  for (int warning = 1; warning <= 3; ++warning) {
    const std::size_t cop = s.add_cop(50.0f, kControlPoliceChasing);
    for (int i = 0; i < 30; ++i) s.frame();  // 3.0 s: not yet
    EXPECT_EQ(s.police.warning_count, warning - 1);
    s.frame();
    ASSERT_EQ(s.police.warning_count, warning);
    ASSERT_EQ(s.sounds().size(), static_cast<std::size_t>(warning));
    EXPECT_EQ(s.sounds().back().rfind(fmt::format("ARREST_{}", warning), 0), 0u) << s.sounds().back();
    if (warning < 3) {
      EXPECT_FLOAT_EQ(s.freeze, 4.0f);
      EXPECT_EQ(s.cars[cop].control_kind, kControlPoliceOut);
      EXPECT_FLOAT_EQ(s.cars[cop].ai.skill, 0.4f);
      EXPECT_EQ(s.police.warning_cop, cop);
      EXPECT_EQ(s.cars[0].race_progress.status, kStatusRacing);
    } else {
      EXPECT_EQ(s.cars[0].race_progress.status, kStatusArrested);
      EXPECT_EQ(s.cars[cop].control_kind, kControlPoliceChasing);
    }
    s.freeze = 0.0f;
  }
}

// The cop at 50 counts as near and 61 as far. Either speeding above the limit or being far from
// the cop clears stop_time.
TEST(Police, MovingFastOrFarAwayResetsTheStopTime) {
  PoliceScene s;
  s.add_cop(50.0f, kControlPoliceChasing);
  for (int i = 0; i < 20; ++i) s.frame();
  s.cars[0].velocity = {3.0f, 0.0f, 0.0f};  // 10.8 km/h, above stop speed 7 + 1
  s.frame();
  EXPECT_FLOAT_EQ(s.cars[0].stop_time, 0.0f);
  s.cars[0].velocity = {2.2f, 0.0f, 0.0f};  // 7.92 km/h: standing
  s.frame();
  EXPECT_GT(s.cars[0].stop_time, 0.0f);
  s.cars[1].position.x = 61.0f;
  s.frame();
  EXPECT_FLOAT_EQ(s.cars[0].stop_time, 0.0f);
}

// The cop 30 away arrests the rival after 3.1 s and then leaves. The player's warning count stays
// at 0.
TEST(Police, RivalIsArrestedAndTheCopLeaves) {
  PoliceScene s;
  s.cars.push_back(PoliceScene::racer(false, 1000.0f));
  const std::size_t rival = s.cars.size() - 1;
  const std::size_t cop = s.add_cop(1030.0f, kControlPoliceChasing);
  s.cars[cop].chase_target = rival;
  for (int i = 0; i < 31; ++i) s.frame();
  EXPECT_TRUE(s.cars[rival].arrested);
  EXPECT_EQ(s.cars[rival].race_progress.status, kStatusArrested);
  EXPECT_EQ(s.cars[cop].control_kind, kControlPoliceOut);
  EXPECT_EQ(s.police.warning_count, 0);
}

// The x position of 5000 does not matter here; only the chunk gap does. A gap of 20 keeps the
// supercop waiting, and a gap of 10 starts the chase. The chase adds one COPALERT cue and an
// ATTACK message. Twenty frames of 10 s do not end the chase. Damage of 1100 knocks the supercop
// out with a KNOCK_OUT message.
TEST(Police, SupercopStartsInSightAndIsKnockedOut) {
  PoliceScene s;
  const std::size_t cop = s.add_cop(5000.0f, kControlPoliceHolding, true);
  s.cars[cop].chunk = 80;  // the player is 20 chunks ahead: out of sight
  s.frame();
  EXPECT_EQ(s.cars[cop].control_kind, kControlPoliceHolding);
  s.cars[cop].chunk = 90;  // 10 ahead
  s.frame();
  EXPECT_EQ(s.cars[cop].control_kind, kControlPoliceChasing);
  // The alert is a system cue; the attack a message.
  ASSERT_EQ(s.service.radio.pending_cues.size(), 1u);
  EXPECT_EQ(s.service.radio.pending_cues[0].first, "COPALERT");
  EXPECT_EQ(test::radio_messages(s.service.radio), std::vector<std::string>{"ATTACK"});
  // Far away and long after: a supercop does not give up.
  for (int i = 0; i < 20; ++i) s.frame(10.0f);
  EXPECT_EQ(s.cars[cop].control_kind, kControlPoliceChasing);
  s.cars[cop].damage = 1100.0f;
  s.frame();
  EXPECT_EQ(s.cars[cop].control_kind, kControlPoliceOut);
  EXPECT_EQ(test::radio_messages(s.service.radio).back(), "KNOCK_OUT");
}

// The cop first takes tactic 0 from the "supercop" list. Each 60-step round of 0.01 s outlasts the
// tactic's 0.5 s. The next tactic is drawn from the list named after the car in lower case, so
// "Hunter" uses "hunter". A car with no list of its own uses "default". Every list holds one
// index, so the draw is fixed.
TEST(Police, ASupercopStartsWithASupercopTacticAndThenTakesItsCarsOwn) {
  struct Case {
    const char* car;
    std::int32_t later;
  } cases[] = {{"Hunter", 1}, {"Nobody", 2}};  // its own list, else the default one
  for (const Case& c : cases) {
    PoliceScene s;
    s.police.config.tactics = {{TacticStep{kTacticInto, 0.5f}}, {TacticStep{kTacticBeside, 0.5f}},
                               {TacticStep{kTacticFront, 0.5f}}};
    s.police.config.allowed_tactics = {{"supercop", {0}}, {"hunter", {1}}, {"default", {2}}};
    const std::size_t cop = s.add_cop(100.0f, kControlPoliceHolding, true);
    s.cars[cop].config.name = c.car;
    s.cars[cop].chunk = 95;  // the player is 5 chunks ahead: in sight
    s.frame();
    ASSERT_EQ(s.cars[cop].control_kind, kControlPoliceChasing);
    EXPECT_EQ(s.cars[cop].cop.tactic, 0) << c.car;

    StepInputs in;
    in.stage = &s.stage;
    in.world = &s.world;
    in.police = &s.police.config;
    in.police_random = &s.police.random;
    // The first tactic ends after 0.5 s, and every one after it is drawn
    // from the car's list again.
    for (int round = 0; round < 2; ++round) {
      for (int step = 0; step < 60; ++step) step_car(s.cars, cop, in, 0.01f, s.service);
      EXPECT_EQ(s.cars[cop].cop.tactic, c.later) << c.car << " " << round;
    }
  }
}

// The player is 100 minus cop_chunk chunks ahead. Gaps of 21 and 49 make the cop give up. Gaps of
// 20, 50 and 55 keep the chase.
TEST(Police, ChasingCarGivesUpBehindButNotAcrossHalfTheRing) {
  struct Case {
    std::int32_t cop_chunk;
    bool gives_up;
  } cases[] = {{79, true}, {80, false}, {51, true}, {50, false}, {45, false}};
  for (const Case& c : cases) {
    PoliceScene s;
    const std::size_t cop = s.add_cop(100.0f, kControlPoliceChasing);
    s.cars[cop].chunk = c.cop_chunk;  // the player on chunk 0 is 100 - cop_chunk ahead
    s.frame();
    EXPECT_EQ(s.cars[cop].control_kind == kControlPoliceOut, c.gives_up) << c.cop_chunk;
  }
}

// The parked car waits while the player is on chunk 4 and starts once the player reaches chunk 6.
// With duration 1, a 0.1 s frame moves path_t to 0.1 along the +z points. Ten more frames clamp it
// at 1, take the car off the path and make it chase car 0.
TEST(Police, PathCarStartsInItsWindowAndChasesAtTheEnd) {
  RacePolice police;
  TrackPath path;
  path.kind = 15;
  path.start_chunk = 5;
  path.end_chunk = 5;
  path.duration = 1.0f;
  path.points = {{0, 0, 0}, {0, 0, 100}, {0, 0, 200}};
  const std::vector<TrackPath> paths{path};
  std::vector<CarState> cars(2);
  cars[0].race_progress.status = kStatusRacing;
  cars[0].chunk = 4;
  cars[1].path = 0;
  cars[1].parked = true;
  cars[1].control_kind = kControlPoliceHolding;
  CollisionWorld world;
  move_path_police(police, cars, paths, world, 100, 0.1f);
  EXPECT_TRUE(cars[1].parked);
  cars[0].chunk = 6;  // one chunk past a single-chunk window
  move_path_police(police, cars, paths, world, 100, 0.1f);
  EXPECT_FALSE(cars[1].parked);
  EXPECT_TRUE(cars[1].on_path);
  EXPECT_NEAR(cars[1].path_t, 0.1f, 1e-5f);
  EXPECT_GT(cars[1].velocity.z, 0.0f);
  for (int i = 0; i < 10; ++i) move_path_police(police, cars, paths, world, 100, 0.1f);
  EXPECT_FLOAT_EQ(cars[1].path_t, 1.0f);
  EXPECT_FALSE(cars[1].on_path);
  EXPECT_EQ(cars[1].control_kind, kControlPoliceChasing);
  EXPECT_EQ(cars[1].chase_target, 0u);
}

}  // namespace
}  // namespace torvane
