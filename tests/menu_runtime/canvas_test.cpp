/*
 * Tests the menu's software drawing: loading, measuring and wrapping text with a MenuFont, drawing
 * text, blitting pictures, shading rectangles, and finding the menu font and resources in a game
 * folder. Most tests fill a small canvas with canvas_of, call one runtime function, and compare
 * every pixel against values worked out separately. Those values come from the test rasteriser,
 * from the font's raw advance and kerning tables, or from hand-worked blend arithmetic. The
 * resource tests build a program file holding a form, lay out a game folder on disk, and check the
 * error strings and the lookup order. One test compares a whole composed picture with a stored
 * PNG.
 */
#include "menu_runtime/canvas.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include "res/text.h"
#include "support/bytes.h"
#include "support/dfm_writer.h"
#include "support/font_oracle.h"
#include "support/game_folder.h"
#include "support/glyph_raster.h"
#include "support/media_writers.h"
#include "support/menu_fixtures.h"
#include "support/pe_builder.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

// Text colour with no alpha byte; drawn pixels are still expected to come out with alpha 0xFF.
constexpr std::uint32_t kWhite = 0xFFFFFFu;

// The size_t casts keep width * height from overflowing int before the pixels are allocated.
Canvas canvas_of(std::int32_t width, std::int32_t height, std::uint32_t fill = 0) {
  Canvas c;
  c.width = width;
  c.height = height;
  c.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
  return c;
}

const MenuFont& dejavu() { return test::dejavu_menu_font(); }

// The glyph's coverage bitmap as rasterize_glyph makes it, with its box in
// bitmap space.
struct GlyphPicture {
  // ix0 and iy0 give the bitmap's top left relative to the pen x and the baseline, in whole
  // pixels; w and h give its size.
  std::int32_t ix0 = 0, iy0 = 0, w = 0, h = 0;
  std::vector<std::uint8_t> coverage;
};

GlyphPicture glyph_picture(const TrueTypeFont& ttf, std::uint32_t glyph, float scale, float shift) {
  GlyphPicture g;
  const GlyphBox box = *test::glyph_box(ttf, glyph);
  // Font units grow upward and bitmap rows grow downward, so the top row comes from -y1 and the
  // bottom from -y0. For example, a box with y0 -10 and y1 30 at scale 0.5 gives iy0 floor(-15) =
  // -15 and h ceil(5) + 15 = 20. Only x takes the sub-pixel shift.
  g.ix0 = static_cast<std::int32_t>(std::floor(box.x0 * scale + shift));
  g.iy0 = static_cast<std::int32_t>(std::floor(-box.y1 * scale));
  g.w = static_cast<std::int32_t>(std::ceil(box.x1 * scale + shift)) - g.ix0;
  g.h = static_cast<std::int32_t>(std::ceil(-box.y0 * scale)) - g.iy0;
  g.coverage.assign(static_cast<std::size_t>(g.w * g.h), 0);
  // Same scale on both axes, row stride w, and no vertical shift, matching how draw_text is
  // expected to rasterise.
  test::rasterize_glyph(ttf, g.coverage.data(), g.coverage.size(), g.w, g.h, g.w, scale, scale, shift, 0.0f, glyph);
  return g;
}

// White on black: each channel of a drawn pixel is its coverage; undrawn
// pixels keep 0, alpha included.
void expect_glyph_at(const Canvas& canvas, const GlyphPicture& g, std::int64_t left, std::int64_t top) {
  for (std::int32_t y = 0; y < canvas.height; ++y) {
    for (std::int32_t x = 0; x < canvas.width; ++x) {
      // 64-bit so that far-off left or top values cannot overflow while locating the pixel in the
      // glyph bitmap.
      const std::int64_t c = x - left, r = y - top;
      std::uint32_t want = 0;
      if (c >= 0 && c < g.w && r >= 0 && r < g.h) {
        const std::uint32_t v = g.coverage[static_cast<std::size_t>(r * g.w + c)];
        // Zero coverage leaves the pixel untouched, so an empty pixel and a drawn pixel can be
        // told apart by alpha.
        if (v != 0) want = v | v << 8 | v << 16 | 0xFF000000u;
      }
      ASSERT_EQ(canvas.pixels[static_cast<std::size_t>(y * canvas.width + x)], want) << x << "," << y;
    }
  }
}

