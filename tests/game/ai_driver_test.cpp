#include "game/ai_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "game/car.h"
#include "game/track.h"
#include "support/engine_harness.h"
#include "support/stage_geometry.h"

namespace torvane {
namespace {

constexpr float kDt = 0.01f;

Waypoint waypoint(float x, float z, std::int32_t next, std::int32_t kind = 0) {
  Waypoint w;
  w.position = {x, 0.0f, z};
  w.next = next;
  w.kind = kind;
  return w;
}

// Waypoints along +z at the given z values, each linked to the following.
Stage line_stage(std::initializer_list<float> zs) {
  Stage s;
  std::int32_t i = 0;
  const auto n = static_cast<std::int32_t>(zs.size());
  for (float z : zs) {
    ++i;
    s.waypoints.push_back(waypoint(0.0f, z, i < n ? i : -1));
  }
  return s;
}

CarState car_at(float x, float z, float heading, float speed) {
  CarState car;
  car.config = test::harness_car_config();
  car.position = {x, 0.0f, z};
  car.heading = heading;
  car.velocity = {speed * std::sin(heading), 0.0f, speed * std::cos(heading)};
  return car;
}

float steer_towards(float dx, float dz) { return std::clamp(2.5f * std::atan2(dx, dz), -1.0f, 1.0f); }

TEST(AiDriver, NoWaypointsGiveZeroControls) {
  Stage empty;
  CarState car = car_at(0, 0, 0, 10);
  AiDriver ai;
  CarControls c = ai_follow_path(ai, empty, car, kDt);
  EXPECT_EQ(c.steer, 0.0f);
  EXPECT_EQ(c.throttle, 0.0f);
  EXPECT_EQ(c.brake, 0.0f);
  EXPECT_EQ(ai.waypoint, -1);
}

TEST(AiDriver, TargetMovesOnOnlyWhenNotFarEnoughAhead) {
  for (auto [ahead, want] : {std::pair{21.0f, 0}, std::pair{20.0f, 1}}) {
    Stage s = line_stage({ahead, 200.0f, 400.0f});
    CarState car = car_at(0, 0, 0, 0);
    AiDriver ai;
    ai.waypoint = 0;
    ai_follow_path(ai, s, car, kDt);
    EXPECT_EQ(ai.waypoint, want) << ahead;
  }
}

TEST(AiDriver, AimsFurtherAheadTheFasterTheCarGoes) {
  // Target 0 ahead; each following waypoint lies at its own side offset, so
  // the steering tells which one is aimed at.
  Stage s;
  s.waypoints = {waypoint(0, 50, 1),   waypoint(-4, 100, 2),  waypoint(6, 150, 3),
                 waypoint(10, 200, 4), waypoint(-10, 250, 5), waypoint(0, 300, -1)};
  struct Case {
    float speed;
    std::int32_t aim;
  };
  for (const Case& k : {Case{5.0f, 1}, Case{23.0f, 2}, Case{30.0f, 3}, Case{1e30f, 5},
                        Case{std::numeric_limits<float>::infinity(), 5}}) {
    CarState car = car_at(0, 0, 0, k.speed);
    AiDriver ai;
    ai.waypoint = 0;
    CarControls c = ai_follow_path(ai, s, car, kDt);
    const Point3& p = s.waypoints[static_cast<std::size_t>(k.aim)].position;
    EXPECT_FLOAT_EQ(c.steer, steer_towards(p.x, p.z)) << k.speed;
  }
}

TEST(AiDriver, LookAheadIsBoundedOnALoop) {
  // A loop of three waypoints and a car at an absurd speed: every walk ends.
  Stage s;
  s.waypoints = {waypoint(0, 30, 1), waypoint(30, 60, 2), waypoint(-30, 60, 0)};
  for (float speed : {1e38f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    CarState car = car_at(0, 0, 0, 0);
    car.velocity = {speed, 0, speed};
    AiDriver ai;
    CarControls c = ai_follow_path(ai, s, car, kDt);
    EXPECT_EQ(c.throttle, 0.0f);
  }
}

TEST(AiDriver, NextIndexOutsideTheListCountsAsNone) {
  // Waypoint 0 points past the end of the list: it is never chosen and the
  // target stays on it instead of walking off the list.
  Stage s;
  s.waypoints = {waypoint(0, 10, 2), waypoint(0, 500, 2147483647)};
  CarState car = car_at(0, 0, 0, 0);
  AiDriver ai;
  ai_nearest_waypoint(ai, s.waypoints, car);
  EXPECT_EQ(ai.waypoint, -1);
  ai.waypoint = 0;
  ai_follow_path(ai, s, car, kDt);
  EXPECT_EQ(ai.waypoint, 0);
}

TEST(AiNearestWaypoint, PrefersWaypointsAheadAndFollowsFlags) {
  // Car at the origin facing +z. Waypoint 0 lies 10 behind (cost 100 +
  // 4000), waypoint 2 60 ahead (3600): the one ahead wins.
  Stage s;
  s.waypoints = {waypoint(0, -10, 1), waypoint(0, 1000, 4), waypoint(0, 60, 4), waypoint(0, -70, 0),
                 waypoint(0, 2000, -1)};
  CarState car = car_at(0, 0, 0, 0);
  AiDriver ai;
  ai_nearest_waypoint(ai, s.waypoints, car);
  EXPECT_EQ(ai.waypoint, 2);

  // Only 1 behind: 1 + 4000 beats 65 ahead (4225).
  s.waypoints[0] = waypoint(0, -1, 1);
  s.waypoints[2] = waypoint(0, 65, 4);
  ai_nearest_waypoint(ai, s.waypoints, car);
  EXPECT_EQ(ai.waypoint, 0);

  // Flags decide the direction where they exist; beyond them the geometry.
  ai.flags = std::make_shared<std::vector<bool>>(std::vector<bool>{false, true});
  ai_nearest_waypoint(ai, s.waypoints, car);
  EXPECT_EQ(ai.waypoint, 2);
}

TEST(AiDriver, TargetSpeedFollowsSkillAndBends) {
  // Straight: min(skill x top speed, 40 m/s); harness car top speed 50 m/s.
  Stage straight;
  for (int i = 0; i < 20; ++i) straight.waypoints.push_back(waypoint(0, 50.0f * i, i + 1 < 20 ? i + 1 : -1));
  struct Case {
    float skill, speed;
    float throttle, brake;
  };
  // skill 0.5 -> 25 m/s; skill 1 -> 40 m/s.
  const Case cases[] = {{0.5f, 24.9f, 1, 0}, {0.5f, 25.1f, 0, 0},  {0.5f, 28.1f, 0, 1},
                        {1.0f, 39.9f, 1, 0}, {-1.0f, 39.9f, 1, 0}, {1.0f, 43.1f, 0, 1}};
  for (const Case& k : cases) {
    CarState car = car_at(0, 0, 0, k.speed);
    AiDriver ai;
    ai.skill = k.skill;
    ai.waypoint = 1;
    CarControls c = ai_follow_path(ai, straight, car, kDt);
    EXPECT_EQ(c.throttle, k.throttle) << k.skill << " " << k.speed;
    EXPECT_EQ(c.brake, k.brake) << k.skill << " " << k.speed;
  }
  // A staircase of right angles: the bend sum is 10 x pi/2, so the target
  // speed is 30 / (25 pi / 2 + 1) + 10, about 10.7 m/s. The same with the
  // waypoints stored from the 21st on, so that the road runs on from the
  // last waypoint of the list to the first, as a ring's does.
  constexpr int kSteps = 24;
  for (const int first : {0, 20}) {
    const auto index = [&](int i) { return (first + i) % kSteps; };
    Stage zigzag;
    zigzag.waypoints.resize(kSteps);
    for (int i = 0; i < kSteps; ++i) {
      zigzag.waypoints[static_cast<std::size_t>(index(i))] =
          waypoint(50.0f * ((i + 1) / 2), 50.0f * (i / 2 + 1), i + 1 < kSteps ? index(i + 1) : -1);
    }
    for (auto [speed, throttle] : {std::pair{10.5f, 1.0f}, std::pair{11.0f, 0.0f}}) {
      CarState car = car_at(0, 0, 0, speed);
      AiDriver ai;
      ai.waypoint = first;
      EXPECT_EQ(ai_follow_path(ai, zigzag, car, kDt).throttle, throttle) << "from waypoint " << first << ", " << speed;
    }
  }
}

TEST(AiDriver, StopLineHoldsTheSpeedToOneTheBrakesCanStopFrom) {
  // The target speed e units before the line is sqrt(1.2 (e - 11.5)) - 3
  // m/s; the brakes come on 3 m/s above it.
  struct Case {
    float line_ahead;  // units from the car to the line
    float spacing;     // of the waypoints
    std::uint8_t mode;
    float speed;
    float throttle, brake;
    bool hold = false;
  };
  const Case cases[] = {
      {310.0f, 50.0f, 1, 30.0f, 1, 0},  // too far to stop for
      {312.0f, 50.0f, 1, 19.0f, 0, 1},  // farther than 300, but as far as the car needs to stop
      {250.0f, 50.0f, 1, 13.8f, 1, 0},  // target 13.92 m/s
      {250.0f, 50.0f, 1, 14.0f, 0, 0},
      {250.0f, 50.0f, 1, 17.0f, 0, 1},
      {250.0f, 20.0f, 1, 17.0f, 0, 1},  // seen twelve waypoints ahead
      {250.0f, 2.0f, 1, 17.0f, 0, 1},   // and 125
      {100.0f, 50.0f, 1, 7.2f, 1, 0},   // target 7.31 m/s
      {100.0f, 50.0f, 1, 7.4f, 0, 0},
      {100.0f, 50.0f, 1, 10.4f, 0, 1},
      {100.0f, 50.0f, 2, 30.0f, 1, 0},      // without the mode bit the line does not count
      {40.0f, 50.0f, 1, 0.0f, 1, 0},        // creeps up towards the line
      {19.0f, 50.0f, 1, 0.0f, 0, 0, true},  // and stands from here on
      {19.0f, 50.0f, 1, 0.4f, 0, 1},        // braking while it still rolls on
      {10.0f, 50.0f, 1, 0.0f, 0, 0, true},
      {15.0f, 50.0f, 1, -0.4f, 0, 0, true},  // rolling back it stands, where braking would drive it back
      {4.0f, 50.0f, 1, 0.0f, 1, 0},          // within 5 units it no longer counts
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.line_ahead << " " << k.spacing << " " << k.speed);
    // Waypoints along +z; the stop line at z = 400.
    Stage s;
    const int count = static_cast<int>(800.0f / k.spacing);
    for (int i = 0; i < count; ++i) s.waypoints.push_back(waypoint(0.0f, k.spacing * i, i + 1 < count ? i + 1 : -1));
    s.waypoints[static_cast<std::size_t>(400.0f / k.spacing)].kind = 10;
    CarState car = car_at(0, 400.0f - k.line_ahead, 0, k.speed);
    AiDriver ai;
    ai.mode = k.mode;
    ai.skill = 1.0f;
    ai_nearest_waypoint(ai, s.waypoints, car);
    CarControls c = ai_follow_path(ai, s, car, kDt);
    EXPECT_EQ(c.throttle, k.throttle);
    EXPECT_EQ(c.brake, k.brake);
    EXPECT_EQ(c.hold, k.hold);
  }
}

// The pedals a driver should use at a speed.
struct Pedals {
  float speed;
  float throttle, brake;
};

// A driver of full skill that has come along the road to where `car` is:
// driven with `mode` at points 5 units apart on the straight way from
// `from`, then once more at the car's own place.
AiDriver came_along(const Stage& s, const CarState& car, Point3 from, std::uint8_t mode) {
  AiDriver ai;
  ai.skill = 1.0f;
  ai.mode = mode;
  CarState at = car;
  const float dx = car.position.x - from.x, dz = car.position.z - from.z;
  const int steps = static_cast<int>(std::hypot(dx, dz) / 5.0f);
  for (int i = 0; i < steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    at.position = {from.x + t * dx, 0.0f, from.z + t * dz};
    ai_follow_path(ai, s, at, kDt);
  }
  return ai;
}

// Waypoints every 10 units along +z up to z = 200, then along +x from there.
Stage right_angle() {
  Stage s;
  for (int i = 0; i <= 20; ++i) s.waypoints.push_back(waypoint(0.0f, 10.0f * static_cast<float>(i), i + 1));
  for (int i = 1; i <= 40; ++i) {
    s.waypoints.push_back(waypoint(10.0f * static_cast<float>(i), 200.0f, i < 40 ? i + 21 : -1));
  }
  return s;
}

TEST(AiDriver, StopLinePastACornerHoldsTheCarUntilItReachesTheLine) {
  // The line 20 units past a right-angled corner. A car 2.5 units before
  // the corner, cutting inside it and turned up to 10 degrees into it, has
  // the line off to its side, 13.7 units away and no more than 5 straight
  // ahead; it still has 13.5 units of road to the line.
  Stage s = right_angle();
  s.waypoints[22].kind = 10;  // (20, 200)
  for (float degrees : {0.0f, 5.0f, 10.0f}) {
    for (const Pedals& k : {Pedals{0.0f, 0, 0}, Pedals{3.0f, 0, 1}}) {
      SCOPED_TRACE(testing::Message() << degrees << " degrees, " << k.speed << " m/s");
      const CarState car = car_at(6.5f, 197.5f, degrees * kDegreesToRadians, k.speed);
      AiDriver ai = came_along(s, car, {0.0f, 0.0f, 100.0f}, kAiStopAtLines);
      const CarControls c = ai_follow_path(ai, s, car, kDt);
      EXPECT_EQ(c.throttle, k.throttle);
      EXPECT_EQ(c.brake, k.brake);
      EXPECT_EQ(c.hold, k.speed == 0.0f);
    }
  }
}

// Waypoints every 10 units along +z, a stop line at z = 400.
Stage red_line_at_400() {
  Stage s;
  for (int i = 0; i <= 80; ++i)
    s.waypoints.push_back(waypoint(0.0f, 10.0f * static_cast<float>(i), i < 80 ? i + 1 : -1));
  s.waypoints[40].kind = 10;
  return s;
}

TEST(AiDriver, ALightTurningRedStopsACarThatCanStopAndLetsAnyOtherGoOn) {
  // Waypoints every 10 units along +z, the line at z = 400. The car comes
  // along under a green light, its target running on past the line; then
  // the light turns red. Braking at 6 m/s² from v takes v² / 1.2 units.
  struct Case {
    float line_ahead, speed;
    float throttle, brake;
  };
  const Case cases[] = {
      {15.0f, 2.0f, 0, 1},  // 3.3 units: brakes to stand before the line
      {15.0f, 5.0f, 1, 0},  // 21 units: goes on, without braking first
      {40.0f, 6.2f, 0, 1},  // 32 units: above the braking curve (5.85 m/s there)
      {40.0f, 8.0f, 1, 0},  // 53 units: goes on
      {80.0f, 8.0f, 0, 0},  // stops; no brakes needed yet
      {80.0f, 9.5f, 1, 0},  // 75 units: goes on
  };
  Stage s = red_line_at_400();
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.line_ahead << " before the line, " << k.speed << " m/s");
    const CarState car = car_at(0.0f, 400.0f - k.line_ahead, 0.0f, k.speed);
    AiDriver ai = came_along(s, car, {0.0f, 0.0f, 300.0f}, 0);
    ai.skill = k.speed * kKmhPerMs / car.config.top_speed + 0.01f;
    ai.mode = kAiStopAtLines;
    const CarControls c = ai_follow_path(ai, s, car, kDt);
    EXPECT_EQ(c.throttle, k.throttle);
    EXPECT_EQ(c.brake, k.brake);
  }
}

