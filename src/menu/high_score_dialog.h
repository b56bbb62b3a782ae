#pragma once
// Best lap times in the running menu: the times shown on the track screens,
// a new record after a race with its name dialog. The record logic is in
// highscores.h.

#include <cstdint>
#include <string>

#include "menu/menu_slots.h"
#include "race/race.h"
#include "res/archive.h"

namespace torvane {

struct Ini;
struct MenuApp;
struct MenuFiles;
struct MenuSounds;
struct MenuView;

// The track's record into the labels lblTime (the time in the TIME format
// of the game's "menu.ini") and lblRecName (the holder) of a slot, both made
// visible; empty without a record.
void format_best_time(MenuView& view, const Ini& menu_ini, const Ini& user_ini, std::int32_t slot, std::int32_t track);
// After a race: stores a better lap at once, with the current player as its
// holder, and opens the name dialog filled with the player's name, with a
// voice read from `voices`.
void record_high_score(MenuFiles& files, MenuView& view, MenuSounds& sounds, const FileSource& voices,
                       const Ini& menu_ini, const std::string& player_name, std::int32_t track,
                       const RaceResult& result);
// The name dialog's OK: stores the typed name (nothing without one), closes
// the dialog and shows the quick-race screen's record again.
void act_high_score_name_ok(MenuApp& app);

}  // namespace torvane