TEST(MenuFontTest, WithoutAFontNothingIsDrawnOrMeasuredAndOnlyHardBreaksWrap) {
  MenuFont none;
  // An odd fill colour makes any stray write visible.
  Canvas canvas = canvas_of(40, 20, 0x12345678u);
  draw_text(canvas, none, 2, 2, "Hello", 16.0f, kWhite);
  EXPECT_EQ(canvas.pixels, canvas_of(40, 20, 0x12345678u).pixels);
  EXPECT_EQ(none.text_width("Hello", 16.0f), 0.0f);
  // With no font every width is 0, so no soft break ever happens; '@' still breaks the line like a
  // newline.
  EXPECT_EQ(none.wrap_text("one two@three", 16.0f, 1.0f), (std::vector<std::string>{"one two", "three"}));
}

TEST(MenuFontTest, LoadDropsThePreviousFontWhateverFollows) {
  MenuFont font;
  EXPECT_TRUE(font.load(test::font_file()));
  EXPECT_FALSE(font.empty());
  // A failed load also clears a font loaded earlier, whether the bytes are junk or empty.
  EXPECT_FALSE(font.load({1, 2, 3}));
  EXPECT_TRUE(font.empty());
  EXPECT_TRUE(font.load(test::font_file()));
  EXPECT_FALSE(font.load({}));
  EXPECT_TRUE(font.empty());
}

TEST(MenuCodePoints, AreLatin1WithWindows1252ForTheC1Bytes) {
  // The string literal is UTF-8. C1 characters map through Windows-1252 where it defines them
  // (0x80 to the euro sign, 0x91 to a left quote, 0x9F to Y with diaeresis); 0x81 and 0x8D, which
  // it leaves undefined, pass through. A real euro sign has no single byte, so it becomes '?'.
  EXPECT_EQ(menu_code_points("A\u0080\u0081\u008D\u0091\u009F\u00A0\u00FF\u20AC\n"),
            (std::vector<std::uint32_t>{'A', 0x20AC, 0x81, 0x8D, 0x2018, 0x0178, 0xA0, 0xFF, '?', '\n'}));
}

TEST(MenuFontTest, TextWidthIsTheScaledAdvancesAndKerningOfTheFontsTables) {
  const std::vector<std::uint8_t> bytes = test::font_file();
  const MenuFont& font = dejavu();
  const TrueTypeFont& ttf = *font.ttf;
  const float px = 23.0f;
  // The pixel size covers the span from ascender to descender. For example, a span of 2000 units
  // at 23 px gives a scale of 0.0115.
  const float scale = px / static_cast<float>(ttf.ascender() - ttf.descender());
  EXPECT_EQ(font.scale(px), scale);
  struct Case {
    std::string text;
    std::vector<std::uint32_t> code_points;
  };
  const std::vector<Case> cases{
      {"AVATAR To", {'A', 'V', 'A', 'T', 'A', 'R', ' ', 'T', 'o'}},
      {"\u0080\u20AC", {0x20AC, '?'}},
      {"a\nb", {'a', '\n', 'b'}},
      {"", {}},
  };
  for (const Case& c : cases) {
    float want = 0;
    // Each glyph adds its scaled advance plus its kerning with the next glyph, in string order; a
    // newline is measured like any other glyph.
    for (std::size_t i = 0; i < c.code_points.size(); ++i) {
      const std::uint32_t glyph = ttf.glyph_index(c.code_points[i]);
      want += static_cast<float>(test::raw_advance(bytes, glyph)) * scale;
      if (i + 1 < c.code_points.size()) {
        want += static_cast<float>(test::raw_kerning(bytes, glyph, ttf.glyph_index(c.code_points[i + 1]))) * scale;
      }
    }
    // Exact float equality, so text_width must add the same terms in the same order.
    EXPECT_EQ(font.text_width(c.text, px), want) << c.text;
  }
  // Kerning is in: "AV" is narrower than "A" and "V" apart.
  EXPECT_LT(font.text_width("AV", px), font.text_width("A", px) + font.text_width("V", px));
}

