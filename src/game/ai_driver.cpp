#include "game/ai_driver.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "game/car.h"
#include "game/track.h"

namespace torvane {

namespace {

constexpr std::int32_t kStopLine = 10;
constexpr int kTargetAdvance = 8;
constexpr int kBendLinks = 10;
// The car's place along the road moves on by at most this many waypoints a
// step past their lines, and to a leg at most this many links further on
// that the car runs nearer to.
constexpr int kRoadAdvance = 16;
constexpr int kRoadLook = 32;
// The target runs at most this far along the road past the first waypoint
// the car has not passed (and always on to the next one).
constexpr float kTargetReach = 30.0f;
// A stop line no more than this far ahead of the car along the road counts
// as reached: it no longer holds the car.
constexpr float kStopLineNear = 5.0f;
// Stop lines are looked for as far along the road as the braking curve
// starts to slow the car down, at least kStopLineReach and at most
// kStopLineReachMost (a car at 46 m/s, faster than traffic drives).
constexpr float kStopLineReach = 300.0f;
constexpr float kStopLineReachMost = 2000.0f;
// The deceleration a car held by a stop line brakes along, m/s² (the brakes
// give 9).
constexpr float kLineDeceleration = 6.0f;
// Below this speed (m/s) a car waiting at its line stands; above it, it has
// been pushed and brakes. The foot brake drives a car backwards below it.
constexpr float kWaitingRest = 0.5f;

struct Vec2 {
  float x = 0.0f;
  float z = 0.0f;
};

float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.z * b.z; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.z - b.z}; }

// The direction of a step in the ground plane, as a heading.
float direction(Vec2 v) { return std::atan2(v.x, v.z); }

float length(Vec2 v) { return std::hypot(v.x, v.z); }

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
  // The first waypoint at least `distance` along the road from i (following
  // at most kRoadLook links), or the last one before the road ends.
  std::int32_t along(std::int32_t i, float distance) const;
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

std::int32_t Graph::along(std::int32_t i, float distance) const {
  float walked = 0.0f;
  for (int k = 0; k < kRoadLook && walked < distance; ++k) {
    const std::int32_t n = next(i);
    if (n < 0) break;
    walked += length(at(n) - at(i));
    i = n;
  }
  return i;
}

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
  constexpr float kRestBefore = 11.5f;                          // units
  const float room = std::max(e - kRestBefore, 0.0f) / 10.0f;  // metres
  return std::max(std::sqrt(2.0f * kLineDeceleration * room) - 3.0f, 0.0f);
}

// Whether a car `v` m/s fast can stop `e` units along the road before a
// stop line, braking at kLineDeceleration, at least kStopLineNear before it.
bool can_stop_before(float v, float e) { return v * v / (2.0f * kLineDeceleration) * 10.0f <= e - kStopLineNear; }

// How far along the road to look for stop lines for a car `v` m/s fast: as
// far as the braking curve (3 m/s above stop_line_speed) starts to slow it
// down, at least kStopLineReach.
float stop_line_reach(float v) {
  const float curve = (v + 3.0f) * (v + 3.0f) / (2.0f * kLineDeceleration) * 10.0f + 11.5f;
  return std::min(std::max(kStopLineReach, curve), kStopLineReachMost);
}

// The ways into and out of a waypoint of the car's road, as unit
// directions: the step from the waypoint before it, when that is known, and
// the step to the next one. Where one has no length the other stands in for
// it, and the car's heading where neither is known.
struct Ways {
  std::optional<Vec2> in;
  Vec2 out;
};

Ways ways_at(const Graph& g, std::int32_t behind, std::int32_t r, Vec2 heading) {
  const auto unit = [](Vec2 d) -> std::optional<Vec2> {
    const float l = length(d);
    if (!(l > 1e-4f)) return std::nullopt;
    return Vec2{d.x / l, d.z / l};
  };
  const std::int32_t n = g.next(r);
  const std::optional<Vec2> in = behind >= 0 ? unit(g.at(r) - g.at(behind)) : std::nullopt;
  const std::optional<Vec2> out = n >= 0 ? unit(g.at(n) - g.at(r)) : std::nullopt;
  if (behind < 0) return {std::nullopt, out.value_or(heading)};
  return {in ? in : out, out.value_or(in.value_or(heading))};
}

