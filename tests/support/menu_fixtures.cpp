/*
 * Makes in-memory pictures, widgets with a set rectangle, and one shared menu font for menu tests.
 */
#include "support/menu_fixtures.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/font_oracle.h"

namespace torvane::test {

SharedImage solid_picture(std::uint32_t w, std::uint32_t h, std::uint32_t colour) {
  auto img = std::make_shared<Image>();
  img->width = w;
  img->height = h;
  // w * h is taken in size_t so it does not wrap in 32 bits.
  img->pixels.assign(static_cast<std::size_t>(w) * h, colour);
  return img;
}

Widget widget_at(WidgetKind kind, std::string name, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  Widget widget;
  widget.kind = kind;
  widget.name = std::move(name);
  widget.x = x;
  widget.y = y;
  widget.width = w;
  widget.height = h;
  return widget;
}

const MenuFont& dejavu_menu_font() {
  // The function-local static loads the font on the first call only. A failed load is reported
  // once, and the same object is returned on later calls.
  static const MenuFont font = [] {
    MenuFont f;
    EXPECT_TRUE(f.load(font_file()));
    return f;
  }();
  return font;
}

}  // namespace torvane::test
