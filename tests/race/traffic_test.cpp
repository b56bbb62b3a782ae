/*
 * Tests the traffic code: reading traffic types and their weights, picking a type from a weighted
 * draw, cycling the traffic light, and manage_traffic adding and removing traffic cars around the
 * player on a 120-chunk ring. TrafficRace wires together an engine harness, its waypoint info, a
 * Traffic state and a RaceService with a probe on the engine loop. Each pass() runs manage_traffic
 * once and moves the clock on. A spawn needs a flagged waypoint, room under the left or right
 * limit, free space near the waypoint and at least one type.
 */
#include "race/traffic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/sound_probe.h"
#include "support/engine_harness.h"
#include "support/game_folder.h"
#include "support/ini_text.h"
#include "support/race_fixture.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

std::vector<TrafficType> types_of(const std::vector<std::int32_t>& weights) {
  std::vector<TrafficType> t(weights.size());
  for (std::size_t i = 0; i < weights.size(); ++i) t[i].weight = weights[i];
  return t;
}

TEST(Traffic, WeightsAndPicking) {
  EXPECT_EQ(traffic_weight({"car", "3"}), 3);
  // The weight is the second field. A missing, zero, negative or non-numeric weight counts as 1.
  EXPECT_EQ(traffic_weight({"car"}), 1);
  EXPECT_EQ(traffic_weight({"car", "0"}), 1);
  EXPECT_EQ(traffic_weight({"car", "-2"}), 1);
  EXPECT_EQ(traffic_weight({"car", "x"}), 1);

  const std::vector<TrafficType> types = types_of({1, 3, 1});
  // With weights 1, 3, 1 and total 5, the value is taken modulo 5: 0 picks type 0, 1 to 3 pick
  // type 1 and 4 picks type 2. So 5 wraps to type 0 and 9 to type 2.
  const std::pair<std::uint32_t, std::size_t> cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 0}, {9, 2}};
  for (const auto& [value, want] : cases) EXPECT_EQ(pick_traffic_type(types, 5, value), want) << value;
  // No types give no pick.
  EXPECT_EQ(pick_traffic_type({}, 0, 3), std::nullopt);
  // A value beyond every weight (a total that does not match) takes the last type.
  EXPECT_EQ(pick_traffic_type(types, 100, 50), 2u);
}

TEST(Traffic, LightCycle) {
  Traffic t;
  std::vector<std::pair<std::uint8_t, std::int32_t>> seen;
  // Steps of 0.01 s sampled every tenth step over 11 s, so seen[k] is the state at k × 0.1 s.
  for (int i = 0; i < 1100; ++i) {
    if (i % 10 == 0) seen.emplace_back(traffic_mode(t), test::traffic_light_frame(t));
    advance_traffic_light(t, 0.01f);
  }
  // 5 s stop (frame 2), 5 s drive (frame 0), 0.5 s stop (frame 1), again.
  EXPECT_EQ(seen[0], (std::pair<std::uint8_t, std::int32_t>{1, 2}));
  // At 6.0 s the light is in its drive phase.
  EXPECT_EQ(seen[60], (std::pair<std::uint8_t, std::int32_t>{0, 0}));
  // At 10.2 s, inside the short stop after 10 s, frame 1 shows.
  EXPECT_EQ(seen[102], (std::pair<std::uint8_t, std::int32_t>{1, 1}));
  // At 10.6 s the cycle has restarted with its long stop.
  EXPECT_EQ(seen[106], (std::pair<std::uint8_t, std::int32_t>{1, 2}));
}

struct TrafficRace {
  test::EngineHarness h = test::EngineHarness::ring(test::RingOptions{.chunks = 120, .radius = 2000.0f});
  WaypointInfo waypoints;
  Traffic traffic;
  RaceService service;
  test::SoundProbe probe{service, {"engine"}};
  std::uint32_t random = 12345;
  float clock = 0.0f;