TEST(DrawText, AGlyphLandsAtItsBoxBelowTheBaselineWithItsCoverage) {
  const MenuFont& font = dejavu();
  const float px = 40.0f;
  const float scale = font.scale(px);
  Canvas canvas = canvas_of(60, 60);
  draw_text(canvas, font, 10, 5, "g", px, kWhite);
  // The baseline is the top y plus the scaled ascender, truncated toward zero.
  const std::int32_t baseline = static_cast<std::int32_t>(5.0f + font.ttf->ascender() * scale);
  const GlyphPicture g = glyph_picture(*font.ttf, font.ttf->glyph_index('g'), scale, 0.0f);
  expect_glyph_at(canvas, g, 10 + g.ix0, baseline + g.iy0);
}

TEST(DrawText, EachGlyphIsRasterisedAtItsOwnSubPixelShift) {
  const MenuFont& font = dejavu();
  const TrueTypeFont& ttf = *font.ttf;
  // A space advance of 2.5 pixels puts the "o" after it at pen 10.5.
  const float space = static_cast<float>(ttf.advance_width(ttf.glyph_index(' ')));
  // This px makes the space advance exactly 2.5 pixels, since space * px / (ascender - descender)
  // = 2.5; at 4x the space is 10 pixels.
  const float px = 2.5f / space * static_cast<float>(ttf.ascender() - ttf.descender());
  const float scale = font.scale(px * 4);
  const float pen = 8.0f + space * scale;
  // At 4x the pen reaches 8 + 10 = 18, a whole pixel.
  ASSERT_NEAR(pen - std::floor(pen), 0.0f, 0.01f);  // 4x: whole pixels
  const float small_scale = font.scale(px);
  const float small_pen = 8.0f + space * small_scale;
  // At 1x the pen reaches 8 + 2.5 = 10.5, half a pixel in.
  ASSERT_NEAR(small_pen - std::floor(small_pen), 0.5f, 0.01f);

  const std::int32_t baseline = static_cast<std::int32_t>(2.0f + ttf.ascender() * small_scale);
  Canvas at_whole = canvas_of(30, 20);
  draw_text(at_whole, font, 10, 2, "o", px, kWhite);
  Canvas at_half = canvas_of(30, 20);
  draw_text(at_half, font, 8, 2, " o", px, kWhite);
  // If draw_text rounded the pen, "o" at 10 and " o" from 8 would match; here they differ.
  EXPECT_NE(at_whole.pixels, at_half.pixels);

  const float fx = std::floor(small_pen);
  // The glyph sits at floor(10.5) = 10 with the remaining 0.5 applied as a sub-pixel shift.
  const GlyphPicture g = glyph_picture(ttf, ttf.glyph_index('o'), small_scale, small_pen - fx);
  expect_glyph_at(at_half, g, static_cast<std::int64_t>(fx) + g.ix0, baseline + g.iy0);
}

