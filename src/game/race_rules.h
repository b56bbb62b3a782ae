#pragma once
// Lap counting of one racer: progress along the ring of road chunks, laps,
// lap times, the countdown and the finish.

#include <cstdint>
#include <vector>

namespace torvane {

// A car's race status. 2 and above are final.
enum RaceStatus : std::uint8_t {
  kStatusCountdown = 0,
  kStatusRacing = 1,
  kStatusFinished = 2,
  kStatusArrested = 3,
  kStatusTimeUp = 4,
  kStatusTotalLoss = 5,
};

struct RaceProgress {
  std::vector<float> lap_times;  // one per completed lap; point to point: the total time
  float countdown = 3.0f;        // seconds left before the start
  float race_time = 0.0f;        // seconds since the start
  std::int32_t laps = 2;         // laps of the race (1 point to point)
  std::int32_t chunk_count = 0;  // road chunks of the stage
  std::int32_t start_chunk = 0;
  std::int32_t finish_chunk = 0;  // equal to start_chunk on a circuit
  float progress = 0.0f;          // chunks driven since the start line, signed
  std::int32_t laps_done = 1;     // number of the lap being driven, from 1
  float lap_mark = 0.0f;          // race_time at the last lap line
  float time_over = 0.0f;         // seconds since the car's race ended
  std::int32_t last_chunk = 0;    // chunk seen at the previous call
  bool lapped = true;             // circuit race
  std::uint8_t status = kStatusCountdown;
};

// True for the statuses that end a car's race (finished, arrested, time up,
// total loss).
inline bool race_status_final(std::uint8_t status) { return status >= kStatusFinished; }

// One step of the lap rule for a racer standing on `chunk` after its
// dynamics: follows the chunk (the shorter way round the ring), runs the
// countdown, the race clock, laps and the finish.
void race_rules_track_progress(RaceProgress& p, float dt, std::int32_t chunk);

}  // namespace torvane
