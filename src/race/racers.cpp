/*
 * Sets up and runs the race's cars. Set-up makes the player and rivals from league configs, finds
 * the start and finish chunks, places the grid, computes each waypoint's chunk and direction flag,
 * and turns solid placed objects into collision meshes and box obstacles. Each step, step_car
 * picks controls by control kind and race status, then simulates the car. Per-frame helpers update
 * shading, catch-up skill and attacks, player hints, automatic resets and the recovery trail that
 * reset_car falls back on. The waypoint flags from compute_waypoint_info are shared by pointer
 * into every racer's AI in place_grid and are read again by reset_car.
 */
#include "race/racers.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/ai_driver.h"
#include "plix/inifile.h"
#include "res/output.h"

namespace torvane {

namespace {

// The recovery trail keeps at most 20 points, dropping the oldest.
constexpr std::size_t kMaxRecoveryPoints = 20;

// Waypoints whose next index is outside the list are never used as placement targets.
bool valid_next(const Waypoint& wp, std::size_t count) {
  return wp.next >= 0 && static_cast<std::size_t>(wp.next) < count;
}

// The heading is measured from +z toward +x: a point straight ahead along +z gives 0, and one
// along +x gives pi/2.
float heading_to(const Point3& from, const Point3& to) { return std::atan2(to.x - from.x, to.z - from.z); }

bool is_rival(const CarState& car) { return !car.is_player && !car.is_traffic && car.control_kind == kControlRacer; }

}  // namespace

bool is_solid_object(const TrackObject& object) {
  // Only placed objects of these kinds are solid; their first animation frame's mesh serves both
  // as collision geometry and as the source of obstacle boxes.
  return object.kind == 5 || object.kind == 14 || object.kind == 15 || object.kind == 17;
}

SharedMesh solid_object_mesh(const Stage& stage, MeshCache& meshes, const TrackObject& object) {
  if (!is_solid_object(object)) return nullptr;
  const StageAnim* anim = stage.find_anim(object.name);
  if (!anim || anim->frames.empty()) return nullptr;
  return meshes.get(anim->frames[0].mesh);
}

void add_solid_objects(const Stage& stage, MeshCache& meshes, CollisionWorld& world) {
  for (const TrackObject& object : stage.objects)
    if (SharedMesh mesh = solid_object_mesh(stage, meshes, object))
      world.add_mesh(*mesh, object.position, object.angles, object.chunk);
}

namespace {

// The box of a mesh standing at (x, z) turned by `degrees` about the
// vertical axis, when both its extents are below 400.
void add_box_obstacle(std::vector<Obstacle>& boxes, const Mesh& mesh, float x, float z, float degrees) {
  // Indices 0..2 of the bounds are the minimum corner and 3..5 the maximum. The negated test also
  // rejects NaN extents.
  const std::array<float, 6>& b = mesh.bounds;
  const float width = b[3] - b[0], length = b[5] - b[2];
  if (!(width < 400.0f && length < 400.0f)) return;
  // The mesh's centre offset is turned into world axes. Example: at 90 degrees an offset (10, 0)
  // puts the box at (x, z - 10). Half extents are stored.
  const float cx = (b[0] + b[3]) / 2.0f, cz = (b[2] + b[5]) / 2.0f;
  const float angle = degrees * kDegreesToRadians;
  const float c = std::cos(angle), s = std::sin(angle);
  boxes.push_back({x + cx * c + cz * s, z - cx * s + cz * c, angle, width / 2.0f, length / 2.0f});
}

}  // namespace

std::vector<Obstacle> solid_object_obstacles(const Stage& stage, MeshCache& meshes) {
  std::vector<Obstacle> boxes;
  for (const TrackObject& object : stage.objects)
    if (SharedMesh mesh = solid_object_mesh(stage, meshes, object))
      add_box_obstacle(boxes, *mesh, object.position.x, object.position.z, object.angles[1]);
  return boxes;
}

std::shared_ptr<const std::vector<Obstacle>> frame_obstacles(const std::vector<Obstacle>& fixed,
                                                             const LooseObjects& loose, const Stage& stage) {
  // The fixed boxes are copied each frame and heavy, upright loose objects are added. Objects
  // under 250 mass, tilted 60 or more, without a mesh or with an out-of-range placed index are
  // skipped, and a loose object's yaw adds to its placed angle.
  std::vector<Obstacle> boxes = fixed;
  for (const LooseObject& o : loose.objects) {
    if (o.mass < 250.0f || !(o.tilt < 60.0f) || !o.mesh || o.placed_index >= stage.objects.size()) continue;
    add_box_obstacle(boxes, *o.mesh, o.position.x, o.position.z, stage.objects[o.placed_index].angles[1] + o.yaw);
  }
  return std::make_shared<const std::vector<Obstacle>>(std::move(boxes));
}

WaypointInfo compute_waypoint_info(const Stage& stage, const CollisionWorld& world) {
  const std::vector<Waypoint>& w = stage.waypoints;
  auto flags = std::make_shared<std::vector<bool>>(w.size(), false);
  WaypointInfo info;
  info.chunks.resize(w.size(), 0);
  for (std::size_t i = 0; i < w.size(); ++i) {
    // A waypoint is flagged when the step to its next waypoint points the same way as its chunk's
    // road (a positive dot product). A waypoint without a valid next compares with itself, gives 0
    // and is not flagged.
    std::int32_t c = world.nearest_chunk(w[i].position.x, w[i].position.z, -1);
    info.chunks[i] = c;
    const Waypoint& next = valid_next(w[i], w.size()) ? w[static_cast<std::size_t>(w[i].next)] : w[i];
    Point3 c0 = stage.chunk_centre(c), c1 = stage.chunk_centre(static_cast<std::int64_t>(c) + 1);
    float along = (next.position.x - w[i].position.x) * (c1.x - c0.x) + (next.position.z - w[i].position.z) * (c1.z - c0.z);
    (*flags)[i] = along > 0.0f;
  }
  info.flags = std::move(flags);
  return info;
}

std::string make_racers(const GameFiles& game, const RaceSettings& settings, std::int32_t difficulty,
                        std::int32_t rivals, const Ini& opponent, std::vector<CarState>& cars) {
  const std::string section = fmt::format("league{}", settings.league);
  // The size check means cars are made only while the list holds exactly the racers made so far,
  // so a non-empty list gets none. At most the player and 4 rivals are made; the first config
  // error is returned, with the cars made before it kept.
  for (std::int32_t k = 0; static_cast<std::size_t>(k) == cars.size() && k <= rivals && k <= 4; ++k) {
    CarState car;
    car.is_player = k == 0;
    car.car_index = racer_car_index(settings.car, k);
    // Only the player's car gets the tuning values; rivals load untuned.
    std::string error = car.is_player
                            ? car.config.load(game, section, car.car_index, settings.tune_speed, settings.tune_gearbox,
                                              settings.tune_grip, settings.tune_bonus)
                            : car.config.load(game, section, car.car_index, 0, 0, 0, 0);
    if (!error.empty()) return error;
    RivalTemper temper;
    // The player's skill is fixed at 1.0. base_skill keeps the unscaled value that update_rivals
    // scales from.
    temper.skill = kPlayerSkill;
    if (!car.is_player) temper = read_rival_temper(opponent, car.car_index, difficulty, settings.stage);
    car.ai.skill = car.base_skill = temper.skill;
    car.irritating = temper.irritating;
    cars.push_back(std::move(car));
  }
  return {};
}

StartFinish find_start_finish(const Stage& stage) {
  auto first_typed = [&](std::int32_t type) -> std::optional<std::int32_t> {
    for (std::size_t i = 0; i < stage.road_chunks.size(); ++i)
      if (stage.road_chunks[i].type1 == type || stage.road_chunks[i].type2 == type) return static_cast<std::int32_t>(i);
    return std::nullopt;
  };
  StartFinish sf;
  // The start is the first chunk typed 13 in either slot, or 0. The finish is the first typed 14,
  // or the start, which then makes the race lapped.
  sf.start = first_typed(13).value_or(0);
  sf.finish = first_typed(14).value_or(sf.start);
  return sf;
}

GridSlot grid_slot(std::size_t c, std::size_t n, std::int64_t front_row, std::int32_t chunk_count) {
  // r counts from the back, so the last car gets r 0. Cars stand in pairs, each pair two chunks
  // behind the one ahead. Example: 5 cars, front row 100: cars 4 and 3 are at chunk 100 on sides 0
  // and 1, car 0 at chunk 96.
  std::int64_t r = static_cast<std::int64_t>(n) - 1 - static_cast<std::int64_t>(c);
  GridSlot slot;
  slot.chunk = wrap_chunk_index(front_row - 2 * (r / 2), std::max(chunk_count, 1));
  slot.side = static_cast<std::int32_t>(r % 2);
  return slot;
}

void place_grid(std::vector<CarState>& cars, std::size_t racers, const Stage& stage, const CollisionWorld& world,
                const WaypointInfo& waypoints, std::int32_t laps, std::optional<std::int32_t> front_row) {
  const std::vector<Waypoint>& w = stage.waypoints;
  const std::int32_t n = std::max(stage.chunk_count(), 1);
  const StartFinish sf = find_start_finish(stage);
  // Without a given front row, the grid starts two chunks before the start chunk.
  const std::int64_t s = front_row ? static_cast<std::int64_t>(*front_row) : static_cast<std::int64_t>(sf.start) - 2;

  for (std::size_t c = 0; c < racers && c < cars.size(); ++c) {
    CarState& car = cars[c];
    car.ai.flags = waypoints.flags;
    GridSlot slot = grid_slot(c, racers, s, n);

    // The candidates are the slot chunk's waypoints that run with the road and have a valid next.
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < w.size(); ++i)
      if (waypoints.chunks[i] == slot.chunk && (*waypoints.flags)[i] && valid_next(w[i], w.size()))
        candidates.push_back(i);
    if (candidates.size() < 2) {
      // With fewer than two candidates the car is set on the road, 22 units to one side or the
      // other.
      car_place_on_road(car, world, stage, slot.chunk, slot.side == 0 ? -22.0f : 22.0f);
    } else {
      Point3 g0 = stage.chunk_centre(slot.chunk), g1 = stage.chunk_centre(static_cast<std::int64_t>(slot.chunk) + 1);
      float dx = g1.x - g0.x, dz = g1.z - g0.z;
      // The across value orders the candidates across the road; the two middle ones serve sides 0
      // and 1. With 4 candidates these are indices 1 and 2; with 3, indices 0 and 1.
      auto across = [&](std::size_t i) { return (w[i].position.x - g0.x) * dz - (w[i].position.z - g0.z) * dx; };
      std::stable_sort(candidates.begin(), candidates.end(),
                       [&](std::size_t a, std::size_t b) { return across(a) < across(b); });
      const Waypoint& wp = w[candidates[candidates.size() / 2 - 1 + static_cast<std::size_t>(slot.side)]];
      car_place_at(car, world, wp.position, heading_to(wp.position, w[static_cast<std::size_t>(wp.next)].position));
    }

    RaceProgress& p = car.race_progress;
    p = RaceProgress{};
    p.chunk_count = n;
    p.start_chunk = sf.start;
    p.finish_chunk = sf.finish;
    // Only a race whose start and finish chunks are the same uses the lap count, and then at least
    // 1; every other race runs a single lap.
    p.lapped = sf.start == sf.finish;
    p.laps = p.lapped ? std::max(laps, 1) : 1;
    p.last_chunk = car.chunk;
    // Progress is the car's chunk offset from the start, made negative past half the ring.
    // Example: n 200, start 10, car at 6 gives 196, then -4.
    std::int64_t progress = wrap_chunk_index(static_cast<std::int64_t>(car.chunk) - sf.start, n);
    if (progress > n / 2) progress -= n;
    p.progress = static_cast<float>(progress);

    // The trail restarts at the grid position at race time 0.
    car.recovery = {RecoveryPoint{car.position, car.heading, 0.0f}};
  }
}

