#include "race/scenery.h"

#include <algorithm>
#include <cmath>

#include "game/car.h"
#include "game/loose_objects.h"
#include "game/paths.h"
#include "game/race_rules.h"
#include "plix/inifile.h"
#include "race/sound_hooks.h"

namespace torvane {

namespace {

constexpr std::int32_t kObjectSound = 1;
constexpr std::int32_t kObjectAnimated = 12;
constexpr float kAmbientReach = 600.0f;

struct VehicleLook {
  std::int32_t kind;
  const char* anim;
  const char* sound;
};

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

float ground_distance(float ax, float az, float bx, float bz) { return std::hypot(ax - bx, az - bz); }

void stop_voice(std::uint32_t& voice, const LoopSounds& sounds) {
  if (voice != 0) sounds.stop(voice);
  voice = 0;
}

}  // namespace

std::vector<AmbientSound> collect_ambient_sounds(const Stage& stage, const Ini* stage_ini,
                                                 const LooseObjects* loose) {
  std::vector<AmbientSound> result;
  if (stage_ini) {
    for (std::size_t i = 0; i < stage.objects.size(); ++i) {
      const TrackObject& object = stage.objects[i];
      if (object.kind != kObjectSound) continue;
      const IniLine* line = stage_ini->find("Sounds", std::to_string(object.sound));
      if (!line) continue;
      std::vector<std::string> pieces = split_list(line->value, ',');
      if (pieces.empty() || pieces[0].empty()) continue;
      result.push_back({.loose = false, .source = i, .sample = file_name_of(pieces[0]), .object = i});
    }
  }
  if (loose) {
    for (std::size_t i = 0; i < loose->objects.size(); ++i) {
      const LooseObject& o = loose->objects[i];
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
                          const CarState& player, std::int32_t chunk_count, float dt,
                          const std::vector<std::int32_t>& traffic_weights, std::uint32_t& random,
                          const LoopSounds& sounds) {
  const std::int32_t c = player.chunk;
  for (PathVehicle& vehicle : vehicles) {
    if (vehicle.path >= paths.size()) continue;
    const TrackPath& path = paths[vehicle.path];
    const bool inside = c >= 0 && chunk_count > 0 && path.in_trigger_window(c, chunk_count);
    if (!inside) {
      vehicle.armed = true;
    } else if (vehicle.armed && player.race_progress.status == kStatusRacing && !vehicle.running) {
      vehicle.running = true;
      vehicle.armed = false;
      vehicle.t = 0.0f;
      if (path.kind == 6 && !traffic_weights.empty()) {
        std::int64_t total = 0;
        for (std::int32_t w : traffic_weights) total += std::max(w, 0);
        const std::uint32_t x = random_step(random);
        std::int64_t r = total > 0 ? static_cast<std::int64_t>(x >> 8) % total : 0;
        std::size_t pick = traffic_weights.size() - 1;
        for (std::size_t k = 0; k < traffic_weights.size(); ++k) {
          if (r < traffic_weights[k]) {
            pick = k;
            break;
          }
          r -= traffic_weights[k];
        }
        vehicle.model_set = pick;
      }
    }
    if (!vehicle.running) continue;
    vehicle.t += dt / path.duration;
    const PathSample at = path.sample(std::min(vehicle.t, 1.0f));
    if (vehicle.sound) {
      if (vehicle.voice == 0) vehicle.voice = sounds.start(*vehicle.sound);
      const float d = ground_distance(at.position.x, at.position.z, player.position.x, player.position.z);
      sounds.set_volume(vehicle.voice, std::clamp(1.0f - d / 2000.0f, 0.0f, 1.0f) * sounds.effects_volume * 0.7f);
    }
    if (vehicle.t >= 1.0f) {
      vehicle.running = false;
      stop_voice(vehicle.voice, sounds);
    }
  }
}

void update_ambient_sounds(std::vector<AmbientSound>& sounds_list, const Stage& stage, const LooseObjects* loose,
                           const CarState& player, const LoopSounds& sounds) {
  for (AmbientSound& sound : sounds_list) {
    float x = 0.0f, z = 0.0f;
    if (sound.loose) {
      if (!loose || sound.source >= loose->objects.size()) continue;
      x = loose->objects[sound.source].position.x;
      z = loose->objects[sound.source].position.z;
    } else {
      if (sound.source >= stage.objects.size()) continue;
      x = stage.objects[sound.source].position.x;
      z = stage.objects[sound.source].position.z;
    }
    const float d = ground_distance(x, z, player.position.x, player.position.z);
    if (d < kAmbientReach) {
      if (sound.voice == 0) sound.voice = sounds.start(sound.sample);
      if (sound.voice != 0)
        sounds.set_volume(sound.voice, (1.0f - d / kAmbientReach) * sounds.effects_volume * 0.7f);
    } else {
      stop_voice(sound.voice, sounds);
    }
  }
}

void update_animated_objects(std::map<std::size_t, AnimatedObject>& animated, float dt) {
  const float step = std::min(dt, 0.1f) * 1000.0f;
  for (auto& [index, object] : animated) {
    if (object.entries.empty()) continue;
    object.time += step;
    if (object.time >= static_cast<float>(object.entries[object.current].duration)) {
      object.current = (object.current + 1) % object.entries.size();
      object.time = 0.0f;
    }
  }
}

}  // namespace torvane
