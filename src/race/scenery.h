#pragma once
// A stage's scenery: vehicles that run along its paths when the player
// reaches a stretch of road, placed objects that cycle through the frames of
// an anim type, and looped sounds that grow louder as the player comes near.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/mesh.h"
#include "engine/texture.h"
#include "game/track.h"
#include "race/race_service.h"
#include "race/traffic.h"

namespace torvane {

struct CarState;
struct Ini;
struct LooseObjects;
struct TrackPath;

struct PathVehicle {
  // Kind 6: the model set of the traffic car picked when it starts (its
  // index among the race's traffic types); empty for the other kinds.
  std::optional<std::size_t> model_set;
  std::size_t path = 0;
  SharedMesh body_mesh;
  std::uint32_t body_texture = 0;
  SharedMesh rotor_mesh;
  std::uint32_t rotor_texture = 0;
  std::optional<std::string> sound;
  std::uint32_t voice = 0;
  float t = 0.0f;
  bool running = false;
  bool armed = true;
};

struct AnimatedObject {
  std::vector<AnimTypeFrame> entries;
  std::size_t current = 0;
  float time = 0.0f;  // milliseconds in the current entry
};

struct AmbientSound {
  bool loose = false;      // the source is a loose object, else a placed one
  std::size_t source = 0;  // index into the stage's objects or the loose objects
  std::string sample;
  std::size_t object = 0;  // the placed object's index
  std::uint32_t voice = 0;
};

struct Scenery {
  std::vector<PathVehicle> vehicles;
  std::map<std::size_t, AnimatedObject> animated;  // by placed object index
  std::vector<AmbientSound> ambient;
};

// The ambient sounds of the stage's "{}.ini" [Sounds] (null: none) and of
// the loose objects with a looped sample.
std::vector<AmbientSound> collect_ambient_sounds(const Stage& stage, const Ini* stage_ini,
                                                 const LooseObjects* loose);
// The animated objects of kind 12.
std::map<std::size_t, AnimatedObject> collect_animated_objects(const Stage& stage);
// One vehicle per path of kind 3 to 7 that can be shown.
std::vector<PathVehicle> make_path_vehicles(const std::vector<TrackPath>& paths, const Stage& stage,
                                            MeshCache& meshes, TextureCache& textures);

// Path vehicles for one frame: a kind-6 vehicle picks one of the race's
// traffic types by weight from the race's random state when it starts.
void update_path_vehicles(std::vector<PathVehicle>& vehicles, const std::vector<TrackPath>& paths,
                          const CarState& player, std::int32_t chunk_count, float dt, const Traffic& traffic,
                          std::uint32_t& random, RaceService& service);
void update_ambient_sounds(std::vector<AmbientSound>& sounds_list, const Stage& stage, const LooseObjects* loose,
                           const CarState& player, RaceService& service);
void update_animated_objects(std::map<std::size_t, AnimatedObject>& animated, float dt);

}  // namespace torvane
