#pragma once
// The race's police: whether there is any, the waiting and path police cars
// of a stage, the path police moving along their paths, the chases, the
// sirens and megaphones, the player's warnings and the arrests.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/collision.h"
#include "game/car.h"
#include "game/paths.h"
#include "game/police.h"
#include "game/track.h"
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
  std::vector<std::size_t> speed_cameras;  // placed objects of kind 7
  std::vector<TrackPath> paths;
};

// On unless game.ini [OPTIONS] Police is 0 or QX_POLICE begins with "0".
bool police_switch(const Ini& game, const std::optional<std::string>& qx_police);

// The speed cameras and the waiting police cars at the stage's placed
// objects (kinds 28 supercop and 9), when the race has police.
void add_waiting_police(RacePolice& police, std::vector<CarState>& cars, const Stage& stage,
                        const CollisionWorld& world, const GameFiles& game);
// One parked police car for each path of kind 13..18 with points.
void add_path_police(RacePolice& police, std::vector<CarState>& cars, const CollisionWorld& world,
                     const GameFiles& game);

// The path police along their paths, once per frame.
void move_path_police(RacePolice& police, std::vector<CarState>& cars, const CollisionWorld& world,
                      std::int32_t chunk_count, float dt);

// What the chases tell the rest of the race.
struct PoliceHooks {
  std::function<void(std::string_view name, float volume)> play;
  std::function<std::uint32_t(std::string_view name)> start_loop;  // 0: no sound
  std::function<void(std::uint32_t voice, float volume)> set_volume;
  std::function<void(std::uint32_t voice)> stop;
  std::function<void(std::string_view message)> radio;
  float effects_volume = 1.0f;
};

// What the chases need of the race.
struct PoliceFrame {
  std::int32_t chunk_count = 1;
  float dt = 0.0f;
  std::uint32_t* race_random = nullptr;  // the race's own state
  float* freeze_time = nullptr;          // a warning freezes the race
  const Behaviour* behaviour = nullptr;
  const CollisionWorld* world = nullptr;
  const Stage* stage = nullptr;
};

// Chases, sirens and megaphones, then warnings and arrests.
void update_police(RacePolice& police, std::vector<CarState>& cars, const PoliceFrame& frame,
                   const PoliceHooks& hooks);

// The arrest sample of a warning: row min(count, 3), column B when bit 8 of
// the state is set.
std::string_view arrest_sample(std::int32_t warning_count, std::uint32_t random_state);

}  // namespace torvane
