/*
 * Places the race's police cars before the start and runs them each frame. add_waiting_police puts
 * a car on each stage object of kind 9 or 28 whose name matches a traffic model set in
 * CAR_CFG.INI. add_path_police parks a car at the start of each police path; both do nothing
 * unless police.on. Each frame, move_path_police drives cars along their paths. update_police
 * gives every other non-racer car its turns in a fixed order: supercop, waiting car, chase,
 * sounds. It then runs warnings_and_arrests over all racers and sets the AI skill of every car
 * that is out. cars[0]'s chunk and race status gate most decisions.
 */
#include "race/police_cars.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

#include "plix/inifile.h"
#include "res/text.h"

namespace torvane {

namespace {


// Straight-line distance in three dimensions, in world units.
float distance(const CarState& a, const CarState& b) {
  const float dx = a.position.x - b.position.x;
  const float dy = a.position.y - b.position.y;
  const float dz = a.position.z - b.position.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Its callers compare it against squares: 22500 is 150² and 3600 is 60².
float squared_distance(const CarState& a, const CarState& b) {
  const float d = distance(a, b);
  return d * d;
}

// The chunk under (x, z) and the floor there probed from `probe` above.
void settle(CarState& car, const CollisionWorld& world, std::int64_t hint, float probe) {
  // Callers pass hint -1 for a new placement and the car's last chunk when it moves. The floor
  // search starts `probe` above the car, and the height stays as it is when no floor is found.
  car.chunk = world.nearest_chunk(car.position.x, car.position.z, hint);
  FloorHit floor = world.floor_height(car.position.x, car.position.z, car.position.y + probe, car.chunk);
  if (floor.found) car.position.y = floor.height;
}

CarState police_car(const CarConfig& config, const PoliceSources& sources) {
  CarState car;
  car.config = config;
  // Every police car starts holding, with race status racing.
  car.control_kind = kControlPoliceHolding;
  car.race_progress.status = kStatusRacing;
  car.model_set = load_model_set(*sources.stage, *sources.meshes, *sources.textures, config.model_set);
  return car;
}

void start_chase(CarState& car, std::size_t target, const RacePolice& police, std::uint32_t& seed,
                 std::string_view tactics_of) {
  // chase_time starts again from 0, so chase_turn's time limit counts from here. The tactic is
  // picked by the given name and drawn with the police's random state.
  car.control_kind = kControlPoliceChasing;
  car.chase_target = target;
  car.chase_time = 0.0f;
  cop_tactic_start(car.cop, police.config.tactics, police.config.tactics_for_car(tactics_of), seed);
}

}  // namespace

bool police_switch(const Ini& game, const std::optional<std::string>& qx_police) {
  // Off when [OPTIONS] Police reads 0. Otherwise the override turns it off only when it is
  // present, nonempty and starts with '0', so "0" and "01" are off, and "1" and "" are on.
  if (game.get_int("OPTIONS", "Police", 1) == 0) return false;
  return !(qx_police && !qx_police->empty() && (*qx_police)[0] == '0');
}

void add_waiting_police(const RacePolice& police, std::vector<CarState>& cars, const PoliceSources& sources) {
  if (!police.on) return;
  const GameFiles& game = *sources.game;
  const Stage& stage = *sources.stage;
  Ini car_cfg;
  (void)car_cfg.load_nocase(game, "CAR_CFG.INI");
  const std::int32_t count = car_cfg.get_int("traffic", "Count", 0);
  std::vector<std::string> model_sets;
  // At most 4096 entries, and none for a negative Count. The model set is each entry's second
  // comma field. Missing or short lines keep an empty slot, so slot i stays traffic entry i.
  for (std::int32_t i = 0; i < std::max(count, 0) && i < 4096; ++i) {
    const IniLine* line = car_cfg.find("traffic", std::to_string(i));
    const std::vector<std::string> f = line ? split_list(line->value, ',') : std::vector<std::string>{};
    model_sets.push_back(f.size() >= 2 ? f[1] : std::string());
  }
  for (std::size_t o = 0; o < stage.objects.size(); ++o) {
    const TrackObject& object = stage.objects[o];
    // Only kinds 28 and 9 take a car, and kind 28 makes it a supercop.
    if (object.kind != 28 && object.kind != 9) continue;
    std::int32_t type = -1;
    // The first traffic entry whose model set equals the object's name, ignoring ASCII case, gives
    // the type.
    for (std::size_t i = 0; i < model_sets.size() && type < 0; ++i)
      if (!model_sets[i].empty() && equals_ignore_ascii_case(model_sets[i], object.name))
        type = static_cast<std::int32_t>(i);
    if (type < 0) continue;
    CarConfig config;
    // Any nonempty result from load skips the object.
    if (!config.load(game, "traffic", type, 0, 0, 0, 0).empty()) continue;
    CarState car = police_car(config, sources);
    car.supercop = object.kind == 28;
    car.position = object.position;
    // The object's second angle, in degrees, becomes the heading in radians.
    car.heading = object.angles[1] * kDegreesToRadians;
    settle(car, *sources.world, -1, 20.0f);
    cars.push_back(std::move(car));
  }
}

void add_path_police(const RacePolice& police, std::vector<CarState>& cars, const std::vector<TrackPath>& paths,
                     const PoliceSources& sources) {
  if (!police.on) return;
  const GameFiles& game = *sources.game;
  for (std::size_t p = 0; p < paths.size(); ++p) {
    const TrackPath& path = paths[p];
    // Only kinds 13 to 18 with at least one point take a car. Kinds 13 to 15 use traffic entry
    // COP0, and kinds 16 to 18 use COP1.
    if (path.kind < 13 || path.kind > 18 || path.points.empty()) continue;
    const std::int32_t index = car_cfg_find(game, "traffic", path.kind <= 15 ? "COP0" : "COP1");
    if (index < 0) continue;
    CarConfig config;
    if (!config.load(game, "traffic", index, 0, 0, 0, 0).empty()) continue;
    CarState car = police_car(config, sources);
    car.path = p;
    car.parked = true;
    // A one-point path puts the car on that point and keeps the default heading. Otherwise the car
    // faces the spline point at t 0.01: dx 0 and dz 5 give atan2(0, 5) = 0, and a step of almost
    // nothing keeps 0.
    const Point3 start = path.points.size() == 1 ? path.points[0] : path.catmull_rom(0.0f);
    car.position = start;
    if (path.points.size() > 1) {
      const Point3 next = path.catmull_rom(0.01f);
      const float dx = next.x - start.x;
      const float dz = next.z - start.z;
      car.heading = std::fabs(dx) + std::fabs(dz) > 0.0001f ? std::atan2(dx, dz) : 0.0f;
    }
    settle(car, *sources.world, -1, 20.0f);
    cars.push_back(std::move(car));
  }
}

void move_path_police(RacePolice& police, std::vector<CarState>& cars, const std::vector<TrackPath>& paths,
                      const CollisionWorld& world, std::int32_t chunk_count, float dt) {
  // Path cars move only while cars[0] is racing.
  if (cars.empty() || cars[0].race_progress.status != kStatusRacing) return;
  const std::int32_t n = std::max(chunk_count, 1);
  const std::int32_t player_chunk = cars[0].chunk;
  for (CarState& car : cars) {
    if (!car.path || *car.path >= paths.size()) continue;
    const TrackPath& path = paths[*car.path];
    // A car starts only when it is parked at t 0 and cars[0]'s chunk is inside the path's trigger
    // window. A car parked again at the end has t 1, so it never starts again.
    if (car.parked && car.path_t == 0.0f && path.in_trigger_window(player_chunk, n)) {
      car.parked = false;
      car.on_path = true;
    }
    if (!car.on_path) continue;
    const Point3 old = car.position;
    // t grows by dt / duration and stops at 1. A duration of 8 s at dt 0.5 adds 0.0625 each frame,
    // so the car reaches the end in 16 frames.
    car.path_t = std::min(1.0f, car.path_t + dt / path.duration);
    const PathSample s = path.sample(car.path_t);
    car.position = s.position;
    car.heading = s.heading;
    // The car's last chunk is the hint, and the probe is 30 rather than the 20 used at placement.
    settle(car, world, car.chunk, 30.0f);
    // The velocity is the change in x and z per second, divided again by 10, with y at 0. It is
    // zero when dt is 0.
    car.velocity = dt > 0.0f ? Point3{(car.position.x - old.x) / dt / 10.0f, 0.0f, (car.position.z - old.z) / dt / 10.0f}
                             : Point3{};
    if (car.path_t < 1.0f) continue;
    car.on_path = false;
    car.velocity = {};
    // At the end of the path, kinds 13 and 16 park again, and kinds 15 and 18 chase cars[0]. Kinds
    // 14 and 17 are left neither parked nor on a path, so update_police gives them turns from then
    // on.
    if (path.kind == 13 || path.kind == 16) {
      car.parked = true;
    } else if (path.kind == 15 || path.kind == 18) {
      start_chase(car, 0, police, police.random, car.config.name);
    }
  }
}

std::string_view arrest_sample(std::int32_t warning_count, std::uint32_t random_state) {
  static constexpr std::string_view kSamples[3][2] = {
      {"ARREST_1A", "ARREST_1B"}, {"ARREST_2A", "ARREST_2A"}, {"ARREST_3A", "ARREST_3B"}};
  // The warning count, clamped to 1..3, picks the row, and bit 8 of the random state picks the
  // column. A count of 5 with state 0x100 gives row 3, column 2.
  const std::size_t row = static_cast<std::size_t>(std::clamp(warning_count, 1, 3) - 1);
  return kSamples[row][(random_state >> 8) & 1u];
}

void supercop_turn(RacePolice& police, std::vector<CarState>& cars, std::size_t c, const PoliceFrame& frame,
                   RaceService& service) {
  CarState& car = cars[c];
  if (!car.supercop) return;
  const std::int32_t n = std::max(frame.chunk_count, 1);
  const std::int32_t p = cars[0].chunk;
  if (car.control_kind == kControlPoliceHolding && cars[0].race_progress.status == kStatusRacing) {
    const Behaviour& behaviour = *frame.behaviour;
    // The player's chunk minus the cop's, wrapped over n chunks. A small d puts the player just
    // ahead, and a small n - d puts the player just behind.
    const std::int32_t d = wrap_chunk_index(std::int64_t{p} - car.chunk, n);
    if (d <= behaviour.front_visibility || n - d <= behaviour.rear_visibility) {
      start_chase(car, 0, police, police.random, "supercop");
      service.say("SYSTEM_copalert", -1, frame.clock);
      service.say("~attack", -1, frame.clock);
    }
  }
  if (car.control_kind != kControlPoliceChasing) return;
  const Behaviour& behaviour = *frame.behaviour;
  const std::int32_t e = wrap_chunk_index(std::int64_t{p} - car.chunk, n);
  // When the player is more than cheat_threshold chunks ahead but less than half the track, the
  // supercop is put back on the road cheat_replace chunks behind the player.
  if (behaviour.cheat && behaviour.cheat_threshold < e && e < n / 2)
    car_place_on_road(car, *frame.world, *frame.stage, wrap_chunk_index(std::int64_t{p} - behaviour.cheat_replace, n),
                      0.0f);
  // At 1100 damage the supercop is out and says its knock-out line.
  if (car.damage >= 1100.0f) {
    car.control_kind = kControlPoliceOut;
    service.say("~knock_out", -1, frame.clock);
  }
  // The timer is reset on every turn, and chase_turn's checks for a supercop do not use it.
  car.chase_time = 0.0f;
}

void waiting_car_turn(RacePolice& police, std::vector<CarState>& cars, std::size_t c) {
  // Supercops are left to supercop_turn. Waiting cars act only while cars[0] is racing.
  if (cars[c].supercop || cars[c].control_kind != kControlPoliceHolding ||
      cars[0].race_progress.status != kStatusRacing)
    return;
  for (std::size_t r = 0; r < cars.size(); ++r) {
    const CarState& racer = cars[r];
    // A candidate is a racer still in the race, neither traffic nor arrested, within 150 units and
    // over 60 km/h on the ground.
    if (racer.control_kind != kControlRacer || racer.is_traffic || racer.arrested ||
        racer.race_progress.status != kStatusRacing || squared_distance(cars[c], racer) >= 22500.0f ||
        ground_kmh(racer.velocity) <= 60.0f)
      continue;
    // Counts the cars already chasing racer r; car c is still holding, so it is not among them.
    std::int32_t chasing = 0;
    for (const CarState& other : cars)
      if (other.control_kind == kControlPoliceChasing && other.chase_target == r) ++chasing;
    // The player and the other racers have separate caps. The first racer in car order under its
    // cap is chased, and the turn ends there.
    const std::int32_t limit = racer.is_player ? police.config.cops_per_player : police.config.cops_per_racer;
    if (chasing >= limit) continue;
    start_chase(cars[c], r, police, police.random, cars[c].config.name);
    return;
  }
}

void chase_turn(const RacePolice& police, std::vector<CarState>& cars, std::size_t c, const PoliceFrame& frame) {
  CarState& car = cars[c];
  if (car.control_kind != kControlPoliceChasing || car.chase_target >= cars.size()) return;
  const std::int32_t n = std::max(frame.chunk_count, 1);
  const bool player_racing = cars[0].race_progress.status == kStatusRacing;
  const CarState& target = cars[car.chase_target];
  car.chase_time += frame.dt;
  // An arrested target always ends the chase.
  bool give_up = target.arrested;
  if (car.supercop) {
    give_up = give_up || !player_racing || target.race_progress.status != kStatusRacing;
  } else {
    // An ordinary cop gives up when any of these holds: the target is more than 3000 units away,
    // the time limit has passed, the target or cars[0] stops racing, or the target is more than
    // give_up_dist chunks ahead. More than half the track ahead counts as behind.
    const std::int32_t ahead = wrap_chunk_index(std::int64_t{target.chunk} - car.chunk, n);
    give_up = give_up || distance(car, target) > 3000.0f || car.chase_time > police.config.chase_time_limit ||
              target.race_progress.status != kStatusRacing ||
              (ahead > police.config.give_up_dist && ahead < n / 2) || !player_racing;
  }
  // update_police then sets this car's AI skill to 0.4.
  if (give_up) car.control_kind = kControlPoliceOut;
}

void police_sounds(const RacePolice& police, std::vector<CarState>& cars, std::size_t c, const PoliceFrame& frame,
                   RaceService& service) {
  CarState& car = cars[c];
  const float to_player = distance(car, cars[0]);
  // The flag is set on the first chasing turn with a tactic, whether or not a line plays. Only the
  // tactic step current at that moment is checked.
  if (car.control_kind == kControlPoliceChasing && car.cop.tactic >= 0 && !car.cop.megaphone) {
    car.cop.megaphone = true;
    const auto& steps = police.config.tactics;
    const auto tactic = static_cast<std::size_t>(car.cop.tactic);
    const auto step = static_cast<std::size_t>(car.cop.step);
    if (tactic < steps.size() && step < steps[tactic].size() && steps[tactic][step].action == kTacticMegaphone &&
        to_player < 500.0f) {
      const std::uint32_t x = random_step(*frame.race_random);
      // MEGA_0 to MEGA_3 come from bits 8 and 9. The volume falls linearly: at 200 units it is
      // 0.6.
      service.play(fmt::format("MEGA_{}", (x >> 8) & 3u), 1.0f - to_player / 500.0f);
    }
  }
  if (car.control_kind == kControlPoliceChasing) {
    if (car.siren_voice == 0) car.siren_voice = service.start_loop("POLITIE_SIRENE");
    // Full beside the player and silent from 1500 units on. At 750 units it is 0.5 times the
    // effects volume times 0.7.
    service.set_volume(car.siren_voice,
                       std::clamp(1.0f - to_player / 1500.0f, 0.0f, 1.0f) * service.effects_volume() * 0.7f);
  } else {
    service.stop(car.siren_voice);
  }
}

void warnings_and_arrests(RacePolice& police, std::vector<CarState>& cars, const PoliceFrame& frame,
                          RaceService& service) {
  for (std::size_t r = 0; r < cars.size(); ++r) {
    CarState& racer = cars[r];
    if (racer.control_kind != kControlRacer || racer.is_traffic || racer.arrested ||
        racer.race_progress.status != kStatusRacing)
      continue;
    std::optional<std::size_t> arresting;
    // When several chasers are within 60 units, the last one in car order makes the arrest.
    for (std::size_t c = 0; c < cars.size(); ++c)
      if (cars[c].control_kind == kControlPoliceChasing && cars[c].chase_target == r &&
          squared_distance(cars[c], racer) < 3600.0f)
        arresting = c;
    if (!arresting) {
      // The stop timer runs only while a chaser is this close.
      racer.stop_time = 0.0f;
      continue;
    }
    // The racer counts as stopped below stop_speed + 1 km/h. Only more than 3 s stopped in a row
    // leads to an arrest or a warning.
    if (ground_kmh(racer.velocity) < police.config.stop_speed + 1.0f)
      racer.stop_time += frame.dt;
    else
      racer.stop_time = 0.0f;
    if (!(racer.stop_time > 3.0f)) continue;
    racer.stop_time = 0.0f;
    CarState& cop = cars[*arresting];
    // Other racers are arrested at once, and their cop is out.
    if (!racer.is_player) {
      racer.arrested = true;
      racer.race_progress.status = kStatusArrested;
      cop.control_kind = kControlPoliceOut;
      continue;
    }
    // The player's first and second stops are warnings: the cop is out, the warning shows and the
    // race time freezes for 4 s. The third ends the player's race as arrested, with time_over 0.
    police.warning_count += 1;
    service.play(arrest_sample(police.warning_count, random_step(*frame.race_random)), 1.0f);
    if (police.warning_count <= 2) {
      cop.control_kind = kControlPoliceOut;
      police.warning_shown = true;
      police.warning_cop = *arresting;
      *frame.freeze_time = 4.0f;
    } else {
      racer.race_progress.status = kStatusArrested;
      racer.race_progress.time_over = 0.0f;
    }
  }
}

void update_police(RacePolice& police, std::vector<CarState>& cars, const PoliceFrame& frame,
                   RaceService& service) {
  if (cars.empty()) return;
  for (std::size_t c = 0; c < cars.size(); ++c) {
    // Racers, parked cars and cars on a path get no turn here; move_path_police drives path cars.
    if (cars[c].control_kind == kControlRacer || cars[c].parked || cars[c].on_path) continue;
    supercop_turn(police, cars, c, frame, service);
    waiting_car_turn(police, cars, c);
    chase_turn(police, cars, c, frame);
    police_sounds(police, cars, c, frame, service);
  }
  warnings_and_arrests(police, cars, frame, service);
  // Every car that is out, including those out since earlier frames, gets this skill again each
  // frame.
  for (CarState& car : cars)
    if (car.control_kind == kControlPoliceOut) car.ai.skill = 0.4f;
}

}  // namespace torvane