// How far the car has to go along the road to waypoint r, the first it has
// not passed: `to` r itself, along the way in (or its own heading where that
// is not known) up to the line through r that halves the turn there, which
// a car cutting inside a corner reaches sooner; and `on` as it counts for
// the road beyond r. Where the car crosses that line it has gone on along
// the way out from r already: (P - r) . out + to (1 - cos turn) short of r.
// Where that line runs nearly along the way in (the road turns by more than
// 120 degrees), `to` is the distance to r along the way in. A car that has
// gone beyond that line without passing r (it has not yet turned into a
// sharp corner) has nothing left to go to r.
struct FirstLeg {
  float to = 0.0f;
  float on = 0.0f;
};

FirstLeg first_leg(const Ways& ways, Vec2 at, Vec2 pos, Vec2 heading) {
  const Vec2 in = ways.in.value_or(heading);
  const Vec2 half{in.x + ways.out.x, in.z + ways.out.z};
  const float across = dot(in, half);  // |half| cos(turn / 2)
  const float to = std::max(across > 0.5f * length(half) ? dot(at - pos, half) / across : dot(at - pos, in), 0.0f);
  return {to, dot(at - pos, ways.out) + to * (1.0f - dot(in, ways.out))};
}

// Whether the car has passed waypoint r: it lies beyond the line on which
// it passes r. Where the road turns by more than a right angle, the car must
// also head more along the way out than along the way in: near a hairpin the
// way out runs back close beside the way in, and only the heading tells on
// which of them the car is.
bool passed(const Ways& ways, Vec2 at, Vec2 pos, Vec2 heading) {
  const Vec2 in = ways.in.value_or(ways.out);
  if (dot(in, ways.out) < 0.0f && dot(heading, ways.out) < dot(heading, in)) return false;
  return dot(pos - at, Vec2{in.x + ways.out.x, in.z + ways.out.z}) >= 0.0f;
}

// The squared distance from p to the segment from a to b.
float segment_distance2(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 ab = b - a, ap = p - a;
  const float l2 = dot(ab, ab);
  const float t = l2 > 0.0f ? std::clamp(dot(ap, ab) / l2, 0.0f, 1.0f) : 0.0f;
  const Vec2 off{ap.x - t * ab.x, ap.z - t * ab.z};
  return dot(off, off);
}

