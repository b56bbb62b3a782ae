#pragma once
// The hand-over from the menu to a race and back: the race's settings, the
// race through the menu's race callable, and the screen that follows.

#include "race/race.h"

namespace torvane {

struct MenuApp;

// The settings of the race the menu is about to start.
RaceSettings quick_race_settings(MenuApp& app);
RaceSettings tour_race_settings(MenuApp& app);

// On the screen states that run a race: plays it and moves on to the screen
// after it.
void run_quick_race(MenuApp& app);
void run_tour_race(MenuApp& app);
// The quick-race results screen from the last race's result.
void show_quick_race_results(MenuApp& app);
// The notice on the quick-race screen that the tour unlocked a character.
void check_unlock(MenuApp& app);

}  // namespace torvane
