/*
 * Reads a stage's weighted traffic car types and gives types of the same model-set name one shared
 * model set. It runs a three-phase light cycle whose phase sets the traffic AI mode and the
 * picture shown by lights. Every half second of race clock, a management pass removes traffic far
 * from the player and may add one car ahead. read_traffic fills Traffic, and load_traffic_models
 * should follow it so that added cars get models. manage_traffic treats cars[0] as the player and
 * draws from the caller's random state.
 */
#include "race/traffic.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "plix/inifile.h"
#include "race/race_config.h"
#include "res/text.h"

namespace torvane {

namespace {

// A phase's length in seconds, its light picture and the traffic mode. The table cycles 0, 1, 2: 5
// s in mode 1, 5 s in mode 0, then 0.5 s in mode 1.
struct LightPhase {
  float duration;
  std::int32_t frame;
  std::uint8_t mode;
};
constexpr LightPhase kPhases[3] = {{5.0f, 2, 1}, {5.0f, 0, 0}, {0.5f, 1, 1}};

// The traffic's draw from the race's random state.
std::uint32_t next_random(std::uint32_t& x) { return random_step(x) >> 8; }


}  // namespace

// A missing, unreadable, zero or negative field gives 1: "3" gives 3, "-2" gives 1.
std::int32_t traffic_weight(const std::vector<std::string>& fields) {
  if (fields.size() < 2) return 1;
  const std::int32_t w = parse_int(fields[1]).value_or(1);
  return w >= 2 ? w : 1;
}

std::optional<std::size_t> pick_traffic_type(const std::vector<TrafficType>& types, std::int64_t total_weight,
                                             std::uint32_t value) {
  if (types.empty() || total_weight <= 0) return std::nullopt;
  // Weights 3 and 1 give a total of 4. Value 6 gives r = 2, and type 0 (3 > 2) is chosen. Value 7
  // gives r = 3, which passes type 0, leaving r = 0 for type 1 (1 > 0).
  std::int64_t r = static_cast<std::int64_t>(value) % total_weight;
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (types[i].weight > r) return i;
    r -= types[i].weight;
  }
  // Reached only when total_weight is larger than the sum of the types' weights.
  return types.size() - 1;
}

Traffic read_traffic(const GameFiles& game, const Ini& game_ini, std::int32_t stage,
                     const std::optional<std::string>& qx_traffic) {
  Traffic t;
  // Returned with no types and both maximum counts at 0.
  if (game_ini.get_int("OPTIONS", "Traffic", 1) == 0) return t;
  Ini ini;
  (void)ini.load_nocase(game, "traffic.ini");
  const std::string section = fmt::format("Traffic Track {}", stage);
  const std::int32_t count = ini.get_int(section, "COUNT", 0);
  for (std::int64_t i : present_indices(ini, section, "", count)) {
    const IniLine* line = ini.find(section, std::to_string(i));
    if (!line) continue;
    const std::vector<std::string> f = split_list(line->value, ',');
    const std::int32_t index = car_cfg_find(game, "traffic", f.empty() ? std::string() : f[0]);
    if (index < 0) continue;
    TrafficType type;
    // A type whose config load returns a non-empty result is skipped, and its weight is not
    // counted.
    if (!type.config.load(game, "traffic", index, 0, 0, 0, 0).empty()) continue;
    type.weight = traffic_weight(f);
    t.total_weight += type.weight;
    t.types.push_back(std::move(type));
  }
  t.max_right = ini.get_int(section, "MAX_TRAFFIC_RIGHT", 0);
  t.max_left = ini.get_int(section, "MAX_TRAFFIC_LEFT", 0);
  // Clears only the types, keeping the maximum counts; manage_traffic then returns at once on the
  // empty type list.
  if (qx_traffic && !qx_traffic->empty() && (*qx_traffic)[0] == '0') {
    t.types.clear();
    t.total_weight = 0;
  }
  return t;
}

void load_traffic_models(Traffic& traffic, const Stage& stage, MeshCache& meshes, TextureCache& textures) {
  std::map<std::string, std::shared_ptr<const ModelSet>> by_name;
  for (TrafficType& type : traffic.types) {
    // Keyed by the lowercased name, so names differing only in ASCII case share a single load.
    auto& models = by_name[to_ascii_lower(type.config.model_set)];
    if (!models)
      models = std::make_shared<const ModelSet>(load_model_set(stage, meshes, textures, type.config.model_set));
    type.models = models;
  }
}

void advance_traffic_light(Traffic& traffic, float dt) {
  traffic.light_timer += dt;
  // At most one phase step per call, and the timer restarts at 0, dropping any overshoot, so a
  // long dt never skips a phase.
  if (traffic.light_timer >= kPhases[traffic.light_phase].duration) {
    traffic.light_phase = (traffic.light_phase + 1) % 3;
    traffic.light_timer = 0.0f;
  }
}

std::uint8_t traffic_mode(const Traffic& traffic) { return kPhases[traffic.light_phase].mode; }

std::int32_t light_phase_frame(std::int32_t phase) { return phase >= 0 && phase < 3 ? kPhases[phase].frame : 0; }