// Keeps ai.road_ahead on the first waypoint the car has not passed. A car
// thrown back before the waypoint behind it (off a wall) goes back to that
// one; a car far from its place (moved by a reset) starts again from its
// target, the waypoint before it unknown. A car that runs nearer to a leg
// further on than to the one it is on, heading along that leg, has passed
// every waypoint before it: a car turns before a sharp corner and never
// crosses the lines of the last waypoints before it.
void follow_road(AiDriver& ai, const Graph& g, Vec2 pos, Vec2 heading) {
  if (!g.valid(ai.road_behind) || g.next(ai.road_behind) != ai.road_ahead) ai.road_behind = -1;
  if (g.valid(ai.road_ahead) && ai.road_behind >= 0) {
    const Vec2 at = g.at(ai.road_ahead);
    if (first_leg(ways_at(g, ai.road_behind, ai.road_ahead, heading), at, pos, heading).to >
        length(at - g.at(ai.road_behind)) + 20.0f) {
      ai.road_ahead = ai.road_behind;
      ai.road_behind = -1;
    }
  }
  if (g.valid(ai.road_ahead)) {
    const Vec2 d = g.at(ai.road_ahead) - pos;
    if (dot(d, d) > 62500.0f) ai.road_ahead = -1;
  }
  if (!g.valid(ai.road_ahead)) {
    ai.road_ahead = ai.waypoint;
    ai.road_behind = -1;
  }
  // Only a car heading more than 45 degrees off its leg can be nearer a leg
  // further on without having crossed the lines between.
  const Vec2 leg = g.at(ai.road_ahead) - g.at(ai.road_behind >= 0 ? ai.road_behind : ai.road_ahead);
  const float along_leg = dot(heading, leg);
  if (ai.road_behind < 0 || along_leg <= 0.0f || 2.0f * along_leg * along_leg < dot(leg, leg)) {
    float nearest = segment_distance2(pos, g.at(ai.road_behind >= 0 ? ai.road_behind : ai.road_ahead),
                                      g.at(ai.road_ahead));
    std::int32_t a = ai.road_ahead;
    for (int k = 0; k < kRoadLook; ++k) {
      const std::int32_t b = g.next(a);
      if (b < 0) break;
      const float d2 = segment_distance2(pos, g.at(a), g.at(b));
      if (d2 < nearest && dot(heading, g.at(b) - g.at(a)) > 0.0f) {
        nearest = d2;
        ai.road_behind = a;
        ai.road_ahead = b;
      }
      a = b;
    }
  }
  for (int k = 0; k < kRoadAdvance; ++k) {
    const std::int32_t n = g.next(ai.road_ahead);
    const Ways ways = ways_at(g, ai.road_behind, ai.road_ahead, heading);
    if (n < 0 || !passed(ways, g.at(ai.road_ahead), pos, heading)) break;
    ai.road_behind = ai.road_ahead;
    ai.road_ahead = n;
  }
}

// How much shorter the road through waypoint b, from a on to c, is for a car
// running `aside` units to the right of the link a -> b than along the
// links: it reaches the line that halves the turn at b aside x tan(turn / 2)
// sooner, and is as much further along the way out there. Only a car inside
// a turn of up to a right angle counts.
float corner_cut(Vec2 a, Vec2 b, Vec2 c, float aside) {
  const Vec2 ab = b - a, bc = c - b;
  const float lab = length(ab), lbc = length(bc);
  if (!(lab > 1e-4f) || !(lbc > 1e-4f)) return 0.0f;
  const Vec2 in{ab.x / lab, ab.z / lab}, out{bc.x / lbc, bc.z / lbc};
  const float sine = dot(out, Vec2{in.z, -in.x});  // positive turning right
  const float cosine = dot(in, out);
  const float inside = sine >= 0.0f ? aside : -aside;
  if (inside <= 0.0f || cosine < 0.0f) return 0.0f;
  return inside * std::fabs(sine) / (1.0f + cosine);
}

// The stop line that holds the car, and how far along the road it lies.
struct HeldLine {
  std::int32_t waypoint = -1;
  float e = 0.0f;
};

