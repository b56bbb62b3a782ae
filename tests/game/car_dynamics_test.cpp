#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/collision.h"
#include "engine/maths.h"
#include "game/car.h"
#include "support/engine_harness.h"

namespace torvane {
namespace {

constexpr float kDt = 0.01f;

// One chunk holding square floors; each entry is (x0, z0, x1, z1, surface).
struct FloorPatch {
  float x0, z0, x1, z1;
  std::int32_t surface;
};

CollisionWorld floor_world(std::initializer_list<FloorPatch> patches) {
  CollisionWorld w;
  w.chunks.resize(1);
  for (const FloorPatch& p : patches) {
    Point3 a{p.x0, 0, p.z0}, b{p.x1, 0, p.z0}, c{p.x1, 0, p.z1}, d{p.x0, 0, p.z1};
    w.add_triangle(0, a, b, c, p.surface, 0);
    w.add_triangle(0, a, c, d, p.surface, 0);
  }
  return w;
}

CollisionWorld flat_world() { return floor_world({{-2000, -2000, 2000, 2000, 0}}); }

// A wall across the road at z = at, facing a car that comes from smaller z.
void add_wall_across(CollisionWorld& w, float at) {
  w.add_triangle(0, {1000, -10, at}, {-1000, -10, at}, {-1000, 50, at}, 1, 0);
}

CarState car_at_speed(float speed, float heading = 0.0f) {
  CarState car;
  car.config = test::harness_car_config();
  car.chunk = 0;
  car.heading = heading;
  car.velocity = {speed * std::sin(heading), 0.0f, speed * std::cos(heading)};
  return car;
}

float forward_speed(const CarState& car) {
  return car.velocity.x * std::sin(car.heading) + car.velocity.z * std::cos(car.heading);
}

TEST(CarStep, OneStepOnAFlatFloor) {
  struct Case {
    const char* what;
    float speed;
    CarControls controls;
    float want_forward;
  };
  const Case cases[] = {
      {"throttle from rest", 0.0f, {.throttle = 1.0f}, 0.045f},
      // 9 x (1 - (14 / 70)^2) - 0.15 - 0.3 x 14^2 / 1000 m/s^2.
      {"turbo at 14 m/s, no throttle", 14.0f, {.turbo = true}, 14.084312f},
      {"full brake at 20 m/s", 20.0f, {.brake = 1.0f}, 19.9073f},
      {"full brake at standstill reverses", 0.0f, {.brake = 1.0f}, -0.03f},
      {"half brake at standstill", 0.0f, {.brake = 0.5f}, 0.0f},
      {"hold", 0.0f, {.throttle = 1.0f, .hold = true}, 0.0f},
  };
  const CollisionWorld world = flat_world();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CarState car = car_at_speed(k.speed);
    car_step(car, world, k.controls, kDt);
    EXPECT_NEAR(forward_speed(car), k.want_forward, 1e-5);
    EXPECT_NEAR(car.position.z, k.want_forward * 10.0f * kDt, 1e-6);
    EXPECT_EQ(car.heading, 0.0f);
    EXPECT_EQ(car.position.y, 0.0f);
    EXPECT_FALSE(car.airborne);
  }
}

TEST(CarStep, ReversingStopsAt25KmH) {
  const CollisionWorld world = flat_world();
  CarState car = car_at_speed(0.0f);
  for (int i = 0; i < 600; ++i) car_step(car, world, {.brake = 1.0f}, kDt);
  EXPECT_NEAR(forward_speed(car), -6.9444447f, 0.05f);
}

TEST(CarStep, SteeringSlewsTowardsALockThatNarrowsWithSpeed) {
  struct Case {
    float speed, steer, angle_before, want_angle;
  };
  const float lock = 0.6108653f;
  const Case cases[] = {
      {0.0f, 1.0f, 0.0f, 0.03f},          // at most 0.03 rad per step
      {18.0f, 1.0f, 0.29f, lock / 2.0f},  // half the lock at 18 m/s, reached
      {18.0f, -1.0f, 0.0f, -0.03f},      {36.0f, 0.5f, 0.1f, lock / 3.0f * 0.5f},
      {0.0f, 0.0f, 0.1f, 0.07f},  // back towards the middle
  };
  const CollisionWorld world = flat_world();
  for (const Case& k : cases) {
    CarState car = car_at_speed(k.speed);
    car.steer_angle = k.angle_before;
    car_step(car, world, {.steer = k.steer}, kDt);
    EXPECT_NEAR(car.steer_angle, k.want_angle, 1e-6) << k.speed << " " << k.steer;
  }
}

TEST(CarStep, WallContactBouncesTheCar) {
  struct Case {
    float speed;
    float front_wheel_x;  // negative: the radius still comes from its size
    float velocity_factor;
    float yaw_factor;
  };
  const Case cases[] = {
      {5.0f, 7.5f, -0.3f * 0.85f, 0.5f},  // 30 % bounce, then x 0.85 and half the yaw
      {5.0f, -7.5f, -0.3f * 0.85f, 0.5f},
      {1.0f, 7.5f, -0.3f, 1.0f},  // a graze only bounces
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.speed);
    CollisionWorld free_world = flat_world();
    CollisionWorld walled = flat_world();
    const float wall_z = 100.0f;
    add_wall_across(walled, wall_z);
    // The front axle point starts 8 units before the wall, inside the radius
    // of 9.5 once the car has moved.
    CarState free_car = car_at_speed(k.speed);
    free_car.config.wheel_positions[0] = k.front_wheel_x;
    free_car.config.wheel_positions[3] = k.front_wheel_x;
    free_car.yaw_rate = 0.2f;
    free_car.position.z = wall_z - 13.0f - 8.0f - k.speed * 0.1f;
    CarState car = free_car;
    car_step(free_car, free_world, {}, kDt);
    car_step(car, walled, {}, kDt);

    EXPECT_TRUE(car.wall_contact);
    EXPECT_FALSE(free_car.wall_contact);
    EXPECT_NEAR(car.wall_impact, free_car.velocity.z, 1e-6);
    EXPECT_NEAR(car.wall_impact, k.speed, 0.01f);
    EXPECT_NEAR(car.velocity.z, k.velocity_factor * free_car.velocity.z, 1e-5);
    EXPECT_NEAR(car.yaw_rate, k.yaw_factor * free_car.yaw_rate, 1e-6);
    // Pushed back to the radius: the front axle point stays out of the wall.
    const float front_z = car.position.z + 13.0f * std::cos(car.heading);
    EXPECT_LE(front_z, wall_z - 9.5f + 0.01f);
  }
}