void reset_car(CarState& car, const CollisionWorld& world, float now, std::span<const Waypoint> waypoints) {
  float last = car.last_reset_time;
  car.last_reset_time = now;

  // A second reset within 20 seconds, or a reset with an empty trail, uses the nearest flagged
  // waypoint instead of the trail. The new trail point is dated 2 seconds back so that a following
  // reset can use it at once.
  if ((now - last < 20.0f || car.recovery.empty()) && car.ai.flags) {
    const std::vector<bool>& flags = *car.ai.flags;
    std::optional<std::size_t> best;
    float best_d = 1e30f;
    for (std::size_t i = 0; i < waypoints.size() && i < flags.size(); ++i) {
      if (!flags[i] || !valid_next(waypoints[i], waypoints.size())) continue;
      float dx = waypoints[i].position.x - car.position.x, dz = waypoints[i].position.z - car.position.z;
      float d = dx * dx + dz * dz;
      if (d < best_d) {
        best_d = d;
        best = i;
      }
    }
    if (best) {
      const Waypoint& wp = waypoints[*best];
      float heading = heading_to(wp.position, waypoints[static_cast<std::size_t>(wp.next)].position);
      car_place_at(car, world, wp.position, heading);
      car.recovery = {RecoveryPoint{wp.position, heading, now - 2.0f}};
      car.ai.waypoint = wp.next;
      return;
    }
  }
  // With no trail and no waypoint chosen, the car stays where it is, though its reset time was
  // still updated.
  if (car.recovery.empty()) return;

  // The newest point at least 2 seconds old is chosen, else the oldest. The trail then shrinks to
  // that point and the AI waypoint is cleared.
  RecoveryPoint point = car.recovery.front();
  for (auto it = car.recovery.rbegin(); it != car.recovery.rend(); ++it) {
    if (it->race_time <= now - 2.0f) {
      point = *it;
      break;
    }
  }
  car_place_at(car, world, point.position, point.heading);
  point.race_time = now - 2.0f;
  car.recovery = {point};
  car.ai.waypoint = -1;
}

