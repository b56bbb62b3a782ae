#pragma once
// The help balloon with the helper character, and the help text panel that
// an item of the balloon opens.

#include <cstdint>
#include <vector>

#include "platform/sys.h"

namespace torvane {

struct AgentPlayer;
struct HelpBalloon;
struct MenuFont;
struct MenuSounds;
struct MenuStaticData;
struct MenuView;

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
// Nothing when the form has no balloon items. The items, the caption and
// the font come from the menu's data; the character says its help line.
void show_help_balloon(HelpBalloon& balloon, AgentPlayer& agent, MenuSounds& sounds, const MenuView& view,
                       const MenuStaticData& data, std::int32_t slot);

// A frame's input while the balloon or the help panel is shown: the panel
// scrolls or closes; the balloon follows the mouse, closes, or opens the
// help topic of the item clicked, from the menu's help file.
void handle_help_input(HelpBalloon& balloon, const MenuStaticData& data, const InputEvent& input);

// The lines the help panel shows for a topic's text: each paragraph wrapped
// to the panel's width, with an empty line after each.
std::vector<std::string> help_panel_lines(const MenuFont& font, std::string_view text);

// Panel lines shown at once.
inline constexpr std::int32_t kHelpPanelRows = 19;

}  // namespace torvane