TEST(CarStep, GearboxShiftsOneGearPerStep) {
  struct Case {
    float speed;
    std::int32_t gear_before;
    std::int32_t want_gear;
    float want_rpm;
  };
  // 180 km/h top speed, top ratio 1.0: engine speed = v x 130 x ratio.
  const Case cases[] = {
      {40.0f, 1, 2, 7000.0f},          // far above 6000: only one gear up; rpm capped
      {20.0f, 2, 2, 20.0f * 130 * 2},  // between 3000 and 6000: stays
      {16.0f, 1, 2, 16.0f * 130 * 2},  // 6240 in first
      {1.0f, 5, 4, 900.0f},            // far below 3000: one down; rpm floored
      {10.0f, 3, 2, 10.0f * 130 * 2},  // 1950 in third
      {45.0f, 5, 5, 45.0f * 130},      // top gear stays
  };
  const CollisionWorld world = flat_world();
  for (const Case& k : cases) {
    CarState car = car_at_speed(k.speed);
    car.gear = k.gear_before;
    car_step(car, world, {}, kDt);
    EXPECT_EQ(car.gear, k.want_gear) << k.speed;
    EXPECT_NEAR(car.rpm, k.want_rpm, 0.002f * k.want_rpm) << k.speed;
  }
}

TEST(CarStep, OffRoadNeedsMoreThanHalfTheGroundedWheels) {
  // Wheels at x = +-7.5 and z = 13 (front) and -15 (rear), heading 0.
  const CollisionWorld two_rough = floor_world({{-100, -100, 0, 100, 2}, {0, -100, 100, 100, 0}});
  const CollisionWorld three_rough = floor_world({{-100, -100, 0, 100, 1}, {0, 0, 100, 100, 3}, {0, -100, 100, 0, 0}});
  CarState a = car_at_speed(0.0f), b = car_at_speed(0.0f);
  car_step(a, two_rough, {}, kDt);
  car_step(b, three_rough, {}, kDt);
  EXPECT_FALSE(a.off_road);
  EXPECT_TRUE(b.off_road);
}

