#pragma once
// The race's camera: four view modes around the player's car, the warning
// view towards a police car, and the field of view that widens for a while.

#include <cstdint>

#include "engine/road.h"
#include "race/gl_matrix.h"

namespace torvane {

struct CarState;

inline constexpr float kNormalFov = 60.0f;
inline constexpr float kWideFov = 108.0f;

struct RaceCamera {
  std::int32_t mode = 0;  // 0 chase, 1 car view, 2 side view, 3 front view
  Point3 chase_eye;       // eased eye of the chase view, kept across modes
  Point3 eye;
  Point3 target;
  float fov = kNormalFov;  // vertical, degrees
  float fov_target = kNormalFov;
  float wide_time = 0.0f;  // seconds left of the wide view

  void cycle_mode();
  // The wide view of the "pw_fastf" power-up: 4 s towards 108 degrees.
  void start_wide_view();
  void update_fov(float dt);
  // The chase eye of the start: 60 behind the car and 25 above it.
  void start_behind(const CarState& player);
  // Eye and target of this frame. While a police warning shows,
  // `warning_cop` is the warning police car and the camera looks at the
  // player from beyond it, whatever the mode.
  void update(const CarState& player, float dt, const CarState* warning_cop);
};

// The perspective projection for a vertical field of view in degrees and
// width / height = aspect: near plane 2, far plane 30000, column-major.
GlMatrix race_projection(float fov_degrees, float aspect);

// Whether chunk c lies within w chunks of chunk pc on a ring of n chunks.
bool chunk_within(std::int64_t c, std::int32_t pc, std::int32_t n, std::int32_t w);

// The camera's right and up vectors for the effects' billboards.
struct CameraAxes {
  Point3 right;
  Point3 up;
};
CameraAxes camera_axes(const Point3& eye, const Point3& target);

}  // namespace torvane
