#include "menu/options.h"

#include "menu/form_slots.h"
#include "menu/menu_app.h"

namespace torvane {

// Still to come here: the options, key, sensitivity and start-information
// dialogs' effects. Until then they change nothing.
void act_set_control_type(MenuApp&, std::int32_t) {}
void act_video_option_changed(MenuApp&) {}
void act_open_options(MenuApp&) {}
void act_sound_slider_changed(MenuApp&) {}
void act_options_ok(MenuApp&) {}
void act_options_cancel(MenuApp&) {}
void act_wait_for_key(MenuApp&, std::int32_t) {}
void act_default_keys(MenuApp&) {}
void act_key_settings_ok(MenuApp&) {}
void act_key_settings_cancel(MenuApp&) {}
void act_sensitivity_ok(MenuApp&, std::int32_t) {}
void act_open_control_settings(MenuApp&) {}
void act_start_info_ok(MenuApp&, std::int32_t) {}
void update_video_options(MenuApp&) {}
void open_sensitivity_dialog(MenuApp&, std::int32_t) {}
void show_key_settings(MenuApp&) {}
void capture_key(MenuApp&) {}

// The advanced video settings have no function.
void act_advanced_video(MenuApp&) {}

void act_forward_click(MenuApp& app, const std::string& control, std::int32_t slot) {
  if (app.forwarding_click || slot < 0 || static_cast<std::size_t>(slot) >= kFormSlotCount) return;
  app.forwarding_click = true;
  click_widget(app.forms[static_cast<std::size_t>(slot)], control);
  process_menu_actions(app);
  app.forwarding_click = false;
}

}  // namespace torvane