TEST(DrawText, ClipsPixelByPixelAtEveryEdge) {
  const MenuFont& font = dejavu();
  const std::string text = "Wide WAVE text, clipped";
  const float px = 30.0f;
  Canvas wide = canvas_of(500, 80);
  draw_text(wide, font, 40, 20, text, px, kWhite);

  struct Case {
    const char* what;
    std::int32_t x, y;  // where the small canvas's top left lies on the wide one
  };
  // Each case places a 150x30 window over the wide drawing so that it cuts the text on the named
  // sides; "bottom" starts at row 5, so the 30 rows end inside the glyphs.
  for (const Case& c : {Case{"left and right", 47, 20}, Case{"top", 30, 32}, Case{"bottom", 60, 5}}) {
    Canvas small = canvas_of(150, 30);
    // Moving the origin by the window offset should reproduce the same pixels as the wide canvas,
    // only cut.
    draw_text(small, font, 40 - c.x, 20 - c.y, text, px, kWhite);
    int drawn = 0;
    for (std::int32_t y = 0; y < small.height; ++y) {
      for (std::int32_t x = 0; x < small.width; ++x) {
        const std::uint32_t got = small.pixels[static_cast<std::size_t>(y * small.width + x)];
        const std::uint32_t want = wide.pixels[static_cast<std::size_t>((y + c.y) * wide.width + x + c.x)];
        drawn += got != 0;
        // The pen's fraction may round differently at another x.
        ASSERT_NEAR(got & 0xFF, want & 0xFF, 1) << c.what << " at " << x << "," << y;
        // Coverage may differ by one, which can flip 0 and 1 between undrawn and drawn, so alpha
        // is compared only where the coverage is at least 2.
        if ((want & 0xFF) >= 2 || (got & 0xFF) >= 2) {
          ASSERT_EQ(got >> 24, 0xFFu) << c.what << " at " << x << "," << y;
          ASSERT_EQ(want >> 24, 0xFFu) << c.what << " at " << x << "," << y;
        }
      }
    }
    // Guards against a window that cuts away almost all of the text, which would make the
    // comparison empty.
    EXPECT_GT(drawn, 100) << c.what;
  }

  // Rows wholly above or below, or a line wholly left or right: no change.
  for (auto [x, y] : {std::pair{0, -200}, std::pair{0, 400}, std::pair{-3000, 0}, std::pair{900, 0}}) {
    Canvas c = canvas_of(100, 50, 7);
    draw_text(c, font, x, y, text, px, kWhite);
    EXPECT_EQ(c.pixels, canvas_of(100, 50, 7).pixels) << x << "," << y;
  }
}

TEST(DrawText, HostileSizesDrawOnlyWhatFitsTheCanvas) {
  const MenuFont& font = dejavu();
  // Zero, negative, huge, infinite and NaN sizes; every pixel must be either untouched or fully
  // opaque.
  for (float px : {0.0f, -20.0f, 1e9f, 3e38f, std::numeric_limits<float>::infinity(),
                   std::numeric_limits<float>::quiet_NaN()}) {
    Canvas c = canvas_of(64, 48);
    draw_text(c, font, 5, 5, "M@", px, kWhite);
    for (std::uint32_t p : c.pixels) ASSERT_TRUE(p == 0 || (p >> 24) == 0xFF) << px;
  }
  // At the int32 extremes, adding glyph offsets must not wrap the text back onto the canvas.
  for (auto [x, y] : {std::pair{2147483647, 2147483647}, std::pair{-2147483647 - 1, -2147483647 - 1}}) {
    Canvas c = canvas_of(64, 48);
    draw_text(c, font, x, y, "M", 40.0f, kWhite);
    EXPECT_EQ(c.pixels, canvas_of(64, 48).pixels);
  }
}

TEST(WrapText, BreaksBetweenWordsWhereTheWidthRequires) {
  const MenuFont& font = dejavu();
  const float px = 16.0f;
  // The exact width of "alpha beta"; the cases test both sides of this boundary.
  const float both = font.text_width("alpha beta", px);
  struct Case {
    const char* text;
    float max_width;
    std::vector<std::string> lines;
  };
  // An empty text gives no lines, and a trailing newline adds none. Runs of spaces collapse and
  // are trimmed. One float step below the width forces a break. A word wider than the limit keeps
  // a line to itself. '@' and '\n' both break, and an empty line between them is kept. Tab and CR
  // do not break.
  const std::vector<Case> cases{
      {"", 1000, {}},
      {"\n", 1000, {""}},
      {"\nword", 1000, {"", "word"}},
      {"word\n", 1000, {"word"}},
      {"  alpha  beta  ", 1000, {"alpha beta"}},
      {"alpha beta", both, {"alpha beta"}},
      {"alpha beta", std::nextafter(both, 0.0f), {"alpha", "beta"}},
      {"alpha beta gamma", both, {"alpha beta", "gamma"}},
      {"a extraordinarily b", 20, {"a", "extraordinarily", "b"}},
      {"one@two\n\nthree", 1000, {"one", "two", "", "three"}},
      {"tab\there\rcr", 1000, {"tab\there\rcr"}},
  };
  for (const Case& c : cases) EXPECT_EQ(font.wrap_text(c.text, px, c.max_width), c.lines) << c.text;
}

