#include "game/ai_driver.h"

#include <algorithm>
#include <cmath>

#include "game/car.h"
#include "game/track.h"

namespace torvane {

namespace {

constexpr std::int32_t kStopLine = 10;
constexpr int kTargetAdvance = 8;
constexpr int kBendLinks = 10;
// A stop line no more than this far ahead of the car no longer holds it.
constexpr float kStopLineNear = 5.0f;
// Stop lines are looked for along the links from the target up to this far
// along the road (a car at 18 m/s starts to brake about 280 units before
// one), over at most kStopLineLinks waypoints.
constexpr float kStopLineReach = 300.0f;
constexpr int kStopLineLinks = 32;

struct Vec2 {
  float x = 0.0f;
  float z = 0.0f;
};

float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.z * b.z; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.z - b.z}; }

// The direction of a step in the ground plane, as a heading.
float direction(Vec2 v) { return std::atan2(v.x, v.z); }

// The waypoint graph with the rule that a next index outside the list means
// none.
struct Graph {
  std::span<const Waypoint> w;

  std::int64_t size() const { return static_cast<std::int64_t>(w.size()); }
  bool valid(std::int64_t i) const { return i >= 0 && i < size(); }
  // The following waypoint of i, -1 for none.
  std::int32_t next(std::int32_t i) const {
    return valid(w[static_cast<std::size_t>(i)].next) ? w[static_cast<std::size_t>(i)].next : -1;
  }
  Vec2 at(std::int32_t i) const {
    const Point3& p = w[static_cast<std::size_t>(i)].position;
    return {p.x, p.z};
  }
  std::int32_t kind(std::int32_t i) const { return w[static_cast<std::size_t>(i)].kind; }
  // Follows up to `links` next links from i, stopping at a waypoint without
  // one. The walk never takes more steps than there are waypoints.
  std::int32_t follow(std::int32_t i, double links) const {
    if (!(links < static_cast<double>(size()))) links = static_cast<double>(size());
    for (std::int64_t k = 0; k < static_cast<std::int64_t>(links); ++k) {
      std::int32_t n = next(i);
      if (n < 0) break;
      i = n;
    }
    return i;
  }
};

Vec2 forward_of(float heading) { return {std::sin(heading), std::cos(heading)}; }

// The nearest obstacle in the corridor from the car towards its aim point:
// moves the aim to pass it on the cheaper side. True when it is near enough
// that the car should slow down.
bool avoid_obstacles(const std::vector<Obstacle>& obstacles, Vec2 pos, float speed, float half_width, Vec2& aim) {
  const Vec2 to_aim = aim - pos;
  const float dist = std::hypot(to_aim.x, to_aim.z);
  if (!(dist >= 1.0f)) return false;
  const Vec2 u{to_aim.x / dist, to_aim.z / dist};
  const Vec2 side{u.z, -u.x};
  const float look = std::max(dist + 40.0f, 15.0f * speed + 100.0f);

  float nearest = look;
  bool found = false;
  float near_distance = 0.0f, far_end = 0.0f, shift = 0.0f;
  for (const Obstacle& o : obstacles) {
    const Vec2 d{o.x - pos.x, o.z - pos.z};
    const float along = dot(u, d);
    const float reach = o.half_width + o.half_length;
    if (along + reach < 0.0f || along - reach > look) continue;
    const Vec2 across{std::cos(o.heading), -std::sin(o.heading)};
    const Vec2 length{std::sin(o.heading), std::cos(o.heading)};
    float min_a = 0, max_a = 0, min_l = 0, max_l = 0;
    int k = 0;
    for (float sw : {-1.0f, 1.0f}) {
      for (float sl : {-1.0f, 1.0f}) {
        const Vec2 corner{d.x + sw * o.half_width * across.x + sl * o.half_length * length.x,
                          d.z + sw * o.half_width * across.z + sl * o.half_length * length.z};
        const float a = dot(u, corner), l = dot(side, corner);
        min_a = k == 0 ? a : std::min(min_a, a);
        max_a = k == 0 ? a : std::max(max_a, a);
        min_l = k == 0 ? l : std::min(min_l, l);
        max_l = k == 0 ? l : std::max(max_l, l);
        ++k;
      }
    }
    if (max_a < 0.0f || min_a > look || max_l < -half_width || min_l > half_width) continue;
    if (!(min_a < nearest)) continue;
    nearest = min_a;
    found = true;
    near_distance = std::max(min_a, 0.0f);
    far_end = max_a;
    const float left = max_l + half_width, right = min_l - half_width;
    shift = std::fabs(left) <= std::fabs(right) ? left : right;
  }
  if (!found) return false;
  const float ahead = near_distance > 30.0f ? near_distance : far_end + 20.0f;
  aim = {pos.x + ahead * u.x + shift * side.x, pos.z + ahead * u.z + shift * side.z};
  return near_distance < 150.0f;
}

