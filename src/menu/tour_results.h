#pragma once
// The tour's rules after a race: progress, money, the result screens, the
// next track's intro and the tour's final screen with the character's film.

#include <cstdint>

#include "menu/game_tables.h"
#include "menu/navigation.h"
#include "menu/savegame.h"
#include "race/race.h"

namespace torvane {

struct MenuApp;
struct MenuMedia;

// After a tour race the player did not leave: updates the tour character's
// progress, saves the player and shows one of the five result screens.
void apply_tour_result(MenuApp& app, std::int32_t track, const TrackInfo& info, std::int32_t character,
                       const RaceResult& result);
// From a passed race's result screen: the next track's intro, or after the
// tour's last track the final screen with the character's film.
void act_result_next(const NavigationParts& nav, MenuMedia& media);
// From the final screen: the quick-race screen (where a first unlock takes
// place) or the tour character choice.
void act_final_next(const NavigationParts& nav);

}  // namespace torvane
