#pragma once
// The options dialog and its sub-dialogs (keys, joystick and wheel
// sensitivity), the start-information dialogs, and the forwarded click of a
// caption to its control.

#include <cstdint>
#include <string>
#include <vector>

namespace torvane {

struct MenuApp;
struct ControlKey;

void act_set_control_type(MenuApp& app, std::int32_t type);
// Clicks the first visible, enabled control of that name in the slot and
// runs the action queue at once. A forwarded click raised while another
// runs is ignored.
void act_forward_click(MenuApp& app, const std::string& control, std::int32_t slot);
void act_video_option_changed(MenuApp& app);
void act_open_options(MenuApp& app);
void act_sound_slider_changed(MenuApp& app);
void act_options_ok(MenuApp& app);
void act_options_cancel(MenuApp& app);
void act_advanced_video(MenuApp& app);
void act_wait_for_key(MenuApp& app, std::int32_t key_index);
void act_default_keys(MenuApp& app);
void act_key_settings_ok(MenuApp& app);
void act_key_settings_cancel(MenuApp& app);
void act_sensitivity_ok(MenuApp& app, std::int32_t slot);
void act_open_control_settings(MenuApp& app);
void act_start_info_ok(MenuApp& app, std::int32_t slot);

void update_video_options(MenuApp& app);
void open_sensitivity_dialog(MenuApp& app, std::int32_t slot);
void show_key_settings(MenuApp& app);
// The key capture while the key dialog waits for a key.
void capture_key(MenuApp& app);

// The [CONTROLKEYS] name of a key code; empty for a code it does not list.
std::string control_key_name(const std::vector<ControlKey>& keys, std::int32_t code);

}  // namespace torvane