Image picture(std::uint32_t width, std::uint32_t height, std::uint32_t pixel) {
  Image image;
  image.width = width;
  image.height = height;
  // size_t first, so width * height is not computed in 32 bits.
  image.pixels.assign(std::size_t{width} * height, pixel);
  return image;
}

TEST(Blit, BlendsByAlphaTimesOpacity) {
  struct Case {
    const char* what;
    std::uint32_t canvas_pixel, image_pixel;
    float opacity;
    std::uint32_t result;
  };
  // The canvas moves toward the image by alpha/255 times the opacity, and the result is always
  // opaque unless the image alpha is 0. For example, "towards darker" with alpha 0x80: 200 * (1 -
  // 128/255) is about 99.6, which gives 0x64. An opacity of 8 times alpha 0x40 exceeds 1 and
  // copies outright.
  const std::vector<Case> cases{
      {"opaque copies exactly", 0x00000000u, 0xFF102030u, 1.0f, 0xFF102030u},
      {"opaque over anything", 0x11223344u, 0xFFABCDEFu, 1.0f, 0xFFABCDEFu},
      {"alpha 128 white over black", 0x00000000u, 0x80FFFFFFu, 1.0f, 0xFF808080u},
      {"alpha 0 leaves the canvas", 0x11223344u, 0x00FFFFFFu, 1.0f, 0x11223344u},
      {"opacity halves", 0xFF000000u, 0xFFFFFFFFu, 0.5f, 0xFF808080u},
      {"opacity 0 still sets alpha", 0x00445566u, 0xFFFFFFFFu, 0.0f, 0xFF445566u},
      {"opacity above 1 copies", 0x00000000u, 0x40C08040u, 8.0f, 0xFFC08040u},
      {"towards darker", 0xFFC8C8C8u, 0x80000000u, 1.0f, 0xFF646464u},
  };
  for (const Case& c : cases) {
    Canvas canvas = canvas_of(1, 1, c.canvas_pixel);
    blit(canvas, picture(1, 1, c.image_pixel), 0, 0, c.opacity);
    EXPECT_EQ(canvas.pixels[0], c.result) << c.what << fmt::format(" {:08x}", canvas.pixels[0]);
  }
}

TEST(Blit, ClipsAtEveryEdgeAndIgnoresPicturesWithoutPixels) {
  Image image = picture(4, 3, 0);
  // Every pixel is opaque with its own value i + 1, so the expected value shows which image pixel
  // landed where.
  for (std::uint32_t i = 0; i < 12; ++i) image.pixels[i] = 0xFF000000u | (i + 1);
  struct Case {
    std::int32_t x, y;
  };
  // The cases cover each edge, fully outside, fully inside, and int32 extremes where x + width
  // must not wrap.
  for (const Case& c : {Case{-2, -1}, Case{3, 2}, Case{-10, 0}, Case{0, 5}, Case{1, 1}, Case{-2147483647 - 1, 0},
                        Case{2147483647, 2147483647}}) {
    Canvas canvas = canvas_of(5, 4);
    blit(canvas, image, c.x, c.y, 1.0f);
    for (std::int32_t y = 0; y < 4; ++y) {
      for (std::int32_t x = 0; x < 5; ++x) {
        // 64-bit, because x minus INT32_MIN overflows int32.
        const std::int64_t ix = std::int64_t{x} - c.x, iy = std::int64_t{y} - c.y;
        const bool inside = ix >= 0 && ix < 4 && iy >= 0 && iy < 3;
        EXPECT_EQ(canvas.pixels[static_cast<std::size_t>(y * 5 + x)],
                  inside ? 0xFF000000u | static_cast<std::uint32_t>(iy * 4 + ix + 1) : 0u)
            << c.x << "," << c.y << " at " << x << "," << y;
      }
    }
  }
  Image short_pixels = picture(4, 3, 0xFFFFFFFFu);
  // 11 pixels for a 4x3 image: blit must draw nothing rather than read past the end; an empty
  // Image also draws nothing.
  short_pixels.pixels.resize(11);
  Canvas canvas = canvas_of(5, 4);
  blit(canvas, short_pixels, 0, 0, 1.0f);
  blit(canvas, Image{}, 0, 0, 1.0f);
  EXPECT_EQ(canvas.pixels, canvas_of(5, 4).pixels);
}

