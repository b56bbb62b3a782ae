#include "menu/screens.h"

#include "menu/menu_app.h"

namespace torvane {

void set_text_block(std::vector<Widget>& widgets, std::string_view text) {
  for (Widget& w : widgets) {
    if (w.name != "lblTextBlock") continue;
    w.caption = text;
    w.word_wrap = true;
    return;
  }
}

// The screens are still shown as the menu program built them: their content
// is filled in here next.
void show_difficulty_screen(MenuApp&) {}
void show_quick_race_track(MenuApp&) {}
void show_quick_race_character(MenuApp&) {}
void show_character_screen(MenuApp&) {}
void show_current_character(MenuApp&) {}
void select_tour_track(MenuApp&) {}
void show_tour_track_screen(MenuApp&) {}
void show_garage(MenuApp&) {}

}  // namespace torvane
