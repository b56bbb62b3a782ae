/*
 * Runs the options dialog and its sub-dialogs for keys, joystick and wheel sensitivity, the
 * double-key warning and the start information. The dialog edits options_copy, a copy of the
 * player's save held in OptionsDialog: act_open_options fills the copy and the widgets from the
 * player, the sub-dialogs write only into the copy, and the key dialog first edits edit_keys.
 * act_options_ok reads the widgets back into the copy, moves the copy into the player while
 * keeping the player's own tour progress, saves, and re-applies the volumes. Cancel leaves the
 * player unchanged. update_video_options and act_forward_click click widgets and run the action
 * queue themselves, so each has a flag that stops it from re-entering.
 */
#include "menu/options.h"

#include <algorithm>

#include "menu/form_slots.h"
#include "menu/menu_app.h"
#include "menu/players_ui.h"
#include "menu/voices.h"

namespace torvane {

namespace {

// The joypad has no settings dialog: its btnControls is disabled, and act_open_control_settings
// does nothing for it.
constexpr std::int32_t kJoypad = 2;
constexpr std::uint32_t kBlack = 0xFF000000u;

// Indexed by control type 0..3 and in the same order as the pictures below.
constexpr const char* kControlTypeOptions[] = {"optKeyboard", "optJoystick", "optJoyPad", "optWheel"};
constexpr const char* kControlTypePictures[] = {"OPT_KEYB.bmp", "OPT_JOYS.bmp", "OPT_GPAD.bmp", "OPT_WHEE.bmp"};
// Indexed by key 0..6, in the order of the player's keys and of waiting_key.
constexpr const char* kKeyButtons[] = {"btnGas",   "btnBreak",        "btnLeft", "btnRight",
                                       "btnTurbo", "btnParkingBrake", "btnHorn"};

Form& options_form(MenuView& view) { return view.forms[slot_number(FormSlot::Options)]; }

bool is_checked(const Form& form, std::string_view name) {
  // A missing widget reads as unchecked.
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
std::int32_t& slider_value(OptionsDialog& options, MenuView& view, std::string_view name) {
  Widget* w = options_form(view).widget(name);
  return w ? w->value : options.missing_slider_value;
}

// Shown within the slider's range, whatever the player's file holds.
std::int32_t slider_range(std::int32_t v) { return std::clamp(v, 0, 100); }

// The control type's picture and whether it has settings of its own.
void show_control_type(MenuView& view, MenuResources& res, std::int32_t type) {
  // The mask keeps any type inside the four-entry table.
  set_form_image(view, res, slot_number(FormSlot::Options), "imgControl", kControlTypePictures[type & 3]);
  set_enabled(options_form(view), "btnControls", type != kJoypad);
}

// The menu's volumes from the player, and the music re-levelled.
void apply_player_volumes(MenuAudio& audio, const std::string& game_dir, const SaveGame& player) {
  audio.sounds.voice_volume = static_cast<float>(player.voices_volume) / 100.0f;
  // With effects off the volume is 0 whatever fx_volume holds; a setting of 80 gives 0.8.
  audio.sounds.sound_volume = player.fx_on ? static_cast<float>(player.fx_volume) / 100.0f : 0.0f;
  if (audio.music_started) start_menu_music(audio, game_dir, player);
}

// The dialog's copy of the player, and its control type, start information
// and resolution checked as the copy holds them.
void fill_options_dialog(OptionsDialog& options, MenuView& view, MenuResources& res, const SaveGame& player) {
  // The whole player is copied, tour progress included; act_options_ok puts the player's own
  // progress back.
  options.options_copy = player;
  Form& form = options_form(view);
  // Only the two low bits name a control type.
  const std::int32_t type = player.control_type & 3;
  for (std::int32_t i = 0; i < 4; ++i) set_checked(form, kControlTypeOptions[i], type == i);
  // The copy is normalised too, so OK saves the masked type: 6 is stored as 2.
  options.options_copy.control_type = type;
  show_control_type(view, res, type);
  set_checked(form, "chkStartInfoOn", options.options_copy.show_start_info != 0);

  const std::int32_t r = options.options_copy.resolution;
  // Resolution codes map onto the widgets as follows: 0 is low, 1 medium, 6 low with 3D, 3 medium
  // with 3D, and 4 high with 3D. Code 2 or 5 checks High without 3D. update_video_options then
  // moves it to Medium, but OK leaves such a code unchanged.
  set_checked(form, "chkVideo3d", r >= 3 && r != 5);
  set_checked(form, "optVideoLow", r == 0 || r == 6);
  set_checked(form, "optVideoMedium", r == 1 || r == 3);
  set_checked(form, "optVideoHigh", r != 0 && r != 1 && r != 3 && r != 6);
}

// The sliders at the copy's volumes.
void fill_volume_sliders(OptionsDialog& options, MenuView& view) {
  const SaveGame& o = options.options_copy;
  // Music or effects that are off show an empty slider; a stored 150 shows as 100.
  slider_value(options, view, "sldrMusic") = o.music_on ? slider_range(o.music_volume) : 0;
  slider_value(options, view, "sldrSound") = o.fx_on ? slider_range(o.fx_volume) : 0;
  slider_value(options, view, "sldrVoice") = slider_range(o.voices_volume);
}

// The highest-placed key with an equal one after it; 0 for none.
std::int32_t doubled_key(const std::array<std::int32_t, 7>& keys) {
  // Starts with i at size minus 2 and scans the pairs from the end. For keys {1,2,3,2,5,1,7} it
  // returns 2 (indices 1 and 3) before it reaches the doubled 1 at index 0. A doubled code 0 reads
  // as none.
  for (std::size_t i = keys.size() - 1; i-- > 0;) {
    for (std::size_t j = i + 1; j < keys.size(); ++j) {
      if (keys[i] == keys[j]) return keys[i];
    }
  }
  return 0;
}

}  // namespace

// The first entry with the code wins; an unknown code gives an empty string.
std::string control_key_name(const std::vector<ControlKey>& keys, std::int32_t code) {
  for (const ControlKey& k : keys) {
    if (k.code == code) return k.name;
  }
  return {};
}

// No range check is made here; show_control_type masks the type for its picture.
void act_set_control_type(OptionsDialog& options, MenuView& view, MenuResources& res, std::int32_t type) {
  options.options_copy.control_type = type;
  show_control_type(view, res, type);
}

void update_video_options(MenuApp& app) {
  Form& form = options_form(app.view);
  const bool d = is_checked(form, "chkVideo3d");
  // With 3D on, High is enabled and Low disabled, and the reverse without it; Medium is never
  // disabled here.
  set_enabled(form, "optVideoLow", !d);
  set_enabled(form, "optVideoHigh", d);
  // A choice that is no longer available moves to Medium. Its click runs
  // this again, which must not click once more (Medium may sit in a group
  // of its own and leave the other choice checked).
  if (is_checked(form, d ? "optVideoLow" : "optVideoHigh") && !app.options.fixing_video) {
    app.options.fixing_video = true;
    (void)click_widget(form, "optVideoMedium");
    // Runs the queued click's handler now. That handler re-enters this function, where the flag
    // stops a second click.
    process_menu_actions(app);
    app.options.fixing_video = false;
  }
  // Read after the move to Medium, so the picture matches the final choice.
  const char* picture = is_checked(form, "optVideoLow")    ? "OPT_LOWR.bmp"
                        : is_checked(form, "optVideoHigh") ? "OPT_HIGR.bmp"
                                                           : "OPT_MIDR.bmp";
  set_form_image(app.view, app.data.res, slot_number(FormSlot::Options), "imgVideo", picture);
  if (Widget* w = form.widget("imgVideo3d")) w->visible = d;
}

void act_video_option_changed(MenuApp& app) { update_video_options(app); }

void act_open_options(MenuApp& app) {
  // The order matters: the widgets are filled from the copy first, so the video fix-up that
  // follows sees the player's settings.
  fill_options_dialog(app.options, app.view, app.data.res, app.selection.player);
  update_video_options(app);
  fill_volume_sliders(app.options, app.view);
  open_dialog(app.view, slot_number(FormSlot::Options), false);
}

void act_sound_slider_changed(OptionsDialog& options, MenuView& view, MenuSounds& sounds,
                              const SharedArchive& archive) {
  // Only the live volume changes, as a preview; the copy takes the slider's value on OK, and
  // cancel restores the player's volume.
  sounds.sound_volume = static_cast<float>(slider_value(options, view, "sldrSound")) / 100.0f;
  play_peep(archive, sounds.sound_volume);
}

void act_options_ok(OptionsDialog& options, const PlayerParts& pp) {
  SaveGame& o = options.options_copy;
  const Form& form = options_form(pp.view);
  o.show_start_info = is_checked(form, "chkStartInfoOn") ? 1 : 0;
  const bool d = is_checked(form, "chkVideo3d");
  // Only the settings the dialog can show are rewritten.
  if (const std::int32_t r = o.resolution; r == 0 || r == 1 || r == 3 || r == 4 || r == 6) {
    if (is_checked(form, "optVideoLow")) {
      // For example, Low with 3D gives 6 and Medium without it gives 1; High gives 4 with or
      // without 3D.
      o.resolution = d ? 6 : 0;
    } else if (is_checked(form, "optVideoMedium")) {
      o.resolution = d ? 3 : 1;
    } else {
      o.resolution = 4;
    }
  }
  o.music_volume = slider_value(options, pp.view, "sldrMusic");
  o.fx_volume = slider_value(options, pp.view, "sldrSound");
  o.voices_volume = slider_value(options, pp.view, "sldrVoice");
  // A slider at 0 turns that sound off.
  o.music_on = o.music_volume >= 1 ? 1 : 0;
  o.fx_on = o.fx_volume >= 1 ? 1 : 0;
  // The tour progress is the player's own, never the copy's.
  std::vector<TourProgress> progress = std::move(pp.selection.player.progress);
  std::vector<TourProgress> extra_progress = std::move(pp.selection.player.extra_progress);
  pp.selection.player = o;
  pp.selection.player.progress = std::move(progress);
  pp.selection.player.extra_progress = std::move(extra_progress);
  // Saved before the volumes are applied from the new settings.
  save_current_player(pp);
  apply_player_volumes(pp.audio, pp.files.game_dir, pp.selection.player);
  close_dialog(pp.view);
}

void act_options_cancel(const PlayerParts& pp) {
  // Undoes what the sound slider did.
  apply_player_volumes(pp.audio, pp.files.game_dir, pp.selection.player);
  close_dialog(pp.view);
}

void act_open_control_settings(OptionsDialog& options, MenuView& view, const MenuStaticData& data,
                               const SharedActionQueue& actions) {
  // The joypad (2) and any other type open nothing.
  switch (options.options_copy.control_type) {
    case 0:
      // Key edits go to edit_keys; the copy changes only when the key dialog's OK passes the
      // double-key check.
      options.edit_keys = options.options_copy.keys;
      options.waiting_key = -1;
      show_key_settings(options, view, data);
      open_dialog(view, slot_number(FormSlot::KeySettings), false);
      break;
    case 1:
      open_sensitivity_dialog(options, view, actions, slot_number(FormSlot::Joystick));
      break;
    case 3:
      open_sensitivity_dialog(options, view, actions, slot_number(FormSlot::Wheel));
      break;
    default:
      break;
  }
}

void open_sensitivity_dialog(const OptionsDialog& options, MenuView& view, const SharedActionQueue& actions,
                             std::int32_t slot) {
  // Any other slot is ignored, so the sensitivity fields below are the only ones written.
  if (slot != slot_number(FormSlot::Joystick) && slot != slot_number(FormSlot::Wheel)) return;
  const SaveGame& o = options.options_copy;
  if (Widget* w = view.forms[static_cast<std::size_t>(slot)].widget("sldrSensitivity")) {
    w->value = slot == slot_number(FormSlot::Joystick) ? o.joy_sensitivity : o.wheel_sensitivity;
  }
  // The handlers are bound on every opening, and OK carries the slot so act_sensitivity_ok knows
  // which sensitivity to write.
  set_form_handler(view, actions, slot, "btnOk1", Action{ActionKind::SensitivityOk, slot, ""});
  set_form_handler(view, actions, slot, "btnCancel", Action{ActionKind::CloseDialog, 0, ""});
  set_form_handler(view, actions, slot, "btnClose", Action{ActionKind::CloseDialog, 0, ""});
  open_dialog(view, slot, false);
}

void act_sensitivity_ok(OptionsDialog& options, MenuView& view, std::int32_t slot) {
  if (slot != slot_number(FormSlot::Joystick) && slot != slot_number(FormSlot::Wheel)) return;
  // A missing slider leaves the sensitivity unchanged, but the dialog still closes.
  if (const Widget* w = view.forms[static_cast<std::size_t>(slot)].widget("sldrSensitivity")) {
    (slot == slot_number(FormSlot::Joystick) ? options.options_copy.joy_sensitivity
                                             : options.options_copy.wheel_sensitivity) = w->value;
  }
  close_dialog(view);
}

void show_key_settings(const OptionsDialog& options, MenuView& view, const MenuStaticData& data) {
  Form& form = view.forms[slot_number(FormSlot::KeySettings)];
  for (std::int32_t i = 0; i < 7; ++i) {
    Widget* w = form.widget(kKeyButtons[i]);
    if (!w) continue;
    // The button waiting for a key is blank and cannot be pressed.
    const bool waiting = i == options.waiting_key;
    w->caption =
        waiting ? std::string() : control_key_name(data.control_keys, options.edit_keys[static_cast<std::size_t>(i)]);
    w->enabled = !waiting;
    w->show_caption = true;
    w->caption_middle = true;
    w->font_px = 13.0f;
    w->color = kBlack;
  }
  if (Widget* w = form.widget("txtKey")) w->visible = false;
}

void act_wait_for_key(OptionsDialog& options, MenuView& view, const MenuStaticData& data, std::int32_t key_index) {
  // Only keys 0..6 exist.
  if (key_index < 0 || key_index > 6) return;
  options.waiting_key = key_index;
  show_key_settings(options, view, data);
}

void capture_key(OptionsDialog& options, MenuView& view, const MenuStaticData& data) {
  // Does nothing unless a button is waiting for a key.
  if (options.waiting_key < 0 || options.waiting_key > 6) return;
  // Only the keys the menu can name can be assigned.
  for (const ControlKey& k : data.control_keys) {
    // The first key in list order that is held down wins; codes below 1 are skipped.
    if (k.code < 1 || !Platform::key_down(k.code)) continue;
    options.edit_keys[static_cast<std::size_t>(options.waiting_key)] = k.code;
    options.waiting_key = -1;
    show_key_settings(options, view, data);
    return;
  }
}

void act_default_keys(OptionsDialog& options, MenuView& view, const MenuStaticData& data) {
  SaveGame fresh;
  // Only the default keys are taken from the fresh save; the rest of it is dropped.
  fresh.reset_defaults(data.static_ini, 0);
  options.edit_keys = fresh.keys;
  options.waiting_key = -1;
  show_key_settings(options, view, data);
}

void act_key_settings_ok(OptionsDialog& options, MenuView& view, const MenuStaticData& data) {
  // OK is ignored while a button still waits for a key.
  if (options.waiting_key >= 0) return;
  if (const std::int32_t code = doubled_key(options.edit_keys); code != 0) {
    // A key used twice: the warning over the key dialog.
    std::string text = data.menu_ini.get_string("MENUSTRINGS", "6", "%s");
    if (const auto at = text.find("%s"); at != std::string::npos)
      text.replace(at, 2, control_key_name(data.control_keys, code));
    if (Widget* w = view.forms[slot_number(FormSlot::DoubleKeys)].widget("lblDouble")) {
      w->caption = std::move(text);
      w->word_wrap = true;
    }
    // The key dialog stays open beneath the warning, with the edits kept.
    open_dialog(view, slot_number(FormSlot::DoubleKeys), false);
    return;
  }
  options.options_copy.keys = options.edit_keys;
  close_dialog(view);
}

void act_key_settings_cancel(OptionsDialog& options, MenuView& view) {
  // Drops the edits; the next opening reloads them from the copy.
  options.waiting_key = -1;
  close_dialog(view);
}

void act_start_info_ok(const PlayerParts& pp, std::int32_t slot) {
  // An out-of-range slot counts as unchecked.
  const bool show = slot >= 0 && static_cast<std::size_t>(slot) < kFormSlotCount &&
                    is_checked(pp.view.forms[static_cast<std::size_t>(slot)], "chkStartInfo");
  pp.selection.player.show_start_info = show ? 1 : 0;
  // Written into the player and saved at once, not into the options copy.
  save_current_player(pp);
  close_dialog(pp.view);
  // Continues to the race screen that act_start_race set aside.
  if (pp.view.pending_screen != kNoPendingScreen) pp.view.screen = pp.view.pending_screen;
}

// The advanced video settings have no function.
void act_advanced_video() {}

void act_forward_click(MenuApp& app, const std::string& control, std::int32_t slot) {
  // The flag stops a forwarded click from forwarding again; slots outside the form table are
  // ignored.
  if (app.options.forwarding_click || slot < 0 || static_cast<std::size_t>(slot) >= kFormSlotCount) return;
  app.options.forwarding_click = true;
  click_widget(app.view.forms[static_cast<std::size_t>(slot)], control);
  // Runs the forwarded click's handler at once.
  process_menu_actions(app);
  app.options.forwarding_click = false;
}

}  // namespace torvane