TEST(CarStep, WithoutFloorTheCarFallsAndKeepsItsGearbox) {
  const CollisionWorld world = floor_world({{5000, 5000, 5100, 5100, 0}});
  CarState car = car_at_speed(30.0f);
  car.gear = 3;
  car.rpm = 4321.0f;
  car.ground_normal = {0.1f, 0.9f, 0.0f};
  car.off_road = true;
  car_step(car, world, {.throttle = 1.0f}, kDt);
  const float speed = car.velocity.z;
  for (int i = 0; i < 9; ++i) car_step(car, world, {.throttle = 1.0f}, kDt);
  EXPECT_TRUE(car.airborne);
  EXPECT_EQ(car.gear, 3);
  EXPECT_EQ(car.rpm, 4321.0f);
  EXPECT_EQ(car.ground_normal, (Point3{0.1f, 0.9f, 0.0f}));
  EXPECT_TRUE(car.off_road);
  EXPECT_NEAR(car.velocity.y, -0.981f, 1e-5);
  // In the air the throttle does nothing.
  EXPECT_EQ(car.velocity.z, speed);
}

TEST(CarStep, AJumpLandsOnTheFloor) {
  const CollisionWorld world = flat_world();
  CarState car = car_at_speed(10.0f);
  car.position.y = 3.0f;
  car_step(car, world, {}, kDt);
  EXPECT_TRUE(car.airborne);
  EXPECT_GT(car.position.y, 2.9f);
  int steps = 0;
  while (car.airborne && steps < 200) {
    car_step(car, world, {}, kDt);
    ++steps;
  }
  EXPECT_FALSE(car.airborne);
  EXPECT_EQ(car.position.y, 0.0f);
}

TEST(CarStep, DegenerateWheelsAndExtremeConfigurationsStayFinite) {
  struct Case {
    const char* what;
    std::array<float, 6> wheels;
    float mass;
  };
  const Case cases[] = {
      {"both wheel z at 0", {7.5f, 0, 0, 7.5f, 0, 0}, 1000.0f},
      {"all wheels at the reference point", {0, 0, 0, 0, 0, 0}, 1000.0f},
      {"negative sideways positions", {-7.5f, 0, 13, -7.5f, 0, -15}, 1000.0f},
      {"a mass far too small", {7.5f, 0, 13, 7.5f, 0, -15}, 1e-30f},
      {"a mass far too large", {7.5f, 0, 13, 7.5f, 0, -15}, 3e38f},
  };
  CollisionWorld world = flat_world();
  add_wall_across(world, 400.0f);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CarState car = car_at_speed(20.0f);
    car.config.wheel_positions = k.wheels;
    car.config.mass = k.mass;
    for (int i = 0; i < 500; ++i) {
      car_step(car, world, {.steer = (i / 50) % 2 ? 1.0f : -1.0f, .throttle = 1.0f, .handbrake = i > 250}, kDt);
      for (float v : {car.position.x, car.position.y, car.position.z, car.velocity.x, car.velocity.y,
                      car.velocity.z, car.heading, car.yaw_rate, car.steer_angle, car.rpm, car.wheel_spin,
                      car.ground_normal.x, car.ground_normal.y, car.ground_normal.z}) {
        ASSERT_TRUE(std::isfinite(v)) << "step " << i;
      }
      ASSERT_LT(car.position.z, 400.0f);
    }
  }
}

