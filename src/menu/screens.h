#pragma once
// The screens' content: pictures, captions, visibility and rating dots of
// each screen, rewritten from the game tables, the current player and the
// menu's selections whenever one of them changes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "menu_runtime/forms.h"

namespace torvane {

struct GameTables;
struct MenuApp;
struct MenuFiles;
struct MenuSelection;
struct MenuSounds;
struct MenuStaticData;
struct MenuTimers;
struct MenuView;
struct SaveGame;
struct Switches;
struct TourProgress;

// The template's first "%s" replaced by the value; a template without one
// gives the value alone.
std::string fill_template(std::string_view format, std::string_view value);

// The caption of the first widget named lblTextBlock, word-wrapped; nothing
// without one.
void set_text_block(std::vector<Widget>& widgets, std::string_view text);

// What the screens' content is made from and where it goes: the menu's
// data (its picture cache fills as pictures are asked for), the game folder
// and the user's menu file, the selections, the forms and the preview
// timers.
struct ScreenParts {
  MenuStaticData& data;
  const MenuFiles& files;
  const MenuSelection& selection;
  MenuView& view;
  MenuTimers& timers;
};
ScreenParts screen_parts(MenuApp& app);

void show_difficulty_screen(const ScreenParts& sp);
void show_quick_race_track(const ScreenParts& sp);
void show_quick_race_character(const ScreenParts& sp);
void show_character_screen(const ScreenParts& sp);
// Also makes the current-character screen the screen state, and plays the
// screen's voice.
void show_current_character(const ScreenParts& sp, MenuSounds& sounds);
// The tour track to show: the current character's stage, or the remembered
// track once the tour is over (QX_TOUR_START picks another for tests).
void select_tour_track(MenuSelection& selection, const GameTables& tables, const Switches& switches);
void show_tour_track_screen(const ScreenParts& sp);
void show_garage(const ScreenParts& sp);

// Whether the seven stage files of the quick-race track at `index` (below
// the list's length) are installed in the game folder; a chase track also
// has to be reached in the tour by one of the player's characters.
bool track_files_present(const GameTables& tables, const std::string& game_dir, const SaveGame& player,
                         std::size_t index);
// Enables the quick-race screen's Next button when the track and the
// character can be raced.
void update_quick_race_next_button(const ScreenParts& sp);

// The current player's progress record of the chosen tour character; null
// when the player has none (a game without tour characters), and the tour
// is then refused.
TourProgress* current_progress(MenuSelection& selection);
const TourProgress* current_progress(const MenuSelection& selection);

}  // namespace torvane
