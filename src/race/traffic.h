#pragma once
// Traffic: the stage's traffic car types, the traffic-light cycle and the
// pass every half second that removes far traffic and adds a car ahead of
// the player.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/collision.h"
#include "game/car.h"
#include "game/track.h"
#include "race/race_service.h"
#include "race/racers.h"
#include "res/files.h"

namespace torvane {

struct Ini;

struct TrafficType {
  CarConfig config;
  std::int32_t weight = 1;
  // Its model set, shared by the types of the same model-set name.
  std::shared_ptr<const ModelSet> models;
};

struct Traffic {
  std::vector<TrafficType> types;
  std::int64_t total_weight = 0;
  std::int32_t max_right = 0;  // most cars driving with the race near the player
  std::int32_t max_left = 0;   // most cars driving against it
  std::int32_t light_phase = 0;
  float light_timer = 0.0f;
  float next_pass = 0.0f;  // race clock of the next management pass
};

// A type line's weight: its second field when it reads as 2 or more, else 1.
std::int32_t traffic_weight(const std::vector<std::string>& fields);

// Chooses a type by weight: value mod the total weight walks the types.
std::optional<std::size_t> pick_traffic_type(const std::vector<TrafficType>& types, std::int64_t total_weight,
                                             std::uint32_t value);

// The stage's types from "traffic.ini" [Traffic Track {stage}], none when
// game.ini [OPTIONS] Traffic is 0 or QX_TRAFFIC begins with "0". Lines whose
// car CAR_CFG.INI [traffic] lacks (or cannot load) are skipped.
Traffic read_traffic(const GameFiles& game, const Ini& game_ini, std::int32_t stage,
                     const std::optional<std::string>& qx_traffic);

// Loads the model set of every type, once per model-set name.
void load_traffic_models(Traffic& traffic, const Stage& stage, MeshCache& meshes, TextureCache& textures);

// The light cycle, once per frame.
void advance_traffic_light(Traffic& traffic, float dt);
// The AI mode of traffic cars in the current phase (1: stop at stop lines).
std::uint8_t traffic_mode(const Traffic& traffic);
// The light picture that stage objects of kind 4 show in light phase
// `phase` (0..2); 0 for any other phase.
std::int32_t light_phase_frame(std::int32_t phase);

// The trace of the traffic cars that stop lines hold: a line each,
// "traffic {list index}: {:.1f} units before a stop line, {:.2f} m/s\n",
// the distance taken along the road's direction at the line.
std::string held_traffic_trace(const std::vector<CarState>& cars, const Stage& stage);

// What a management pass needs of the race.
struct TrafficWorld {
  const Stage* stage = nullptr;
  const CollisionWorld* world = nullptr;
  const WaypointInfo* waypoints = nullptr;
  std::size_t racers = 0;
};

// The management pass when the clock has reached the next pass time; a
// removed car's engine loop stops.
void manage_traffic(Traffic& traffic, std::vector<CarState>& cars, const TrafficWorld& world, float clock,
                    std::uint32_t& random, RaceService& service);

}  // namespace torvane