std::pair<CarState&, CarState&> car_pair_mut(std::vector<CarState>& cars, std::size_t i, std::size_t j) {
  // A bad pair aborts instead of returning two references to the same car or one outside the list.
  if (i == j || i >= cars.size() || j >= cars.size()) {
    write_stderr("internal error: car_pair_mut needs two different cars of the list\n");
    std::abort();
  }
  return {cars[i], cars[j]};
}

void step_car(std::vector<CarState>& cars, std::size_t i, const StepInputs& in, float dt, RaceService& service) {
  CarState& car = cars[i];
  // Parked cars and cars on a path are skipped entirely, including progress tracking.
  if (car.parked || car.on_path) return;
  car.ai.obstacles = in.obstacles;
  // Traffic cars take the frame's traffic mode; every other car uses mode 2.
  car.ai.mode = car.is_traffic ? in.traffic_mode : std::uint8_t{2};

  CarControls controls;
  switch (car.control_kind) {
    case kControlPoliceHolding:
      controls.hold = true;
      break;
    case kControlPoliceChasing:
      // The chase needs the police configuration, a random source and a target that is another car
      // in the list; otherwise the car holds.
      if (in.police && in.police_random && car.chase_target < cars.size() && car.chase_target != i) {
        // Only a supercop's first tactic comes from the "supercop" list (when
        // it starts its chase); every later one, as for any police car, from
        // the list of its car's name.
        const auto allowed = in.police->tactics_for_car(car.config.name);
        const TacticAction action = cop_tactic_step(car.cop, *in.police, allowed, dt, *in.police_random);
        controls = cop_chase_steer(car.ai, *in.stage, car, cars[car.chase_target], dt, action, car.cop.side);
      } else {
        controls.hold = true;
      }
      break;
    default:
      // Arrested cars hold; a rival with attack time left chases the player. The player drives by
      // input unless on autopilot, when the AI drives but turbo still comes from the input.
      if (car.arrested || car.race_progress.status == kStatusArrested) {
        controls.hold = true;
      } else if (is_rival(car) && car.attack_time > 0.0f) {
        controls = cop_chase_steer(car.ai, *in.stage, car, cars[0], dt, kTacticInto, 1.0f);
      } else if (car.is_player && !in.autopilot) {
        controls = in.player;
        controls.hold = false;
      } else {
        controls = ai_follow_path(car.ai, *in.stage, car, dt);
      }
      break;
  }
  if (car.is_player && in.autopilot) controls.turbo = in.player.turbo;
  // Non-player cars with damage of 1100 or more lose steering, throttle, brake and turbo; the hold
  // flag is left as it was.
  if (!car.is_player && car.damage >= 1100.0f) {
    controls.steer = controls.throttle = controls.brake = 0.0f;
    controls.turbo = false;
  }
  // While rivals_stop_time runs, every rival holds with no throttle.
  if (in.rivals_stop_time > 0.0f && is_rival(car)) {
    controls.throttle = 0.0f;
    controls.hold = true;
  }

  const bool police = car.control_kind != kControlRacer;
  const bool racer = !car.is_traffic && !police;
  // Traffic and police are set to racing every step, so their status never holds them below.
  if (!racer) car.race_progress.status = kStatusRacing;
  const bool player_counting_down = cars[0].race_progress.status == kStatusCountdown;
  // Racers that are not racing coast with brake 0.3, and police do the same while the player
  // counts down; stuck_time is reset so that this held time is not counted as stuck. During the
  // car's own countdown it also holds with centred steering.
  if ((racer && car.race_progress.status != kStatusRacing) || (police && player_counting_down)) {
    controls.throttle = 0.0f;
    controls.brake = 0.3f;
    car.ai.stuck_time = 0.0f;
    if (car.race_progress.status == kStatusCountdown) {
      controls.hold = true;
      controls.steer = 0.0f;
    }
  }

  // The impact is cleared before every step so a value from an earlier step is not carried into
  // this one.
  car.wall_impact = 0.0f;
  car_step(car, *in.world, controls, dt);
  wall_contact(car, in.rules, in.player_thresholds, service);
  // Only racers track race progress.
  if (racer) race_rules_track_progress(car.race_progress, dt, car.chunk);
}

