#pragma once
// The hand-over from the menu to a race and back: the race's settings, the
// race through the menu's race callable, the quick race's results screen and
// the notice that the tour unlocked a character.

#include "menu_runtime/forms.h"
#include "race/race.h"

namespace torvane {

struct MenuApp;
struct MenuFiles;
struct MenuResources;
struct MenuSelection;
struct MenuStaticData;
struct MenuView;

// The settings of the race the menu is about to start: stage and car from
// the selected track and character, the player's keys, controls, volumes and
// best lap; a tour race also carries the character's money, turbo oil and
// tune-ups and, on a chase, the checkpoint time of the difficulty.
RaceSettings quick_race_settings(const MenuStaticData& data, const MenuFiles& files, const MenuSelection& selection);
RaceSettings tour_race_settings(const MenuStaticData& data, const MenuFiles& files, const MenuSelection& selection);

// On the screen states that run a race: plays it and moves on to the screen
// after it.
void run_quick_race(MenuApp& app);
void run_tour_race(MenuApp& app);
// The quick-race results screen (form slot 4) from a race's result:
// one picture and one time per row, the winner's picture and the mark on the
// player's row.
void show_quick_race_results(MenuView& view, MenuResources& res, const RaceResult& result);
// The notice on the quick-race screen that the tour unlocked a character:
// once per player, the locked character chosen, "unlock.wav" and the unlock
// dialog.
void check_unlock(MenuApp& app);

}  // namespace torvane
