#include "menu/screens.h"

#include "menu/high_score_dialog.h"
#include "menu/menu_app.h"

namespace torvane {

// The screens are still shown as the menu program built them: their content
// is filled in here next.
void show_difficulty_screen(MenuApp&) {}
void show_quick_race_track(MenuApp& app) {
  if (app.tables.quick_tracks.empty()) return;
  format_best_time(app, 2, current_entry(app.tables.quick_tracks, app.quick_track));
}
void show_quick_race_character(MenuApp&) {}
void show_character_screen(MenuApp&) {}
void show_current_character(MenuApp&) {}
void select_tour_track(MenuApp&) {}
void show_tour_track_screen(MenuApp&) {}
void show_garage(MenuApp&) {}

}  // namespace torvane
