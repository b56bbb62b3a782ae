#pragma once
// The AI driver: follows the stage's waypoint graph, chooses a speed from its
// skill and the bends ahead, steers around obstacle boxes, stops traffic at
// stop lines it can stop for and reverses out when stuck.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace torvane {

// A box the AI steers around.
struct Obstacle {
  float x = 0.0f;  // centre, world units
  float z = 0.0f;
  float heading = 0.0f;  // the length runs along (sin, cos), the width along (cos, -sin)
  float half_width = 0.0f;
  float half_length = 0.0f;
};

// Mode bit: stop before stop-line waypoints.
inline constexpr std::uint8_t kAiStopAtLines = 1;

struct AiDriver {
  // Per waypoint: true when the step to its next waypoint runs with the
  // road. Built once per race and shared by every racer.
  std::shared_ptr<const std::vector<bool>> flags;
  // The obstacle boxes of the current frame.
  std::shared_ptr<const std::vector<Obstacle>> obstacles;
  float skill = 0.9f;          // fraction of the top speed aimed at
  std::int32_t waypoint = -1;  // current target waypoint, -1 none
  float stuck_time = 0.0f;     // seconds spent too slow
  float reverse_time = 0.0f;   // seconds left of reversing
  float hold_speed = 30.0f;    // used by the police chase steering
  std::uint8_t mode = 2;       // bit 0: stop at stop lines
  // Where the car is along the waypoints, for the stop lines: the first
  // waypoint it has not passed yet and the one before it (-1: not known).
  std::int32_t road_ahead = -1;
  std::int32_t road_behind = -1;
  // The stop line that holds the car, -1 none: one the car could stop
  // before, braking along the braking curve, when it took hold. It holds
  // the car, whatever other lines come nearer, until the car reaches or
  // passes it or mode bit 0 is cleared.
  std::int32_t held_line = -1;
  // The car has come to rest before held_line and waits for mode bit 0 to
  // be cleared: it never drives on meanwhile. Pushed on (to the line or over
  // it) or back, it brakes to rest where the push leaves it and waits there.
  bool waiting = false;
};

struct CarState;
struct CarControls;
struct Stage;
struct Waypoint;

// The controls for one step of `dt` seconds of a car driven along the
// stage's waypoints. Updates the driver's target waypoint, its place along
// the road, the stop line that holds it and its stuck and reversing timers.
// Turbo stays off. A car waiting at a stop line (from the moment it has
// come to rest before it until mode bit 0 is cleared) gets no throttle:
// hold while it is at rest; while a push moves it, the foot brake rolling
// on and the handbrake otherwise. No other car gets hold or the handbrake.
CarControls ai_follow_path(AiDriver& ai, const Stage& stage, const CarState& car, float dt);

// Picks the waypoint to drive to from where the car stands: the nearest one
// whose step to its next waypoint runs forward (or, with direction flags,
// whose flag is set), a waypoint behind the car counting 4000 squared units
// farther. -1 when none qualifies.
void ai_nearest_waypoint(AiDriver& ai, std::span<const Waypoint> waypoints, const CarState& car);

}  // namespace torvane
