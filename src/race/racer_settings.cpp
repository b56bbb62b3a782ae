/*
 * Reads rival temper, catch-up and supercop behaviour from INI documents and maps racer slots to
 * league car indices. Each reader starts from its struct's defaults and keeps them wherever a key
 * is missing.
 */
#include "race/racer_settings.h"

#include <fmt/core.h>

#include <string>

#include "plix/inifile.h"

namespace torvane {

RivalTemper parse_rival_temper(std::string_view value) {
  std::vector<std::string> fields = split_list(value, ',');
  RivalTemper t;
  // Only an exact "IRRITATING" in field 0 counts. Field 1 gives 0.86 for NOVICE and 0.98 for
  // SKILLED; NORMAL or anything else keeps 0.93.
  t.irritating = !fields.empty() && fields[0] == "IRRITATING";
  if (fields.size() >= 2) {
    if (fields[1] == "NOVICE") t.skill = 0.86f;
    else if (fields[1] == "SKILLED") t.skill = 0.98f;
  }
  return t;
}

RivalTemper read_rival_temper(const Ini& opponent, std::int32_t car_index, std::int32_t difficulty,
                              std::int32_t stage) {
  std::string section = fmt::format("Racer {} Level {}", car_index, difficulty);
  // The default ",NORMAL" gives a rival that is not irritating, with skill 0.93.
  return parse_rival_temper(opponent.get_string(section, std::to_string(stage), ",NORMAL"));
}

CatchUp CatchUp::read(const Ini& intel) {
  CatchUp c;
  auto f = [&](std::string_view key, float def) {
    // Values are read as integers, so each is a whole number turned into a float.
    return static_cast<float>(intel.get_int("GENERAL", key, static_cast<std::int32_t>(def)));
  };
  c.speed = f("CatchUpSpeed", c.speed);
  c.close = {f("CatchUpCloseEasy", c.close[0]), f("CatchUpCloseNormal", c.close[1])};
  c.far = {f("CatchUpFarEasy", c.far[0]), f("CatchUpFarNormal", c.far[1])};
  c.close_chunk = {intel.get_int("GENERAL", "CatchUpCloseChunkEasy", c.close_chunk[0]),
                   intel.get_int("GENERAL", "CatchUpCloseChunkNormal", c.close_chunk[1])};
  c.far_chunk = intel.get_int("GENERAL", "CatchUpFarChunk", c.far_chunk);
  return c;
}

float CatchUp::percent(std::int32_t difficulty, bool active, std::int64_t lead) const {
  if (!active || difficulty < 0 || difficulty > 1) return 0.0f;
  // The far case is checked first. At difficulty 0, a lead of 45 gives 50, 18 gives 20 and 15
  // gives 0; leads of zero or less give 0 too.
  if (lead > far_chunk) return far[difficulty];
  if (lead > close_chunk[difficulty]) return close[difficulty];
  return 0.0f;
}

Behaviour Behaviour::read(const Ini& behavior, std::int32_t stage) {
  std::string named = behavior.get_string(fmt::format("Track {} Behaviors", stage), "Supercop0", "Default");
  Behaviour b;
  // [Default] is read first and the named section overrides it key by key; when the name is
  // "Default" the same section is simply read twice.
  for (const std::string& section : {std::string("Default"), named}) {
    b.front_visibility = behavior.get_int(section, "FrontVisibilityRange", b.front_visibility);
    b.rear_visibility = behavior.get_int(section, "RearVisibilityRange", b.rear_visibility);
    b.cheat = behavior.get_int(section, "Cheat", b.cheat ? 1 : 0) != 0;
    b.cheat_threshold = behavior.get_int(section, "CheatThreshHoldDistance", b.cheat_threshold);
    b.cheat_replace = behavior.get_int(section, "CheatReplaceDistance", b.cheat_replace);
  }
  return b;
}

std::int32_t racer_car_index(std::int32_t player_car, std::int32_t k) {
  // Rivals take car indices in order, skipping the player's: with player car 2, k 1..4 give 0, 1,
  // 3, 4.
  if (k == 0) return player_car;
  return player_car >= k ? k - 1 : k;
}

}  // namespace torvane