  TrafficRace() {
    waypoints = compute_waypoint_info(h.stage, h.world);
    h.add_car(test::harness_car_config(), 0);
    h.cars[0].is_player = true;
    traffic.types = types_of({1});
    traffic.total_weight = 1;
  }
  TrafficWorld world() {
    return TrafficWorld{&h.stage, &h.world, &waypoints, 1};
  }
  std::int32_t ahead(const CarState& car) const {
    const std::int32_t n = h.stage.chunk_count();
    // Counts chunks from the player forward around the ring. The second modulo turns a negative
    // difference into 0..n-1; for example, chunk 5 seen from 118 gives -113, which becomes 7.
    return ((car.chunk - h.cars[0].chunk) % n + n) % n;
  }
  void pass() {
    manage_traffic(traffic, h.cars, world(), clock, random, service);
    // Each pass moves the clock on by 0.25 s.
    clock += 0.25f;
  }
};

TEST(Traffic, OnlyCarsWithTheRaceUpToTheLimitOnePerPass) {
  TrafficRace r;
  r.traffic.max_right = 2;
  std::size_t previous = r.h.cars.size();
  for (int i = 0; i < 40; ++i) {
    r.pass();
    // A pass adds at most one car, and the player plus max_right 2 caps the field at 3.
    EXPECT_LE(r.h.cars.size(), previous + 1);
    previous = r.h.cars.size();
    EXPECT_LE(r.h.cars.size(), 3u);
  }
  ASSERT_EQ(r.h.cars.size(), 3u);
  for (std::size_t i = 1; i < r.h.cars.size(); ++i) {
    const CarState& car = r.h.cars[i];
    EXPECT_TRUE(car.is_traffic);
    EXPECT_GT(car.ai.skill, 0.0f);
    // New cars appear 14 to 34 chunks ahead of the player, already racing at speed 10.
    EXPECT_GE(r.ahead(car), 14);
    EXPECT_LE(r.ahead(car), 34);
    EXPECT_EQ(car.race_progress.status, kStatusRacing);
    EXPECT_NEAR(std::hypot(car.velocity.x, car.velocity.z), 10.0f, 1e-3f);
    // 45..60 km/h over the type's top speed
    EXPECT_GE(car.ai.skill * car.config.top_speed, 45.0f - 1e-3f);
    EXPECT_LE(car.ai.skill * car.config.top_speed, 60.0f + 1e-3f);
  }

  // Only waypoints 4 to 13 chunks ahead run with the race: they are too
  // near, so no car comes.
  TrafficRace too_near;
  too_near.traffic.max_right = 2;
  const std::int32_t n = too_near.h.stage.chunk_count();
  auto flags = std::make_shared<std::vector<bool>>(too_near.h.stage.waypoints.size(), false);
  for (std::size_t i = 0; i < flags->size(); ++i) {
    const std::int32_t ahead = ((too_near.waypoints.chunks[i] - too_near.h.cars[0].chunk) % n + n) % n;
    (*flags)[i] = ahead >= 4 && ahead <= 13;
  }
  // Ten waypoints, one for each chunk from 4 to 13 ahead.
  ASSERT_EQ(std::count(flags->begin(), flags->end(), true), 10);
  too_near.waypoints.flags = flags;
  for (int i = 0; i < 40; ++i) too_near.pass();
  EXPECT_EQ(too_near.h.cars.size(), 1u);
}

TEST(Traffic, OncomingCarsCarryANegativeSkill) {
  TrafficRace r;
  r.traffic.max_left = 1;
  // Every waypoint runs against the race.
  r.waypoints.flags = std::make_shared<const std::vector<bool>>(r.h.stage.waypoints.size(), false);
  // max_left 1 allows a single oncoming car.
  for (int i = 0; i < 40; ++i) r.pass();
  ASSERT_EQ(r.h.cars.size(), 2u);
  EXPECT_LT(r.h.cars[1].ai.skill, 0.0f);
}

