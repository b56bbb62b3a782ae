/*
 * Carries out the menu's navigation actions: each handler changes the choices in MenuSelection,
 * redraws the affected screen through the screen functions and sets the view's screen state or its
 * dialog stack. NavigationParts holds references into the MenuApp, so one argument gives a handler
 * the data, selection, view, timers and voices; screens() narrows it to what the screen drawers
 * take. Two effects land later rather than at once: choosing a tour character only starts a timer,
 * and a race with start information on waits in pending_screen until that dialog's OK. Track,
 * character and tune-up cursors move through step_index, which wraps in both directions.
 */
#include "menu/navigation.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "menu/form_slots.h"
#include "menu/menu_app.h"
#include "menu/options.h"
#include "menu/screens.h"
#include "menu/voices.h"
#include "platform/sys.h"
#include "res/numbers.h"

namespace torvane {

namespace {

// The tune-up cursor cycles over this many positions whatever the tune_ups table holds, so
// act_buy_tune_up still checks the cursor against the table.
constexpr std::uint64_t kTuneUpItems = 5;
// The tune-up position that buys turbo oil; positions below it set the matching tuneups flag.
constexpr std::uint64_t kTurboOilItem = 4;
// Written to char_chosen_timer so the chosen character's voice plays before the tour track is
// shown.
constexpr float kCharacterChosenDelay = 2.0f;
// Written over intro_timer when the intro is skipped: a small value that is still above zero.
constexpr float kSkippedIntro = 0.01f;

// The index moved by `step` along a list of n entries, wrapping; 0 for an
// empty list.
std::uint64_t step_index(std::uint64_t index, std::int64_t step, std::size_t n) {
  // Guards the modulo below against a division by zero.
  if (n == 0) return 0;
  const auto len = static_cast<std::int64_t>(n);
  // A stored index beyond the list is folded back in first: index 7 of 5 entries counts as 2.
  const auto at = static_cast<std::int64_t>(index % n);
  // C++ keeps the sign of a negative remainder, so len is added before the final modulo. For
  // example, index 0, step -7 and n 5 give -7 % 5 = -2, then (0 - 2 + 5) % 5 = 3.
  return static_cast<std::uint64_t>((at + step % len + len) % len);
}

}  // namespace

// Everything except the sounds.
ScreenParts NavigationParts::screens() const { return {data, files, selection, view, timers}; }

// The references point into app and are valid only while it lives.
NavigationParts navigation_parts(MenuApp& app) {
  return {app.data, app.files, app.selection, app.view, app.timers, app.audio.sounds};
}

void act_set_race_mode(const NavigationParts& nav, std::int32_t mode) {
  // Any mode other than 1 selects the tour.
  nav.selection.quick_race = mode == 1 ? 1 : 0;
  // The main screen shows the mode as the set-up did.
  adjust_form_slot(nav.view, nav.data.res, nav.selection, kMainScreen);
}

void act_show_current_character(const NavigationParts& nav) { show_current_character(nav.screens(), nav.sounds); }

void act_set_difficulty(const NavigationParts& nav, std::int32_t difficulty) {
  nav.selection.difficulty = difficulty;
  show_difficulty_screen(nav.screens());
}

void act_difficulty_next(const NavigationParts& nav) {
  // A quick race goes on to its track screen. A tour shows the character choice the first time and
  // the current character after that.
  if (nav.selection.quick_race) {
    nav.view.screen = kQuickRaceScreen;
  } else if (!nav.selection.character_screen_seen) {
    nav.view.screen = kCharacterScreen;
  } else {
    show_current_character(nav.screens(), nav.sounds);
  }
}

void act_quick_track_step(const NavigationParts& nav, std::int32_t step) {
  nav.selection.quick_track = step_index(nav.selection.quick_track, step, nav.data.tables.quick_tracks.size());
  show_quick_race_track(nav.screens());
}

void act_quick_char_step(const NavigationParts& nav, std::int32_t step) {
  nav.selection.quick_char = step_index(nav.selection.quick_char, step, nav.data.tables.quick_chars.size());
  show_quick_race_character(nav.screens());
}

void act_tour_char_step(const NavigationParts& nav, std::int32_t step) {
  nav.selection.tour_char = step_index(nav.selection.tour_char, step, nav.data.tables.tour_chars.size());
  show_character_screen(nav.screens());
}

void act_choose_tour_char(const NavigationParts& nav) {
  select_tour_track(nav.selection, nav.data.tables, nav.data.switches);
  (void)play_voice_variant(nav.sounds, nav.data.res.source, "CCS",
                           current_entry(nav.data.tables.tour_chars, nav.selection.tour_char));
  // The loop shows the tour track once the voice had its time.
  nav.timers.char_chosen_timer = kCharacterChosenDelay;
}

void act_show_character_choice(const NavigationParts& nav) {
  show_character_screen(nav.screens());
  nav.view.screen = kCharacterScreen;
}

void act_to_tour_track(const NavigationParts& nav) {
  select_tour_track(nav.selection, nav.data.tables, nav.data.switches);
  act_back_to_track(nav);
}

void act_tour_track_prev(const NavigationParts& nav) {
  // Stops at the first track instead of wrapping.
  if (nav.selection.tour_track != 0) --nav.selection.tour_track;
  show_tour_track_screen(nav.screens());
}

void act_tour_track_next(const NavigationParts& nav) {
  // The screen hides the button where no further track is reachable.
  ++nav.selection.tour_track;
  show_tour_track_screen(nav.screens());
}

void act_enter_garage(const NavigationParts& nav) {
  // tour_track is 64-bit unsigned and the saved field is int32, so the value is capped at
  // INT32_MAX before the cast.
  nav.selection.player.saved_tour_track = static_cast<std::int32_t>(
      std::min<std::uint64_t>(nav.selection.tour_track, std::numeric_limits<std::int32_t>::max()));
  show_garage(nav.screens());
  (void)play_voice_variant(nav.sounds, nav.data.res.source, nav.selection.qualified ? "CGR" : "CBR", 7);
  nav.view.screen = kGarageScreen;
}

void act_back_to_track(const NavigationParts& nav) {
  show_tour_track_screen(nav.screens());
  nav.view.screen = kTourTrackScreen;
}

void act_tune_up_step(const NavigationParts& nav, std::int32_t step) {
  // Five items, whatever the list holds; a step of 4 is one back.
  nav.selection.tune_up = step_index(nav.selection.tune_up, step, kTuneUpItems);
  show_garage(nav.screens());
}

void act_buy_tune_up(const NavigationParts& nav) {
  const auto& items = nav.data.tables.tune_ups;
  TourProgress* p = current_progress(nav.selection);
  // The cursor can point past a shorter table. In that case, or with no current tour progress,
  // nothing is bought.
  if (nav.selection.tune_up >= items.size() || !p) return;
  const std::int64_t price = items[nav.selection.tune_up].price;
  if (p->money < price) {
    open_dialog(nav.view, slot_number(FormSlot::NoMoney), false);
    return;
  }
  // For example, money 500 and price 200 leave 300.
  p->money = clamp_to_i32(p->money - price);
  if (nav.selection.tune_up == kTurboOilItem) {
    const IniLine* line = nav.data.static_ini.find("GAMEVALUES", "TURBOOILAMOUNT");
    // A missing line or an unparsable value gives 10.
    const std::int64_t amount = (line ? parse_int(line->value) : std::nullopt).value_or(10);
    // The sum is kept within 0..100: 95 plus 10 gives 100.
    p->turbo_oil = static_cast<std::int32_t>(std::clamp<std::int64_t>(p->turbo_oil + amount, 0, 100));
  } else if (nav.selection.tune_up < kTurboOilItem) {
    p->tuneups[nav.selection.tune_up] = 1;
  }
  // The garage is redrawn so it shows the new money and items.
  play_peep(nav.data.res.source.archive, nav.sounds.sound_volume);
  show_garage(nav.screens());
}

void act_skip_track_intro(MenuTimers& timers) { timers.intro_timer = kSkippedIntro; }

void act_start_race(const NavigationParts& nav, std::int32_t screen) {
  // With start information off, the race screen is set at once.
  if (!nav.selection.player.show_start_info) {
    nav.view.screen = static_cast<std::uint8_t>(screen);
    return;
  }
  // The race starts when the start information's OK is pressed.
  nav.view.pending_screen = static_cast<std::uint8_t>(screen);
  const std::int32_t type = nav.selection.player.control_type;
  // The keyboard (type 0) has its own start-information form.
  const std::int32_t slot = type == 0 ? slot_number(FormSlot::StartInfoKeyboard) : slot_number(FormSlot::StartInfo);
  Form& form = nav.view.forms[static_cast<std::size_t>(slot)];
  static constexpr const char* kPictures[] = {"popstrt0.tga", "popstrt2.tga", "popstrt1.tga", "popstrt3.tga"};
  // Only the two low bits index the pictures; a picture not found leaves the form's background as
  // it was.
  if (SharedImage picture = nav.data.res.picture(kPictures[type & 3])) form.background = std::move(picture);
  // Checked on every opening; act_start_info_ok reads it back into show_start_info.
  if (Widget* w = form.widget("chkStartInfo")) w->checked = true;
  static constexpr const char* kKeyLabels[] = {"lblSetGas",   "lblSetBrake",        "lblSetLeft", "lblSetRight",
                                               "lblSetTurbo", "lblSetParkingBrake", "lblSetHorn"};
  for (std::size_t i = 0; i < nav.selection.player.keys.size(); ++i) {
    // Each label receives the name of the key at the same index among the player's keys; a missing
    // label is skipped.
    if (Widget* w = form.widget(kKeyLabels[i])) {
      w->caption = control_key_name(nav.data.control_keys, nav.selection.player.keys[i]);
      w->centered = true;
    }
  }
  for (const char* hidden : {"btnHelp", "btnClose"}) {
    if (Widget* w = form.widget(hidden)) w->visible = false;
  }
  open_dialog(nav.view, slot, false);
}

void act_internet_ok(MenuView& view, const Ini& static_ini) {
  close_dialog(view);
  const IniLine* line = static_ini.find("GENERAL", "DOWNLOADURL");
  // Without a download address, the dialog only closes.
  if (!line || line->value.empty()) return;
  // Only a web address reaches the browser; a refused address and a browser
  // that cannot be started are both told to the player.
  if (!Platform::open_url(line->value))
    show_error(fmt::format("menu: cannot open {}: {}", line->value, Platform::last_error()));
}

// No range check is made, and the screen number is narrowed to 8 bits.
void act_goto(MenuView& view, std::int32_t screen) { view.screen = static_cast<std::uint8_t>(screen); }

void act_close_dialog(MenuView& view) { close_dialog(view); }

void act_open_dialog(MenuView& view, std::int32_t slot) { open_dialog(view, slot, false); }

void open_close_dialog(MenuView& view) {
  Form& form = view.forms[slot_number(FormSlot::CloseDialog)];
  // Every opening starts with "main screen" chosen, whatever was picked before.
  if (Widget* w = form.widget("optMainScreen")) w->checked = true;
  if (Widget* w = form.widget("optQuit")) w->checked = false;
  open_dialog(view, slot_number(FormSlot::CloseDialog), false);
}

void act_open_close_dialog(MenuView& view) { open_close_dialog(view); }

void act_close_dialog_ok(MenuView& view) {
  close_dialog(view);
  const Widget* quit = view.forms[slot_number(FormSlot::CloseDialog)].widget("optQuit");
  // If the optQuit widget is missing, the menu returns to the main screen.
  view.screen = quit && quit->checked ? kLeaveMenu : kMainScreen;
}

}  // namespace torvane
