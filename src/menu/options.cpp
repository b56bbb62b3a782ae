#include "menu/options.h"

#include <algorithm>

#include "menu/form_slots.h"
#include "menu/menu_app.h"
#include "menu/players_ui.h"
#include "menu/voices.h"

namespace torvane {

namespace {

constexpr std::int32_t kJoypad = 2;
constexpr std::uint32_t kBlack = 0xFF000000u;

constexpr const char* kControlTypeOptions[] = {"optKeyboard", "optJoystick", "optJoyPad", "optWheel"};
constexpr const char* kControlTypePictures[] = {"OPT_KEYB.bmp", "OPT_JOYS.bmp", "OPT_GPAD.bmp", "OPT_WHEE.bmp"};
constexpr const char* kKeyButtons[] = {"btnGas",   "btnBreak",        "btnLeft", "btnRight",
                                       "btnTurbo", "btnParkingBrake", "btnHorn"};

Form& options_form(MenuApp& app) { return app.view.forms[slot_number(FormSlot::Options)]; }

bool is_checked(const Form& form, std::string_view name) {
  const Widget* w = form.widget(name);
  return w && w->checked;
}

void set_checked(Form& form, std::string_view name, bool checked) {
  if (Widget* w = form.widget(name)) w->checked = checked;
}

void set_enabled(Form& form, std::string_view name, bool enabled) {
  if (Widget* w = form.widget(name)) w->enabled = enabled;
}

// A slider of the options dialog; a missing one reads and writes the
// stand-in value.
std::int32_t& slider_value(MenuApp& app, std::string_view name) {
  Widget* w = options_form(app).widget(name);
  return w ? w->value : app.options.missing_slider_value;
}

// Shown within the slider's range, whatever the player's file holds.
std::int32_t slider_range(std::int32_t v) { return std::clamp(v, 0, 100); }

// The control type's picture and whether it has settings of its own.
void show_control_type(MenuApp& app, std::int32_t type) {
  set_form_image(app.view, app.data.res, slot_number(FormSlot::Options), "imgControl", kControlTypePictures[type & 3]);
  set_enabled(options_form(app), "btnControls", type != kJoypad);
}

// The menu's volumes from the player, and the music re-levelled.
void apply_player_volumes(MenuApp& app) {
  const SaveGame& p = app.selection.player;
  app.audio.sounds.voice_volume = static_cast<float>(p.voices_volume) / 100.0f;
  app.audio.sounds.sound_volume = p.fx_on ? static_cast<float>(p.fx_volume) / 100.0f : 0.0f;
  if (app.audio.music_started) start_menu_music(app.audio, app.files.game_dir, app.selection.player);
}

// The highest-placed key with an equal one after it; 0 for none.
std::int32_t doubled_key(const std::array<std::int32_t, 7>& keys) {
  for (std::size_t i = keys.size() - 1; i-- > 0;) {
    for (std::size_t j = i + 1; j < keys.size(); ++j) {
      if (keys[i] == keys[j]) return keys[i];
    }
  }
  return 0;
}

}  // namespace

std::string control_key_name(const std::vector<ControlKey>& keys, std::int32_t code) {
  for (const ControlKey& k : keys) {
    if (k.code == code) return k.name;
  }
  return {};
}

void act_set_control_type(MenuApp& app, std::int32_t type) {
  app.options.options_copy.control_type = type;
  show_control_type(app, type);
}

void update_video_options(MenuApp& app) {
  Form& form = options_form(app);
  const bool d = is_checked(form, "chkVideo3d");
  set_enabled(form, "optVideoLow", !d);
  set_enabled(form, "optVideoHigh", d);
  // A choice that is no longer available moves to Medium. Its click runs
  // this again, which must not click once more (Medium may sit in a group
  // of its own and leave the other choice checked).
  if (is_checked(form, d ? "optVideoLow" : "optVideoHigh") && !app.options.fixing_video) {
    app.options.fixing_video = true;
    (void)click_widget(form, "optVideoMedium");
    process_menu_actions(app);
    app.options.fixing_video = false;
  }
  const char* picture = is_checked(form, "optVideoLow")    ? "OPT_LOWR.bmp"
                        : is_checked(form, "optVideoHigh") ? "OPT_HIGR.bmp"
                                                           : "OPT_MIDR.bmp";
  set_form_image(app.view, app.data.res, slot_number(FormSlot::Options), "imgVideo", picture);
  if (Widget* w = form.widget("imgVideo3d")) w->visible = d;
}

void act_video_option_changed(MenuApp& app) { update_video_options(app); }

void act_open_options(MenuApp& app) {
  app.options.options_copy = app.selection.player;
  Form& form = options_form(app);
  // Only the two low bits name a control type.
  const std::int32_t type = app.selection.player.control_type & 3;
  for (std::int32_t i = 0; i < 4; ++i) set_checked(form, kControlTypeOptions[i], type == i);
  app.options.options_copy.control_type = type;
  show_control_type(app, type);
  set_checked(form, "chkStartInfoOn", app.options.options_copy.show_start_info != 0);

  const std::int32_t r = app.options.options_copy.resolution;
  set_checked(form, "chkVideo3d", r >= 3 && r != 5);
  set_checked(form, "optVideoLow", r == 0 || r == 6);
  set_checked(form, "optVideoMedium", r == 1 || r == 3);
  set_checked(form, "optVideoHigh", r != 0 && r != 1 && r != 3 && r != 6);
  update_video_options(app);

  const SaveGame& o = app.options.options_copy;
  slider_value(app, "sldrMusic") = o.music_on ? slider_range(o.music_volume) : 0;
  slider_value(app, "sldrSound") = o.fx_on ? slider_range(o.fx_volume) : 0;
  slider_value(app, "sldrVoice") = slider_range(o.voices_volume);
  open_dialog(app.view, slot_number(FormSlot::Options), false);
}

void act_sound_slider_changed(MenuApp& app) {
  app.audio.sounds.sound_volume = static_cast<float>(slider_value(app, "sldrSound")) / 100.0f;
  play_peep(app.audio.sounds.archive, app.audio.sounds.sound_volume);
}

void act_options_ok(MenuApp& app) {
  SaveGame& o = app.options.options_copy;
  const Form& form = options_form(app);
  o.show_start_info = is_checked(form, "chkStartInfoOn") ? 1 : 0;
  const bool d = is_checked(form, "chkVideo3d");
  // Only the settings the dialog can show are rewritten.
  if (const std::int32_t r = o.resolution; r == 0 || r == 1 || r == 3 || r == 4 || r == 6) {
    if (is_checked(form, "optVideoLow")) {
      o.resolution = d ? 6 : 0;
    } else if (is_checked(form, "optVideoMedium")) {
      o.resolution = d ? 3 : 1;
    } else {
      o.resolution = 4;
    }
  }
  o.music_volume = slider_value(app, "sldrMusic");
  o.fx_volume = slider_value(app, "sldrSound");
  o.voices_volume = slider_value(app, "sldrVoice");
  o.music_on = o.music_volume >= 1 ? 1 : 0;
  o.fx_on = o.fx_volume >= 1 ? 1 : 0;
  // The tour progress is the player's own, never the copy's.
  std::vector<TourProgress> progress = std::move(app.selection.player.progress);
  std::vector<TourProgress> extra_progress = std::move(app.selection.player.extra_progress);
  app.selection.player = o;
  app.selection.player.progress = std::move(progress);
  app.selection.player.extra_progress = std::move(extra_progress);
  save_current_player(player_parts(app));
  apply_player_volumes(app);
  close_dialog(app.view);
}

void act_options_cancel(MenuApp& app) {
  // Undoes what the sound slider did.
  apply_player_volumes(app);
  close_dialog(app.view);
}

void act_open_control_settings(MenuApp& app) {
  switch (app.options.options_copy.control_type) {
    case 0:
      app.options.edit_keys = app.options.options_copy.keys;
      app.options.waiting_key = -1;
      show_key_settings(app);
      open_dialog(app.view, slot_number(FormSlot::KeySettings), false);
      break;
    case 1:
      open_sensitivity_dialog(app, slot_number(FormSlot::Joystick));
      break;
    case 3:
      open_sensitivity_dialog(app, slot_number(FormSlot::Wheel));
      break;
    default:
      break;
  }
}

void open_sensitivity_dialog(MenuApp& app, std::int32_t slot) {
  if (slot != slot_number(FormSlot::Joystick) && slot != slot_number(FormSlot::Wheel)) return;
  const SaveGame& o = app.options.options_copy;
  if (Widget* w = app.view.forms[static_cast<std::size_t>(slot)].widget("sldrSensitivity")) {
    w->value = slot == slot_number(FormSlot::Joystick) ? o.joy_sensitivity : o.wheel_sensitivity;
  }
  set_form_handler(app.view, app.actions, slot, "btnOk1", Action{ActionKind::SensitivityOk, slot, ""});
  set_form_handler(app.view, app.actions, slot, "btnCancel", Action{ActionKind::CloseDialog, 0, ""});
  set_form_handler(app.view, app.actions, slot, "btnClose", Action{ActionKind::CloseDialog, 0, ""});
  open_dialog(app.view, slot, false);
}

void act_sensitivity_ok(MenuApp& app, std::int32_t slot) {
  if (slot != slot_number(FormSlot::Joystick) && slot != slot_number(FormSlot::Wheel)) return;
  if (const Widget* w = app.view.forms[static_cast<std::size_t>(slot)].widget("sldrSensitivity")) {
    (slot == slot_number(FormSlot::Joystick) ? app.options.options_copy.joy_sensitivity : app.options.options_copy.wheel_sensitivity) = w->value;
  }
  close_dialog(app.view);
}

void show_key_settings(MenuApp& app) {
  Form& form = app.view.forms[slot_number(FormSlot::KeySettings)];
  for (std::int32_t i = 0; i < 7; ++i) {
    Widget* w = form.widget(kKeyButtons[i]);
    if (!w) continue;
    // The button waiting for a key is blank and cannot be pressed.
    const bool waiting = i == app.options.waiting_key;
    w->caption = waiting ? std::string() : control_key_name(app.data.control_keys, app.options.edit_keys[static_cast<std::size_t>(i)]);
    w->enabled = !waiting;
    w->show_caption = true;
    w->caption_middle = true;
    w->font_px = 13.0f;
    w->color = kBlack;
  }
  if (Widget* w = form.widget("txtKey")) w->visible = false;
}

void act_wait_for_key(MenuApp& app, std::int32_t key_index) {
  if (key_index < 0 || key_index > 6) return;
  app.options.waiting_key = key_index;
  show_key_settings(app);
}

void capture_key(MenuApp& app) {
  if (app.options.waiting_key < 0 || app.options.waiting_key > 6) return;
  // Only the keys the menu can name can be assigned.
  for (const ControlKey& k : app.data.control_keys) {
    if (k.code < 1 || !Platform::key_down(k.code)) continue;
    app.options.edit_keys[static_cast<std::size_t>(app.options.waiting_key)] = k.code;
    app.options.waiting_key = -1;
    show_key_settings(app);
    return;
  }
}

void act_default_keys(MenuApp& app) {
  SaveGame fresh;
  fresh.reset_defaults(app.data.static_ini, 0);
  app.options.edit_keys = fresh.keys;
  app.options.waiting_key = -1;
  show_key_settings(app);
}

void act_key_settings_ok(MenuApp& app) {
  if (app.options.waiting_key >= 0) return;
  if (const std::int32_t code = doubled_key(app.options.edit_keys); code != 0) {
    // A key used twice: the warning over the key dialog.
    std::string text = app.data.menu_ini.get_string("MENUSTRINGS", "6", "%s");
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, control_key_name(app.data.control_keys, code));
    if (Widget* w = app.view.forms[slot_number(FormSlot::DoubleKeys)].widget("lblDouble")) {
      w->caption = std::move(text);
      w->word_wrap = true;
    }
    open_dialog(app.view, slot_number(FormSlot::DoubleKeys), false);
    return;
  }
  app.options.options_copy.keys = app.options.edit_keys;
  close_dialog(app.view);
}

void act_key_settings_cancel(MenuApp& app) {
  app.options.waiting_key = -1;
  close_dialog(app.view);
}

void act_start_info_ok(MenuApp& app, std::int32_t slot) {
  const bool show = slot >= 0 && static_cast<std::size_t>(slot) < kFormSlotCount &&
                    is_checked(app.view.forms[static_cast<std::size_t>(slot)], "chkStartInfo");
  app.selection.player.show_start_info = show ? 1 : 0;
  save_current_player(player_parts(app));
  close_dialog(app.view);
  if (app.view.pending_screen != kNoPendingScreen) app.view.screen = app.view.pending_screen;
}

// The advanced video settings have no function.
void act_advanced_video(MenuApp&) {}

void act_forward_click(MenuApp& app, const std::string& control, std::int32_t slot) {
  if (app.options.forwarding_click || slot < 0 || static_cast<std::size_t>(slot) >= kFormSlotCount) return;
  app.options.forwarding_click = true;
  click_widget(app.view.forms[static_cast<std::size_t>(slot)], control);
  process_menu_actions(app);
  app.options.forwarding_click = false;
}

}  // namespace torvane
