#include "support/engine_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <span>
#include <utility>
#include <vector>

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

TEST(EngineHarness, TrafficStopsShortOfAStopLineBeyondACornerByTheRoadToIt) {
  // A town car cruising towards a corner of 0 to 180 degrees (radius 150,
  // from 400 units along the road), with stop lines 50 to 500 units past
  // the corner, each at a waypoint of its own.
  constexpr float kCruise = 12.5f;  // m/s, 45 km/h
  constexpr float kRadius = 150.0f;
  constexpr float kBefore = 400.0f;
  constexpr std::array kPast{50.0f, 100.0f, 250.0f, 500.0f};
  // The speed the driver holds `gap` units before a line, from which its
  // brakes stop the car about 15 units before it; and the fastest the car
  // may go there, from which full brakes (9 m/s²) still stop it 5 units
  // before it.
  const auto line_speed = [](float gap) {
    return std::max(std::sqrt(1.2f * std::max(gap - 11.5f, 0.0f)) - 3.0f, 0.0f);
  };
  const auto stoppable = [](float gap) { return std::sqrt(1.8f * std::max(gap - 5.0f, 0.0f)); };

  for (float angle : {0.0f, 45.0f, 90.0f, 180.0f}) {
    SCOPED_TRACE(testing::Message() << angle << " degrees");
    // The road, with a 20-unit chunk centred on each line (their indices in
    // `lines`), in steps of at most `step` units.
    const auto lay = [&](float step, std::array<std::int32_t, kPast.size()>& lines) {
      test::CentreLine c;
      c.straight(kBefore, std::min(100.0f, step));
      if (angle > 0.0f) c.arc(angle, kRadius, std::min(80.0f, step));
      float laid = 0.0f;
      for (std::size_t k = 0; k < kPast.size(); ++k) {
        c.straight(kPast[k] - 10.0f - laid, std::min(100.0f, step)).straight(20.0f, std::min(20.0f, step));
        lines[k] = static_cast<std::int32_t>(c.points.size()) - 2;
        laid = kPast[k] + 10.0f;
      }
      return c.straight(400.0f, std::min(100.0f, step));
    };
    std::array<std::int32_t, kPast.size()> lines{}, unused{};
    const test::CentreLine road = lay(std::numeric_limits<float>::infinity(), lines);
    // The same centre line in 5-unit steps measures along the road in the
    // corner, too.
    const test::CentreLine fine = lay(5.0f, unused);
    const auto along = [&](const Point3& p) { return fine.distance_along(p); };
    const auto speed = [](const CarState& car) { return std::hypot(car.velocity.x, car.velocity.z); };

    // The harness with the lines marked and the car cruising on chunk 1.
    const auto start = [&](std::uint8_t mode, std::span<const std::int32_t> marked) {
      EngineHarness h = EngineHarness::along(road);
      for (std::int32_t w : marked) h.stage.waypoints[static_cast<std::size_t>(w)].kind = 10;
      CarState& car = h.cars[h.add_car(test::harness_car_config(), 1, 0.0f, true)];
      car.is_traffic = true;
      car.ai.mode = mode;
      car.ai.skill = kCruise * kKmhPerMs / car.config.top_speed;
      car.velocity = {0.0f, 0.0f, kCruise};
      return h;
    };
    const auto line_at = [&](const EngineHarness& h, std::int32_t w) {
      return along(h.stage.waypoints[static_cast<std::size_t>(w)].position);
    };

    // Without the mode bit the lines do not count: the car drives through
    // all of them, clear of the walls. Its speed along the road is the one
    // to keep where no line is near.
    std::vector<std::pair<float, float>> free_speed;  // (along the road, m/s), in order
    {
      EngineHarness h = start(0, lines);
      const CarState& car = h.cars.front();
      const float last = line_at(h, lines.back());
      for (int step = 0; step < 2500 && along(car.position) < last + 50.0f; ++step) {
        h.step();
        ASSERT_FALSE(car.wall_contact) << step;
        ASSERT_GT(speed(car), kCruise / 2.0f) << step;
        const float at = std::max(along(car.position), free_speed.empty() ? 0.0f : free_speed.back().first);
        free_speed.emplace_back(at, speed(car));
      }
      ASSERT_GE(along(car.position), last + 50.0f);
    }
    const auto free_speed_at = [&](float at) {
      const auto i = std::lower_bound(free_speed.begin(), free_speed.end(), std::pair{at, 0.0f});
      return i == free_speed.end() ? free_speed.back().second : i->second;
    };

    for (std::size_t k = 0; k < kPast.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "line " << kPast[k] << " past the corner");
      EngineHarness h = start(kAiStopAtLines, std::span(&lines[k], 1));
      const CarState& car = h.cars.front();
      const float line = line_at(h, lines[k]);
      // Through the corner as fast as with no line, but for the speed the
      // road to the line allows; then standing short of the line for three
      // seconds.
      int still = 0;
      for (int step = 0; step < 3000 && still < 300; ++step) {
        h.step();
        const float at = along(car.position), gap = line - at;
        ASSERT_GT(gap, 5.0f) << step;
        ASSERT_LE(car.ai.reverse_time, 0.0f) << step;
        ASSERT_GE(speed(car), std::min(free_speed_at(at), line_speed(gap)) - 1.0f) << step << ", " << at << " along";
        ASSERT_LE(speed(car), stoppable(gap)) << step << ", " << at << " along";
        still = speed(car) < 0.01f ? still + 1 : 0;
      }
      ASSERT_EQ(still, 300);
      EXPECT_GE(line - along(car.position), 8.0f);
      EXPECT_LE(line - along(car.position), 22.0f);
    }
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