std::string held_traffic_trace(const std::vector<CarState>& cars, const Stage& stage) {
  std::string out;
  const auto count = static_cast<std::int64_t>(stage.waypoints.size());
  for (std::size_t i = 0; i < cars.size(); ++i) {
    const CarState& car = cars[i];
    const std::int32_t line = car.ai.held_line;
    // A held_line below 0 means no stop line holds the car.
    if (!car.is_traffic || line < 0 || line >= count) continue;
    const Waypoint& w = stage.waypoints[static_cast<std::size_t>(line)];
    const Point3& at = w.position;
    // The road's direction there: on to the next waypoint.
    float ux = std::sin(car.heading), uz = std::cos(car.heading);
    if (w.next >= 0 && w.next < count) {
      const Point3& n = stage.waypoints[static_cast<std::size_t>(w.next)].position;
      const float len = std::hypot(n.x - at.x, n.z - at.z);
      if (len > 0.0f) ux = (n.x - at.x) / len, uz = (n.z - at.z) / len;
    }
    // Positive while the car is still short of the line along the road, negative once past it.
    out += fmt::format("traffic {}: {:.1f} units before a stop line, {:.2f} m/s\n", i,
                       (at.x - car.position.x) * ux + (at.z - car.position.z) * uz,
                       std::hypot(car.velocity.x, car.velocity.z));
  }
  return out;
}

void manage_traffic(Traffic& traffic, std::vector<CarState>& cars, const TrafficWorld& tw, float clock,
                    std::uint32_t& random, RaceService& service) {
  if (traffic.types.empty() || clock < traffic.next_pass || cars.empty()) return;
  // Scheduled from the current clock, not from the previous pass time.
  traffic.next_pass = clock + 0.5f;
  const Stage& stage = *tw.stage;
  const std::int32_t n = std::max(stage.chunk_count(), 1);
  const std::int32_t p = cars[0].chunk;

  std::int32_t with = 0;
  std::int32_t oncoming = 0;
  for (std::size_t i = 1; i < cars.size(); ++i) {
    CarState& car = cars[i];
    if (!car.is_traffic) continue;
    // Chunk distance folded into a signed range. With n = 100 and the player at 95, chunk 3 gives
    // 8, and chunk 90 gives 95, which becomes -5. Cars from 12 chunks behind to 40 ahead stay.
    std::int32_t d = wrap_chunk_index(static_cast<std::int64_t>(car.chunk) - p, n);
    if (d > n / 2) d -= n;
    if (d >= -12 && d <= 40) {
      (car.ai.skill > 0.0f ? with : oncoming) += 1;
    } else {
      // -999 marks the car for the erase below.
      car.chunk = -999;
      service.stop(car.engine_voice);
    }
  }
  const auto removed = [](const CarState& car) { return car.is_traffic && !car.is_player && car.chunk == -999; };
  // Starts at index 1 and spares is_player cars, so the player is never erased.
  cars.erase(std::remove_if(cars.begin() + 1, cars.end(), removed), cars.end());

  bool with_race = false;
  // With both counts under their caps, a random bit picks the direction. With only one count under
  // its cap, that direction is used. With neither under its cap, nothing is added.
  if (with < traffic.max_right)
    with_race = oncoming >= traffic.max_left ? true : (next_random(random) & 1u) == 1u;
  else if (oncoming < traffic.max_left)
    with_race = false;
  else
    return;

  const std::vector<Waypoint>& wps = stage.waypoints;
  if (wps.empty() || !tw.waypoints) return;
  const std::vector<bool>* flags = tw.waypoints->flags.get();
  std::optional<std::size_t> spawn;
  // Up to 20 random waypoints are tried. One is taken when it lies 14 to 34 chunks ahead, its flag
  // matches the chosen direction, and its next waypoint is valid.
  for (int attempt = 0; attempt < 20 && !spawn; ++attempt) {
    const std::size_t i = next_random(random) % wps.size();
    if (i >= tw.waypoints->chunks.size() || !flags || i >= flags->size()) continue;
    const std::int32_t ahead = wrap_chunk_index(static_cast<std::int64_t>(tw.waypoints->chunks[i]) - p, n);
    const std::int32_t next = wps[i].next;
    if (ahead >= 14 && ahead <= 34 && (*flags)[i] == with_race && next >= 0 &&
        static_cast<std::size_t>(next) < wps.size())
      spawn = i;
  }
  if (!spawn) return;
  const Waypoint& wp = wps[*spawn];
  // Nothing is added within 80 units of any car, the player included.
  for (const CarState& car : cars)
    if (std::hypot(car.position.x - wp.position.x, car.position.z - wp.position.z) < 80.0f) return;
  if (cars.size() >= tw.racers + 64) return;

  const std::optional<std::size_t> type = pick_traffic_type(traffic.types, traffic.total_weight, next_random(random));
  if (!type) return;
  CarState car;
  car.is_traffic = true;
  car.config = traffic.types[*type].config;
  if (traffic.types[*type].models) car.model_set = *traffic.types[*type].models;
  const Waypoint& to = wps[static_cast<std::size_t>(wp.next)];
  // atan2(dx, dz) fits the x = sin, z = cos convention of the velocity line.
  const float heading = std::atan2(to.position.x - wp.position.x, to.position.z - wp.position.z);
  car_place_at(car, *tw.world, wp.position, heading);
  car.velocity = {std::sin(heading) * 10.0f, 0.0f, std::cos(heading) * 10.0f};
  car.ai.waypoint = static_cast<std::int32_t>(*spawn);
  // Speed is 45 to 60. Speed 50 with top speed 100 gives skill 0.5, or -0.5 for a car against the
  // race, which the sign test above reads.
  const float speed = static_cast<float>(next_random(random) % 16 + 45);
  car.ai.skill = speed / std::max(car.config.top_speed, 50.0f) * (with_race ? 1.0f : -1.0f);
  car.race_progress.status = kStatusRacing;
  cars.push_back(std::move(car));
}

}  // namespace torvane