// The first stop line along the road from the car, within the reach for its
// speed, that holds it: the line that held it before, until the car reaches
// or passes it, or else the first one it can stop for. A line it has reached
// or cannot stop for lets it go on without braking.
//
// The road to a line runs from the car to the first waypoint it has not
// passed (first_leg), then link by link, less what the car saves by running
// inside the next corner. That is as far as the car has to go along the
// road, wherever it heads and however the waypoints are spaced, and the
// search goes as far along the road as the reach, over as many links as
// that takes. A car has reached a line only when the line is that first
// waypoint and lies no more than kStopLineNear ahead of it, or when the car
// has passed it.
std::optional<HeldLine> holding_line(const AiDriver& ai, const Graph& g, Vec2 pos, Vec2 heading, float v) {
  const std::int32_t r = ai.road_ahead;
  const Ways ways = ways_at(g, ai.road_behind, r, heading);
  const FirstLeg leg = first_leg(ways, g.at(r), pos, heading);
  const float aside = dot(pos - g.at(r), Vec2{ways.out.z, -ways.out.x});  // right of the link out of r
  const float reach = stop_line_reach(v);
  std::optional<HeldLine> first;  // the first line the car can stop for
  // The line that holds the car is looked for farther: a car thrown back a
  // waypoint (off a wall) has not left its line behind.
  const float look = ai.held_line >= 0 ? kStopLineReachMost : reach;
  float e = leg.to;
  std::int32_t w = r, before = -1;
  for (std::int64_t k = 0; k < g.size() && e < look; ++k) {
    const std::int32_t n = g.next(w);
    // The corner after r: the car cuts inside it as far as it runs inside
    // the link to it now.
    const float cut = k == 1 && n >= 0 ? corner_cut(g.at(before), g.at(w), g.at(n), aside) : 0.0f;
    if (g.kind(w) == kStopLine) {
      const float to_line = e - cut;
      const bool reached = k == 0 && e <= kStopLineNear;
      if (w == ai.held_line && !reached) return HeldLine{w, to_line};
      if (!first && !reached && e < reach && to_line > kStopLineNear && can_stop_before(v, to_line)) {
        first = HeldLine{w, to_line};
        if (ai.held_line < 0) return first;
      }
    }
    if (n < 0) break;
    e = (k == 0 ? leg.on : e) + length(g.at(n) - g.at(w)) - 2.0f * cut;
    before = w;
    w = n;
  }
  return first;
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

// The controls of a car waiting at its line. At rest it stands (the brakes
// would drive it backwards from there). A car running into it pushes it as
// it would push any car, and the brakes bring it to rest again wherever the
// push leaves it, never driving it on: the foot brake while it rolls
// forwards, the handbrake while it creeps or rolls backwards (where the foot
// brake would drive it backwards); its tyres stop it sliding sideways.
CarControls waiting_controls(const CarState& car, float steer) {
  const Vec2 v{car.velocity.x, car.velocity.z};
  if (length(v) < kWaitingRest) return CarControls{.steer = steer, .hold = true};
  const bool rolling_on = dot(v, forward_of(car.heading)) > kWaitingRest;
  return CarControls{.steer = steer, .brake = rolling_on ? 1.0f : 0.0f, .handbrake = !rolling_on};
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

  if (!g.valid(ai.waypoint)) {
    // A driver without a target (a new car, or one the race has reset) has
    // no place along the road either.
    ai.road_ahead = -1;
    ai_nearest_waypoint(ai, g.w, car);
  }
  if (ai.waypoint < 0) return out;

  follow_road(ai, g, pos, f);

  // Keep the target a little ahead of the car, and no farther along the road
  // than kTargetReach past its place: in a sharp bend the waypoints of the
  // way out never lie ahead of the car's heading, and the target would run
  // down them (and back to the nearest waypoint once 250 units off) every
  // step or two, the aim jumping between the bend and far down the road.
  std::int32_t last = -2;  // the farthest target, found when first needed
  for (int k = 0; k < kTargetAdvance; ++k) {
    if (dot(g.at(ai.waypoint) - pos, f) > 20.0f) break;
    if (last == -2) last = g.along(ai.road_ahead, kTargetReach);
    if (ai.waypoint == last) break;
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
  // A car waiting at its line stays there: being pushed on to the line, or
  // over it, is not reaching it.
  if (!(ai.mode & kAiStopAtLines)) ai.waiting = false;
  std::optional<HeldLine> line;
  if (ai.waiting) {
    target = 0.0f;
  } else {
    if (ai.mode & kAiStopAtLines) line = holding_line(ai, g, pos, f, v);
    ai.held_line = line ? line->waypoint : -1;
    if (line) target = std::min(target, stop_line_speed(line->e));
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

  // A car held by a line waits once it has come to rest before it.
  if (line && stop_line_speed(line->e) < 0.5f && dot(Vec2{car.velocity.x, car.velocity.z}, f) <= 0.1f) {
    ai.waiting = true;
  }
  if (ai.waiting) out = waiting_controls(car, out.steer);
  return out;
}

}  // namespace torvane
