// The race camera's modes, field of view, projection and chunk window as
// plain functions.
#include <gtest/gtest.h>

#include <cmath>

#include "game/car.h"
#include "race/race_camera.h"

namespace torvane {
namespace {

// Builds a car at p with the given heading and ground normal; the default normal points straight
// up.
CarState car_at(Point3 p, float heading, Point3 normal = {0.0f, 1.0f, 0.0f}) {
  CarState car;
  car.position = {p.x, p.y, p.z};
  car.heading = heading;
  car.ground_normal = normal;
  return car;
}

void expect_near(const Point3& a, const Point3& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// start_behind places the chase eye 60 behind and 25 above the player. At dt 0 the eye holds
// still, aiming 20 ahead and 10 up. At 0.125 s the eye eases toward (100, 27, 145) by 1 - exp(-1),
// so the rate is 8 per second. While in modes 1 to 3, the chase eye is left untouched and is
// reused on return.
TEST(RaceCamera, ModesCycleAndChaseEasesFromWhereItWasLeft) {
  const CarState player = car_at({100, 5, 200}, 0.0f);
  RaceCamera camera;
  camera.start_behind(player);
  expect_near(camera.chase_eye, {100, 30, 140});

  // Paused: the chase view stands still; the desired eye is 55 behind, 22 up.
  camera.update(player, 0.0f, nullptr);
  expect_near(camera.eye, {100, 30, 140});
  expect_near(camera.target, {100, 15, 220});
  camera.update(player, 0.125f, nullptr);
  const float k = 1.0f - std::exp(-1.0f);
  expect_near(camera.eye, {100, 30 + (27 - 30) * k, 140 + (145 - 140) * k});
  const Point3 left = camera.chase_eye;

  for (int i = 0; i < 3; ++i) {
    camera.cycle_mode();
    camera.update(player, 0.5f, nullptr);
  }
  EXPECT_EQ(camera.mode, 3);
  expect_near(camera.chase_eye, left);
  camera.cycle_mode();
  EXPECT_EQ(camera.mode, 0);
  camera.update(player, 0.0f, nullptr);
  expect_near(camera.eye, left);
}

TEST(RaceCamera, CarSideAndFrontViewsTiltWithTheGround) {
  // Heading 0 on a slope rising towards +z: the normal leans back.
  const float c = std::cos(0.3f), s = std::sin(0.3f);
  const CarState player = car_at({0, 0, 0}, 0.0f, {0.0f, c, -s});
  // n is the ground normal, f is the forward direction along the slope, and side is the car's
  // right.
  const Point3 n{0, c, -s}, f{0, s, c}, side{1, 0, 0};
  struct Case {
    std::int32_t mode;
    Point3 eye, target;
  } cases[] = {
      {1, n * 14 + f * 4, n * 14 + f * 54},
      {2, side * 45 + n * 12, n * 6},
      {3, f * 45 + n * 12, n * 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    RaceCamera camera;
    camera.mode = k.mode;
    camera.update(player, 0.0f, nullptr);
    expect_near(camera.eye, k.eye);
    expect_near(camera.target, k.target);
  }
  // The chase view's desired eye ignores the slope; its target does not.
  RaceCamera chase;
  chase.update(player, 1e6f, nullptr);
  // Fully eased after 1e6 s, the chase eye sits 55 behind and 22 up in world axes. The target's
  // height stays at 10 and its forward distance is 20 times cos 0.3.
  expect_near(chase.eye, {0, 22, -55});
  expect_near(chase.target, {0, 10, 20 * c});
}

// In mode 2, with a cop given, the eye sits 40 beyond the cop along the flat player-to-cop
// direction and 30 up. A cop at (30, 40) gives the direction (0.6, 0.8). A cop 0.5 away is divided
// by 1 instead. A cop on the player puts the eye straight above. The target is 8 above the player,
// and the chase eye is not changed.
TEST(RaceCamera, WarningViewLooksAtThePlayerFromBeyondThePoliceCar) {
  const CarState player = car_at({0, 0, 0}, 1.0f);
  struct Case {
    Point3 cop, eye;
  } cases[] = {
      {{30, 2, 40}, {30 + 40 * 0.6f, 32, 40 + 40 * 0.8f}},
      {{0.3f, 0, 0.4f}, {0.3f + 40 * 0.3f, 30, 0.4f + 40 * 0.4f}},  // closer than 1 counts as 1
      {{0, 0, 0}, {0, 30, 0}},
  };
  for (const Case& k : cases) {
    RaceCamera camera;
    camera.mode = 2;
    camera.chase_eye = {7, 7, 7};
    const CarState cop = car_at(k.cop, 0.0f);
    camera.update(player, 0.5f, &cop);
    expect_near(camera.eye, k.eye);
    expect_near(camera.target, {0, 8, 0});
    expect_near(camera.chase_eye, {7, 7, 7});
  }
}

// A wide view raises the field-of-view target from 60 to 108 for 4 s, and wide_time counts down by
// dt. Restarting it resets the 4 s. Once the time runs out, the target returns to 60 and fov eases
// back. A dt of 0 leaves fov unchanged.
TEST(RaceCamera, WideViewEasesOutAndBack) {
  RaceCamera camera;
  camera.start_wide_view();
  camera.update_fov(0.5f);
  EXPECT_NEAR(camera.fov, 60 + 48 * 0.5f, 1e-4);
  EXPECT_FLOAT_EQ(camera.wide_time, 3.5f);
  camera.update_fov(2.0f);  // k is capped at 1
  EXPECT_FLOAT_EQ(camera.fov, 108.0f);
  camera.start_wide_view();  // taken again: 4 s anew
  camera.update_fov(3.9f);
  EXPECT_FLOAT_EQ(camera.fov_target, 108.0f);
  camera.update_fov(0.1f);
  EXPECT_FLOAT_EQ(camera.fov_target, 60.0f);
  EXPECT_NEAR(camera.fov, 108 - 48 * 0.2f, 1e-4);
  camera.update_fov(0.0f);
  EXPECT_NEAR(camera.fov, 108 - 48 * 0.2f, 1e-4);
}

// With a 60 degree field of view, m[5] is 1/tan 30°, and m[0] divides it by the 4/3 aspect. m[10]
// and m[14] follow the usual perspective form with a near plane of 2. m[11] is -1, and every other
// entry is 0.
TEST(RaceCamera, ProjectionWithNearPlaneTwo) {
  const auto m = race_projection(60.0f, 4.0f / 3.0f);
  EXPECT_NEAR(m[5], 1.7320508f, 1e-6);
  EXPECT_NEAR(m[0], 1.7320508f * 0.75f, 1e-6);
  EXPECT_FLOAT_EQ(m[10], -1.0001334f);
  EXPECT_FLOAT_EQ(m[14], -4.0002666f);
  EXPECT_EQ(m[11], -1.0f);
  for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) EXPECT_EQ(m[static_cast<std::size_t>(i)], 0.0f) << i;
}

// A chunk is within w when its distance around the ring from pc is at most w. So 75 is 25 from 0
// the other way, and -1 wraps to 99. On a 100-chunk ring, 1 is 2 from 99, so it is outside w 1.
TEST(RaceCamera, ChunkWindowAroundTheRing) {
  struct Case {
    std::int64_t c;
    std::int32_t pc, n, w;
    bool within;
  } cases[] = {
      {25, 0, 100, 25, true},  {26, 0, 100, 25, false}, {75, 0, 100, 25, true}, {74, 0, 100, 25, false},
      {13, 0, 100, 12, false}, {-1, 0, 100, 25, true},  {15, 0, 30, 25, true},  {25, 0, 51, 25, true},
      {26, 0, 52, 25, false},  {99, 98, 100, 1, true},  {1, 99, 100, 1, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(chunk_within(k.c, k.pc, k.n, k.w), k.within) << k.c << " from " << k.pc << " of " << k.n;
  }
}

TEST(RaceCamera, AxesForBillboards) {
  // Looking along +z gives right (1, 0, 0) and up (0, 1, 0). Looking straight down gives a zero
  // right vector. An eye equal to its target still yields the up vector (0, 1, 0).
  CameraAxes a = camera_axes({0, 0, 0}, {0, 0, 10});
  expect_near(a.right, {1, 0, 0});
  expect_near(a.up, {0, 1, 0});
  a = camera_axes({0, 0, 0}, {0, -10, 0});  // straight down: right stays 0
  expect_near(a.right, {0, 0, 0});
  a = camera_axes({1, 1, 1}, {1, 1, 1});
  expect_near(a.up, {0, 1, 0});
}

}  // namespace
}  // namespace torvane