// How fast a car held by a stop line `e` units ahead along the road may go.
// The brakes come on 3 m/s above the target speed, so the target is 3 m/s
// below the speed from which braking at 6 m/s² (the brakes give 9) brings
// the car to rest 11.5 units before the line. That holds for every speed
// traffic cruises at: the car brakes along this curve down to walking pace,
// where the target falls below 0.5 and the full brake leaves it standing
// about 15 units before the line.
float stop_line_speed(float e) {
  constexpr float kDeceleration = 6.0f;  // m/s²
  constexpr float kRestBefore = 11.5f;   // units
  const float room = std::max(e - kRestBefore, 0.0f) / 10.0f;  // metres
  return std::max(std::sqrt(2.0f * kDeceleration * room) - 3.0f, 0.0f);
}

// How far along the road the first stop line from the target t on lies,
// when it lies within kStopLineReach; kStopLineReach when none does.
//
// The road to a line is the first leg, from the car to t, and then the
// links from t to the line. The first leg is how far t lies straight ahead
// of the car, as the target advance in ai_follow_path measures it. That is
// never more than the road to t, and as t is kept only about a link away,
// it falls short of it by little even in the middle of a corner (by 1 - cos
// of the angle between the car's heading and t: 3 units in 100 at 15
// degrees): the car is neither fooled into taking a line for farther than it
// is nor held far short of it. Nor does it count how far the car runs beside
// its waypoints, as traffic does when it cuts inside a bend towards its aim
// point; the straight distance to t would, and would let such a car roll up
// to the line. A target the car has reached or passed lies no more than
// kStopLineNear ahead (below zero when behind), so that a line there no
// longer holds the car and the road beyond it counts from where the car is.
float stop_line_ahead(const Graph& g, std::int32_t t, Vec2 pos, Vec2 f) {
  float e = dot(g.at(t) - pos, f);
  std::int32_t w = t;
  for (int k = 0; k < kStopLineLinks && e < kStopLineReach; ++k) {
    if (g.kind(w) == kStopLine) return e;
    const std::int32_t n = g.next(w);
    if (n < 0) break;
    const Vec2 link = g.at(n) - g.at(w);
    e += std::hypot(link.x, link.z);
    w = n;
  }
  return kStopLineReach;
}

// The summed turn of the links over the next stretch of road from t.
float bend_ahead(const Graph& g, std::int32_t t) {
  float sum = 0.0f;
  for (int k = 0; k < kBendLinks; ++k) {
    const std::int32_t a = g.next(t);
    if (a < 0) break;
    const std::int32_t b = g.next(a);
    if (b < 0) break;
    sum += std::fabs(wrap_angle(direction(g.at(b) - g.at(a)) - direction(g.at(a) - g.at(t))));
    t = a;
  }
  return sum;
}

}  // namespace

void ai_nearest_waypoint(AiDriver& ai, std::span<const Waypoint> waypoints, const CarState& car) {
  const Graph g{waypoints};
  const Vec2 pos{car.position.x, car.position.z};
  const Vec2 f = forward_of(car.heading);
  const std::vector<bool>* flags = ai.flags.get();
  ai.waypoint = -1;
  float best = 1e30f;
  for (std::int32_t i = 0; i < g.size(); ++i) {
    const std::int32_t n = g.next(i);
    if (n < 0) continue;
    const bool flagged = flags && static_cast<std::size_t>(i) < flags->size();
    if (flagged ? !(*flags)[static_cast<std::size_t>(i)] : !(dot(g.at(n) - g.at(i), f) > 0.0f)) continue;
    const Vec2 d = g.at(i) - pos;
    const float cost = dot(d, d) + (dot(d, f) < 0.0f ? 4000.0f : 0.0f);
    if (cost < best) {
      best = cost;
      ai.waypoint = i;
    }
  }
}

