/*
 * Builds a stage's scenery once and then advances it each frame. The collect and make functions
 * gather three lists: looped sounds from placed sound objects (looked up in the stage ini's
 * [Sounds] section) and from loose objects, kind-12 objects with their anim-type frames, and one
 * vehicle per path that can be shown. The update functions then change only the records they are
 * given. Path vehicles arm while the player is outside their trigger window and run once he enters
 * it while racing. Ambient sounds start, fade and stop by ground distance, and animated objects
 * step through their frame durations. The voices that RaceService returns are kept in the records,
 * so later frames reuse or stop them.
 */
#include "race/scenery.h"

#include <algorithm>
#include <cmath>

#include "game/car.h"
#include "game/loose_objects.h"
#include "game/paths.h"
#include "game/race_rules.h"
#include "plix/inifile.h"

namespace torvane {

namespace {

constexpr std::int32_t kObjectSound = 1;
constexpr std::int32_t kObjectAnimated = 12;
// Ground distance at which an ambient sound goes silent; its volume falls linearly to zero here.
constexpr float kAmbientReach = 600.0f;

struct VehicleLook {
  std::int32_t kind;
  const char* anim;
  const char* sound;
};

// Path kinds that get a body anim and an optional loop sample. A kind that is neither listed here
// nor 6 gets no vehicle.
constexpr VehicleLook kVehicleLooks[] = {
    {3, "e00_rond", nullptr},
    {4, "C_TREIN", "TRAIN"},
    {5, "C_HELI", nullptr},
    {7, "a_VLIEGT", "PLANE"},
};

// The mesh and texture of an anim's first frame; false when it has none.
bool first_frame(const Stage& stage, MeshCache& meshes, TextureCache& textures, std::string_view name,
                 SharedMesh& mesh, std::uint32_t& texture) {
  const StageAnim* anim = stage.find_anim(name);
  if (!anim || anim->frames.empty()) return false;
  mesh = meshes.get(anim->frames[0].mesh);
  texture = textures.get(anim->frames[0].texture);
  return true;
}

}  // namespace

std::vector<AmbientSound> collect_ambient_sounds(const Stage& stage, const Ini* stage_ini,
                                                 const LooseObjects* loose) {
  std::vector<AmbientSound> result;
  if (stage_ini) {
    for (std::size_t i = 0; i < stage.objects.size(); ++i) {
      const TrackObject& object = stage.objects[i];
      if (object.kind != kObjectSound) continue;
      // The object's sound number is the key in [Sounds]. Only the first comma-separated piece is
      // used, reduced to its file name.
      const IniLine* line = stage_ini->find("Sounds", std::to_string(object.sound));
      if (!line) continue;
      std::vector<std::string> pieces = split_list(line->value, ',');
      if (pieces.empty() || pieces[0].empty()) continue;
      // For placed objects, source and object are the same index. Loose objects keep their own
      // index as source and their placed_index as object.
      result.push_back({.loose = false, .source = i, .sample = file_name_of(pieces[0]), .object = i});
    }
  }
  if (loose) {
    for (std::size_t i = 0; i < loose->objects.size(); ++i) {
      const LooseObject& o = loose->objects[i];
      // A loose object needs both a loop sample and the looped flag.
      if (o.loop_sample.empty() || !o.looped_sound) continue;
      result.push_back({.loose = true, .source = i, .sample = o.loop_sample, .object = o.placed_index});
    }
  }
  return result;
}

std::map<std::size_t, AnimatedObject> collect_animated_objects(const Stage& stage) {
  std::map<std::size_t, AnimatedObject> result;
  for (std::size_t i = 0; i < stage.objects.size(); ++i) {
    if (stage.objects[i].kind != kObjectAnimated) continue;
    const AnimType* type = stage.anim_type_by_name(stage.objects[i].name);
    // Keys are indices into stage.objects. Anim types that are missing or have no frames are
    // skipped.
    if (type && !type->frames.empty()) result[i] = AnimatedObject{.entries = type->frames};
  }
  return result;
}

std::vector<PathVehicle> make_path_vehicles(const std::vector<TrackPath>& paths, const Stage& stage,
                                            MeshCache& meshes, TextureCache& textures) {
  std::vector<PathVehicle> result;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    PathVehicle vehicle;
    vehicle.path = i;
    const std::int32_t kind = paths[i].kind;
    // Kind 6 vehicles load no mesh here and are always kept. Other kinds are dropped when the
    // table lacks them or their body anim has no frame. The rotor is optional, so its result is
    // ignored. Result indices therefore need not match path indices, which is why vehicle.path is
    // stored.
    if (kind != 6) {
      const auto* look = std::find_if(std::begin(kVehicleLooks), std::end(kVehicleLooks),
                                      [kind](const VehicleLook& l) { return l.kind == kind; });
      if (look == std::end(kVehicleLooks)) continue;
      if (!first_frame(stage, meshes, textures, look->anim, vehicle.body_mesh, vehicle.body_texture)) continue;
      if (kind == 5) first_frame(stage, meshes, textures, "C_LBLADE", vehicle.rotor_mesh, vehicle.rotor_texture);
      if (look->sound) vehicle.sound = look->sound;
    }
    result.push_back(std::move(vehicle));
  }
  return result;
}

