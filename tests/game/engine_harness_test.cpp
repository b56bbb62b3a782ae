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

// One run of the table below: a traffic car cruising towards a stop line
// whose light turns red as it comes.
struct LightRun {
  float corner = 0.0f;   // degrees
  float radius = 0.0f;   // of the corner's arc; 0: a sharp corner
  float spacing = 0.0f;  // of the waypoints
  float before = 0.0f;   // how far the line lies before the corner's start (negative: past its end)
  float cruise = 0.0f;   // m/s
  float red_at = 0.0f;   // how far before the line the light turns red; infinite: red all along
};

std::string describe(const LightRun& r) {
  return fmt::format(
      "{} degree {}, waypoints every {}, line {:.0f} units {} it, {} m/s, red {}", r.corner,
      r.radius > 0.0f ? fmt::format("corner of radius {}", r.radius) : std::string("sharp corner"), r.spacing,
      std::fabs(r.before), r.before >= 0.0f ? "before" : "past", r.cruise,
      std::isinf(r.red_at) ? std::string("all along") : fmt::format("{} units before the line", r.red_at));
}

TEST(EngineHarness, TrafficStopsForEveryRedLineItCanStopForAndWaitsWithoutRollingBack) {
  // The road: 600 units straight, the corner, 800 units straight, 140 wide
  // between walls; waypoints at the given spacing from the corner's start
  // on; the line at the waypoint nearest to its place, where the waypoints
  // run straight on (where they turn, as at the point of a sharp corner,
  // a line would lie across the road in no one direction). Waypoints 50 or
  // more apart do not lead a car round a sharp corner of more than a right
  // angle (it cuts across, into the walls), so those are left out.
  struct Corner {
    float degrees, radius;
  };
  constexpr Corner kCorners[] = {{0, 0},    {45, 0},   {90, 0},    {120, 0},  {150, 0}, {90, 50},
                                 {180, 50}, {90, 150}, {180, 150}, {45, 400}, {90, 400}};
  constexpr float kSpacings[] = {2, 10, 50, 150};
  constexpr float kLines[] = {200, 20, -0.1f, -20, -50, -100, -600};  // units before the corner
  constexpr float kCruises[] = {5, 9, 12.5f, 15, 18};                 // m/s
  struct Red {
    float at;  // units before the line
    std::vector<float> cruises;
  };
  const Red kReds[] = {{std::numeric_limits<float>::infinity(), {5, 9, 12.5f, 15, 18}},
                       {20, {5, 9}},
                       {40, {5, 9}},
                       {70, {5, 12.5f}},
                       {150, {12.5f, 18}}};
  constexpr float kBefore = 600.0f, kAfter = 800.0f, kHalfWidth = 70.0f;
  constexpr int kSteps = 3000;
  // Every kSample-th road, line and speed in the order of the loops below
  // (a count prime to the number of speeds, so that each road and line
  // meets every speed in turn), with each red light for that speed.
  constexpr int kSample = 7;

  // The speed the driver holds `gap` units before a line (the braking
  // curve), and the room braking at 6 m/s² takes from `v` to stand 5 units
  // before the line.
  const auto line_speed = [](float gap) {
    return std::max(std::sqrt(1.2f * std::max(gap - 11.5f, 0.0f)) - 3.0f, 0.0f);
  };
  const auto stopping_room = [](float v) { return v * v / 1.2f + 5.0f; };
  const auto speed = [](const CarState& car) { return std::hypot(car.velocity.x, car.velocity.z); };

  std::map<std::string, std::vector<std::string>> faults;  // kind: the runs
  int runs = 0, sample = 0;
  for (const Corner& corner : kCorners) {
    test::CentreLine road;
    road.straight(kBefore, 50.0f);
    if (corner.radius > 0.0f) {
      road.arc(corner.degrees, corner.radius, std::max(20.0f, corner.radius * 0.1f));
    } else if (corner.degrees > 0.0f) {
      road.corner(corner.degrees);
    }
    const float corner_end = road.length();
    road.straight(kAfter, 50.0f);
    const EngineHarness plain = EngineHarness::around_corners(road, 2.0f * kHalfWidth);
    const auto along = [&](const CarState& car, float near) { return road.distance_along(car.position, near, 60.0f); };

    for (float spacing : kSpacings) {
      if (corner.radius == 0.0f && corner.degrees > 90.0f && spacing > 10.0f) continue;
      EngineHarness marked = plain;
      marked.stage.waypoints = test::waypoints_along(road, spacing, kBefore);
      const std::vector<Waypoint>& w = marked.stage.waypoints;
      const float first = kBefore - std::floor(kBefore / spacing) * spacing;
      std::vector<std::size_t> lines;
      for (float d : kLines) {
        const float place = d >= 0.0f ? kBefore - d : corner_end - d;
        const auto line = static_cast<std::size_t>(std::lround((place - first) / spacing));
        if (line < 1 || line + 1 >= w.size()) continue;
        const Point3 &a = w[line - 1].position, &b = w[line].position, &c = w[line + 1].position;
        const float turn = wrap_angle(std::atan2(c.x - b.x, c.z - b.z) - std::atan2(b.x - a.x, b.z - a.z));
        if (std::fabs(turn) > 10.0f * kDegreesToRadians) continue;
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
        if (corner.degrees == 0.0f) break;  // on a straight road one line is as good as another
      }
      for (std::size_t line : lines) {
        const float line_at = first + spacing * static_cast<float>(line);
        // Where the car is from the line straight across the road there:
        // how far ahead of it, and how far to one side of its middle.
        const Point3 line_point = road.point_at(line_at);
        const float line_heading = road.heading_at(line_at);
        const auto ahead_of_line = [&](const CarState& car) {
          return (line_point.x - car.position.x) * std::sin(line_heading) +
                 (line_point.z - car.position.z) * std::cos(line_heading);
        };
        const auto crossing = [&](const CarState& car, bool was_ahead) {
          return was_ahead && ahead_of_line(car) <= 0.0f &&
                 std::fabs((car.position.x - line_point.x) * std::cos(line_heading) -
                           (car.position.z - line_point.z) * std::sin(line_heading)) <= kHalfWidth;
        };
        // How far the car is from the line: along the road, and at least as
        // far as straight ahead of it (a car cutting inside a bend just
        // before the line reaches it later than the middle of the road)...
        const auto gap_to_line = [&](const CarState& car, float car_at) {
          return std::max(line_at - car_at, ahead_of_line(car));
        };
        // ...and no farther than straight to the line's middle, for a car
        // that cuts a corner before it.
        const auto room_to_line = [&](const CarState& car, float car_at) {
          return std::min(gap_to_line(car, car_at),
                          std::hypot(line_point.x - car.position.x, line_point.z - car.position.z));
        };
        const float start = std::max(30.0f, line_at - 350.0f);
        EngineHarness h = marked;
        h.stage.waypoints[line].kind = 10;
        h.add_car_at(test::harness_car_config(), road.point_at(start), road.heading_at(start), true);
        const CarState placed = h.cars.front();

        for (float cruise : kCruises) {
          if (sample++ % kSample != 0) continue;
          // The car under a green light all the way: where it is, how fast
          // and whether against a wall after each step, how far it has
          // driven, and when it crosses the line; and the car as each red
          // light finds it.
          h.cars = {placed};
          CarState& car = h.cars.front();
          car.is_traffic = true;
          car.ai.mode = 0;
          car.ai.skill = cruise * kKmhPerMs / car.config.top_speed;
          car.velocity = {cruise * std::sin(car.heading), 0.0f, cruise * std::cos(car.heading)};
          struct Frame {
            float at = 0.0f, speed = 0.0f, driven = 0.0f;
            bool wall = false;
          };
          std::vector<Frame> frames{{start, cruise, 0.0f, false}};
          int green_crosses = -1;  // the step
          std::vector<std::pair<int, CarState>> reds(std::size(kReds), {-1, CarState{}});
          bool ahead = true;
          for (int step = 0; step < kSteps && frames.back().at < line_at + 30.0f; ++step) {
            for (std::size_t r = 0; r < std::size(kReds); ++r) {
              if (reds[r].first < 0 && gap_to_line(car, frames.back().at) <= kReds[r].at) reds[r] = {step, car};
            }
            const Point3 was = car.position;
            h.step();
            const float driven = frames.back().driven + std::hypot(car.position.x - was.x, car.position.z - was.z);
            frames.push_back({along(car, frames.back().at), speed(car), driven, car.wall_contact});
            if (green_crosses < 0 && crossing(car, ahead)) green_crosses = step + 1;
            ahead = ahead_of_line(car) > 0.0f;
          }
          // A road the car cannot drive with the light green does not count.
          if (frames.back().at < line_at + 30.0f) continue;

          for (std::size_t r = 0; r < std::size(kReds); ++r) {
            const Red& red = kReds[r];
            const int red_step = reds[r].first;
            if (red_step < 0 || std::find(red.cruises.begin(), red.cruises.end(), cruise) == red.cruises.end())
              continue;
            ++runs;
            const std::string what =
                describe({corner.degrees, corner.radius, spacing,
                          line_at <= kBefore ? kBefore - line_at : -(line_at - corner_end), cruise, red.at});
            h.cars = {reds[r].second};
            CarState& held = h.cars.front();
            held.ai.mode = kAiStopAtLines;
            float at = frames[static_cast<std::size_t>(red_step)].at;
            const float red_speed = speed(held);
            // The room the car had: along the road, or along the way it
            // makes when it cuts a corner (its green twin's way to the line).
            const float red_room = green_crosses < 0 ? gap_to_line(held, at)
                                                     : std::min(gap_to_line(held, at),
                                                                frames[static_cast<std::size_t>(green_crosses)].driven -
                                                                    frames[static_cast<std::size_t>(red_step)].driven);
            // How fast its twin went where, and whether it kept off the walls.
            std::vector<std::pair<float, float>> free_speed;  // (along the road, m/s), in order
            bool clean = true;
            for (std::size_t i = static_cast<std::size_t>(red_step); i < frames.size(); ++i) {
              free_speed.emplace_back(
                  free_speed.empty() ? frames[i].at : std::max(frames[i].at, free_speed.back().first), frames[i].speed);
              clean = clean && !frames[i].wall;
            }

            std::vector<std::pair<std::string, std::string>> found;  // kind, detail
            bool slowed = false, walled = false, was_ahead = ahead_of_line(held) > 0.0f, done = false;
            int still = 0, rest_step = -1;
            float rest_at = 0.0f, most_at = 0.0f, rest_gap = 0.0f, rest_room = 0.0f;
            // From the moment it first comes down to a crawl going forward:
            // how far it has gone along its heading (back counting against
            // it), and the farthest it has rolled back from the farthest it
            // has gone. A car that hits a wall or backs out of one it got
            // stuck against is not waiting: that starts afresh.
            bool crawled = false;
            float travel = 0.0f, farthest = 0.0f, back = 0.0f;
            for (int step = red_step; step < kSteps && !done; ++step) {
              const Point3 was = held.position;
              h.step();
              at = along(held, at);
              // Slower than its twin at the same moment, before either of
              // them has touched a wall: braking for the line.
              const auto twin = static_cast<std::size_t>(step + 1);
              walled = walled || held.wall_contact || twin >= frames.size() || frames[twin].wall;
              if (!walled) slowed = slowed || speed(held) < frames[twin].speed;
              const float gap = gap_to_line(held, at);
              if (crossing(held, was_ahead)) {
                if (stopping_room(red_speed) < red_room - 15.0f) {
                  found.emplace_back("ran a red line it could stop for",
                                     fmt::format("{:.1f} m/s {:.0f} units before it", red_speed, red_room));
                }
                if (slowed) found.emplace_back("slowed for a red line, then ran it", "");
                done = true;
              }
              was_ahead = ahead_of_line(held) > 0.0f;
              if (gap < -30.0f) done = true;  // went round the line, where the road turns back beside it
              const auto i = std::lower_bound(free_speed.begin(), free_speed.end(), std::pair{at, 0.0f});
              const float free = i == free_speed.end() ? free_speed.back().second : i->second;
              if (!done && clean && std::isinf(red.at) &&
                  speed(held) < std::min(free, line_speed(room_to_line(held, at))) - 1.0f) {
                found.emplace_back("slower than the road and the line allow",
                                   fmt::format("{:.0f} before the line", gap));
                done = true;
              }
              if (held.wall_contact || held.ai.reverse_time > 0.0f) {
                crawled = false;
                travel = farthest = 0.0f;
              } else if (crawled) {
                travel += (held.position.x - was.x) * std::sin(held.heading) +
                          (held.position.z - was.z) * std::cos(held.heading);
                farthest = std::max(farthest, travel);
                back = std::max(back, farthest - travel);
              } else {
                const float forward =
                    held.velocity.x * std::sin(held.heading) + held.velocity.z * std::cos(held.heading);
                crawled = forward >= 0.0f && speed(held) < 1.0f;
              }
              // At rest for half a second: where, and whether it stays there
              // for one more.
              if (speed(held) < 0.1f) {
                if (still++ == 0) {
                  rest_at = most_at = at;
                  rest_gap = gap;
                  rest_room = room_to_line(held, at);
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
                }
                done = true;
              }
            }
            if (back > 1.0f || (rest_step >= 0 && most_at > rest_at + 1.0f)) {
              found.emplace_back("moved more than a unit while it waited",
                                 fmt::format("{:.1f} back, {:.1f} on", back, rest_step >= 0 ? most_at - rest_at : 0.0f));
            }
            if (!done)
              found.emplace_back("neither stood nor went on", fmt::format("{:.0f} before the line", line_at - at));
            for (const auto& [kind, detail] : found)
              faults[kind].push_back(what + (detail.empty() ? "" : ": " + detail));
          }
        }
      }
    }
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
