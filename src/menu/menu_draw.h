#pragma once
// One frame of the menu painted into the canvas and presented: the screen's
// form, the open dialogs, the helper character, the help balloon and the
// help panel, from bottom to top.

#include <cstdint>

namespace torvane {

struct AgentPlayer;
struct Canvas;
struct HelpBalloon;
struct MenuApp;
struct MenuStaticData;
struct MenuView;

// What a menu frame is painted from, and the canvas it is painted into: the
// forms and the dialog stack, the menu's pictures and font, the helper
// character and the help balloon with its panel.
struct MenuFrameParts {
  Canvas& canvas;
  const MenuView& view;
  const MenuStaticData& data;
  const AgentPlayer& agent;
  const HelpBalloon& balloon;
};
MenuFrameParts menu_frame_parts(MenuApp& app);

// With `overlays` the dialogs, the helper character, the balloon and the
// panel are painted over the screen; with `character_only` the helper
// character alone; with neither the screen and the dialogs.
void draw_menu_frame(const MenuFrameParts& fp, std::int32_t slot, bool overlays, bool character_only);

// The colours of the balloon and the panel (red in the lowest byte).
inline constexpr std::uint32_t kHelpWhite = 0xFFFFFFFFu;
inline constexpr std::uint32_t kHelpBlack = 0xFF000000u;
inline constexpr std::uint32_t kHelpRed = 0xFF0000FFu;
inline constexpr std::uint32_t kHelpDarkRed = 0xFF1F0674u;
inline constexpr std::uint32_t kHelpPanelYellow = 0xFFEEFFFFu;

}  // namespace torvane