TEST(BlendRect, MovesTheClippedRectangleTowardsTheColour) {
  struct Case {
    const char* what;
    std::int32_t x, y, w, h;
    float factor;
    std::uint32_t inside;
  };
  // The low byte is red, and the starting alpha is 0.
  const std::uint32_t start = 0x00C86432u;  // r 0x32, g 0x64, b 0xC8
  // The colour's alpha byte 0x11 is ignored. Half way: red 50 + 205 * 0.5 = 152.5 gives 0x99. At
  // factor 3 each channel extrapolates and is clamped: red 665 becomes 0xFF, green 100 + 28 * 3 =
  // 184 = 0xB8, and blue 200 - 600 becomes 0. A negative width draws nothing; in the huge case x +
  // w is -1, so nothing is inside.
  const std::vector<Case> cases{
      {"factor 0 keeps colours, sets alpha", 1, 1, 2, 2, 0.0f, 0xFFC86432u},
      {"factor 1 fills", 1, 1, 2, 2, 1.0f, 0xFF0080FFu},
      {"half way", 1, 1, 2, 2, 0.5f, 0xFF647299u},
      {"beyond 1 clamps", 1, 1, 2, 2, 3.0f, 0xFF00B8FFu},
      {"clipped at the top left", -5, -5, 7, 7, 1.0f, 0xFF0080FFu},
      {"clipped at the bottom right", 3, 2, 100, 100, 1.0f, 0xFF0080FFu},
      {"negative size", 2, 2, -2, 3, 1.0f, 0},
      {"huge", -2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647, 1.0f, 0},
  };
  for (const Case& c : cases) {
    Canvas canvas = canvas_of(4, 3, start);
    blend_rect(canvas, c.x, c.y, c.w, c.h, 0x110080FFu, c.factor);
    for (std::int32_t y = 0; y < 3; ++y) {
      for (std::int32_t x = 0; x < 4; ++x) {
        const bool inside = c.w > 0 && x >= c.x && y >= c.y && std::int64_t{x} < std::int64_t{c.x} + c.w &&
                            std::int64_t{y} < std::int64_t{c.y} + c.h;
        EXPECT_EQ(canvas.pixels[static_cast<std::size_t>(y * 4 + x)], inside ? c.inside : start)
            << c.what << " at " << x << "," << y;
      }
    }
  }
}

// ---- The menu's resources and its font -------------------------------------

// A menu program whose form "TData" holds the given object and property.
std::vector<std::uint8_t> program_with(const std::string& object, const std::string& property,
                                       const std::vector<std::uint8_t>& data, bool binary = true) {
  test::DfmWriter form;
  form.object("TData", "Data").name("");
  form.object("TPanel", "Holder").name("");
  form.object("TFontHolder", object).name(property);
  const std::string text(data.begin(), data.end());
  if (binary) {
    form.binary(text);
  } else {
    form.string(text);
  }
  form.name("").end().end().end();
  test::PeBuilder b;
  b.resources = {{"TDATA", 0, 10, 0x409, form.bytes()}};
  b.classes = {{"TData", ""}};
  return b.build().bytes;
}

std::vector<std::uint8_t> with_prefix(const std::vector<std::uint8_t>& font) {
  // Four arbitrary bytes that the loader must skip before the font data starts.
  return test::ByteWriter().u8(1).u8(2).u8(3).u8(4).raw(font).bytes();
}