void update_shade(std::vector<CarState>& cars, const CollisionWorld& world, float dt) {
  for (CarState& car : cars) {
    if (car.parked || car.chunk < 0) continue;
    // The floor is probed from 10 above the car, and the shade is taken from bits 16..23 of the
    // floor tag.
    FloorHit floor = world.floor_height(car.position.x, car.position.z, car.position.y + 10.0f, car.chunk);
    if (!floor.found) continue;
    float shade = static_cast<float>((floor.tag >> 16) & 0xFFu);
    // The rate dt x (1 + ground speed) is capped at 1, so the brightness never overshoots: at rest
    // with dt 0.01 it closes 1% of the gap.
    car.brightness += (shade - car.brightness) * std::min(1.0f, dt * (1.0f + ground_length(car.velocity)));
  }
}

void update_rivals(std::vector<CarState>& cars, const CatchUp& catch_up, std::int32_t difficulty, float dt) {
  const CarState& player = cars[0];
  // Catch-up works only below difficulty 2, and only while the player is faster than
  // catch_up.speed km/h.
  const bool active = difficulty < 2 && ground_kmh(player.velocity) > catch_up.speed;
  for (CarState& car : cars) {
    if (!is_rival(car)) continue;
    // Irritation decays by 10 a second. Above 50, with no attack running, it resets and starts a
    // 4-second attack.
    car.irritation = std::max(car.irritation - 10.0f * dt, 0.0f);
    if (car.irritation > 50.0f && car.attack_time <= 0.0f) {
      car.irritation = 0.0f;
      car.attack_time = 4.0f;
    }
    car.attack_time = std::max(car.attack_time - dt, 0.0f);

    double lead_chunks = static_cast<double>(car.race_progress.progress) - player.race_progress.progress;
    // A non-finite lead becomes 0; otherwise it is clamped before the integer cast and truncated
    // toward zero.
    std::int64_t lead = std::isfinite(lead_chunks) ? static_cast<std::int64_t>(std::clamp(lead_chunks, -1e18, 1e18)) : 0;
    // Example: base skill 0.93 at 50 percent gives 0.465.
    car.ai.skill = (1.0f - catch_up.percent(difficulty, active, lead) / 100.0f) * car.base_skill;
  }
}