void update_path_vehicles(std::vector<PathVehicle>& vehicles, const std::vector<TrackPath>& paths,
                          const CarState& player, std::int32_t chunk_count, float dt, const Traffic& traffic,
                          std::uint32_t& random, RaceService& service) {
  const std::int32_t c = player.chunk;
  for (PathVehicle& vehicle : vehicles) {
    if (vehicle.path >= paths.size()) continue;
    const TrackPath& path = paths[vehicle.path];
    // A negative player chunk, or a stage with no chunks, counts as outside the window.
    const bool inside = c >= 0 && chunk_count > 0 && path.in_trigger_window(c, chunk_count);
    if (!inside) {
      // Leaving the window re-arms the vehicle, so it starts at most once per entry and never
      // while it is already running.
      vehicle.armed = true;
    } else if (vehicle.armed && player.race_progress.status == kStatusRacing && !vehicle.running) {
      vehicle.running = true;
      vehicle.armed = false;
      vehicle.t = 0.0f;
      // Only when the race has traffic types. random_step advances the shared random state, and
      // the shifted value drives the weighted pick.
      if (path.kind == 6 && !traffic.types.empty())
        vehicle.model_set = pick_traffic_type(traffic.types, traffic.total_weight, random_step(random) >> 8);
    }
    if (!vehicle.running) continue;
    // t is the fraction of the path covered. With a 4 s duration and dt 0.02, t grows by 0.005 per
    // frame and ends after 200 frames. The sample is clamped so the last frame lands on the path's
    // end.
    vehicle.t += dt / path.duration;
    const PathSample at = path.sample(std::min(vehicle.t, 1.0f));
    if (vehicle.sound) {
      if (vehicle.voice == 0) vehicle.voice = service.start_loop(*vehicle.sound);
      const float d = ground_distance(at.position, player.position);
      // Volume falls linearly to zero at 2000 units. At 500 units it is 0.75 × effects volume ×
      // 0.7.
      service.set_volume(vehicle.voice, std::clamp(1.0f - d / 2000.0f, 0.0f, 1.0f) * service.effects_volume() * 0.7f);
    }
    if (vehicle.t >= 1.0f) {
      vehicle.running = false;
      service.stop(vehicle.voice);
    }
  }
}

void update_ambient_sounds(std::vector<AmbientSound>& sounds_list, const Stage& stage, const LooseObjects* loose,
                           const CarState& player, RaceService& service) {
  for (AmbientSound& sound : sounds_list) {
    Point3 source;
    if (sound.loose) {
      // Sounds whose source index is out of range are skipped for this frame.
      if (!loose || sound.source >= loose->objects.size()) continue;
      source = loose->objects[sound.source].position;
    } else {
      if (sound.source >= stage.objects.size()) continue;
      source = stage.objects[sound.source].position;
    }
    const float d = ground_distance(source, player.position);
    // Inside the reach, the loop starts once and its volume is set every frame: at 150 units the
    // factor is 0.75. Outside the reach, stop is called every frame.
    if (d < kAmbientReach) {
      if (sound.voice == 0) sound.voice = service.start_loop(sound.sample);
      service.set_volume(sound.voice, (1.0f - d / kAmbientReach) * service.effects_volume() * 0.7f);
    } else {
      service.stop(sound.voice);
    }
  }
}

void update_animated_objects(std::map<std::size_t, AnimatedObject>& animated, float dt) {
  // dt is capped at 0.1 s, so a long frame advances at most 100 ms. It is turned into milliseconds
  // to match the entry durations.
  const float step = std::min(dt, 0.1f) * 1000.0f;
  for (auto& [index, object] : animated) {
    if (object.entries.empty()) continue;
    object.time += step;
    // Moves at most one entry per frame and wraps after the last entry. Time beyond the duration
    // is dropped because the clock restarts at 0.
    if (object.time >= static_cast<float>(object.entries[object.current].duration)) {
      object.current = (object.current + 1) % object.entries.size();
      object.time = 0.0f;
    }
  }
}

}  // namespace torvane
