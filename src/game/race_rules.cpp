/*
 * Advances one racer's RaceProgress each step: chunk progress always, then the countdown, or the
 * race clock, laps and finish.
 */
#include "game/race_rules.h"

#include <algorithm>

#include "engine/maths.h"

namespace torvane {

void race_rules_track_progress(RaceProgress& p, float dt, std::int32_t chunk) {
  const std::int64_t n = std::max<std::int64_t>(p.chunk_count, 1);
  std::int64_t delta = wrap_chunk_index(static_cast<std::int64_t>(chunk) - p.last_chunk, n);
  // Takes the shorter way round: on 100 chunks, moving from 98 to 2 adds 4, and from 2 to 98
  // subtracts 4.
  if (delta > n / 2) delta -= n;
  p.last_chunk = chunk;
  p.progress += static_cast<float>(delta);

  if (race_status_final(p.status)) {
    p.time_over += dt;
    return;
  }
  if (p.status == kStatusCountdown) {
    p.countdown -= dt;
    if (p.countdown <= 0.0f) {
      p.status = kStatusRacing;
      p.countdown = 0.0f;
    }
    return;
  }
  p.race_time += dt;
  if (p.lapped) {
    // Lap k closes at progress k·n; the while loop counts several crossings in one step, and the
    // crossing that closes lap number laps finishes the race with that many lap times.
    while (p.status == kStatusRacing && static_cast<double>(p.progress) >= static_cast<double>(p.laps_done) * n) {
      p.lap_times.push_back(p.race_time - p.lap_mark);
      p.lap_mark = p.race_time;
      if (p.laps_done < p.laps) {
        ++p.laps_done;
      } else {
        p.status = kStatusFinished;
      }
    }
  } else {
    const std::int64_t d = wrap_chunk_index(static_cast<std::int64_t>(p.finish_chunk) - p.start_chunk, n);
    if (static_cast<double>(p.progress) >= static_cast<double>(d)) {
      p.lap_times.push_back(p.race_time);
      p.status = kStatusFinished;
    }
  }
}

}  // namespace torvane
