#pragma once
// One race, from its settings to its result.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "res/archive.h"
#include "res/files.h"

namespace torvane {

struct RaceSettings {
  std::int32_t stage = 0;
  std::int32_t league = 0;
  std::int32_t car = 0;
  std::int32_t tune_speed = 0;
  std::int32_t tune_gearbox = 0;
  std::int32_t tune_grip = 0;
  std::int32_t tune_bonus = 0;
  std::int32_t difficulty = 0;
  std::int32_t laps = 0;
  std::int32_t checkpoint_time = 0;
  std::array<std::int32_t, 7> keys{};  // throttle, brake, left, right, turbo, handbrake, horn
  std::int32_t control_type = 0;
  std::int32_t sensitivity = 0;
  float best_lap = 0;
  float music_volume = 0;
  float effects_volume = 0;
  std::int32_t money = 0;
  float turbo_charge = 0;
  std::uint8_t autopilot = 0;

  // Settings that leave the difficulty, the controller sensitivity and the
  // music and effects volumes to the race's own values (marked -1).
  static RaceSettings with_race_defaults() {
    RaceSettings s;
    s.difficulty = -1;
    s.sensitivity = -1;
    s.music_volume = -1.0f;
    s.effects_volume = -1.0f;
    return s;
  }
};

struct ResultRow {
  std::int32_t car = 0;
  float time = 0;
  std::uint8_t is_player = 0;
};

struct RaceResult {
  std::vector<ResultRow> rows;
  std::vector<float> lap_times;
  std::int32_t place = 0;
  std::int32_t money = 0;
  float turbo_charge = 0;
  std::uint8_t finished = 0;
  std::uint8_t arrested = 0;
  std::uint8_t time_up = 0;
  std::uint8_t total_loss = 0;
  std::uint8_t left = 0;
};

struct RaceEnv;

// Plays one race with the QX_ variables read at start-up; 0 after a race, 1
// when the stage cannot be set up. Then the reason goes to standard error
// and, when `failure` is given, into it; the result stays as it was handed in.
std::int32_t run_race(const GameFiles& game, const SharedArchive& rcs, const RaceSettings& settings,
                      const RaceEnv& env, RaceResult* result, std::string* failure = nullptr);

// What the player is told when a race cannot be set up, with the failure
// run_race gave (empty when it gave none).
std::string race_failure_message(const std::string& failure);

}  // namespace torvane