TEST(AiDriver, ACarPutBackBeforeALineSeesItAgain) {
  // Waypoints every 10 units along +z, the line at z = 400. The car has
  // driven on past the line; the race puts it back 100 units before the
  // line (and clears its target), under a red light.
  Stage s = red_line_at_400();
  AiDriver ai = came_along(s, car_at(0.0f, 450.0f, 0.0f, 10.0f), {0.0f, 0.0f, 300.0f}, 0);
  ai.waypoint = -1;
  ai.mode = kAiStopAtLines;
  const CarControls c = ai_follow_path(ai, s, car_at(0.0f, 300.0f, 0.0f, 10.5f), kDt);
  EXPECT_EQ(c.throttle, 0.0f);
  EXPECT_EQ(c.brake, 1.0f);  // above the braking curve (10.3 m/s there)
}

TEST(AiDriver, TheLineThatHoldsACarLetsItGoWhenTheCarIsShuntedOnToIt) {
  // Waypoints every 10 units along +z, the line at z = 400. The car comes
  // along under a red light, held by the line 30 units before it; then,
  // still rolling, it is shunted on to within 5 units of the line. It has
  // reached the line, which lets it go: it drives on instead of braking to
  // stand on the line.
  Stage s = red_line_at_400();
  for (float ahead : {4.9f, 2.0f, 0.5f}) {
    for (float speed : {0.5f, 2.0f, 4.0f}) {
      SCOPED_TRACE(testing::Message() << ahead << " before the line, " << speed << " m/s");
      AiDriver ai = came_along(s, car_at(0.0f, 370.0f, 0.0f, speed), {0.0f, 0.0f, 200.0f}, kAiStopAtLines);
      ASSERT_EQ(ai.held_line, 40);
      const CarControls c = ai_follow_path(ai, s, car_at(0.0f, 400.0f - ahead, 0.0f, speed), kDt);
      EXPECT_EQ(c.throttle, 1.0f);
      EXPECT_EQ(c.brake, 0.0f);
      EXPECT_FALSE(c.hold);
      EXPECT_EQ(ai.held_line, -1);
    }
  }
}

