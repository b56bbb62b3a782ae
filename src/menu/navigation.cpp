#include "menu/navigation.h"

#include "menu/menu_app.h"

namespace torvane {

// Still to come here: the effects that refresh the screens (race mode,
// difficulty, track, character and tune-up selections, the garage, the
// start of a race, the download address). Until then they change nothing.
void act_set_race_mode(MenuApp&, std::int32_t) {}
void act_show_current_character(MenuApp&) {}
void act_set_difficulty(MenuApp&, std::int32_t) {}
void act_difficulty_next(MenuApp&) {}
void act_quick_track_step(MenuApp&, std::int32_t) {}
void act_quick_char_step(MenuApp&, std::int32_t) {}
void act_tour_char_step(MenuApp&, std::int32_t) {}
void act_choose_tour_char(MenuApp&) {}
void act_show_character_choice(MenuApp&) {}
void act_to_tour_track(MenuApp&) {}
void act_tour_track_prev(MenuApp&) {}
void act_tour_track_next(MenuApp&) {}
void act_enter_garage(MenuApp&) {}
void act_back_to_track(MenuApp&) {}
void act_tune_up_step(MenuApp&, std::int32_t) {}
void act_buy_tune_up(MenuApp&) {}
void act_skip_track_intro(MenuApp&) {}
void act_start_race(MenuApp&, std::int32_t) {}
void act_internet_ok(MenuApp&) {}

void act_goto(MenuApp& app, std::int32_t screen) { app.screen = static_cast<std::uint8_t>(screen); }

void act_close_dialog(MenuApp& app) { close_dialog(app); }

void act_open_dialog(MenuApp& app, std::int32_t slot) { open_dialog(app, slot, false); }

void open_close_dialog(MenuApp& app) {
  Form& form = app.forms[kCloseDialogSlot];
  if (Widget* w = form.widget("optMainScreen")) w->checked = true;
  if (Widget* w = form.widget("optQuit")) w->checked = false;
  open_dialog(app, kCloseDialogSlot, false);
}

void act_open_close_dialog(MenuApp& app) { open_close_dialog(app); }

void act_close_dialog_ok(MenuApp& app) {
  close_dialog(app);
  const Widget* quit = app.forms[kCloseDialogSlot].widget("optQuit");
  app.screen = quit && quit->checked ? kLeaveMenu : kMainScreen;
}

}  // namespace torvane
