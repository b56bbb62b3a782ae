#pragma once
// The tour's rules after a race: progress, money, the result screens, the
// next track's intro and the tour's final screen.

#include <cstdint>

#include "menu/game_tables.h"
#include "race/race.h"

namespace torvane {

struct MenuApp;

// After a tour race the player did not leave: updates the tour character's
// progress, saves the player and shows one of the result screens.
void apply_tour_result(MenuApp& app, std::int32_t track, const TrackInfo& info, std::int32_t character,
                       const RaceResult& result);
void act_result_next(MenuApp& app);
void act_final_next(MenuApp& app);

}  // namespace torvane