TEST(AiDriver, ATrafficCarShuntedOnToItsRedLineBeforeItStandsDrivesOnOverIt) {
  // A town car at 5 m/s on the strip, under a red light from the start, its
  // line at the centre of chunk 12 (z = 1250). Braking for the line, down to
  // 2 or 1 m/s some 16 units before it, it is shunted on to 3 units before
  // it, rolling on as it was: it has reached the line and crosses it within
  // two seconds, where a car the line still held would stand on the line.
  for (float shunted_at : {2.0f, 1.0f}) {
    SCOPED_TRACE(testing::Message() << "shunted at " << shunted_at << " m/s");
    test::EngineHarness h = test::EngineHarness::strip();
    constexpr std::int32_t kLine = 12;
    h.stage.waypoints[kLine].kind = 10;
    const float line_z = h.stage.waypoints[kLine].position.z;
    CarState& car = h.cars[h.add_car(test::harness_car_config(), 8, 0.0f, true)];
    car.is_traffic = true;
    car.ai.mode = kAiStopAtLines;
    car.ai.skill = 0.1f;
    const auto speed = [&car] { return std::hypot(car.velocity.x, car.velocity.z); };
    for (int step = 0; step < 2000 && (line_z - car.position.z > 100.0f || speed() > shunted_at); ++step) h.step();
    ASSERT_LE(speed(), shunted_at);
    ASSERT_GT(speed(), 0.5f);
    ASSERT_EQ(car.ai.held_line, kLine);
    car.position.z = line_z - 3.0f;
    for (int step = 0; step < 200 && car.position.z < line_z; ++step) h.step();
    EXPECT_GT(car.position.z, line_z) << "stands " << line_z - car.position.z << " before the line";
  }
}

