#pragma once
// The screens' content: pictures, captions, visibility and rating dots of
// each screen, rewritten from the game tables, the current player and the
// menu's selections whenever one of them changes.

#include <string_view>
#include <vector>

#include "menu/forms.h"

namespace torvane {

struct MenuApp;

// The caption of the first widget named lblTextBlock, word-wrapped; nothing
// without one.
void set_text_block(std::vector<Widget>& widgets, std::string_view text);

void show_difficulty_screen(MenuApp& app);
void show_quick_race_track(MenuApp& app);
void show_quick_race_character(MenuApp& app);
void show_character_screen(MenuApp& app);
// Also makes the current-character screen the screen state.
void show_current_character(MenuApp& app);
void select_tour_track(MenuApp& app);
void show_tour_track_screen(MenuApp& app);
void show_garage(MenuApp& app);

}  // namespace torvane
