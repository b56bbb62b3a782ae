#include "support/engine_harness.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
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

TEST(EngineHarness, TrafficStopsForARedLineOnEitherSideOfTheRingsFirstWaypoint) {
  // The ring's waypoints run 0 to 47 and on to 0 again. A town car coming
  // round from six waypoints before the line stops short of it, wherever
  // the line lies about the wrap, and goes when let through.
  constexpr std::int32_t kChunks = 48;
  constexpr float kRadius = 800.0f, kCruise = 12.5f;
  for (const std::int32_t line : {kChunks - 1, 0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "line at waypoint " << line);
    EngineHarness h = EngineHarness::ring({.chunks = kChunks, .radius = kRadius});
    h.stage.waypoints[static_cast<std::size_t>(line)].kind = 10;
    const Point3 at = h.stage.waypoints[static_cast<std::size_t>(line)].position;
    const std::size_t i = h.add_car(test::harness_car_config(), (line - 6 + kChunks) % kChunks, 0.0f, true);
    CarState& car = h.cars[i];
    car.is_traffic = true;
    car.ai.mode = kAiStopAtLines;
    car.ai.skill = kCruise * kKmhPerMs / car.config.top_speed;
    car.velocity = {kCruise * std::sin(car.heading), 0.0f, kCruise * std::cos(car.heading)};
    const auto speed = [&car] { return std::hypot(car.velocity.x, car.velocity.z); };
    // Along the ring from the car to the line.
    const auto gap = [&] {
      return kRadius * wrap_angle(std::atan2(at.x, at.z) - std::atan2(car.position.x, car.position.z));
    };
    ASSERT_GT(gap(), 500.0f);

    int still = 0;
    for (int step = 0; step < 3000 && still < 300; ++step) {
      h.step();
      ASSERT_GT(gap(), 5.0f) << step;
      still = speed() < 0.01f ? still + 1 : 0;
    }
    ASSERT_EQ(still, 300);
    EXPECT_LE(gap(), 16.0f);  // 15 by the waypoints' chords

    car.ai.mode = 0;
    for (int step = 0; step < 300 && gap() >= 0.0f; ++step) h.step();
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

// The roads of the table below: 600 units straight, the corner, 800 units
// straight, 140 wide between walls.
constexpr float kRoadBefore = 600.0f, kRoadAfter = 800.0f, kRoadHalfWidth = 70.0f;

struct Corner {
  float degrees = 0.0f;
  float radius = 0.0f;  // of the corner's arc; 0: a sharp corner
};

struct LightRoad {
  Corner corner;
  test::CentreLine line;
  float corner_end = 0.0f;  // how far along the line the corner ends
  EngineHarness plain;      // the road and its walls
};

LightRoad light_road(Corner corner) {
  test::CentreLine line;
  line.straight(kRoadBefore, 50.0f);
  if (corner.radius > 0.0f) {
    line.arc(corner.degrees, corner.radius, std::max(20.0f, corner.radius * 0.1f));
  } else if (corner.degrees > 0.0f) {
    line.corner(corner.degrees);
  }
  const float corner_end = line.length();
  line.straight(kRoadAfter, 50.0f);
  EngineHarness plain = EngineHarness::around_corners(line, 2.0f * kRoadHalfWidth);
  return {corner, std::move(line), corner_end, std::move(plain)};
}

// One red light of a run.
struct RedLight {
  float at = 0.0f;  // how far before the line the light turns red; infinite: red all along
  // Once the car waits, it is pushed on to this many units before the line
  // (as by a car running into it); 0: it is not.
  float pushed_to = 0.0f;
  // Once the car waits, a car of its kind runs into the back of it (the
  // front, head on) at this many m/s, then coasts and after half a second
  // brakes; 0: none does.
  float rammed_at = 0.0f;
  bool head_on = false;
};

// One run of the table below: a traffic car cruising towards a stop line
// whose light turns red as it comes.
struct LightRun {
  Corner corner;
  float spacing = 0.0f;  // of the waypoints
  float before = 0.0f;   // how far the line lies before the corner's start (negative: past its end)
  float cruise = 0.0f;   // m/s
  RedLight red;
  int lines = 1;  // with more lines every 8 units beyond the first
  // The waypoints lie every `spacing` units from the corner's start on,
  // moved on by this share of the spacing (so that none lies at the point
  // of a sharp corner).
  float shift = 0.0f;

  float first_waypoint() const {
    const float anchor = kRoadBefore + shift * spacing;
    return anchor - std::floor(anchor / spacing) * spacing;
  }
  std::vector<Waypoint> waypoints(const LightRoad& road) const {
    return test::waypoints_along(road.line, spacing, kRoadBefore + shift * spacing);
  }
  // How far along the road waypoint w lies.
  float along(std::size_t w) const { return first_waypoint() + spacing * static_cast<float>(w); }
};

std::string describe(const LightRun& r) {
  return fmt::format(
      "{} degree {}, waypoints every {}{}, line {:.0f} units {} it{}, {} m/s, red {}{}", r.corner.degrees,
      r.corner.radius > 0.0f ? fmt::format("corner of radius {}", r.corner.radius) : std::string("sharp corner"),
      r.spacing, r.shift != 0.0f ? fmt::format(" moved on by {} of that", r.shift) : std::string(),
      std::fabs(r.before), r.before >= 0.0f ? "before" : "past",
      r.lines > 1 ? fmt::format(" and {} more 8 units apart", r.lines - 1) : std::string(), r.cruise,
      std::isinf(r.red.at) ? std::string("all along") : fmt::format("{} units before the line", r.red.at),
      r.red.pushed_to > 0.0f ? fmt::format(", pushed to {} units before it as it waits", r.red.pushed_to)
      : r.red.rammed_at > 0.0f ? fmt::format(", run into{} at {} m/s as it waits", r.red.head_on ? " head on" : "",
                                             r.red.rammed_at)
                               : std::string());
}

// The waypoint of `run` nearest to `before` units before the corner's start
// (negative: past its end), where the waypoints run straight on (where they
// turn, as at the point of a sharp corner, a line would lie across the road
// in no one direction).
std::optional<std::size_t> line_waypoint(const LightRoad& road, const LightRun& run, std::span<const Waypoint> w,
                                         float before) {
  const float place = before >= 0.0f ? kRoadBefore - before : road.corner_end - before;
  const long line = std::lround((place - run.first_waypoint()) / run.spacing);
  if (line < 1 || static_cast<std::size_t>(line) + 1 >= w.size()) return std::nullopt;
  const auto i = static_cast<std::size_t>(line);
  const Point3 &a = w[i - 1].position, &b = w[i].position, &c = w[i + 1].position;
  const float turn = wrap_angle(std::atan2(c.x - b.x, c.z - b.z) - std::atan2(b.x - a.x, b.z - a.z));
  if (std::fabs(turn) > 10.0f * kDegreesToRadians) return std::nullopt;
  return i;
}

using Faults = std::map<std::string, std::vector<std::string>>;  // kind: the runs

// A traffic car cruising at run.cruise towards the stop lines at `lines`
// (waypoints, in road order): driven under a green light all the way, then
// from where each red light of `reds` finds it (measured to the first
// line), until it has run the line that holds it, or waited before it and,
// once the light is green again, driven on over it. Adds what went wrong to
// `faults`, described by `run` with each red light.
void run_lights(const LightRoad& road, LightRun run, std::span<const std::size_t> lines,
                std::span<const RedLight> reds, Faults& faults, int& runs) {
  constexpr int kSteps = 3000;
  // How long the car waits pushed on (still red); how long it may take to
  // drive on over the line once the light is green, where its twin drove
  // the road clean and where the twin itself hit the walls.
  constexpr int kPushedSteps = 200, kGreenSteps = 300, kRoughGreenSteps = 1000;
  // A car run into: the time the other car has to reach it; how long after
  // the first contact the other car's speed is watched, and the share of
  // its speed it keeps at least meanwhile (a car it hits takes some of its
  // speed, a wall all of it); how long the run-into car has to come to rest
  // after a contact, and then stands before the light turns green.
  constexpr int kRamSteps = 300, kRamWatchSteps = 30, kRestAfterRamSteps = 600, kStandAfterRamSteps = 150;
  constexpr float kRamKeeps = 0.1f;
  // Where the other car starts: this far behind the car along the road,
  // centre to centre (the two touch at 50).
  constexpr float kRamRunUp = 80.0f;
  // The speed the driver holds `gap` units before a line (the braking
  // curve), and the room braking at 6 m/s² takes from `v` to stand 5 units
  // before the line.
  const auto line_speed = [](float gap) {
    return std::max(std::sqrt(1.2f * std::max(gap - 11.5f, 0.0f)) - 3.0f, 0.0f);
  };
  const auto stopping_room = [](float v) { return v * v / 1.2f + 5.0f; };
  const auto speed = [](const CarState& car) { return std::hypot(car.velocity.x, car.velocity.z); };
  const auto along = [&](const CarState& car, float near) {
    return road.line.distance_along(car.position, near, 60.0f);
  };

  EngineHarness h = road.plain;
  h.stage.waypoints = run.waypoints(road);
  for (std::size_t w : lines) h.stage.waypoints[w].kind = 10;
  // Where the car is from the line of waypoint w, straight across the road
  // there: how far ahead of it, and whether it crosses it in a step (within
  // the road's width).
  const auto ahead_of = [&](std::size_t w, const CarState& car) {
    const Point3 p = road.line.point_at(run.along(w));
    const float heading = road.line.heading_at(run.along(w));
    return (p.x - car.position.x) * std::sin(heading) + (p.z - car.position.z) * std::cos(heading);
  };
  const auto crossing = [&](std::size_t w, const CarState& car, bool was_ahead) {
    const Point3 p = road.line.point_at(run.along(w));
    const float heading = road.line.heading_at(run.along(w));
    return was_ahead && ahead_of(w, car) <= 0.0f &&
           std::fabs((car.position.x - p.x) * std::cos(heading) - (car.position.z - p.z) * std::sin(heading)) <=
               kRoadHalfWidth;
  };
  // How far the car is from the line: along the road, and at least as far
  // as straight ahead of it (a car cutting inside a bend just before the
  // line reaches it later than the middle of the road)...
  const auto gap_to = [&](std::size_t w, const CarState& car, float car_at) {
    return std::max(run.along(w) - car_at, ahead_of(w, car));
  };
  // ...and no farther than straight to the line's middle, for a car that
  // cuts a corner before it.
  const auto room_to = [&](std::size_t w, const CarState& car, float car_at) {
    const Point3 p = road.line.point_at(run.along(w));
    return std::min(gap_to(w, car, car_at), std::hypot(p.x - car.position.x, p.z - car.position.z));
  };
  const float last_at = run.along(lines.back());
  const float start = std::max(30.0f, run.along(lines.front()) - 350.0f);
  h.add_car_at(test::harness_car_config(), road.line.point_at(start), road.line.heading_at(start), true);

  // The car under a green light all the way: where it is, how fast and
  // whether against a wall after each step, how far it has driven, and
  // when it crosses each line; and the car as each red light finds it.
  CarState& car = h.cars.front();
  car.is_traffic = true;
  car.ai.mode = 0;
  car.ai.skill = run.cruise * kKmhPerMs / car.config.top_speed;
  car.velocity = {run.cruise * std::sin(car.heading), 0.0f, run.cruise * std::cos(car.heading)};
  struct Frame {
    float at = 0.0f, speed = 0.0f, driven = 0.0f;
    bool wall = false;
  };
  std::vector<Frame> frames{{start, run.cruise, 0.0f, false}};
  std::vector<int> green_crosses(lines.size(), -1);  // the step
  std::vector<std::pair<int, CarState>> found_by(reds.size(), {-1, CarState{}});
  std::vector<bool> ahead(lines.size(), true);
  for (int step = 0; step < kSteps && frames.back().at < last_at + 30.0f; ++step) {
    for (std::size_t r = 0; r < reds.size(); ++r) {
      if (found_by[r].first < 0 && gap_to(lines.front(), car, frames.back().at) <= reds[r].at) {
        found_by[r] = {step, car};
      }
    }
    const Point3 was = car.position;
    h.step();
    const float driven = frames.back().driven + std::hypot(car.position.x - was.x, car.position.z - was.z);
    frames.push_back({along(car, frames.back().at), speed(car), driven, car.wall_contact});
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (green_crosses[i] < 0 && crossing(lines[i], car, ahead[i])) green_crosses[i] = step + 1;
      ahead[i] = ahead_of(lines[i], car) > 0.0f;
    }
  }
  // A road the car cannot drive with the light green does not count.
  if (frames.back().at < last_at + 30.0f) return;

  for (std::size_t r = 0; r < reds.size(); ++r) {
    const RedLight& red = reds[r];
    const int red_step = found_by[r].first;
    if (red_step < 0) continue;
    ++runs;
    run.red = red;
    const std::string what = describe(run);
    h.cars = {found_by[r].second};
    h.cars.reserve(2);  // the car that runs into it, if any
    h.contacts = true;
    CarState& held = h.cars.front();
    held.ai.mode = kAiStopAtLines;
    float at = frames[static_cast<std::size_t>(red_step)].at;
    const float red_speed = speed(held);
    // The room the car had to each line: along the road, or along the way
    // it makes when it cuts a corner (its green twin's way to the line).
    std::vector<float> red_room;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const float gap = gap_to(lines[i], held, at);
      red_room.push_back(green_crosses[i] < 0
                             ? gap
                             : std::min(gap, frames[static_cast<std::size_t>(green_crosses[i])].driven -
                                                 frames[static_cast<std::size_t>(red_step)].driven));
    }
    // How fast its twin went where, and whether it kept off the walls.
    std::vector<std::pair<float, float>> free_speed;  // (along the road, m/s), in order
    bool clean = true;
    for (std::size_t i = static_cast<std::size_t>(red_step); i < frames.size(); ++i) {
      free_speed.emplace_back(free_speed.empty() ? frames[i].at : std::max(frames[i].at, free_speed.back().first),
                              frames[i].speed);
      clean = clean && !frames[i].wall;
    }

    // The car waits under the red light; once it has waited, it may be
    // pushed on or run into (still red), and then the light turns green. Its line is
    // the first of the lines, or the one that holds it from the first step.
    enum class Phase { red, pushed, rammed, green } phase = Phase::red;
    int phase_step = 0, end_step = kSteps;  // when the phase began; when the run ends at the latest
    std::size_t line = 0;
    std::vector<std::pair<std::string, std::string>> found;  // kind, detail
    bool slowed = false, walled = false, done = false, let_go = false;
    std::vector<bool> was_ahead;
    for (std::size_t w : lines) was_ahead.push_back(ahead_of(w, held) > 0.0f);
    int still = 0, rest_step = -1;
    float rest_at = 0.0f, most_at = 0.0f, rest_gap = 0.0f, rest_room = 0.0f;
    // From the moment it first comes down to a crawl going forward: how
    // far it has gone along its heading (back counting against it), and
    // the farthest it has rolled back from the farthest it has gone. A car
    // that hits a wall or backs out of one it got stuck against is not
    // waiting: that starts afresh.
    bool crawled = false;
    float travel = 0.0f, farthest = 0.0f, back = 0.0f;
    // Run into: the first contact (step, and where the car was along the
    // road), the other car's lowest speed after it, and when and where the
    // car stood still last since a contact.
    int ram_step = -1, stand_step = -1;
    float pushed_at = 0.0f, ram_at = 0.0f, rammer_low = std::numeric_limits<float>::infinity(), stand_at = 0.0f;
    bool own_power = false;
    int now = red_step;  // the step being run
    // Green: whether the car stood past its line, and where it was then.
    bool past_line = false;
    float green_at = 0.0f;
    // The other car: at the run-in speed, aiming at the car, until the
    // first contact; then it coasts, and half a second later it brakes.
    const auto rammer_controls = [&](std::size_t i) {
      if (i != 1) return CarControls{};
      const CarState& c = h.cars[1];
      const float forward = c.velocity.x * std::sin(c.heading) + c.velocity.z * std::cos(c.heading);
      const float aim = std::atan2(held.position.x - c.position.x, held.position.z - c.position.z);
      CarControls out{.steer = std::clamp(2.5f * wrap_angle(aim - c.heading), -1.0f, 1.0f)};
      if (ram_step < 0) {
        out.throttle = forward < red.rammed_at ? 1.0f : 0.0f;
      } else if (now - ram_step >= 50) {
        out.steer = 0.0f;
        out.brake = forward > 0.5f ? 1.0f : 0.0f;
        out.hold = forward <= 0.5f;
      } else {
        out.steer = 0.0f;
      }
      return out;
    };
    for (int step = red_step; step < end_step && !done; ++step) {
      const Point3 was = held.position;
      const std::int32_t was_held_by = held.ai.held_line;
      const float speed_was = speed(held);
      now = step;
      h.step(rammer_controls);
      if (step == red_step) {
        const auto holding = std::find(lines.begin(), lines.end(), static_cast<std::size_t>(held.ai.held_line));
        if (holding != lines.end()) line = static_cast<std::size_t>(holding - lines.begin());
      }
      at = along(held, at);
      const std::size_t w = lines[line];
      const float gap = gap_to(w, held, at);
      if (phase == Phase::green) {
        // Over the line in good time (on along the road, for a car pushed
        // over it), and without backing up where its twin drove the road
        // clean.
        if (crossing(w, held, was_ahead[line]) || (past_line && at > green_at + 30.0f)) done = true;
        was_ahead[line] = ahead_of(w, held) > 0.0f;
        if (clean && held.ai.reverse_time > 0.0f) {
          found.emplace_back("backed up when the light turned green", fmt::format("{:.1f} units before it", gap));
          done = true;
        }
        if (!done && step + 1 >= end_step) {
          found.emplace_back("did not drive on over the line at green",
                             fmt::format("{:.1f} units before it after {} s", gap, (step - phase_step) / 100));
        }
        continue;
      }
      // The line that holds the car lets it go only once it has reached it.
      if (!let_go && was_held_by >= 0 && held.ai.held_line != was_held_by &&
          ahead_of(static_cast<std::size_t>(was_held_by), held) > 5.0f) {
        found.emplace_back("the line that held it let it go before it reached it",
                           fmt::format("{:.1f} units before it",
                                       ahead_of(static_cast<std::size_t>(was_held_by), held)));
        let_go = true;
      }
      if (phase == Phase::pushed || phase == Phase::rammed) {
        // Pushed on, the light still red: it never goes faster but by a push
        // and, pushed by hand at 1 m/s, rolls on no farther than its brakes
        // take it from there (over the line, too, where the push leaves it
        // there).
        was_ahead[line] = ahead_of(w, held) > 0.0f;
        const bool touched = std::any_of(h.last_contacts.begin(), h.last_contacts.end(),
                                         [](const EngineHarness::Contact& c) { return c.impact > 0.01f; });
        if (!touched && !own_power && speed(held) > speed_was + 0.01f) {
          found.emplace_back("drove on when pushed, the light still red",
                             fmt::format("{:.2f} to {:.2f} m/s", speed_was, speed(held)));
          own_power = true;
        }
        if (phase == Phase::pushed) {
          if (at > pushed_at + 1.5f) {
            found.emplace_back("rolled on farther than its brakes allow when pushed on",
                               fmt::format("{:.1f} units", at - pushed_at));
            done = true;
          } else if (step >= phase_step + kPushedSteps) {
            past_line = ahead_of(w, held) <= 0.0f;
            green_at = at;
            phase = Phase::green;
            phase_step = step;
            end_step = step + 1 + (clean ? kGreenSteps : kRoughGreenSteps);
            held.ai.mode = 0;
          }
          continue;
        }
        // Run into: pushed as any car is, wherever that takes it (over the
        // line, too), braking to rest and standing there until green; the
        // other car slowed, not stopped dead.
        const CarState& rammer = h.cars[1];
        if (ram_step < 0) {
          if (touched) {
            ram_step = step;
            ram_at = rest_at;
          } else if (step >= phase_step + kRamSteps) {
            found.emplace_back("was never reached by the car running into it", "");
            done = true;
          }
          if (!touched) continue;
        }
        if (step <= ram_step + kRamWatchSteps) {
          rammer_low = std::min(rammer_low, speed(rammer));
          if (step == ram_step + kRamWatchSteps && rammer_low < kRamKeeps * red.rammed_at) {
            found.emplace_back("stopped the car running into it dead",
                               fmt::format("from {} to {:.2f} m/s", red.rammed_at, rammer_low));
          }
        }
        if (touched || speed(held) >= 0.01f) {
          stand_step = -1;
        } else if (stand_step < 0) {
          stand_step = step;
          stand_at = at;
        }
        if (stand_step >= 0 && step >= stand_step + kStandAfterRamSteps) {
          if (std::fabs(stand_at - ram_at) < 3.0f) {
            found.emplace_back("was not moved by the car running into it",
                               fmt::format("{:.1f} units", stand_at - ram_at));
          }
          past_line = ahead_of(w, held) <= 0.0f;
          green_at = at;
          phase = Phase::green;
          phase_step = step;
          end_step = step + 1 + kRoughGreenSteps;
          held.ai.mode = 0;
          // The other car has gone its way (head on, it stood in the way).
          h.cars.pop_back();
          h.ai_driven.pop_back();
        } else if (step >= ram_step + kRestAfterRamSteps) {
          found.emplace_back("did not come to rest after it was pushed",
                             fmt::format("{:.2f} m/s {:.1f} units before the line", speed(held), gap));
          done = true;
        }
        continue;
      }
      // Slower than its twin at the same moment, before either of them has
      // touched a wall: braking for the line.
      const auto twin = static_cast<std::size_t>(step + 1);
      walled = walled || held.wall_contact || twin >= frames.size() || frames[twin].wall;
      if (!walled) slowed = slowed || speed(held) < frames[twin].speed;
      // Lines before its own that it could stop for.
      for (std::size_t i = 0; i < line; ++i) {
        if (crossing(lines[i], held, was_ahead[i]) && stopping_room(red_speed) < red_room[i] - 15.0f) {
          found.emplace_back("ran a red line it could stop for",
                             fmt::format("{:.1f} m/s {:.0f} units before it", red_speed, red_room[i]));
        }
        was_ahead[i] = ahead_of(lines[i], held) > 0.0f;
      }
      if (crossing(w, held, was_ahead[line])) {
        if (stopping_room(red_speed) < red_room[line] - 15.0f) {
          found.emplace_back("ran a red line it could stop for",
                             fmt::format("{:.1f} m/s {:.0f} units before it", red_speed, red_room[line]));
        }
        if (slowed) found.emplace_back("slowed for a red line, then ran it", "");
        // On the straight before the corner the room is exact.
        if (!slowed && run.before >= 0.0f && stopping_room(red_speed) < red_room[line] - 2.0f) {
          found.emplace_back("went on without braking for a red line it could stop for",
                             fmt::format("{:.1f} m/s {:.0f} units before it", red_speed, red_room[line]));
        }
        done = true;
      }
      was_ahead[line] = ahead_of(w, held) > 0.0f;
      if (gap < -30.0f) done = true;  // went round the line, where the road turns back beside it
      const auto i = std::lower_bound(free_speed.begin(), free_speed.end(), std::pair{at, 0.0f});
      const float free = i == free_speed.end() ? free_speed.back().second : i->second;
      if (!done && clean && std::isinf(red.at) &&
          speed(held) < std::min(free, line_speed(room_to(w, held, at))) - 1.0f) {
        found.emplace_back("slower than the road and the line allow", fmt::format("{:.0f} before the line", gap));
        done = true;
      }
      if (held.wall_contact || held.ai.reverse_time > 0.0f) {
        crawled = false;
        travel = farthest = 0.0f;
      } else if (crawled) {
        travel +=
            (held.position.x - was.x) * std::sin(held.heading) + (held.position.z - was.z) * std::cos(held.heading);
        farthest = std::max(farthest, travel);
        back = std::max(back, farthest - travel);
      } else {
        const float forward = held.velocity.x * std::sin(held.heading) + held.velocity.z * std::cos(held.heading);
        crawled = forward >= 0.0f && speed(held) < 1.0f;
      }
      // At rest for half a second: where, and whether it stays there for
      // one more; then it is pushed on, or the light turns green.
      if (speed(held) < 0.1f) {
        if (still++ == 0) {
          rest_at = most_at = at;
          rest_gap = gap;
          rest_room = room_to(w, held, at);
        }
      } else if (still < 50) {
        still = 0;
      }
      most_at = std::max(most_at, at);
      if (!done && still == 50) rest_step = step;
      if (!done && rest_step >= 0 && step == rest_step + 100) {
        if (rest_gap < 5.0f || rest_room > 30.0f) {
          found.emplace_back("stood outside 5-30 units before the line",
                             fmt::format("{:.1f} to {:.1f}", rest_room, rest_gap));
          done = true;
        } else if (red.rammed_at > 0.0f) {
          // The other car, behind it on the road (or ahead, coming the
          // other way) at its run-in speed.
          const float from = red.head_on ? at + kRamRunUp : at - kRamRunUp;
          const float heading = road.line.heading_at(from) + (red.head_on ? kPi : 0.0f);
          CarState& rammer = h.cars[h.add_car_at(test::harness_car_config(), road.line.point_at(from), heading)];
          rammer.velocity = {red.rammed_at * std::sin(heading), 0.0f, red.rammed_at * std::cos(heading)};
          phase = Phase::rammed;
          phase_step = step;
          end_step = kSteps + kRamSteps + kRestAfterRamSteps + kRoughGreenSteps;
        } else if (red.pushed_to > 0.0f) {
          // Pushed on along its heading, still rolling a little.
          const float fx = std::sin(held.heading), fz = std::cos(held.heading);
          held.position.x += (gap - red.pushed_to) * fx;
          held.position.z += (gap - red.pushed_to) * fz;
          held.velocity = {fx, 0.0f, fz};
          at = along(held, at);
          pushed_at = at;
          was_ahead[line] = ahead_of(w, held) > 0.0f;
          phase = Phase::pushed;
          phase_step = step;
          end_step = kSteps + kPushedSteps + kRoughGreenSteps;
        } else {
          phase = Phase::green;
          phase_step = step;
          end_step = step + 1 + (clean ? kGreenSteps : kRoughGreenSteps);
          held.ai.mode = 0;
        }
      }
    }
    if (back > 1.0f || (rest_step >= 0 && most_at > rest_at + 1.0f)) {
      found.emplace_back("moved more than a unit while it waited",
                         fmt::format("{:.1f} back, {:.1f} on", back, rest_step >= 0 ? most_at - rest_at : 0.0f));
    }
    if (!done && phase == Phase::red) {
      found.emplace_back("neither stood nor went on",
                         fmt::format("{:.0f} before the line", run.along(lines[line]) - at));
    }
    for (const auto& [kind, detail] : found) faults[kind].push_back(what + (detail.empty() ? "" : ": " + detail));
  }
}

