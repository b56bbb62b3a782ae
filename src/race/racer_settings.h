#pragma once
// The rivals' skill and temper ("opponent.ini"), the catch-up rule
// ("intel.ini") and the waiting supercop's behaviour ("behavior.ini").

#include <array>
#include <cstdint>
#include <string_view>

namespace torvane {

struct Ini;

// Skill factor of the player's car.
inline constexpr float kPlayerSkill = 1.0f;

struct RivalTemper {
  float skill = 0.93f;
  bool irritating = false;
};

// A value of [Racer {car} Level {difficulty}]: "IRRITATING" in field 0,
// "NOVICE", "NORMAL" or "SKILLED" in field 1 (exact upper case).
RivalTemper parse_rival_temper(std::string_view value);
// The rival's line for a stage; the defaults when there is none.
RivalTemper read_rival_temper(const Ini& opponent, std::int32_t car_index, std::int32_t difficulty,
                              std::int32_t stage);

struct CatchUp {
  float speed = 70.0f;                 // km/h of the player above which it works
  std::array<float, 2> close{20, 5};   // percent slow-down of a close leader, difficulty 0, 1
  std::array<float, 2> far{50, 35};    // percent slow-down of a far leader
  std::array<std::int32_t, 2> close_chunk{15, 20};  // lead in chunks above which a rival leads closely
  std::int32_t far_chunk = 40;                       // lead above which it leads far

  static CatchUp read(const Ini& intel);
  // Percent slow-down of a rival leading by `lead` chunks; 0 when catch-up
  // is not active.
  float percent(std::int32_t difficulty, bool active, std::int64_t lead) const;
};

struct Behaviour {
  std::int32_t front_visibility = 12;
  std::int32_t rear_visibility = 8;
  bool cheat = true;
  std::int32_t cheat_threshold = 10;
  std::int32_t cheat_replace = 4;

  // [Default], then the section that [Track {stage} Behaviors] Supercop0 names.
  static Behaviour read(const Ini& behavior, std::int32_t stage);
};

// The league index of racer k: the player's car for k = 0, else the k-th
// index that is not the player's.
std::int32_t racer_car_index(std::int32_t player_car, std::int32_t k);

}  // namespace torvane