CarControls ai_follow_path(AiDriver& ai, const Stage& stage, const CarState& car, float dt) {
  CarControls out;
  const Graph g{stage.waypoints};
  const Vec2 pos{car.position.x, car.position.z};
  const Vec2 f = forward_of(car.heading);

  if (!g.valid(ai.waypoint)) ai_nearest_waypoint(ai, g.w, car);
  if (ai.waypoint < 0) return out;

  // Keep the target a little ahead of the car. A driver told to stop at
  // stop lines keeps a line it has not reached as its target, so that it
  // still sees the line while it stops short of it.
  const bool stops_at_lines = (ai.mode & kAiStopAtLines) != 0;
  for (int k = 0; k < kTargetAdvance; ++k) {
    const float ahead = dot(g.at(ai.waypoint) - pos, f);
    if (ahead > 20.0f) break;
    if (stops_at_lines && g.kind(ai.waypoint) == kStopLine && ahead > kStopLineNear) break;
    const std::int32_t n = g.next(ai.waypoint);
    if (n < 0) break;
    ai.waypoint = n;
  }
  {
    const Vec2 d = g.at(ai.waypoint) - pos;
    if (dot(d, d) > 62500.0f) {
      ai_nearest_waypoint(ai, g.w, car);
      if (ai.waypoint < 0) return out;
    }
  }
  const std::int32_t t = ai.waypoint;

  // Aim further ahead the faster the car goes.
  const float v = std::hypot(car.velocity.x, car.velocity.z);
  Vec2 aim = g.at(g.follow(t, std::floor(static_cast<double>(v) / 12.0) + 1.0));

  bool avoiding = false;
  if (ai.obstacles) {
    const auto& wheels = car.config.wheel_positions;
    const float half_width = std::max(std::fabs(wheels[0]), std::fabs(wheels[3])) + 9.5f;
    avoiding = avoid_obstacles(*ai.obstacles, pos, v, half_width, aim);
  }

  const Vec2 to_aim = aim - pos;
  out.steer = std::clamp(2.5f * wrap_angle(direction(to_aim) - car.heading), -1.0f, 1.0f);

  // Speed: the driver's share of the top speed, less in bends, slow while
  // passing an obstacle, and stopping before a stop line when told to.
  float target =
      std::min(std::fabs(ai.skill) * car.config.top_speed / kKmhPerMs, 30.0f / (2.5f * bend_ahead(g, t) + 1.0f) + 10.0f);
  if (avoiding) target = std::min(target, 15.0f);
  if (stops_at_lines) {
    const float e = stop_line_ahead(g, t, pos, f);
    if (e > kStopLineNear && e < kStopLineReach) target = std::min(target, stop_line_speed(e));
  }
  out.throttle = v < target ? 1.0f : 0.0f;
  out.brake = (v > target + 3.0f || (v > 0.3f && target < 0.5f)) ? 1.0f : 0.0f;

  // Reverse out after standing too long where the car should be moving.
  if (v < 1.0f && target > 1.0f) {
    ai.stuck_time += dt;
    if (ai.stuck_time > 1.5f && ai.reverse_time <= 0.0f) ai.reverse_time = 1.2f;
  } else if (ai.reverse_time <= 0.0f) {
    ai.stuck_time = 0.0f;
  }
  if (ai.reverse_time > 0.0f) {
    ai.reverse_time -= dt;
    out.throttle = 0.0f;
    out.brake = 1.0f;
    out.steer = -out.steer;
    if (ai.reverse_time <= 0.0f) {
      ai.stuck_time = 0.0f;
      ai_nearest_waypoint(ai, g.w, car);
    }
  }
  return out;
}

}  // namespace torvane