TEST(LoadMenuFont, TakesTheDataOfMenuFont1WithoutItsFirstFourBytes) {
  const std::vector<std::uint8_t> font = test::font_file();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> program;
    bool loads;
  };
  // Object and property names match case-sensitively; only binary data counts; the data must still
  // be a font once the four bytes are dropped, so an unprefixed font fails.
  const std::vector<Case> cases{
      {"the font", program_with("MenuFont1", "Data", with_prefix(font)), true},
      {"other object name", program_with("menufont1", "Data", with_prefix(font)), false},
      {"other property name", program_with("MenuFont1", "data", with_prefix(font)), false},
      {"a string value", program_with("MenuFont1", "Data", with_prefix({'a', 'b'}), false), false},
      {"four bytes", program_with("MenuFont1", "Data", {0, 1, 0, 0}), false},
      {"not a font", program_with("MenuFont1", "Data", with_prefix({0, 1, 0, 0, 9, 9, 9})), false},
      {"font without the prefix", program_with("MenuFont1", "Data", font), false},
  };
  for (const Case& c : cases) {
    DelphiProgram prog;
    ASSERT_TRUE(prog.load_bytes(c.program)) << c.what;
    const MenuFont loaded = load_menu_font(prog);
    EXPECT_EQ(!loaded.empty(), c.loads) << c.what;
    if (c.loads) {
      // The loaded font measures text exactly like the reference font.
      EXPECT_EQ(loaded.text_width("Menu", 20.0f), dejavu().text_width("Menu", 20.0f));
    }
  }
  DelphiProgram no_form;
  test::PeBuilder b;
  // A program with no TData form yields an empty font rather than an error.
  b.resources = {{"TOTHER", 0, 10, 0x409, test::DfmWriter().object("TOther", "o").name("").end().bytes()}};
  ASSERT_TRUE(no_form.load_bytes(b.build().bytes));
  EXPECT_TRUE(load_menu_font(no_form).empty());
}

TEST(OpenMenuResources, NeedsTheMenuFolderProgramAndArchive) {
  const std::vector<std::uint8_t> program = program_with("MenuFont1", "Data", with_prefix(test::font_file()));
  struct Case {
    const char* what;
    bool menu_archive;
    bool program;
    std::string menu_folder;
    std::string message;
  };
  // The menu folder is found regardless of case ("menudata"), but messages name paths in their
  // canonical spelling. A missing program is reported before a missing archive.
  const std::vector<Case> cases{
      {"everything", true, true, "menudata", ""},
      {"no program", true, false, "MenuData", "menu: cannot read MenuData/Menu.exe: No such file or directory"},
      {"no archive", false, true, "MenuData", "menu: cannot read MenuData/MenuRcs: MenuRcs.IMG: No such file or directory"},
      {"no menu folder", false, false, "", "menu: cannot read MenuData/Menu.exe: No such file or directory"},
  };
  for (const Case& c : cases) {
    test::TempDir tmp;
    test::GameFolderOptions options;
    options.with_menu_archive = c.menu_archive;
    options.menu_data = c.menu_folder.empty() ? "MenuData" : c.menu_folder;
    test::GameFolder game(tmp.path(), options);
    // Written as MENU.EXE and still found, so the program lookup ignores case.
    if (c.program && !c.menu_folder.empty()) game.add_file(c.menu_folder + "/MENU.EXE", program);
    if (!c.menu_folder.empty()) {
      game.add_text(c.menu_folder + "/menucaps.ini", "[Caps]\nTitle=Torvane\n");
      game.add_file(c.menu_folder + "/Both.TGA", test::tga_bytes(1, 1, {0xFF00FF00}));
      game.add_file(c.menu_folder + "/Folder.tga", test::tga_bytes(2, 1, {0xFF00FF00, 0xFF00FF00}));
    }
    // both.tga exists in the archive and, with a different pixel, in the folder, so the pixel read
    // later shows which source won.
    game.add_menu_entry("pic.bmp", {1, 2, 3});
    game.add_menu_entry("both.tga", test::tga_bytes(1, 1, {0xFF0000FF}));
    game.write();
    MenuResources res;
    EXPECT_EQ(open_menu_resources(res, game.game_dir()), c.message) << c.what;
    if (!c.message.empty()) continue;
    // The directory keeps the on-disk spelling of the folder.
    EXPECT_EQ(res.source.dir, game.game_dir() + "/menudata");
    ASSERT_TRUE(res.prog);
    ASSERT_TRUE(res.source.archive);
    ASSERT_TRUE(res.caps);
    EXPECT_EQ(res.caps->get_string("caps", "title", ""), "Torvane");
    // No picture is cached until one is asked for; the two lookups below leave two entries.
    EXPECT_TRUE(res.images.images.empty());
    // Pictures come from the archive first, then from the folder.
    const SharedImage both = res.picture("BOTH.tga");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->pixels[0], 0xFF0000FFu);
    const SharedImage folder = res.picture("folder.TGA");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->width, 2u);
    EXPECT_EQ(res.images.images.size(), 2u);
    EXPECT_FALSE(load_menu_font(*res.prog).empty());
  }
  // MenuCaps.ini is optional.
  test::TempDir tmp;
  test::GameFolder game(tmp.path());
  game.add_file("MenuData/Menu.exe", program);
  game.write();
  MenuResources res;
  EXPECT_EQ(open_menu_resources(res, game.game_dir()), "");
  ASSERT_TRUE(res.caps);
  // With no caps file, caps still exists and holds no lines.
  EXPECT_TRUE(res.caps->lines.empty());
}

