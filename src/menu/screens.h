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

struct MenuApp;
struct TourProgress;

// The template's first "%s" replaced by the value; a template without one
// gives the value alone.
std::string fill_template(std::string_view format, std::string_view value);

// The caption of the first widget named lblTextBlock, word-wrapped; nothing
// without one.
void set_text_block(std::vector<Widget>& widgets, std::string_view text);

void show_difficulty_screen(MenuApp& app);
void show_quick_race_track(MenuApp& app);
void show_quick_race_character(MenuApp& app);
void show_character_screen(MenuApp& app);
// Also makes the current-character screen the screen state.
void show_current_character(MenuApp& app);
// The tour track to show: the current character's stage, or the remembered
// track once the tour is over (QX_TOUR_START picks another for tests).
void select_tour_track(MenuApp& app);
void show_tour_track_screen(MenuApp& app);
void show_garage(MenuApp& app);

// Whether the seven stage files of the quick-race track at `index` (below
// the list's length) are installed; a chase track also has to be reached
// in the tour by one of the player's characters.
bool track_files_present(MenuApp& app, std::size_t index);
// Enables the quick-race screen's Next button when the track and the
// character can be raced.
void update_quick_race_next_button(MenuApp& app);

// The current tour character's progress record; null when the player has
// none.
TourProgress* current_progress(MenuApp& app);

}  // namespace torvane
