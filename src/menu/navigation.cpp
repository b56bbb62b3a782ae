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

constexpr std::uint64_t kTuneUpItems = 5;
constexpr std::uint64_t kTurboOilItem = 4;
constexpr float kCharacterChosenDelay = 2.0f;
constexpr float kSkippedIntro = 0.01f;

// The index moved by `step` along a list of n entries, wrapping; 0 for an
// empty list.
std::uint64_t step_index(std::uint64_t index, std::int64_t step, std::size_t n) {
  if (n == 0) return 0;
  const auto len = static_cast<std::int64_t>(n);
  const auto at = static_cast<std::int64_t>(index % n);
  return static_cast<std::uint64_t>((at + step % len + len) % len);
}

}  // namespace

void act_set_race_mode(MenuApp& app, std::int32_t mode) {
  app.selection.quick_race = mode == 1 ? 1 : 0;
  // The main screen shows the mode as the set-up did.
  adjust_form_slot(app.view, app.data.res, app.selection, kMainScreen);
}

void act_show_current_character(MenuApp& app) { show_current_character(screen_parts(app), app.audio.sounds); }

void act_set_difficulty(MenuApp& app, std::int32_t difficulty) {
  app.selection.difficulty = difficulty;
  show_difficulty_screen(screen_parts(app));
}

void act_difficulty_next(MenuApp& app) {
  if (app.selection.quick_race) {
    app.view.screen = kQuickRaceScreen;
  } else if (!app.selection.character_screen_seen) {
    app.view.screen = kCharacterScreen;
  } else {
    show_current_character(screen_parts(app), app.audio.sounds);
  }
}

void act_quick_track_step(MenuApp& app, std::int32_t step) {
  app.selection.quick_track = step_index(app.selection.quick_track, step, app.data.tables.quick_tracks.size());
  show_quick_race_track(screen_parts(app));
}

void act_quick_char_step(MenuApp& app, std::int32_t step) {
  app.selection.quick_char = step_index(app.selection.quick_char, step, app.data.tables.quick_chars.size());
  show_quick_race_character(screen_parts(app));
}

void act_tour_char_step(MenuApp& app, std::int32_t step) {
  app.selection.tour_char = step_index(app.selection.tour_char, step, app.data.tables.tour_chars.size());
  show_character_screen(screen_parts(app));
}

void act_choose_tour_char(MenuApp& app) {
  select_tour_track(app.selection, app.data.tables, app.data.switches);
  (void)play_voice_variant(app.audio.sounds, "CCS", current_entry(app.data.tables.tour_chars, app.selection.tour_char));
  // The loop shows the tour track once the voice had its time.
  app.timers.char_chosen_timer = kCharacterChosenDelay;
}

void act_show_character_choice(MenuApp& app) {
  show_character_screen(screen_parts(app));
  app.view.screen = kCharacterScreen;
}

void act_to_tour_track(MenuApp& app) {
  select_tour_track(app.selection, app.data.tables, app.data.switches);
  act_back_to_track(app);
}

void act_tour_track_prev(MenuApp& app) {
  if (app.selection.tour_track != 0) --app.selection.tour_track;
  show_tour_track_screen(screen_parts(app));
}

void act_tour_track_next(MenuApp& app) {
  // The screen hides the button where no further track is reachable.
  ++app.selection.tour_track;
  show_tour_track_screen(screen_parts(app));
}

void act_enter_garage(MenuApp& app) {
  app.selection.player.saved_tour_track =
      static_cast<std::int32_t>(std::min<std::uint64_t>(app.selection.tour_track, std::numeric_limits<std::int32_t>::max()));
  show_garage(screen_parts(app));
  (void)play_voice_variant(app.audio.sounds, app.selection.qualified ? "CGR" : "CBR", 7);
  app.view.screen = kGarageScreen;
}

void act_back_to_track(MenuApp& app) {
  show_tour_track_screen(screen_parts(app));
  app.view.screen = kTourTrackScreen;
}

void act_tune_up_step(MenuApp& app, std::int32_t step) {
  // Five items, whatever the list holds; a step of 4 is one back.
  app.selection.tune_up = step_index(app.selection.tune_up, step, kTuneUpItems);
  show_garage(screen_parts(app));
}