void update_player_hints(const CarState& player, const Stage& stage, float reset_wait, float dt, PlayerHints& hints) {
  // Any status other than racing, a stage without road or a car without a chunk clears every hint.
  if (player.race_progress.status != kStatusRacing || stage.road_chunks.empty() || player.chunk < 0) {
    hints = PlayerHints{};
    return;
  }
  hints.slow_time = ground_kmh(player.velocity) < 5.0f ? hints.slow_time + dt : 0.0f;

  const std::int32_t n = stage.chunk_count();
  const Point3& c0 = stage.road_chunks[static_cast<std::size_t>(wrap_chunk_index(player.chunk, n))].centre;
  const Point3& c1 = stage.road_chunks[static_cast<std::size_t>(wrap_chunk_index(static_cast<std::int64_t>(player.chunk) + 1, n))].centre;
  float dx = c1.x - c0.x, dz = c1.z - c0.z;
  float length = std::hypot(dx, dz);
  // along is the velocity's component along the chunk's road direction. Below -3 the wrong-way
  // time grows, and after 1.5 seconds without a break the hint shows.
  float along = length > 0.0f ? (player.velocity.x * dx + player.velocity.z * dz) / length : 0.0f;
  hints.wrong_way_time = along < -3.0f ? hints.wrong_way_time + dt : 0.0f;

  hints.reset_hint = hints.slow_time > reset_wait;
  hints.wrong_way = hints.wrong_way_time > 1.5f;
}

