#pragma once
// The options dialog and its sub-dialogs (keys, joystick and wheel
// sensitivity), the start-information dialogs, and the forwarded click of a
// caption to its control.

#include <cstdint>
#include <string>
#include <vector>

#include "menu/actions.h"
#include "res/archive.h"

namespace torvane {

struct ControlKey;
struct MenuApp;
struct MenuResources;
struct MenuSounds;
struct MenuStaticData;
struct MenuView;
struct OptionsDialog;
struct PlayerParts;

void act_set_control_type(OptionsDialog& options, MenuView& view, MenuResources& res, std::int32_t type);
// Clicks the first visible, enabled control of that name in the slot and
// runs the action queue at once. A forwarded click raised while another
// runs is ignored.
void act_forward_click(MenuApp& app, const std::string& control, std::int32_t slot);
void act_video_option_changed(MenuApp& app);
void act_open_options(MenuApp& app);
// The sound slider sets the effects volume and plays the peep of `archive`
// at it.
void act_sound_slider_changed(OptionsDialog& options, MenuView& view, MenuSounds& sounds, const SharedArchive& archive);
// The player takes the dialog's copy (but keeps the tour progress), is
// saved, and the menu's volumes follow.
void act_options_ok(OptionsDialog& options, const PlayerParts& pp);
void act_options_cancel(const PlayerParts& pp);
void act_advanced_video();
void act_wait_for_key(OptionsDialog& options, MenuView& view, const MenuStaticData& data, std::int32_t key_index);
void act_default_keys(OptionsDialog& options, MenuView& view, const MenuStaticData& data);
void act_key_settings_ok(OptionsDialog& options, MenuView& view, const MenuStaticData& data);
void act_key_settings_cancel(OptionsDialog& options, MenuView& view);
void act_sensitivity_ok(OptionsDialog& options, MenuView& view, std::int32_t slot);
void act_open_control_settings(OptionsDialog& options, MenuView& view, const MenuStaticData& data,
                               const SharedActionQueue& actions);
void act_start_info_ok(const PlayerParts& pp, std::int32_t slot);

// The resolution choices the 3D switch allows, a choice it no longer allows
// moved to Medium by a click (whose actions run at once), and the chosen
// resolution's picture.
void update_video_options(MenuApp& app);
void open_sensitivity_dialog(const OptionsDialog& options, MenuView& view, const SharedActionQueue& actions,
                             std::int32_t slot);
void show_key_settings(const OptionsDialog& options, MenuView& view, const MenuStaticData& data);
// The key capture while the key dialog waits for a key.
void capture_key(OptionsDialog& options, MenuView& view, const MenuStaticData& data);

// The [CONTROLKEYS] name of a key code; empty for a code it does not list.
std::string control_key_name(const std::vector<ControlKey>& keys, std::int32_t code);

}  // namespace torvane
