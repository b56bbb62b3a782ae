#pragma once
// What a race is run with once the settings, the game's INI files and the
// QX_ variables have been put together.

#include <cstdint>
#include <optional>
#include <string>

#include "race/race.h"

namespace torvane {

struct Ini;

// The QX_ variables a race reads, read once at start-up; each is absent when
// the variable is not set.
struct RaceEnv {
  std::optional<std::string> autopilot;
  std::optional<std::string> laps;
  std::optional<std::string> checkpoint_speed;
  std::optional<std::string> trace;
  std::optional<std::string> race_limit;
  std::optional<std::string> rivals;
  std::optional<std::string> start;
  std::optional<std::string> damage;
  std::optional<std::string> traffic;
  std::optional<std::string> police;
  std::optional<std::string> sound;
  bool trace_walls = false;  // QX_TRACE_WALLS exists: wall hits are traced
};

// A switch counts as set when it exists, is valid text, is not empty and does
// not begin with "0".
bool env_switch(const std::optional<std::string>& value);

struct RaceConfig {
  std::int32_t difficulty = 1;  // 0..2
  std::int32_t laps = 2;        // at least 1
  float time_limit = 0.0f;      // race-time limit in seconds, 0 for none
  bool autopilot = false;
  float autopilot_end = 1e30f;  // race clock at which the autopilot lets go
  bool trace = false;
  float trace_step = 1.0f;
  float race_limit = 0.0f;  // forced finish of a racing player, 0 for none
  float reset_wait = 10.0f;
  std::int32_t money = 0;      // 0..999999
  float turbo_charge = 0.0f;   // 0..100
  float best_lap = 0.0f;       // 0 for none
  std::int32_t rivals = 4;     // 0..4
  std::optional<std::int32_t> front_row;  // QX_START: chunk of the grid's front row
};

// Difficulty: the settings' value, or opponent.ini [OPTIONS] Difficulty
// (default 1) when it is negative; clamped to 0..2.
std::int32_t resolve_difficulty(std::int32_t difficulty, const Ini& opponent);
// Laps: the settings' value when at least 1, else game.ini [OPTIONS] Nrlaps
// (default 2); QX_LAPS overrides (its number when at least 2, else 1).
std::int32_t resolve_laps(std::int32_t laps, const Ini& game, const RaceEnv& env);
// The race-time limit from the checkpoint seconds (or QX_CHECKPOINT_SPEED)
// and game.ini [PLAYER] checkpoint_value; 0 for none.
float resolve_time_limit(std::int32_t checkpoint_time, const Ini& game, const RaceEnv& env);

// Everything above, with the autopilot, trace, forced finish, reset wait,
// money, turbo charge, best lap, rival count and grid front row.
RaceConfig resolve_race_config(const RaceSettings& settings, const Ini& game, const Ini& opponent,
                               const RaceEnv& env);

}  // namespace torvane
