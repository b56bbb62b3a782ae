#pragma once
// The help balloon with the helper character, and the help text panel that
// an item of the balloon opens.

#include <cstdint>
#include <vector>

#include "platform/sys.h"

namespace torvane {

struct MenuApp;
struct HelpBalloon;
struct MenuFont;

// The pixel height of a block of text lines in the balloon's 13-pixel text.
std::int32_t balloon_block_height(std::size_t lines);

// Where each balloon item lies: its top and its height.
struct BalloonItemBox {
  std::int32_t top = 0;
  std::int32_t height = 0;
};
std::vector<BalloonItemBox> balloon_item_boxes(const HelpBalloon& balloon);

// The help balloon of a slot's form (ShowHelp): its items from "Agent.ini",
// placed under the slot's help button, and the helper character beside it.
// Nothing when the form has no balloon items.
void show_help_balloon(MenuApp& app, std::int32_t slot);

// A frame's input while the balloon or the help panel is shown: the panel
// scrolls or closes; the balloon follows the mouse, closes, or opens the
// help topic of the item clicked.
void handle_help_input(MenuApp& app, const InputEvent& input);

// The lines the help panel shows for a topic's text: each paragraph wrapped
// to the panel's width, with an empty line after each.
std::vector<std::string> help_panel_lines(const MenuFont& font, std::string_view text);

// Panel lines shown at once.
inline constexpr std::int32_t kHelpPanelRows = 19;

}  // namespace torvane