TEST(AiDriver, TheLineThatHoldsACarHoldsItWhenTheCarIsThrownBackFartherThanItLooksForLines) {
  // Waypoints every 50 units along +z, the line at z = 1000. The car comes
  // along under a green light; the light turns red `red_at` units before
  // the line, and the line holds the car. Then the car is thrown back off a
  // wall, to `thrown_to` units before the line, slowed to `speed` (below 0:
  // still flying back), farther than the 300 units a car that slow looks
  // for lines. The line holds it still, and a line it had passed before the
  // light turned red and is now thrown back behind does not take its place.
  struct Case {
    float red_at, red_speed;
    float thrown_to, speed;
    float passed;  // how far before the line lies one the car had passed; 0: none
    float throttle, brake;
  };
  const Case cases[] = {
      {400.0f, 19.0f, 430.0f, 2.0f, 0.0f, 1, 0},  // held at 19 m/s as far as 415 units from the line
      {250.0f, 9.0f, 320.0f, 0.0f, 0.0f, 1, 0},
      {200.0f, 12.0f, 500.0f, -8.0f, 0.0f, 1, 0},
      {280.0f, 12.0f, 330.0f, 5.0f, 300.0f, 1, 0},  // 30 units before the other line: it would brake there
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "red " << k.red_at << " before the line at " << k.red_speed
                                    << " m/s, thrown back to " << k.thrown_to << " at " << k.speed << " m/s");
    Stage s;
    for (int i = 0; i <= 40; ++i)
      s.waypoints.push_back(waypoint(0.0f, 50.0f * static_cast<float>(i), i < 40 ? i + 1 : -1));
    constexpr std::int32_t kLine = 20;
    s.waypoints[kLine].kind = 10;
    if (k.passed > 0.0f) s.waypoints[static_cast<std::size_t>((1000.0f - k.passed) / 50.0f)].kind = 10;
    const CarState red = car_at(0.0f, 1000.0f - k.red_at, 0.0f, k.red_speed);
    AiDriver ai = came_along(s, red, {0.0f, 0.0f, red.position.z - 200.0f}, 0);
    ai.mode = kAiStopAtLines;
    ai_follow_path(ai, s, red, kDt);
    ASSERT_EQ(ai.held_line, kLine);
    const CarControls c = ai_follow_path(ai, s, car_at(0.0f, 1000.0f - k.thrown_to, 0.0f, k.speed), kDt);
    EXPECT_EQ(ai.held_line, kLine);
    EXPECT_EQ(c.throttle, k.throttle);
    EXPECT_EQ(c.brake, k.brake);
  }
}

