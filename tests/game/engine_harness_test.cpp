#include "support/engine_harness.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "game/ai_driver.h"
#include "game/car.h"

namespace torvane {
namespace {

using test::EngineHarness;

TEST(EngineHarness, FullThrottleDownTheStripShiftsUpAndFinishes) {
  // 30 chunks of 4 m from the start to the finish line, and road enough
  // beyond it for the rest of the 10 seconds.
  test::StripOptions strip;
  strip.chunk_length = 40.0f;
  strip.chunks = 70;
  EngineHarness h = EngineHarness::strip(strip);
  const std::size_t i = h.add_car(test::harness_car_config(), strip.start_chunk);
  const CarState& car = h.cars[i];
  std::int32_t top_gear = 1;
  for (int step = 0; step < 1000; ++step) {
    const std::int32_t gear = car.gear;
    h.step([](std::size_t) { return CarControls{.throttle = 1.0f}; });
    ASSERT_FALSE(car.airborne) << step;
    ASSERT_EQ(car.position.y, 0.0f) << step;
    ASSERT_FALSE(car.wall_contact) << step;
    ASSERT_TRUE(car.gear == gear || car.gear == gear + 1) << step;
    top_gear = std::max(top_gear, car.gear);
  }
  EXPECT_GE(top_gear, 4);
  const RaceProgress& p = car.race_progress;
  EXPECT_EQ(p.status, kStatusFinished);
  ASSERT_EQ(p.lap_times.size(), 1u);
  EXPECT_LT(p.lap_times[0], 10.0f);
  EXPECT_GE(p.progress, static_cast<float>(strip.finish_chunk - strip.start_chunk));
}

TEST(EngineHarness, AiCarLapsTheRingWithoutGettingStuck) {
  EngineHarness h = EngineHarness::ring();
  const std::size_t i = h.add_car(test::harness_car_config(), h.start_chunk, 0.0f, true);
  CarState& car = h.cars[i];
  ai_nearest_waypoint(car.ai, h.stage.waypoints, car);
  ASSERT_GE(car.ai.waypoint, 0);
  int step = 0;
  float most_stuck = 0.0f;
  for (; step < 6000 && car.race_progress.lap_times.empty(); ++step) {
    h.step();
    most_stuck = std::max(most_stuck, car.ai.stuck_time);
    ASSERT_LE(car.ai.reverse_time, 0.0f) << step;
    ASSERT_FALSE(car.wall_contact) << step;
  }
  ASSERT_EQ(car.race_progress.lap_times.size(), 1u);
  EXPECT_LT(car.race_progress.lap_times[0], 60.0f);
  EXPECT_LT(most_stuck, 0.5f);
}

TEST(EngineHarness, TrafficStopsBeforeAStopLineAndWaits) {
  for (std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{3}, std::uint8_t{2}, std::uint8_t{0}}) {
    SCOPED_TRACE(static_cast<int>(mode));
    EngineHarness h = EngineHarness::strip();
    const std::int32_t line = 12;  // waypoint at the centre of chunk 12, z = 1250
    h.stage.waypoints[line].kind = 10;
    const std::size_t i = h.add_car(test::harness_car_config(), 8, 0.0f, true);
    CarState& car = h.cars[i];
    car.is_traffic = true;
    car.ai.mode = mode;
    car.ai.skill = 0.1f;  // 5 m/s, a town car
    float before_line = 0.0f;
    for (int step = 0; step < 2500; ++step) {
      h.step();
      before_line = h.stage.waypoints[line].position.z - car.position.z;
      if (step >= 1500 && (mode & kAiStopAtLines)) {
        // Standing short of the line from then on.
        ASSERT_GT(before_line, 5.0f) << step;
        ASSERT_LE(before_line, 15.0f) << step;
        ASSERT_LT(std::hypot(car.velocity.x, car.velocity.z), 0.01f) << step;
      }
    }
    if (!(mode & kAiStopAtLines)) {
      EXPECT_LT(before_line, -500.0f);
    }
  }
}

TEST(EngineHarness, TrafficStopsShortOfAStopLineFromEveryCruiseSpeedAndGoesWhenLetThrough) {
  // Traffic cruises at 45 to 60 km/h (12.5 to 16.7 m/s), slower in bends.
  for (float cruise : {5.0f, 6.5f, 8.0f, 9.5f, 11.0f, 12.5f, 14.0f, 15.5f, 16.7f, 17.0f}) {
    SCOPED_TRACE(cruise);
    test::StripOptions strip;
    strip.chunks = 30;
    EngineHarness h = EngineHarness::strip(strip);
    const std::int32_t line = 12;  // waypoint at the centre of chunk 12, z = 1250
    h.stage.waypoints[line].kind = 10;
    const float line_z = h.stage.waypoints[line].position.z;
    const std::size_t i = h.add_car(test::harness_car_config(), 6, 0.0f, true);
    CarState& car = h.cars[i];
    car.is_traffic = true;
    car.ai.mode = kAiStopAtLines;
    car.ai.skill = cruise * kKmhPerMs / car.config.top_speed;
    car.velocity = {0.0f, 0.0f, cruise};
    const auto speed = [&car] { return std::hypot(car.velocity.x, car.velocity.z); };
    const auto gap = [&] { return line_z - car.position.z; };

    // Held by the line: cruising 300 units before it, then standing short of
    // it for three seconds.
    float speed_at_300 = -1.0f;
    int still = 0;
    for (int step = 0; step < 3000 && still < 300; ++step) {
      h.step();
      if (speed_at_300 < 0.0f && gap() < 300.0f) speed_at_300 = speed();
      ASSERT_GT(gap(), 5.0f) << step;
      ASSERT_LE(car.ai.reverse_time, 0.0f) << step;
      still = speed() < 0.01f ? still + 1 : 0;
    }
    ASSERT_EQ(still, 300);
    EXPECT_NEAR(speed_at_300, cruise, 0.1f);
    EXPECT_GE(gap(), 12.0f);
    EXPECT_LE(gap(), 15.0f);

    // Let through: over the line within three seconds, speeding up.
    car.ai.mode = 0;
    int step = 0;
    for (; step < 300 && gap() >= 0.0f; ++step) h.step();
    EXPECT_LT(gap(), 0.0f);
    EXPECT_GT(speed(), 2.0f);
  }
}

// Everything a step changes, bit for bit.
std::vector<std::uint32_t> motion_bits(const CarState& c) {
  std::vector<std::uint32_t> bits;
  for (float v : {c.position.x, c.position.y, c.position.z, c.velocity.x, c.velocity.y, c.velocity.z, c.heading,
                  c.yaw_rate, c.steer_angle, c.wheel_spin, c.rpm, c.wall_impact, c.ground_normal.x, c.ground_normal.y,
                  c.ground_normal.z, c.race_progress.progress, c.ai.stuck_time}) {
    bits.push_back(std::bit_cast<std::uint32_t>(v));
  }
  for (std::int32_t v : {c.gear, c.chunk, c.ai.waypoint, static_cast<std::int32_t>(c.airborne),
                         static_cast<std::int32_t>(c.off_road), static_cast<std::int32_t>(c.wall_contact)}) {
    bits.push_back(static_cast<std::uint32_t>(v));
  }
  return bits;
}

std::vector<std::vector<std::uint32_t>> run_ring() {
  EngineHarness h = EngineHarness::ring();
  for (std::int32_t k = 0; k < 4; ++k) {
    h.add_car(test::harness_car_config(), h.start_chunk - k, k % 2 ? 25.0f : -25.0f, true);
  }
  // One car driven by hand, weaving into the walls.
  h.add_car(test::harness_car_config(), h.start_chunk + 3);
  std::vector<std::vector<std::uint32_t>> states;
  for (int step = 0; step < 1500; ++step) {
    h.step([step](std::size_t) { return CarControls{.steer = (step / 120) % 2 ? 1.0f : -1.0f, .throttle = 1.0f}; });
    if (step % 100 == 99) {
      for (const CarState& car : h.cars) states.push_back(motion_bits(car));
    }
  }
  return states;
}

TEST(EngineHarness, TwoRunsGiveBitIdenticalCars) {
  const auto first = run_ring();
  const auto second = run_ring();
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "sample " << i;
}

}  // namespace
}  // namespace torvane
