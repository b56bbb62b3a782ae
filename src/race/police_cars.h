#pragma once
// The race's police: whether there is any, the waiting and path police cars
// of a stage, the path police moving along their paths, the chases, the
// sirens and megaphones, the player's warnings and the arrests.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/collision.h"
#include "engine/mesh.h"
#include "engine/texture.h"
#include "game/car.h"
#include "game/paths.h"
#include "game/police.h"
#include "game/track.h"
#include "race/race_service.h"
#include "race/racer_settings.h"
#include "res/files.h"

namespace torvane {

struct Ini;

struct RacePolice {
  bool on = true;
  PoliceConfig config;
  std::uint32_t random = 777;  // tactic choices only
  std::int32_t warning_count = 0;
  std::size_t warning_cop = 0;
  bool warning_shown = false;
};

// On unless game.ini [OPTIONS] Police is 0 or QX_POLICE begins with "0".
bool police_switch(const Ini& game, const std::optional<std::string>& qx_police);

// Where the police cars come from: the game folder's car configuration and
// the stage's anims for their model sets.
struct PoliceSources {
  const GameFiles* game = nullptr;
  const Stage* stage = nullptr;
  const CollisionWorld* world = nullptr;
  MeshCache* meshes = nullptr;
  TextureCache* textures = nullptr;
};

// The waiting police cars at the stage's placed objects (kinds 28 supercop
// and 9), when the race has police.
void add_waiting_police(const RacePolice& police, std::vector<CarState>& cars, const PoliceSources& sources);
// One parked police car for each path of kind 13..18 with points, when the
// race has police.
void add_path_police(const RacePolice& police, std::vector<CarState>& cars, const std::vector<TrackPath>& paths,
                     const PoliceSources& sources);

// The path police along their paths, once per frame.
void move_path_police(RacePolice& police, std::vector<CarState>& cars, const std::vector<TrackPath>& paths,
                      const CollisionWorld& world, std::int32_t chunk_count, float dt);

// What the chases need of the race.
struct PoliceFrame {
  std::int32_t chunk_count = 1;
  float dt = 0.0f;
  float clock = 0.0f;  // race clock, for the radio
  std::uint32_t* race_random = nullptr;  // the race's own state
  float* freeze_time = nullptr;          // a warning freezes the race
  const Behaviour* behaviour = nullptr;
  const CollisionWorld* world = nullptr;
  const Stage* stage = nullptr;
};

// Once per frame: every police car's chase (start, give up, megaphone and
// siren), then the warnings and arrests, then the slow driving of the cars
// out of action.
void update_police(RacePolice& police, std::vector<CarState>& cars, const PoliceFrame& frame,
                   RaceService& service);

// The phases of update_police for one police car c, in this order.
// A waiting supercop starts when the player comes within its visibility
// ranges; a chasing one is moved up behind the player and is knocked out at
// damage 1100.
void supercop_turn(RacePolice& police, std::vector<CarState>& cars, std::size_t c, const PoliceFrame& frame,
                   RaceService& service);
// Another waiting car takes the first fast racer that passes within 150
// while the racer has room for one more chaser.
void waiting_car_turn(RacePolice& police, std::vector<CarState>& cars, std::size_t c);
// A chasing car gives up on distance, time or its target's end.
void chase_turn(const RacePolice& police, std::vector<CarState>& cars, std::size_t c, const PoliceFrame& frame);
// The megaphone once per tactic step, and the siren while the car chases.
void police_sounds(const RacePolice& police, std::vector<CarState>& cars, std::size_t c, const PoliceFrame& frame,
                   RaceService& service);
// Racers standing next to their chasing car: rivals are arrested, the
// player warned (twice, with a freeze) and then arrested.
void warnings_and_arrests(RacePolice& police, std::vector<CarState>& cars, const PoliceFrame& frame,
                          RaceService& service);

// The arrest sample of a warning: row min(count, 3), column B when bit 8 of
// the state is set.
std::string_view arrest_sample(std::int32_t warning_count, std::uint32_t random_state);

}  // namespace torvane