void automatic_resets(std::vector<CarState>& cars, const CollisionWorld& world, float now,
                      std::span<const Waypoint> waypoints, bool player_autopilot, float dt) {
  for (CarState& car : cars) {
    // An airborne car falling faster than 40 is reset on every call while that holds, the player
    // included.
    if (car.airborne && car.velocity.y < -40.0f) reset_car(car, world, now, waypoints);
    if (ground_kmh(car.velocity) < 3.0f && car.race_progress.status == kStatusRacing) {
      car.stand_time += dt;
      // A racing car slower than 3 km/h for over 8 seconds is reset, but the player only under
      // autopilot; the player's stand time keeps growing without a reset.
      if (car.stand_time > 8.0f && (!car.is_player || player_autopilot)) {
        reset_car(car, world, now, waypoints);
        car.stand_time = 0.0f;
      }
    } else {
      car.stand_time = 0.0f;
    }
  }
}

void record_recovery_points(std::vector<CarState>& cars, float now) {
  for (CarState& car : cars) {
    // Points are recorded only on the ground, on the road and above 15 km/h, each more than 0.5
    // seconds after the last, so 20 points span over 9.5 seconds.
    if (car.airborne || car.off_road || ground_kmh(car.velocity) <= 15.0f) continue;
    if (!car.recovery.empty() && now - car.recovery.back().race_time <= 0.5f) continue;
    car.recovery.push_back({car.position, car.heading, now});
    if (car.recovery.size() > kMaxRecoveryPoints) car.recovery.erase(car.recovery.begin());
  }
}

}  // namespace torvane
