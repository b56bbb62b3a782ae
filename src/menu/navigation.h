#pragma once
// The effects of the navigation actions: screen states, the dialog stack,
// the selections of race mode, difficulty, tracks, characters and tune-ups,
// and the start of a race. The help balloon (ShowHelp) is in help_balloon.h.

#include <cstdint>

namespace torvane {

struct MenuApp;

void act_set_race_mode(MenuApp& app, std::int32_t mode);
void act_goto(MenuApp& app, std::int32_t screen);
void act_show_current_character(MenuApp& app);
void act_set_difficulty(MenuApp& app, std::int32_t difficulty);
void act_difficulty_next(MenuApp& app);
void act_quick_track_step(MenuApp& app, std::int32_t step);
void act_quick_char_step(MenuApp& app, std::int32_t step);
void act_close_dialog(MenuApp& app);
void act_open_dialog(MenuApp& app, std::int32_t slot);
void act_tour_char_step(MenuApp& app, std::int32_t step);
void act_choose_tour_char(MenuApp& app);
void act_show_character_choice(MenuApp& app);
void act_to_tour_track(MenuApp& app);
void act_tour_track_prev(MenuApp& app);
void act_tour_track_next(MenuApp& app);
void act_enter_garage(MenuApp& app);
void act_back_to_track(MenuApp& app);
void act_tune_up_step(MenuApp& app, std::int32_t step);
void act_buy_tune_up(MenuApp& app);
void act_skip_track_intro(MenuApp& app);
void act_start_race(MenuApp& app, std::int32_t screen);
void act_open_close_dialog(MenuApp& app);
void act_close_dialog_ok(MenuApp& app);
void act_internet_ok(MenuApp& app);

// The close dialog with "main screen" chosen, on top of the stack.
void open_close_dialog(MenuApp& app);

}  // namespace torvane