TEST(CarStep, AStepThatCannotBeFiniteLeavesTheCarAtRest) {
  const CollisionWorld world = flat_world();
  CarState car = car_at_speed(10.0f);
  car.position = {5.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()};
  car.heading = 0.25f;
  car_step(car, world, {.throttle = 1.0f}, kDt);
  EXPECT_EQ(car.position, (Point3{5.0f, 0.0f, 0.0f}));
  EXPECT_EQ(car.velocity, (Point3{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(car.heading, 0.25f);
  // From there it drives on normally.
  car_step(car, world, {.throttle = 1.0f}, kDt);
  EXPECT_NEAR(forward_speed(car), 0.045f, 1e-6);
}

TEST(CarPlacement, OnRoadFacesTheNextChunkAndSitsOnTheFloor) {
  test::EngineHarness h = test::EngineHarness::strip();
  CarState car;
  car.velocity = {1, 2, 3};
  car.gear = 4;
  car_place_on_road(car, h.world, h.stage, 5 - 40, 20.0f);  // wraps onto chunk 5
  EXPECT_NEAR(car.heading, 0.0f, 1e-6);
  EXPECT_NEAR(car.position.x, 20.0f, 1e-4);
  EXPECT_NEAR(car.position.z, 550.0f, 1e-3);
  EXPECT_EQ(car.position.y, 0.0f);
  EXPECT_EQ(car.chunk, 5);
  EXPECT_EQ(car.velocity, (Point3{0, 0, 0}));
  EXPECT_EQ(car.gear, 1);

  // The nearest chunk is looked for around the car's last chunk.
  car_place_at(car, h.world, {0.0f, 10.0f, 1034.0f}, 0.5f);
  EXPECT_EQ(car.chunk, 10);
  EXPECT_EQ(car.position.y, 0.0f);
  EXPECT_EQ(car.heading, 0.5f);
}

// Two cars of different sizes placed round each other, two of their circles
// 0.2 units into each other or 0.2 units apart: the pair that touches is
// found however far the cars' positions lie from their circles, the cars
// are pushed apart until those circles just touch and bounce off each other
// along the line between them.
TEST(CarContact, CarsTouchWhereTheirCirclesMeetWhateverTheirSizesAndPlaces) {
  // Car a: circles 13 ahead of and 15 behind its position, radius 11. Car b:
  // 9 ahead and 6 behind, radius 10. Touching circles are 21 apart.
  constexpr std::array<float, 2> kA{13.0f, -15.0f}, kB{9.0f, -6.0f};
  constexpr float kTouch = 21.0f;
  constexpr std::size_t kFront = 0, kRear = 1;
  struct Case {
    const char* what;
    std::size_t circle_a, circle_b;  // the circles that touch
    float side, along;               // from a's circle to b's, in a's frame
    float heading;                   // b's, turned from a's
  } cases[] = {
      {"a's nose on b's tail", kFront, kRear, 0.0f, 1.0f, 0.0f},
      {"b's nose on a's tail", kRear, kFront, 0.0f, -1.0f, 0.0f},
      {"head on", kFront, kFront, 0.0f, 1.0f, kPi},
      {"tail to tail", kRear, kRear, 0.0f, -1.0f, kPi},
      {"side by side, noses level", kFront, kFront, 1.0f, 0.0f, 0.0f},
      {"b across, its tail on a's nose corner", kFront, kRear, -0.6f, 0.8f, -0.5f * kPi},
  };
  const auto circle = [](const CarState& c, float offset) {
    return std::array<float, 2>{c.position.x + offset * std::sin(c.heading),
                                c.position.z + offset * std::cos(c.heading)};
  };
  // The distance between the nearest circles of the two cars.
  const auto nearest = [&](const CarState& a, const CarState& b) {
    float best = std::numeric_limits<float>::infinity();
    for (float oa : kA) {
      for (float ob : kB) {
        const auto ca = circle(a, oa), cb = circle(b, ob);
        best = std::min(best, std::hypot(cb[0] - ca[0], cb[1] - ca[1]));
      }
    }
    return best;
  };
  for (const Case& c : cases) {
    for (const float gap : {-0.2f, 0.2f}) {
      SCOPED_TRACE(testing::Message() << c.what << ", circles " << gap << " apart");
      // On a bridge 40 units up; a's front wheels the wider ones; a runs at
      // 8 m/s straight at b's circle, b stands.
      CarState a, b;
      a.config.wheel_positions = {7.5f, 0.0f, kA[0], 6.5f, 0.0f, kA[1]};
      b.config.wheel_positions = {5.5f, 0.0f, kB[0], 6.5f, 0.0f, kB[1]};
      a.config.mass = 1000.0f;
      b.config.mass = 1500.0f;
      a.position = {100.0f, 40.0f, 50.0f};
      a.heading = 0.5f;
      b.heading = a.heading + c.heading;
      const float sin_a = std::sin(a.heading), cos_a = std::cos(a.heading);
      const float d = kTouch + gap;
      const auto from = circle(a, kA[c.circle_a]);
      const float nx = c.side * cos_a + c.along * sin_a, nz = c.along * cos_a - c.side * sin_a;
      b.position = {from[0] + d * nx - kB[c.circle_b] * std::sin(b.heading), 40.0f,
                    from[1] + d * nz - kB[c.circle_b] * std::cos(b.heading)};
      a.velocity = {8.0f * nx, 0.0f, 8.0f * nz};
      ASSERT_NEAR(nearest(a, b), d, 1e-3f);
      const Point3 was_a = a.position, was_b = b.position;
      const CarContact contact = settle_car_contact(a, b);
      EXPECT_EQ(contact.hit, gap < 0.0f);
      EXPECT_NEAR(nearest(a, b), std::max(kTouch, d), 1e-3f);
      if (gap > 0.0f) {
        EXPECT_TRUE(a.position.x == was_a.x && a.position.z == was_a.z) << "car a moved";
        EXPECT_TRUE(b.position.x == was_b.x && b.position.z == was_b.z) << "car b moved";
        EXPECT_EQ(a.velocity.x, 8.0f * nx);
        EXPECT_EQ(b.velocity.x, 0.0f);
        continue;
      }
      // They bounce off each other along the line between the circles by
      // 30 %, keeping their momentum; the sparks fly midway between them, 5
      // units up.
      EXPECT_NEAR(contact.impact, 8.0f, 1e-3f);
      EXPECT_NEAR(1000.0f * a.velocity.x + 1500.0f * b.velocity.x, 8000.0f * nx, 0.05f);
      EXPECT_NEAR(1000.0f * a.velocity.z + 1500.0f * b.velocity.z, 8000.0f * nz, 0.05f);
      EXPECT_NEAR((b.velocity.x - a.velocity.x) * nx + (b.velocity.z - a.velocity.z) * nz, 0.3f * 8.0f, 1e-3f);
      EXPECT_NEAR(contact.point.x, (a.position.x + b.position.x) / 2.0f, 1e-3f);
      EXPECT_NEAR(contact.point.y, 45.0f, 1e-3f);
      EXPECT_NEAR(contact.point.z, (a.position.z + b.position.z) / 2.0f, 1e-3f);
    }
  }
}

}  // namespace
}  // namespace torvane
