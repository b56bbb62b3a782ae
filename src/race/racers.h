#pragma once
// The racers of a race: who they are, where they start, who drives each car
// in every step, and the per-frame upkeep (shade, attacks, catch-up, the
// player's hints, automatic resets and the recovery history).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/collision.h"
#include "engine/mesh.h"
#include "game/car.h"
#include "game/loose_objects.h"
#include "game/police.h"
#include "game/track.h"
#include "race/damage.h"
#include "race/race.h"
#include "race/race_service.h"
#include "race/racer_settings.h"

namespace torvane {

struct Ini;

// Waypoint data shared by every racer's driver, built once per race.
struct WaypointInfo {
  // True when the step from the waypoint to its next one runs with the road.
  std::shared_ptr<const std::vector<bool>> flags;
  // The road chunk nearest to each waypoint.
  std::vector<std::int32_t> chunks;
};
WaypointInfo compute_waypoint_info(const Stage& stage, const CollisionWorld& world);

// Placed objects of kinds 5, 14, 15 and 17 are solid.
bool is_solid_object(const TrackObject& object);
// The mesh of a solid object's first anim frame; null when it has none that loads.
SharedMesh solid_object_mesh(const Stage& stage, MeshCache& meshes, const TrackObject& object);
// The meshes of the solid placed objects join the collision world.
void add_solid_objects(const Stage& stage, MeshCache& meshes, CollisionWorld& world);
// The boxes of the solid placed objects (each under 400 units across) that
// the AI steers around.
std::vector<Obstacle> solid_object_obstacles(const Stage& stage, MeshCache& meshes);
// The obstacles of a frame: the fixed ones and every loose object of mass
// 250 or more that stands (tilt under 60 degrees) and has a mesh, where it
// is now.
std::shared_ptr<const std::vector<Obstacle>> frame_obstacles(const std::vector<Obstacle>& fixed,
                                                             const LooseObjects& loose, const Stage& stage);

// Builds the player (car 0) and `rivals` rival cars of the settings' league.
// Returns the first car configuration error, empty on success.
std::string make_racers(const GameFiles& game, const RaceSettings& settings, std::int32_t difficulty,
                        std::int32_t rivals, const Ini& opponent, std::vector<CarState>& cars);

// The start and finish chunks: the first chunks typed 13 and 14 (start
// chunk 0 without one; the finish falls back to the start).
struct StartFinish {
  std::int32_t start = 0;
  std::int32_t finish = 0;
};
StartFinish find_start_finish(const Stage& stage);

// Where car c of n racers stands: its chunk (front row at `front_row`, rows
// of two two chunks apart, the player last) and its side (0 left, 1 right).
struct GridSlot {
  std::int32_t chunk = 0;
  std::int32_t side = 0;
};
GridSlot grid_slot(std::size_t c, std::size_t n, std::int64_t front_row, std::int32_t chunk_count);

// Puts the first `racers` cars on the grid and starts their race progress.
void place_grid(std::vector<CarState>& cars, std::size_t racers, const Stage& stage, const CollisionWorld& world,
                const WaypointInfo& waypoints, std::int32_t laps, std::optional<std::int32_t> front_row);

// Puts a car back on the road: on the nearest waypoint that runs with the
// road after a recent reset (or without history), else on a recovery point
// at least 2 s old.
void reset_car(CarState& car, const CollisionWorld& world, float now, std::span<const Waypoint> waypoints);

// Two different cars of the list at once, in either order.
std::pair<CarState&, CarState&> car_pair_mut(std::vector<CarState>& cars, std::size_t i, std::size_t j);

// What the step control needs besides the cars.
struct StepInputs {
  const Stage* stage = nullptr;
  const CollisionWorld* world = nullptr;
  std::shared_ptr<const std::vector<Obstacle>> obstacles;
  CarControls player;  // the player's controls of this frame (its turbo also with the autopilot)
  bool autopilot = false;
  float rivals_stop_time = 0.0f;  // the rivals stand while it runs
  std::uint8_t traffic_mode = 2;  // the AI mode of traffic cars (traffic light)
  // The police tactics and their random state for chasing cars.
  const PoliceConfig* police = nullptr;
  std::uint32_t* police_random = nullptr;
  // Wall damage, sparks and hit sounds of a car right after its dynamics.
  DamageRules rules;
  std::array<float, 2> player_thresholds{50000.0f, 90000.0f};
};

// One step of car i: its controls by who drives it, its dynamics and, for
// racers, its lap progress.
void step_car(std::vector<CarState>& cars, std::size_t i, const StepInputs& in, float dt, RaceService& service);

// The player's timers behind the HUD's hints.
struct PlayerHints {
  float slow_time = 0.0f;
  float wrong_way_time = 0.0f;
  bool reset_hint = false;
  bool wrong_way = false;
};

// Once per frame after the steps.
// Every car's shade eases towards the floor's under it.
void update_shade(std::vector<CarState>& cars, const CollisionWorld& world, float dt);
// The irritating rivals' attacks and the rivals' catch-up.
void update_rivals(std::vector<CarState>& cars, const CatchUp& catch_up, std::int32_t difficulty, float dt);
// The player's slow and wrong-way timers and the hints they give.
void update_player_hints(const CarState& player, const Stage& stage, float reset_wait, float dt, PlayerHints& hints);
// Falling and (with `player_autopilot` for the player) standing cars are put back.
void automatic_resets(std::vector<CarState>& cars, const CollisionWorld& world, float now,
                      std::span<const Waypoint> waypoints, bool player_autopilot, float dt);
// Every car on the road and moving adds a recovery point now and then.
void record_recovery_points(std::vector<CarState>& cars, float now);

}  // namespace torvane
