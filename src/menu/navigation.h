#pragma once
// The effects of the navigation actions: screen states, the dialog stack,
// the selections of race mode, difficulty, tracks, characters and tune-ups,
// and the start of a race. The help balloon (ShowHelp) is in help_balloon.h.

#include <cstdint>

#include "menu/screens.h"

namespace torvane {

struct Ini;
struct MenuApp;
struct MenuSounds;

// What the navigation handlers read and change: the screens' parts with the
// selections writable, and the voices they play.
struct NavigationParts {
  MenuStaticData& data;
  const MenuFiles& files;
  MenuSelection& selection;
  MenuView& view;
  MenuTimers& timers;
  MenuSounds& sounds;

  ScreenParts screens() const;
};
NavigationParts navigation_parts(MenuApp& app);

void act_set_race_mode(const NavigationParts& nav, std::int32_t mode);
void act_goto(MenuView& view, std::int32_t screen);
void act_show_current_character(const NavigationParts& nav);
void act_set_difficulty(const NavigationParts& nav, std::int32_t difficulty);
void act_difficulty_next(const NavigationParts& nav);
void act_quick_track_step(const NavigationParts& nav, std::int32_t step);
void act_quick_char_step(const NavigationParts& nav, std::int32_t step);
void act_close_dialog(MenuView& view);
void act_open_dialog(MenuView& view, std::int32_t slot);
void act_tour_char_step(const NavigationParts& nav, std::int32_t step);
void act_choose_tour_char(const NavigationParts& nav);
void act_show_character_choice(const NavigationParts& nav);
void act_to_tour_track(const NavigationParts& nav);
void act_tour_track_prev(const NavigationParts& nav);
void act_tour_track_next(const NavigationParts& nav);
void act_enter_garage(const NavigationParts& nav);
void act_back_to_track(const NavigationParts& nav);
void act_tune_up_step(const NavigationParts& nav, std::int32_t step);
void act_buy_tune_up(const NavigationParts& nav);
void act_skip_track_intro(MenuTimers& timers);
void act_start_race(const NavigationParts& nav, std::int32_t screen);
void act_open_close_dialog(MenuView& view);
void act_close_dialog_ok(MenuView& view);
void act_internet_ok(MenuView& view, const Ini& static_ini);

// The close dialog with "main screen" chosen, on top of the stack.
void open_close_dialog(MenuView& view);

}  // namespace torvane