// One step of a driver of full skill told to stop at stop lines, from the
// target `target` (-1: the nearest waypoint), which it moves on.
CarControls stop_line_driver(const Stage& s, const CarState& car, std::int32_t& target) {
  AiDriver ai;
  ai.mode = kAiStopAtLines;
  ai.skill = 1.0f;
  ai.waypoint = target;
  const CarControls c = ai_follow_path(ai, s, car, kDt);
  target = ai.waypoint;
  return c;
}

TEST(AiDriver, StopLineBeyondACornerIsAsFarAsTheRoadAroundIt) {
  // A right-hand quarter circle of radius 200 from the origin, a waypoint
  // every 15 degrees (links of 52.21), then straight on along +x with links
  // as long; the stop line two links past the corner. The car stands at 40
  // degrees round the arc, heading along it, on the waypoints' circle or 20
  // units inside or outside it; its target is the waypoint at 60 degrees,
  // 68.40 straight ahead. On the waypoints' circle the road to the line is
  // 68.40 + 4 x 52.21 = 277.25 units, for a target speed of 14.86 m/s.
  // Beside the waypoints it is a little shorter inside the bend (about 268
  // units, 14.55 m/s) and longer outside it (about 283, 15.05 m/s), and
  // never near the 220 units the line lies straight ahead (12.83 m/s).
  constexpr float kRadius = 200.0f;
  const auto on_arc = [](float degrees, float inside, std::int32_t next) {
    const float a = degrees * kDegreesToRadians, r = kRadius - inside;
    return waypoint(kRadius - r * std::cos(a), r * std::sin(a), next);
  };
  const float link = 2.0f * kRadius * std::sin(7.5f * kDegreesToRadians);
  Stage s;
  for (int i = 0; i <= 6; ++i) s.waypoints.push_back(on_arc(15.0f * static_cast<float>(i), 0.0f, i + 1));
  for (int i = 1; i <= 6; ++i) {
    s.waypoints.push_back(waypoint(kRadius + link * static_cast<float>(i), kRadius, i < 6 ? i + 7 : -1));
  }
  s.waypoints[8].kind = 10;
  struct Case {
    float inside;
    Pedals pedals;
  };
  const Case cases[] = {
      // Speeding up below the target, braking 3 m/s above it.
      {0.0f, {14.7f, 1, 0}},   {0.0f, {15.0f, 0, 0}},   {0.0f, {17.8f, 0, 0}},   {0.0f, {17.9f, 0, 1}},
      {20.0f, {14.4f, 1, 0}},  {20.0f, {14.7f, 0, 0}},  {20.0f, {17.5f, 0, 0}},  {20.0f, {17.6f, 0, 1}},
      {-20.0f, {14.9f, 1, 0}}, {-20.0f, {15.2f, 0, 0}}, {-20.0f, {18.0f, 0, 0}}, {-20.0f, {18.1f, 0, 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.inside << " inside, " << k.pedals.speed << " m/s");
    const Point3 at = on_arc(40.0f, k.inside, -1).position;
    std::int32_t target = 3;
    const CarControls c = stop_line_driver(s, car_at(at.x, at.z, 40.0f * kDegreesToRadians, k.pedals.speed), target);
    ASSERT_EQ(target, 4);
    EXPECT_EQ(c.throttle, k.pedals.throttle);
    EXPECT_EQ(c.brake, k.pedals.brake);
  }
}

TEST(AiDriver, StopLineBeyondASharpCornerDoesNotHoldTheCarAtTheCorner) {
  // Waypoints every 50 units along +z to a right angle at z = 200, then on
  // along +x; the car 100 units before the corner at 14 m/s, its target 50
  // units ahead. Every waypoint past the corner lies 100 units straight
  // ahead of it, the line as well; along the road the line is 100 units
  // further than it lies past the corner. Without a line the bend allows
  // 16.06 m/s.
  struct Case {
    float past;  // units from the corner to the line
    float throttle, brake;
  };
  const Case cases[] = {
      {100.0f, 0, 0},  // 200 units on: 12.04 m/s, the brakes from 15.04
      {300.0f, 1, 0},  // beyond the reach
      {500.0f, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.past);
    Stage s;
    for (int i = 0; i <= 4; ++i) s.waypoints.push_back(waypoint(0.0f, 50.0f * static_cast<float>(i), i + 1));
    for (int i = 1; i <= 12; ++i) {
      s.waypoints.push_back(waypoint(50.0f * static_cast<float>(i), 200.0f, i < 12 ? i + 5 : -1));
    }
    s.waypoints[static_cast<std::size_t>(4 + k.past / 50.0f)].kind = 10;
    std::int32_t target = -1;
    const CarControls c = stop_line_driver(s, car_at(0.0f, 100.0f, 0.0f, 14.0f), target);
    EXPECT_EQ(target, 3);
    EXPECT_EQ(c.throttle, k.throttle);
    EXPECT_EQ(c.brake, k.brake);
  }
}

// Waypoints every unit along +z up to a corner at z = 200, then every unit
// on at `degrees` to the right of +z; the stop line `line_past` units past
// the corner.
Stage sharp_corner(float degrees, float line_past) {
  Stage s;
  for (int i = 0; i <= 200; ++i) s.waypoints.push_back(waypoint(0.0f, static_cast<float>(i), i + 1));
  const float a = degrees * kDegreesToRadians;
  for (int i = 1; i <= 300; ++i) {
    const float d = static_cast<float>(i);
    s.waypoints.push_back(waypoint(d * std::sin(a), 200.0f + d * std::cos(a), i < 300 ? i + 201 : -1));
  }
  s.waypoints[static_cast<std::size_t>(200.0f + line_past)].kind = 10;
  return s;
}

TEST(AiDriver, APlaceAlongTheRoadFollowsACarThatTurnsBeforeASharpCorner) {
  // A corner of 150 degrees, the line 80 units past it. The car comes along
  // +z, turns right on a circle of radius 5 from 7 units before the corner
  // (so that it never reaches the lines across the road at the last
  // waypoints before it) and drives on beside the way out, at 6 m/s under a
  // red light.
  const Stage s = sharp_corner(150.0f, 80.0f);
  AiDriver ai;
  ai.skill = 1.0f;
  ai.mode = kAiStopAtLines;
  ai.waypoint = 101;
  const auto drive = [&](float x, float z, float heading) {
    return ai_follow_path(ai, s, car_at(x, z, heading, 6.0f), kDt);
  };
  for (int z = 100; z <= 193; ++z) drive(0.0f, static_cast<float>(z), 0.0f);
  const float turned = 150.0f * kDegreesToRadians;
  for (int k = 1; k <= 30; ++k) {
    const float a = turned * static_cast<float>(k) / 30.0f;
    drive(5.0f - 5.0f * std::cos(a), 193.0f + 5.0f * std::sin(a), a);
  }
  // On along the way out, from 8.6 units past the corner: the road to the
  // line only gets shorter, so the car, above the braking curve, never
  // speeds up again, and 30 units before the line (the curve allows 1.71
  // m/s there) it brakes.
  const float ox = 5.0f - 5.0f * std::cos(turned), oz = 193.0f + 5.0f * std::sin(turned);
  const auto on = [&](float d) { return drive(ox + d * std::sin(turned), oz + d * std::cos(turned), turned); };
  for (int k = 1; k <= 40; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(on(static_cast<float>(k)).throttle, 0.0f);
    EXPECT_EQ(ai.held_line, 280);
  }
  EXPECT_EQ(on(41.4f).brake, 1.0f);
}

TEST(AiDriver, TheTargetStaysNearTheCarInASharpBend) {
  // A corner of 165 degrees with waypoints every 20 units; the car stands
  // just past its point, turned 31 degrees into it. Every waypoint of the
  // way out lies behind its heading; its target stays one 20 to 40 units
  // along the road past the corner, and so does its aim, step after step.
  Stage s;
  for (int i = 0; i <= 10; ++i) s.waypoints.push_back(waypoint(0.0f, 20.0f * static_cast<float>(i), i + 1));
  const float a = 165.0f * kDegreesToRadians;
  for (int i = 1; i <= 20; ++i) {
    const float d = 20.0f * static_cast<float>(i);
    s.waypoints.push_back(waypoint(d * std::sin(a), 200.0f + d * std::cos(a), i < 20 ? i + 11 : -1));
  }
  const CarState car = car_at(13.8f, 201.2f, 31.0f * kDegreesToRadians, 0.0f);
  AiDriver ai = came_along(s, car, {0.0f, 0.0f, 100.0f}, 0);
  const CarControls first = ai_follow_path(ai, s, car, kDt);
  const std::int32_t target = ai.waypoint;
  EXPECT_GE(target, 11);
  EXPECT_LE(target, 12);
  for (int step = 0; step < 10; ++step) {
    SCOPED_TRACE(step);
    const CarControls c = ai_follow_path(ai, s, car, kDt);
    EXPECT_EQ(ai.waypoint, target);
    EXPECT_EQ(c.steer, first.steer);
  }
}

TEST(AiDriver, ACarOnTheWayIntoAHairpinKeepsItsPlaceThereBesideTheWayOut) {
  // A road up +z to z = 400, round a hairpin to the right and back down -z
  // 30 units beside the way in (the lanes of a narrow road), waypoints
  // every `spacing` units along it. The car runs up the way in at z = 310,
  // nearer to the way out than to its own waypoint ahead: 40 units before
  // that waypoint with no place along the road yet (a new driver, or one
  // the race has cleared), or swerving 50 degrees across towards the way
  // out, 18 units off its line. Its place stays on the way in: a line there
  // 40 units ahead holds it (the braking curve allows 2.85 m/s there), and
  // the road to a line 153 units down the way out runs round the hairpin,
  // 270 units or more, not the 63 units from the way out beside it (4.85 m/s
  // there).
  test::CentreLine road;
  road.straight(400.0f).arc(180.0f, 15.0f, 5.0f).straight(400.0f);
  constexpr float kWayIn = 350.0f, kWayOut = 600.0f;  // the lines, along the road
  struct Case {
    const char* what;
    float spacing;
    float aside, degrees;  // off the way in, turned from it
    bool new_driver;
    float line;
    Pedals pedals;
  };
  const Case cases[] = {
      {"new driver", 50.0f, 0.0f, 0.0f, true, kWayIn, {6.2f, 0, 1}},
      {"new driver", 50.0f, 0.0f, 0.0f, true, kWayOut, {8.0f, 1, 0}},
      {"swerving", 10.0f, 18.0f, 50.0f, false, kWayIn, {6.2f, 0, 1}},
      {"swerving", 10.0f, 18.0f, 50.0f, false, kWayOut, {8.0f, 1, 0}},
      {"swerving", 50.0f, 18.0f, 50.0f, false, kWayIn, {6.2f, 0, 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.what << ", waypoints every " << k.spacing << ", the line " << k.line
                                    << " along the road, " << k.pedals.speed << " m/s");
    Stage s;
    s.waypoints = test::waypoints_along(road, k.spacing, 0.0f);
    const auto line = static_cast<std::int32_t>(k.line / k.spacing);
    s.waypoints[static_cast<std::size_t>(line)].kind = 10;
    const CarState car = car_at(k.aside, 310.0f, k.degrees * kDegreesToRadians, k.pedals.speed);
    AiDriver ai;
    if (k.new_driver) {
      ai.skill = 1.0f;
      ai.mode = kAiStopAtLines;
    } else {
      ai = came_along(s, car_at(0.0f, 300.0f, 0.0f, k.pedals.speed), {0.0f, 0.0f, 200.0f}, kAiStopAtLines);
    }
    const CarControls c = ai_follow_path(ai, s, car, kDt);
    EXPECT_EQ(c.throttle, k.pedals.throttle);
    EXPECT_EQ(c.brake, k.pedals.brake);
    EXPECT_EQ(ai.held_line, line);
  }
}

TEST(AiDriver, StopLineIsAsFarAheadOfTheCarAsItsWaypointsWhenItRunsBesideThem) {
  // Waypoints every 50 units along +z, the stop line at z = 400; the car,
  // heading along them, 20 units to one side or the other.
  struct Case {
    float side, line_ahead;
    float speed;
    float throttle, brake;
  };
  const Case cases[] = {
      {20.0f, 100.0f, 7.2f, 1, 0},   // target 7.31 m/s, as on the waypoints
      {20.0f, 100.0f, 7.4f, 0, 0},   {-20.0f, 100.0f, 7.4f, 0, 0},
      {20.0f, 40.0f, 0.0f, 1, 0},    // creeps up towards the line
      {20.0f, 10.0f, 0.0f, 0, 0},    // and waits this close to it
      {-20.0f, 10.0f, 0.0f, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.side << " aside, " << k.line_ahead << " before the line, " << k.speed);
    Stage s;
    for (int i = 0; i < 16; ++i) s.waypoints.push_back(waypoint(0.0f, 50.0f * i, i + 1 < 16 ? i + 1 : -1));
    s.waypoints[8].kind = 10;
    std::int32_t target = -1;
    const CarControls c = stop_line_driver(s, car_at(k.side, 400.0f - k.line_ahead, 0, k.speed), target);
    EXPECT_EQ(c.throttle, k.throttle);
    EXPECT_EQ(c.brake, k.brake);
  }
}

TEST(AiDriver, StopLineBeyondATargetLeftBehindCountsFromTheCar) {
  // Waypoints every 5 units along +z, the stop line at z = 100. The car at
  // z = 60 still has its target at the start: the target moves on by at
  // most 8 waypoints a step, to z = 40, 20 units behind the car. The line
  // is 40 units on, for a target speed of 2.85 m/s (counted from the target
  // it would be 80, for 6.06 m/s).
  Stage s;
  for (int i = 0; i <= 80; ++i) {
    s.waypoints.push_back(waypoint(0.0f, 5.0f * static_cast<float>(i), i < 80 ? i + 1 : -1));
  }
  s.waypoints[20].kind = 10;
  for (const Pedals& k : {Pedals{2.7f, 1, 0}, Pedals{3.0f, 0, 0}, Pedals{5.8f, 0, 0}, Pedals{5.9f, 0, 1}}) {
    SCOPED_TRACE(k.speed);
    std::int32_t target = 0;
    const CarControls c = stop_line_driver(s, car_at(0.0f, 60.0f, 0.0f, k.speed), target);
    ASSERT_EQ(target, 8);
    EXPECT_EQ(c.throttle, k.throttle);
    EXPECT_EQ(c.brake, k.brake);
  }
}

TEST(AiDriver, SteersAroundTheNearerObstacleInTheWay) {
  Stage s = line_stage({50, 100, 150, 200, 250, 300});
  CarState car = car_at(0, 0, 0, 10);  // aim: waypoint 1 at z 100
  // The car's half width with the obstacle is 7.5 + 9.5 = 17.
  struct Case {
    const char* what;
    std::vector<Obstacle> obstacles;
    float aim_x, aim_z;
  };
  const Obstacle near_box{2.0f, 60.0f, 0.0f, 5.0f, 10.0f};
  const Obstacle far_box{-3.0f, 80.0f, 0.0f, 5.0f, 5.0f};
  const Case cases[] = {
      {"none", {}, 0.0f, 100.0f},
      {"beside, just out of reach", {{-22.01f, 60.0f, 0.0f, 5.0f, 10.0f}}, 0.0f, 100.0f},
      {"beside, just in reach", {{-21.99f, 60.0f, 0.0f, 5.0f, 10.0f}}, 0.01f, 50.0f},
      // In the way: passing on the -x side moves the aim by 3 + 17, on the
      // +x side by 7 + 17; the cheaper side wins.
      {"in the way", {near_box}, -20.0f, 50.0f},
      {"the nearer of two", {far_box, near_box}, -20.0f, 50.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    AiDriver ai;
    ai.waypoint = 0;
    ai.obstacles = std::make_shared<std::vector<Obstacle>>(k.obstacles);
    CarControls c = ai_follow_path(ai, s, car, kDt);
    EXPECT_NEAR(c.steer, steer_towards(k.aim_x, k.aim_z), 1e-5);
  }
}

TEST(AiDriver, StuckCarReversesWithMirroredSteering) {
  Stage s;
  s.waypoints = {waypoint(30, 60, 1), waypoint(60, 120, 2), waypoint(90, 180, -1)};
  CarState car = car_at(0, 0, 0, 0);  // standing still where it wants to drive
  AiDriver ai;
  CarControls c;
  int step = 0;
  for (; step < 1000 && ai.reverse_time <= 0.0f; ++step) c = ai_follow_path(ai, s, car, kDt);
  EXPECT_NEAR(step, 151, 1);  // just over 1.5 s
  EXPECT_EQ(c.throttle, 0.0f);
  EXPECT_EQ(c.brake, 1.0f);
  EXPECT_EQ(c.steer, -1.0f);  // the target lies towards +x
  int reversing = 1;
  while (ai.reverse_time > 0.0f && reversing < 1000) {
    c = ai_follow_path(ai, s, car, kDt);
    ++reversing;
  }
  EXPECT_NEAR(reversing, 120, 1);
  EXPECT_EQ(ai.stuck_time, 0.0f);
  EXPECT_EQ(ai.waypoint, 0);
}

}  // namespace
}  // namespace torvane
