/*
 * Draws forms onto a Canvas and checks the resulting pixels. A screen form first clears the whole
 * canvas to opaque black, while a dialog form draws over whatever is already there. Each test
 * builds a Form from test::widget_at widgets and solid_picture images, then calls draw with a font
 * and a time in milliseconds. It inspects regions with at, rect_is, count_not and
 * differing_columns. The text tests build the expected canvas themselves with draw_text and
 * blend_rect and compare every pixel, so they depend on the fixture font's metrics. The time
 * decides the edit caret, which is shown when the time divided by 500 is odd.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "menu_runtime/forms.h"
#include "res/text.h"
#include "support/font_oracle.h"
#include "support/menu_fixtures.h"

namespace torvane {
namespace {

using test::solid_picture;

// The colour a screen form clears the canvas to. Counting the pixels that differ from it measures
// how much a draw call painted.
constexpr std::uint32_t kBlack = 0xFF000000u;



// Row-major lookup with rows of c.width pixels; callers keep x and y inside the canvas. The casts
// make the index arithmetic happen in size_t rather than int32.
std::uint32_t at(const Canvas& c, std::int32_t x, std::int32_t y) {
  return c.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) + static_cast<std::size_t>(x)];
}

// Every pixel of the rectangle has the colour.
bool rect_is(const Canvas& c, std::int32_t x0, std::int32_t y0, std::int32_t w, std::int32_t h, std::uint32_t colour) {
  // A zero or negative width or height checks nothing and returns true.
  for (std::int32_t y = y0; y < y0 + h; ++y) {
    for (std::int32_t x = x0; x < x0 + w; ++x) {
      if (at(c, x, y) != colour) return false;
    }
  }
  return true;
}

// Used with kBlack, so 100 means a 10 x 10 picture and nothing else was drawn.
std::size_t count_not(const Canvas& c, std::uint32_t colour) {
  return static_cast<std::size_t>(
      std::count_if(c.pixels.begin(), c.pixels.end(), [&](std::uint32_t p) { return p != colour; }));
}

TEST(FormDrawTest, AScreenClearsToBlackAndADialogDrawsOverTheCanvas) {
  const MenuFont no_font;
  Form screen;
  screen.background = solid_picture(10, 10, 0xFF0000FFu);
  Canvas canvas;
  // Junk fill: the count below can only reach 100 if the screen overwrites every pixel, not just
  // its background.
  std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0x12345678u);
  screen.draw(canvas, no_font, 0);
  EXPECT_TRUE(rect_is(canvas, 0, 0, 10, 10, 0xFF0000FFu));
  // 100 = the 10 x 10 background; everything else must now be black.
  EXPECT_EQ(count_not(canvas, kBlack), 100u);

  // A dialog does not clear; it places its background at its own x, y.
  Form dialog;
  dialog.is_dialog = true;
  dialog.x = 395;
  dialog.y = 295;
  dialog.background = solid_picture(10, 10, 0xFF00FF00u);
  dialog.overlays = {{solid_picture(2, 2, 0xFFFF0000u), 399, 299}, {nullptr, 0, 0}};
  dialog.draw(canvas, no_font, 0);
  EXPECT_TRUE(rect_is(canvas, 0, 0, 10, 10, 0xFF0000FFu));  // the screen stays visible around it
  // Only 4 columns are checked because the overlay covers columns 399 and 400 from row 299 down.
  EXPECT_TRUE(rect_is(canvas, 395, 295, 4, 10, 0xFF00FF00u));
  EXPECT_TRUE(rect_is(canvas, 399, 299, 2, 2, 0xFFFF0000u));  // overlays go over everything
  EXPECT_EQ(count_not(canvas, kBlack), 200u);
}

TEST(FormDrawTest, PicturesOfImagesGraphicsAndSliders) {
  Form form;
  form.widgets.push_back(test::widget_at(WidgetKind::Image, "img", 10, 10, 1, 1));
  form.widgets.push_back(test::widget_at(WidgetKind::Graphic, "grf", 30, 10, 1, 1));
  form.widgets.push_back(test::widget_at(WidgetKind::Image, "hidden", 50, 10, 1, 1));
  form.widgets.push_back(test::widget_at(WidgetKind::Slider, "sld", 100, 100, 200, 8));
  form.widgets.push_back(test::widget_at(WidgetKind::Slider, "sldOver", 100, 200, 200, 8));
  form.widgets[0].picture = solid_picture(4, 4, 0xFF0000FFu);
  form.widgets[1].picture = solid_picture(4, 4, 0xFF00FF00u);
  form.widgets[2].picture = solid_picture(4, 4, 0xFFFFFFFFu);
  form.widgets[2].visible = false;
  for (std::size_t i : {3u, 4u}) {
    form.widgets[i].picture = solid_picture(200, 8, 0xFF808080u);
    form.widgets[i].pictures[kPictureUp] = solid_picture(20, 8, 0xFFFFFFFFu);
  }
  // Value is a percentage. The thumb's x is x + (track width - thumb width) * value / 100, and
  // values above 100 are drawn as 100.
  form.widgets[3].value = 50;
  form.widgets[4].value = 250;  // drawn at 100
  Canvas canvas;
  form.draw(canvas, MenuFont{}, 0);
  EXPECT_TRUE(rect_is(canvas, 10, 10, 4, 4, 0xFF0000FFu));
  EXPECT_TRUE(rect_is(canvas, 30, 10, 4, 4, 0xFF00FF00u));
  EXPECT_TRUE(rect_is(canvas, 50, 10, 4, 4, kBlack));
  // The track shows from 100 to the thumb's left edge at 190, and again from its right edge at 210
  // to 300.
  EXPECT_TRUE(rect_is(canvas, 100, 100, 90, 8, 0xFF808080u));
  EXPECT_TRUE(rect_is(canvas, 190, 100, 20, 8, 0xFFFFFFFFu));  // 100 + 180 * 50 / 100
  EXPECT_TRUE(rect_is(canvas, 210, 100, 90, 8, 0xFF808080u));
  // Clamped to 100: 100 + 180 * 100 / 100 = 280, so the thumb ends flush with the track's right
  // edge.
  EXPECT_TRUE(rect_is(canvas, 280, 200, 20, 8, 0xFFFFFFFFu));
}

TEST(FormDrawTest, ButtonsShowTheirStatePicture) {
  // Picture colours by index: up, hover, down, focus, disabled.
  const std::uint32_t colours[kPictureCount] = {0xFF000010u, 0xFF000020u, 0xFF000030u, 0xFF000040u, 0xFF000050u};
  // shown is the colour the button must display. The cases give the rules: disabled beats
  // everything; checked, or hovered while pressed, shows the down picture. Pressed elsewhere shows
  // up. A missing state picture falls back to up.
  struct Case {
    const char* label;
    bool enabled, checked, hovered, pressed;
    bool without_state_picture;
    std::uint32_t shown;
  } cases[] = {
      {"up", true, false, false, false, false, colours[0]},
      {"hover", true, false, true, false, false, colours[1]},
      {"hover and pressed", true, false, true, true, false, colours[2]},
      {"pressed elsewhere", true, false, false, true, false, colours[0]},
      {"checked", true, true, false, false, false, colours[2]},
      {"checked and hovered", true, true, true, false, false, colours[2]},
      {"disabled", false, true, true, true, false, colours[4]},
      {"disabled without its picture", false, false, false, false, true, colours[0]},
      {"hover without its picture", true, false, true, false, true, colours[0]},
  };
  // Buttons, radio buttons and check boxes follow the same picture rules.
  for (const auto& c : cases) {
    for (WidgetKind kind : {WidgetKind::Button, WidgetKind::RadioButton, WidgetKind::CheckBox}) {
      Form form;
      form.widgets.push_back(test::widget_at(kind, "btn", 40, 40, 8, 8));
      Widget& w = form.widgets[0];
      for (std::size_t i = 0; i < kPictureCount; ++i) w.pictures[i] = solid_picture(8, 8, colours[i]);
      if (c.without_state_picture) {
        // A null pointer and an image without pixels both count as an absent picture.
        w.pictures[kPictureHover] = nullptr;
        w.pictures[kPictureDisabled] = std::make_shared<Image>();  // no pixels: no picture
      }
      w.enabled = c.enabled;
      w.checked = c.checked;
      // hover and pressed hold widget indices, with -1 meaning none.
      form.hover = c.hovered ? 0 : -1;
      form.pressed = c.pressed ? 0 : -1;
      Canvas canvas;
      form.draw(canvas, MenuFont{}, 0);
      EXPECT_TRUE(rect_is(canvas, 40, 40, 8, 8, c.shown)) << c.label << " " << static_cast<int>(kind);
    }
  }
  // A button with no pictures at all paints nothing.
  Form bare;
  bare.widgets.push_back(test::widget_at(WidgetKind::Button, "btn", 40, 40, 8, 8));
  Canvas canvas;
  bare.draw(canvas, MenuFont{}, 0);
  EXPECT_EQ(count_not(canvas, kBlack), 0u);
}

TEST(FormDrawTest, WithoutAFontNoTextIsDrawn) {
  Form form;
  form.widgets.push_back(test::widget_at(WidgetKind::Label, "lbl", 10, 10, 100, 20));
  form.widgets[0].caption = "Hello";
  form.widgets.push_back(test::widget_at(WidgetKind::Button, "btn", 10, 40, 100, 40));
  form.widgets[1].caption = "Go";
  form.widgets[1].show_caption = true;
  form.widgets.push_back(test::widget_at(WidgetKind::Edit, "ed", 10, 100, 100, 20));
  form.widgets[2].caption = "typed";
  form.widgets[2].back_color = 0xFF332211u;
  Canvas canvas;
  // Time 500 would show the caret, yet with a default MenuFont only the edit's 100 x 20 background
  // is painted: 2000 pixels.
  form.draw(canvas, MenuFont{}, 500);
  EXPECT_TRUE(rect_is(canvas, 10, 100, 100, 20, 0xFF332211u));
  EXPECT_EQ(count_not(canvas, kBlack), 2000u);
}

// Draws what the form should show with the canvas operations directly.
TEST(FormDrawTest, TextGoesWhereTheWidgetsPlaceIt) {
  const MenuFont& font = test::dejavu_menu_font();
  Form form;
  form.widgets.reserve(4);  // the references below stay valid
  form.widgets.push_back(test::widget_at(WidgetKind::Label, "lbl", 10, 10, 120, 20));
  Widget& label = form.widgets.back();
  label.caption = "one two three four";
  label.word_wrap = true;
  label.centered = true;
  label.font_px = 16.0f;
  label.color = 0xFF00FFFFu;
  form.widgets.push_back(test::widget_at(WidgetKind::Button, "btn", 200, 10, 100, 60));
  Widget& button = form.widgets.back();
  button.caption = "Go";
  button.show_caption = true;
  button.font_px = 14.5f;
  form.widgets.push_back(test::widget_at(WidgetKind::Button, "btnMiddle", 200, 100, 100, 61));
  form.widgets.back().caption = "Mid";
  form.widgets.back().show_caption = true;
  form.widgets.back().caption_middle = true;
  form.widgets.push_back(test::widget_at(WidgetKind::Edit, "ed", 10, 200, 100, 21));
  form.widgets.back().caption = "ab";
  form.widgets.back().color = kBlack;
  Canvas drawn;
  form.draw(drawn, font, 1999);  // caret shown: 1999 / 500 is odd

  Canvas expected;
  // A screen form clears to black, so the expected canvas starts the same way.
  std::fill(expected.pixels.begin(), expected.pixels.end(), kBlack);
  // Wrapping uses the widget's width, and the ASSERT ensures the caption really breaks.
  const std::vector<std::string> lines = font.wrap_text(label.caption, 16.0f, 120.0f);
  ASSERT_GE(lines.size(), 2u);
  for (std::size_t j = 0; j < lines.size(); ++j) {
    // Centred lines are offset by half the spare width, truncated toward zero. Lines are spaced
    // 1.15 times the font size apart.
    const auto dx = static_cast<std::int32_t>((120.0f - font.text_width(lines[j], 16.0f)) * 0.5f);
    draw_text(expected, font, 10 + dx, 10 + static_cast<std::int32_t>(static_cast<float>(j) * 16.0f * 1.15f), lines[j],
              16.0f, 0xFF00FFFFu);
  }
  const auto go_dx = static_cast<std::int32_t>((100.0f - font.text_width("Go", 14.5f)) * 0.5f);
  // Without caption_middle the caption sits near the bottom. y = 10 + 60 - 14 - 12 = 44, with 14.5
  // truncated to 14. The expected colour is 0xFFFFFFFF although the button's colour was never set.
  draw_text(expected, font, 200 + go_dx, 10 + 60 - 14 - 12, "Go", 14.5f, 0xFFFFFFFFu);
  // No font_px was set, so 13 px is expected. caption_middle centres vertically: 100 + (61 - 13) /
  // 2 = 124.
  const auto mid_dx = static_cast<std::int32_t>((100.0f - font.text_width("Mid", 13.0f)) * 0.5f);
  draw_text(expected, font, 200 + mid_dx, 100 + (61 - 13) / 2, "Mid", 13.0f, 0xFFFFFFFFu);
  // The edit's back_color was not set, and an opaque 0xFFFFFFFF box is expected.
  blend_rect(expected, 10, 200, 100, 21, 0xFFFFFFFFu, 1.0f);
  // Edit text starts 3 px in, at 10 + 3 = 13, and is centred vertically at 200 + 4. The shown
  // caret is an underscore appended to the text.
  draw_text(expected, font, 13, 200 + (21 - 13) / 2, "ab_", 13.0f, kBlack);
  EXPECT_EQ(drawn.pixels, expected.pixels);

  // Without the caret the edit shows only its text.
  Canvas caretless;
  // 1000 / 500 = 2 is even, so the caret is hidden.
  form.draw(caretless, font, 1000);
  EXPECT_NE(caretless.pixels, drawn.pixels);
  // Only the edit is rebuilt here, so the comparison is limited to its rectangle.
  Canvas plain;
  blend_rect(plain, 10, 200, 100, 21, 0xFFFFFFFFu, 1.0f);
  draw_text(plain, font, 13, 204, "ab", 13.0f, kBlack);
  for (std::int32_t y = 200; y < 221; ++y) {
    for (std::int32_t x = 10; x < 110; ++x) ASSERT_EQ(at(caretless, x, y), at(plain, x, y)) << x << "," << y;
  }
}

// The columns of the rectangle in which two canvases differ.
std::vector<std::int32_t> differing_columns(const Canvas& a, const Canvas& b, std::int32_t x0, std::int32_t y0,
                                            std::int32_t w, std::int32_t h) {
  std::vector<std::int32_t> columns;
  // Each column is recorded once and in ascending order, so front() is the leftmost difference and
  // back() the rightmost.
  for (std::int32_t x = x0; x < x0 + w; ++x) {
    for (std::int32_t y = y0; y < y0 + h; ++y) {
      if (at(a, x, y) != at(b, x, y)) {
        columns.push_back(x);
        break;
      }
    }
  }
  return columns;
}

TEST(FormDrawTest, AnEditKeepsItsTextInsideAndItsCaretInSight) {
  const MenuFont& font = test::dejavu_menu_font();
  constexpr std::int32_t kX = 100, kY = 100, kW = 120, kH = 24;
  constexpr std::uint32_t kAround = 0xFF123456u;
  // The caret's width is the width of an underscore at the edit's 16 px size.
  const float caret = font.text_width("_", 16.0f);
  struct Case {
    const char* caption;
    float caret_from;  // where the caret begins
  };
  // caret_from is 3 px past the text for short text. For text wider than the edit, it is 3 px plus
  // the caret's width before the right edge, so the text has scrolled to keep the caret visible.
  const Case cases[] = {
      {"ab", kX + 3 + font.text_width("ab", 16.0f)},
      // Far wider than the edit: the caret at its right margin.
      {"The quick brown fox jumps over the lazy dog", kX + kW - 3 - caret},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    Form form;
    // A dialog does not clear, so kAround survives outside the edit and shows any stray drawing.
    form.is_dialog = true;
    form.widgets.push_back(test::widget_at(WidgetKind::Edit, "edtName", kX, kY, kW, kH));
    form.widgets.back().caption = c.caption;
    form.widgets.back().color = kBlack;
    form.widgets.back().font_px = 16.0f;
    Canvas shown, hidden;  // caret shown (500 / 500 is odd) and not
    std::fill(shown.pixels.begin(), shown.pixels.end(), kAround);
    hidden.pixels = shown.pixels;
    form.draw(shown, font, 500);
    form.draw(hidden, font, 1000);
    // Nothing outside the edit's rectangle is touched.
    EXPECT_EQ(count_not(shown, kAround), static_cast<std::size_t>(kW * kH));
    EXPECT_EQ(count_not(hidden, kAround), static_cast<std::size_t>(kW * kH));
    // The caret ends the text and lies inside the edit.
    const std::vector<std::int32_t> columns = differing_columns(shown, hidden, 0, 0, 800, 600);
    ASSERT_FALSE(columns.empty());
    EXPECT_GE(static_cast<float>(columns.front()), c.caret_from - 2.0f);
    EXPECT_LE(static_cast<float>(columns.front()), c.caret_from + 2.0f);
    EXPECT_LE(columns.back(), kX + kW - 1);
  }
}

// ---- A whole dialog over a screen against its golden picture ---------------------

TEST(FormDrawGolden, ADialogOverAScreenMatchesTheStoredPicture) {
  const MenuFont& font = test::dejavu_menu_font();
  Form screen;
  auto sky = std::make_shared<Image>();
  sky->width = 800;
  sky->height = 600;
  // A checkerboard of 50 px squares, so that partial transparency over it is visible in the golden
  // picture.
  for (std::uint32_t y = 0; y < 600; ++y) {
    for (std::uint32_t x = 0; x < 800; ++x) sky->pixels.push_back((x / 50 + y / 50) % 2 ? 0xFF604020u : 0xFF203040u);
  }
  screen.background = sky;
  screen.widgets.push_back(test::widget_at(WidgetKind::Label, "lblTitle", 0, 20, 800, 40));
  screen.widgets.back().caption = "Quick race";
  screen.widgets.back().centered = true;
  screen.widgets.back().font_px = 32.0f;
  screen.widgets.push_back(test::widget_at(WidgetKind::Label, "lblHelp", 40, 480, 300, 100));
  // Built from Latin-1 bytes, so the wrapped label includes characters outside ASCII.
  screen.widgets.back().caption =
      latin1_to_string(std::string_view("Pick a track and a driver, then press Go.@Caf\xe9 \x80 5"));
  screen.widgets.back().word_wrap = true;
  screen.widgets.back().font_px = 16.0f;
  screen.widgets.back().color = 0xFF80FFFFu;

  Form dialog;
  dialog.is_dialog = true;
  dialog.x = 250;
  dialog.y = 200;
  // The 0xC0 alpha blends the dialog over the checkerboard instead of replacing it.
  dialog.background = solid_picture(300, 200, 0xC0402020u);  // partly transparent
  dialog.widgets.push_back(test::widget_at(WidgetKind::Label, "lblAsk", 260, 210, 280, 60));
  dialog.widgets.back().caption = "Your name:";
  dialog.widgets.push_back(test::widget_at(WidgetKind::Edit, "edName", 270, 250, 260, 24));
  dialog.widgets.back().caption = "Kelvin";
  dialog.widgets.back().color = kBlack;
  dialog.widgets.back().font_px = 18.0f;
  dialog.widgets.push_back(test::widget_at(WidgetKind::Button, "btnOk1", 300, 320, 80, 40));
  dialog.widgets.back().pictures[kPictureUp] = solid_picture(80, 40, 0xFF206020u);
  dialog.widgets.back().pictures[kPictureHover] = solid_picture(80, 40, 0xFF30A030u);
  dialog.widgets.back().caption = "OK";
  dialog.widgets.back().show_caption = true;
  dialog.widgets.back().caption_middle = true;
  dialog.widgets.push_back(test::widget_at(WidgetKind::Button, "btnCancel", 420, 320, 80, 40));
  dialog.widgets.back().pictures[kPictureUp] = solid_picture(80, 40, 0xFF202060u);
  dialog.widgets.back().caption = "Cancel";
  dialog.widgets.back().show_caption = true;
  dialog.widgets.back().font_px = 12.0f;
  dialog.widgets.push_back(test::widget_at(WidgetKind::Slider, "sldVolume", 280, 290, 240, 10));
  dialog.widgets.back().picture = solid_picture(240, 10, 0xFF909090u);
  dialog.widgets.back().pictures[kPictureUp] = solid_picture(12, 10, 0xFFFFFFFFu);
  dialog.widgets.back().value = 70;
  // Index 2 is btnOk1, so it shows its hover picture.
  dialog.hover = 2;

  Canvas canvas;
  screen.draw(canvas, font, 0);
  // 700 / 500 = 1 is odd, so the name edit shows its caret.
  dialog.draw(canvas, font, 700);
  // check_golden returns an empty string on a match, otherwise a description of the mismatch.
  EXPECT_EQ(test::check_golden("menu_form_dialog.png", canvas.pixels, canvas.width, canvas.height), "");
}

}  // namespace
}  // namespace torvane