TEST(EngineHarness, TrafficStopsForEveryRedLineItCanStopForAndWaitsWithoutRollingBack) {
  // Waypoints 50 or more apart do not lead a car round a sharp corner of
  // more than a right angle (it cuts across, into the walls), so those are
  // left out.
  constexpr Corner kCorners[] = {{0, 0},    {45, 0},   {90, 0},    {120, 0},  {150, 0}, {90, 50},
                                 {180, 50}, {90, 150}, {180, 150}, {45, 400}, {90, 400}};
  constexpr float kSpacings[] = {2, 10, 50, 150};
  constexpr float kLines[] = {200, 20, -0.1f, -20, -50, -100, -600};  // units before the corner
  constexpr float kCruises[] = {5, 9, 12.5f, 15, 18};                 // m/s
  struct Red {
    float at;  // units before the line
    std::vector<float> cruises;
  };
  constexpr float kAllAlong = std::numeric_limits<float>::infinity();
  const Red kReds[] = {
      {kAllAlong, {5, 9, 12.5f, 15, 18}}, {20, {5, 9}}, {40, {5, 9}}, {70, {5, 12.5f}}, {150, {12.5f, 18}}};
  // Every kSample-th road, line and speed in the order of the loops below
  // (a count prime to the number of speeds, so that each road and line
  // meets every speed in turn), with each red light for that speed.
  constexpr int kSample = 7;
  // And runs of their own, each of a fault once found.
  const LightRun kRuns[] = {
      // Into a sharp corner whose point no waypoint marks: the car's place
      // along the road, and so the distance to the line, follows the car
      // into the corner and no farther.
      {{150, 0}, 1, -80, 14, {199}, 1, 0.6f},
      {{135, 0}, 2, -80, 12, {199}, 1, 0.3f},
      // A line as far along the road as a car at 19 m/s needs to stop,
      // farther than 300 units.
      {{0, 0}, 50, 200, 19, {312}},
      // Held just past a sharp corner, with waypoints far apart there.
      {{165, 0}, 20, -20, 12, {kAllAlong}},
      // Lines 8 units apart in a bend: the first that holds the car holds
      // it until it reaches it.
      {{90, 50}, 2, -20, 16, {100}, 3},
      {{180, 50}, 1, 20, 9, {70}, 3},
      // Pushed on to 2.2 units before its line as it waits, as by a car
      // running into it: that is not reaching the line.
      {{0, 0}, 10, 200, 12.5f, {kAllAlong, 2.2f}},
      {{90, 50}, 2, -20, 9, {kAllAlong, 2.2f}},
      // Run into from behind as it waits, on a straight road and in a bend
      // (a line just past the end of a half circle of radius 150).
      {{0, 0}, 10, 200, 12.5f, {kAllAlong, 0, 5}},
      {{0, 0}, 10, 200, 12.5f, {kAllAlong, 0, 10}},
      {{0, 0}, 10, 200, 12.5f, {kAllAlong, 0, 20}},
      {{180, 150}, 2, -0.1f, 9, {kAllAlong, 0, 5}},
      {{180, 150}, 2, -0.1f, 9, {kAllAlong, 0, 10}},
      {{180, 150}, 2, -0.1f, 9, {kAllAlong, 0, 20}},
      // And head on: pushed back, it neither drives on backwards nor
      // forwards.
      {{0, 0}, 10, 200, 12.5f, {kAllAlong, 0, 10, true}},
  };

  Faults faults;
  int runs = 0, sample = 0;
  for (const Corner& corner : kCorners) {
    const LightRoad road = light_road(corner);
    for (float spacing : kSpacings) {
      if (corner.radius == 0.0f && corner.degrees > 90.0f && spacing > 10.0f) continue;
      LightRun run{corner, spacing};
      const std::vector<Waypoint> w = run.waypoints(road);
      std::vector<std::size_t> lines;
      for (float before : kLines) {
        const std::optional<std::size_t> line = line_waypoint(road, run, w, before);
        if (!line) continue;
        if (std::find(lines.begin(), lines.end(), *line) == lines.end()) lines.push_back(*line);
        if (corner.degrees == 0.0f) break;  // on a straight road one line is as good as another
      }
      for (std::size_t line : lines) {
        const float line_at = run.along(line);
        run.before = line_at <= kRoadBefore ? kRoadBefore - line_at : -(line_at - road.corner_end);
        for (float cruise : kCruises) {
          if (sample++ % kSample != 0) continue;
          run.cruise = cruise;
          std::vector<RedLight> reds;
          for (const Red& red : kReds) {
            if (std::find(red.cruises.begin(), red.cruises.end(), cruise) != red.cruises.end()) {
              reds.push_back({red.at});
            }
          }
          run_lights(road, run, std::span(&line, 1), reds, faults, runs);
        }
      }
    }
  }
  for (const LightRun& run : kRuns) {
    const LightRoad road = light_road(run.corner);
    const std::vector<Waypoint> w = run.waypoints(road);
    std::vector<std::size_t> lines;
    for (int k = 0; k < run.lines; ++k) {
      const std::optional<std::size_t> line = line_waypoint(road, run, w, run.before - 8.0f * static_cast<float>(k));
      ASSERT_TRUE(line) << describe(run);
      lines.push_back(*line);
    }
    const int before = runs;
    run_lights(road, run, lines, std::span(&run.red, 1), faults, runs);
    EXPECT_EQ(runs, before + 1) << describe(run) << ": the road cannot be driven, or the light never turned red";
  }
  for (const auto& [kind, cases] : faults) {
    ADD_FAILURE() << kind << " in " << cases.size() << " of " << runs << " runs, as in\n  " << cases.front()
                  << (cases.size() > 1 ? "\n  " + cases.back() : "");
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

