// The small fonts of tests/support/font_writer through the font reader: the
// character map, metrics, kerning and outlines come back as written.
#include <gtest/gtest.h>

#include <algorithm>

#include "glyphs/font.h"
#include "support/font_writer.h"

namespace torvane {
namespace {

TEST(SmallFont, ReadsBackAsWritten) {
  const test::FontSpec spec = test::small_font();
  auto font = TrueTypeFont::open(test::truetype_bytes(spec));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->ascender(), 800);
  EXPECT_EQ(font->descender(), -200);
  for (const auto& [code, glyph] : spec.characters) {
    EXPECT_EQ(font->glyph_index(code), glyph) << code;
    EXPECT_EQ(font->advance_width(glyph), spec.glyphs[glyph].advance) << code;
  }
  EXPECT_EQ(font->glyph_index('Z'), 0u);
  EXPECT_EQ(font->kerning('A', 'g'), -40);
  EXPECT_EQ(font->kerning('g', 'A'), 0);

  // "A": a line, a line, then a curve through the off-curve point back to
  // the start; "g": two closed squares; the space has no outline.
  const GlyphOutline a = font->glyph_outline(font->glyph_index('A'));
  ASSERT_EQ(a.vertices.size(), 4u);
  EXPECT_EQ(a.vertices[0].type, kVertexMove);
  EXPECT_EQ(a.vertices[1].type, kVertexLine);
  EXPECT_EQ(a.vertices[3].type, kVertexCurve);
  EXPECT_EQ(a.vertices[3].cx, 300);
  EXPECT_EQ(a.vertices[3].cy, 150);
  ASSERT_TRUE(a.box);
  EXPECT_EQ(a.box->x1, 600);
  EXPECT_EQ(a.box->y1, 700);
  const GlyphOutline g = font->glyph_outline(font->glyph_index('g'));
  EXPECT_EQ(std::count_if(g.vertices.begin(), g.vertices.end(), [](const FontVertex& v) { return v.type == kVertexMove; }),
            2);
  EXPECT_FALSE(font->glyph_outline(font->glyph_index(' ')).box);
}

}  // namespace
}  // namespace torvane
