#pragma once
// Best lap times in the running menu: the times shown on the track screens,
// a new record after a race with its name dialog. The record logic is in
// highscores.h.

#include <cstdint>

#include "race/race.h"

namespace torvane {

struct MenuApp;

// The track's record into the labels lblTime and lblRecName of a slot.
void format_best_time(MenuApp& app, std::int32_t slot, std::int32_t track);
// After a race: stores a new best lap and asks for the holder's name.
void record_high_score(MenuApp& app, std::int32_t track, const RaceResult& result);
void act_high_score_name_ok(MenuApp& app);

}  // namespace torvane