void act_buy_tune_up(MenuApp& app) {
  const auto& items = app.data.tables.tune_ups;
  TourProgress* p = current_progress(app.selection);
  if (app.selection.tune_up >= items.size() || !p) return;
  const std::int64_t price = items[app.selection.tune_up].price;
  if (p->money < price) {
    open_dialog(app.view, slot_number(FormSlot::NoMoney), false);
    return;
  }
  p->money = clamp_to_i32(p->money - price);
  if (app.selection.tune_up == kTurboOilItem) {
    const IniLine* line = app.data.static_ini.find("GAMEVALUES", "TURBOOILAMOUNT");
    const std::int64_t amount = (line ? parse_int(line->value) : std::nullopt).value_or(10);
    p->turbo_oil = static_cast<std::int32_t>(std::clamp<std::int64_t>(p->turbo_oil + amount, 0, 100));
  } else if (app.selection.tune_up < kTurboOilItem) {
    p->tuneups[app.selection.tune_up] = 1;
  }
  play_peep(app.audio.sounds.archive, app.audio.sounds.sound_volume);
  show_garage(screen_parts(app));
}

void act_skip_track_intro(MenuApp& app) { app.timers.intro_timer = kSkippedIntro; }

void act_start_race(MenuApp& app, std::int32_t screen) {
  if (!app.selection.player.show_start_info) {
    app.view.screen = static_cast<std::uint8_t>(screen);
    return;
  }
  // The race starts when the start information's OK is pressed.
  app.view.pending_screen = static_cast<std::uint8_t>(screen);
  const std::int32_t type = app.selection.player.control_type;
  const std::int32_t slot = type == 0 ? slot_number(FormSlot::StartInfoKeyboard) : slot_number(FormSlot::StartInfo);
  Form& form = app.view.forms[static_cast<std::size_t>(slot)];
  static constexpr const char* kPictures[] = {"popstrt0.tga", "popstrt2.tga", "popstrt1.tga", "popstrt3.tga"};
  if (SharedImage picture = app.data.res.images.get(kPictures[type & 3])) form.background = std::move(picture);
  if (Widget* w = form.widget("chkStartInfo")) w->checked = true;
  static constexpr const char* kKeyLabels[] = {"lblSetGas",   "lblSetBrake",        "lblSetLeft", "lblSetRight",
                                               "lblSetTurbo", "lblSetParkingBrake", "lblSetHorn"};
  for (std::size_t i = 0; i < app.selection.player.keys.size(); ++i) {
    if (Widget* w = form.widget(kKeyLabels[i])) {
      w->caption = control_key_name(app.data.control_keys, app.selection.player.keys[i]);
      w->centered = true;
    }
  }
  for (const char* hidden : {"btnHelp", "btnClose"}) {
    if (Widget* w = form.widget(hidden)) w->visible = false;
  }
  open_dialog(app.view, slot, false);
}

void act_internet_ok(MenuApp& app) {
  close_dialog(app.view);
  const IniLine* line = app.data.static_ini.find("GENERAL", "DOWNLOADURL");
  if (!line || line->value.empty()) return;
  // Only a web address reaches the browser; a refused address and a browser
  // that cannot be started are both told to the player.
  if (!Platform::open_url(line->value)) show_error(fmt::format("menu: cannot open {}", line->value));
}

void act_goto(MenuApp& app, std::int32_t screen) { app.view.screen = static_cast<std::uint8_t>(screen); }

void act_close_dialog(MenuApp& app) { close_dialog(app.view); }

void act_open_dialog(MenuApp& app, std::int32_t slot) { open_dialog(app.view, slot, false); }

void open_close_dialog(MenuApp& app) {
  Form& form = app.view.forms[slot_number(FormSlot::CloseDialog)];
  if (Widget* w = form.widget("optMainScreen")) w->checked = true;
  if (Widget* w = form.widget("optQuit")) w->checked = false;
  open_dialog(app.view, slot_number(FormSlot::CloseDialog), false);
}

void act_open_close_dialog(MenuApp& app) { open_close_dialog(app); }

void act_close_dialog_ok(MenuApp& app) {
  close_dialog(app.view);
  const Widget* quit = app.view.forms[slot_number(FormSlot::CloseDialog)].widget("optQuit");
  app.view.screen = quit && quit->checked ? kLeaveMenu : kMainScreen;
}

}  // namespace torvane