TEST(Traffic, FarCarsLeaveAndTheirEngineStops) {
  struct Case {
    std::int32_t offset;
    bool stays;
  } cases[] = {{40, true}, {41, false}, {-12, true}, {-13, false}};
  for (const Case& c : cases) {
    TrafficRace r;
    CarState car;
    car.is_traffic = true;
    car.engine_voice = r.service.start_loop("engine");
    // Places the car at the given chunk offset from the player, wrapped onto the 120-chunk ring.
    car.chunk = ((r.h.cars[0].chunk + c.offset) % 120 + 120) % 120;
    r.h.cars.push_back(car);
    r.pass();  // no limits: nothing is added
    // Cars up to 40 chunks ahead or 12 behind stay. One chunk further out they are removed and
    // their engine loop is stopped.
    EXPECT_EQ(r.h.cars.size(), c.stays ? 2u : 1u) << c.offset;
    EXPECT_EQ(r.probe.playing("engine").size(), c.stays ? 1u : 0u) << c.offset;
  }
}

TEST(Traffic, NoSpawnNextToAnotherCarOrWithoutTypes) {
  TrafficRace r;
  r.traffic.max_right = 2;
  for (const Waypoint& wp : r.h.stage.waypoints) {
    CarState blocker;
    // A blocker 50 units beside every waypoint leaves no free place to spawn.
    blocker.position = {wp.position.x + 50.0f, 0.0f, wp.position.z};
    r.h.cars.push_back(blocker);
  }
  const std::size_t before = r.h.cars.size();
  for (int i = 0; i < 10; ++i) r.pass();
  EXPECT_EQ(r.h.cars.size(), before);

  TrafficRace none;
  // With no types nothing can be picked, so nothing spawns even with room and limits.
  none.traffic.types.clear();
  none.traffic.max_right = 2;
  for (int i = 0; i < 10; ++i) none.pass();
  EXPECT_EQ(none.h.cars.size(), 1u);
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

TEST(Traffic, TypesFromTrafficIniUnlessSwitchedOff) {
  test::TempDir dir;
  test::GameFolder folder(dir.sub("game"));
  test::RaceFixtureOptions options;
  // The fixture writes two traffic cars into the game folder.
  options.traffic_cars = 2;
  test::add_race_files(folder, options);
  folder.write();

  const Traffic on = read_traffic(folder.game_dir(), Ini{}, 0, std::nullopt);
  ASSERT_EQ(on.types.size(), 2u);
  EXPECT_EQ(on.types[1].config.name, "Traffic1");
  // Two types of weight 1 each give a total weight of 2, and both limits come out as 2.
  EXPECT_EQ(on.total_weight, 2);
  EXPECT_EQ(on.max_right, 2);
  EXPECT_EQ(on.max_left, 2);

  // Traffic=0 under OPTIONS switches traffic off, and Traffic=1 leaves it on.
  EXPECT_TRUE(read_traffic(folder.game_dir(), test::ini_of("[OPTIONS]\nTraffic=0\n"), 0, std::nullopt).types.empty());
  EXPECT_EQ(read_traffic(folder.game_dir(), test::ini_of("[OPTIONS]\nTraffic=1\n"), 0, std::nullopt).types.size(), 2u);
  // A fourth argument of "0" also switches traffic off.
  EXPECT_TRUE(read_traffic(folder.game_dir(), Ini{}, 0, std::string("0")).types.empty());
  EXPECT_EQ(read_traffic(folder.game_dir(), Ini{}, 0, std::string("")).types.size(), 2u);
  EXPECT_TRUE(read_traffic(folder.game_dir(), Ini{}, 1, std::nullopt).types.empty());  // no section

  // A count far beyond the lines reads the same types, without walking it.
  folder.set_ini_value("traffic.ini", "Traffic Track 0", "COUNT", "2147483647");
  folder.write();
  EXPECT_EQ(read_traffic(folder.game_dir(), Ini{}, 0, std::nullopt).types.size(), 2u);
}

}  // namespace
}  // namespace torvane
