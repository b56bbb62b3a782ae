/*
 * Puts a race's RaceConfig together. For each value the settings come first, an INI default
 * replaces an unset value, and a QX_ string overrides where the code lets it. resolve_race_config
 * runs the three resolvers, then clamps money, turbo and rivals.
 */
#include "race/race_config.h"

#include <algorithm>
#include <cmath>

#include "plix/inifile.h"
#include "res/text.h"

namespace torvane {

bool env_switch(const std::optional<std::string>& value) {
  // Checking for empty before reading the first character keeps the index in range.
  return value && !value->empty() && is_valid_utf8(*value) && (*value)[0] != '0';
}

std::int32_t resolve_difficulty(std::int32_t difficulty, const Ini& opponent) {
  if (difficulty < 0) difficulty = opponent.get_int("OPTIONS", "Difficulty", 1);
  return std::clamp(difficulty, 0, 2);
}

std::int32_t resolve_laps(std::int32_t laps, const Ini& game, const RaceEnv& env) {
  if (laps < 1) laps = game.get_int("OPTIONS", "Nrlaps", 2);
  if (env.laps && is_valid_utf8(*env.laps)) {
    std::int32_t n = parse_int(*env.laps).value_or(0);
    // Any QX_LAPS value wins over the settings: "5" gives 5, while "1", "0" or unparsable text
    // gives 1.
    laps = n >= 2 ? n : 1;
  }
  return std::max(laps, 1);
}

float resolve_time_limit(std::int32_t checkpoint_time, const Ini& game, const RaceEnv& env) {
  std::int64_t seconds = checkpoint_time;
  if (seconds < 1) {
    seconds = env.checkpoint_speed ? parse_int(*env.checkpoint_speed).value_or(0) : 0;
    if (seconds < 1) return 0.0f;
  }
  // The factor is in thousandths: 90 checkpoint seconds with 1000 gives 90 s, with 1500 gives 135
  // s. Values below 2 become 1.
  std::int64_t factor = game.get_int("PLAYER", "checkpoint_value", 1000);
  if (factor < 2) factor = 1;
  return static_cast<float>(static_cast<double>(factor) * static_cast<double>(seconds) / 1000.0);
}

RaceConfig resolve_race_config(const RaceSettings& settings, const Ini& game, const Ini& opponent,
                               const RaceEnv& env) {
  RaceConfig c;
  c.difficulty = resolve_difficulty(settings.difficulty, opponent);
  c.laps = resolve_laps(settings.laps, game, env);
  c.time_limit = resolve_time_limit(settings.checkpoint_time, game, env);

  c.autopilot = settings.autopilot != 0 || env_switch(env.autopilot);
  // A number above 1 in QX_AUTOPILOT is the race clock at which control returns; "1" only switches
  // the autopilot on.
  if (env_switch(env.autopilot)) {
    double end = parse_float(*env.autopilot);
    if (end > 1.0) c.autopilot_end = static_cast<float>(end);
  }
  c.trace = env_switch(env.trace);
  // Reading the first character is in range because trace is only true for a non-empty value;
  // "2..." traces every 0.2 s.
  c.trace_step = c.trace && (*env.trace)[0] == '2' ? 0.2f : 1.0f;
  if (env.race_limit) c.race_limit = static_cast<float>(parse_float(*env.race_limit));
  c.reset_wait = static_cast<float>(game.get_int("PLAYER", "RESETWAITTIME", 10));

  c.money = std::clamp(settings.money, 0, 999999);
  // The NaN test is needed because std::clamp hands a NaN straight back.
  c.turbo_charge = std::isnan(settings.turbo_charge) ? 0.0f : std::clamp(settings.turbo_charge, 0.0f, 100.0f);
  c.best_lap = settings.best_lap > 0.0f ? settings.best_lap : 0.0f;

  // Unparsable text counts as 0 rivals.
  if (env.rivals) c.rivals = std::clamp(parse_int(*env.rivals).value_or(0), 0, 4);
  if (env.start) c.front_row = parse_int(*env.start).value_or(0);
  return c;
}

}  // namespace torvane
