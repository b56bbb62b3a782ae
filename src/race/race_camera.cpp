/*
 * Moves the race camera each frame. update_fov eases the field of view toward fov_target and ends
 * the wide view when its timer runs out. update places eye and target by mode, or from beyond a
 * warning police car. chase_eye is eased rather than set, so start_behind should seed it before
 * the first chase frame; it keeps its value while other modes are shown. The free functions build
 * the projection, test chunks on the stage's ring, and give billboard axes from the same eye and
 * target.
 */
#include "race/race_camera.h"

#include <algorithm>
#include <cmath>

#include "game/car.h"
#include "race/car_draw.h"
#include "race/world_draw.h"

namespace torvane {

namespace {

constexpr float kWideSeconds = 4.0f;
constexpr float kChaseEase = 8.0f;  // 1 / time constant of the chase eye
constexpr float kChaseBehind = 55.0f;
constexpr float kChaseAbove = 22.0f;
constexpr float kStartBehind = 60.0f;
constexpr float kStartAbove = 25.0f;
constexpr float kWarningBeyond = 40.0f;
constexpr float kWarningAbove = 30.0f;
constexpr double kNear = 2.0;
constexpr double kFar = 30000.0;

}  // namespace

// Wraps from mode 3 back to the chase view 0.
void RaceCamera::cycle_mode() { mode = (mode + 1) % 4; }

void RaceCamera::start_wide_view() {
  fov_target = kWideFov;
  wide_time = kWideSeconds;
}

void RaceCamera::update_fov(float dt) {
  if (wide_time > 0.0f) {
    wide_time -= dt;
    if (wide_time <= 0.0f) fov_target = kNormalFov;
  }
  // The field of view moves over 1 s while widening and 0.5 s while narrowing back. k is capped at
  // 1 so a long frame lands on the target instead of overshooting. Example: dt 0.1 while widening
  // from 60 gives k 0.1, a step of 4.8 degrees.
  const float t = fov_target > kNormalFov ? 1.0f : 0.5f;
  const float k = std::min(dt / t, 1.0f);
  fov += (fov_target - fov) * k;
}

void RaceCamera::start_behind(const CarState& player) {
  const Point3 p = player.position;
  const float h = player.heading;
  chase_eye = {p.x - kStartBehind * std::sin(h), p.y + kStartAbove, p.z - kStartBehind * std::cos(h)};
}

void RaceCamera::update(const CarState& player, float dt, const CarState* warning_cop) {
  const Point3 p = player.position;
  if (warning_cop) {
    const Point3 c = warning_cop->position;
    const float dx = c.x - p.x, dz = c.z - p.z;
    // The horizontal distance is floored at 1 so a police car right above the player cannot divide
    // by zero. The eye stands 40 beyond the police car, on the line from the player through it.
    const float d = std::max(std::sqrt(dx * dx + dz * dz), 1.0f);
    eye = {c.x + kWarningBeyond * dx / d, c.y + kWarningAbove, c.z + kWarningBeyond * dz / d};
    target = {p.x, p.y + 8.0f, p.z};
    return;
  }
  const CarFrame f = car_frame(player);
  switch (mode) {
    case 1:
      eye = p + f.normal * 14.0f + f.forward * 4.0f;
      target = eye + f.forward * 50.0f;
      break;
    case 2:
      eye = p + f.side * 45.0f + f.normal * 12.0f;
      target = p + f.normal * 6.0f;
      break;
    case 3:
      eye = p + f.forward * 45.0f + f.normal * 12.0f;
      target = p + f.normal * 6.0f;
      break;
    default: {
      // Exponential easing that does not depend on frame rate: at dt 1/60, k is about 0.125, so
      // the eye closes about an eighth of the gap each frame.
      const float k = 1.0f - std::exp(-kChaseEase * dt);
      const float h = player.heading;
      const Point3 desired{p.x - kChaseBehind * std::sin(h), p.y + kChaseAbove, p.z - kChaseBehind * std::cos(h)};
      chase_eye = chase_eye + (desired - chase_eye) * k;
      eye = chase_eye;
      target = {p.x + 20.0f * f.forward.x, p.y + 10.0f, p.z + 20.0f * f.forward.z};
      break;
    }
  }
}

GlMatrix race_projection(float fov_degrees, float aspect) {
  // f is the cotangent of half the vertical field of view; 60 degrees gives about 1.732.
  const float f = 1.0f / std::tan(fov_degrees * kPi / 180.0f / 2.0f);
  return perspective_projection(f, aspect, kNear, kFar);
}

bool chunk_within(std::int64_t c, std::int32_t pc, std::int32_t n, std::int32_t w) {
  // A ring of at most 2w+1 chunks lies wholly inside the window. Otherwise d is the forward offset
  // of c from pc on the ring, and values near n mean just behind. Example: n 100, w 25, pc 98: c 3
  // gives d 5, inside; c 70 gives d 72, outside.
  if (n <= 2 * w + 1) return true;
  const std::int32_t d = wrap_chunk_index(c - pc, n);
  return d <= w || d >= n - w;
}

CameraAxes camera_axes(const Point3& eye, const Point3& target) {
  const Point3 d = target - eye;
  CameraAxes axes;
  // Right is the horizontal perpendicular of the view, normalised by its flat length. A
  // straight-up view leaves it zero. Up is flipped to point upward so billboards stay upright.
  axes.right = {d.z, 0.0f, -d.x};
  if (const float flat = std::sqrt(d.x * d.x + d.z * d.z); flat > 0.0f) axes.right = axes.right / flat;
  const float len = length(d);
  if (len == 0.0f) {
    axes.up = {0.0f, 1.0f, 0.0f};
  } else {
    axes.up = cross(axes.right, d / len);
    if (axes.up.y < 0.0f) axes.up = axes.up * -1.0f;
  }
  return axes;
}

}  // namespace torvane
