#pragma once
// Pictures, widgets and the font made in memory for tests of the menu's
// forms and drawing.

#include <cstdint>
#include <string>

#include "menu_runtime/canvas.h"
#include "menu_runtime/forms.h"
#include "res/image.h"

namespace torvane::test {

// A w x h picture of one pixel word (red in the lowest byte, alpha highest).
SharedImage solid_picture(std::uint32_t w, std::uint32_t h, std::uint32_t colour);

// A widget of that kind and name with its rectangle; every other field at
// its default.
Widget widget_at(WidgetKind kind, std::string name, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

// DejaVu Sans as the menu font, loaded once.
const MenuFont& dejavu_menu_font();

}  // namespace torvane::test
