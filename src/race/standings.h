#pragma once
// Standings, lap records, the race's summary lines and its result.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/car.h"
#include "race/hud.h"
#include "race/race.h"

namespace torvane {

// A racer: a car that is neither traffic nor police.
bool is_racer(const CarState& car);
// Finished cars rank by 1e9 - their race time, the others by their progress;
// greater ranks higher. Kept in double so that finish times stay apart.
double standing_key(const CarState& car);
// 1 + the number of other racers whose key is greater than car i's.
std::int32_t standing_position(const std::vector<CarState>& cars, std::size_t i);

// Rebuilds the HUD's standings and copies the money and the damage of the
// racer with car index `sender` (the radio's sender; none for no radio).
void update_standings(const std::vector<CarState>& cars, std::int32_t money, std::optional<std::int32_t> sender,
                      HudState& hud);

// The lap record of the race and how many of the player's laps were handled.
struct LapRecords {
  float best_lap = 0.0f;  // 0 or less: none
  std::size_t laps_seen = 0;
};
// Takes a new lap of the player into the HUD's lap information.
void update_lap_records(const RaceProgress& player, float dt, LapRecords& records, HudState& hud);

// "m:ss:hh" (minutes, seconds, hundredths).
std::string format_race_time(float seconds);

// "racer {} (car {}): chunk {}, progress {}, {} km/h{}" for car i, no line break.
std::string racer_line(const std::vector<CarState>& cars, std::size_t i);
// "race: {}, position {} of {}, time {}" and the player's laps, no line break.
std::string result_line(const std::vector<CarState>& cars, std::size_t racers);

// The caller's result from the first `racers` cars (player first).
void fill_race_result(const std::vector<CarState>& cars, std::size_t racers, std::int32_t money,
                      float turbo_charge, RaceResult& result);

// The trace line for the race clock, no line break.
std::string trace_line(const std::vector<CarState>& cars, float race_clock);

}  // namespace torvane