// ---- The whole picture against its golden PNG --------------------------------

TEST(MenuDrawingGolden, TextPicturesAndShadesMatchTheStoredPicture) {
  const MenuFont& font = dejavu();
  Canvas canvas = canvas_of(240, 96);
  blend_rect(canvas, 0, 0, 240, 96, 0x402010u, 1.0f);
  // Lightens the right half 35% toward white over the dark background.
  blend_rect(canvas, 120, 0, 120, 96, 0xFFFFFFu, 0.35f);
  Image sprite = picture(24, 24, 0);
  for (std::uint32_t y = 0; y < 24; ++y) {
    for (std::uint32_t x = 0; x < 24; ++x) {
      // Alpha ramps diagonally, from 0 at the top left to (23 + 23) * 255 / 46 = 255 at the bottom
      // right.
      const std::uint32_t alpha = (x + y) * 255 / 46;
      // Red rises with x and green with y, in steps of 10; blue stays at 0x80.
      sprite.pixels[y * 24 + x] = alpha << 24 | (x * 10) | (y * 10) << 8 | 0x80u << 16;
    }
  }
  blit(canvas, sprite, 204, 64, 1.0f);
  // The second copy hangs 6 pixels off the left edge and is blended at 60% opacity.
  blit(canvas, sprite, -6, 70, 0.6f);
  draw_text(canvas, font, 4, 2, "AVATAR To Wy", 22.0f, 0x00FFFFu);
  // The bytes include Windows-1252 punctuation (0x80, 0x93, 0x94) as well as Latin-1 letters.
  draw_text(canvas, font, 6, 30, latin1_to_string(std::string_view("Caf\xe9 \x80 5 \x93quote\x94 \xdf\xe6")), 14.0f,
            0xE0E0E0u);
  // This text runs past the 240-pixel right edge.
  draw_text(canvas, font, 150, 48, "clipped at the edge", 13.0f, 0x40FF40u);
  blend_rect(canvas, 4, 70, 90, 20, 0x000000u, 0.5f);
  draw_text(canvas, font, 8, 72, "shade", 12.5f, 0xFFFFFFu);
  // check_golden returns an empty string when the pixels match the stored picture, and a
  // description of the difference otherwise.
  const std::string problem = test::check_golden("menu_text.png", canvas.pixels, canvas.width, canvas.height);
  EXPECT_EQ(problem, "");
}

}  // namespace
}  // namespace torvane
