#include "glyphs/font.h"

#include <gtest/gtest.h>

#include "support/bytes.h"
#include "support/font_oracle.h"

namespace torvane {
namespace {

using test::ByteWriter;

TEST(FontOffsetForIndex, FindsFontZeroOfPlainFilesAndCollections) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::int32_t index;
    std::optional<std::uint32_t> offset;
  };
  const std::vector<Case> cases{
      {"TrueType", ByteWriter().u32be(0x00010000).zeros(8).bytes(), 0, 0u},
      {"Apple 'true'", ByteWriter().raw("true").zeros(8).bytes(), 0, 0u},
      {"OpenType", ByteWriter().raw("OTTO").zeros(8).bytes(), 0, 0u},
      {"plain file, index 1", ByteWriter().u32be(0x00010000).bytes(), 1, std::nullopt},
      {"collection v1", ByteWriter().raw("ttcf").u32be(0x00010000).u32be(2).u32be(40).u32be(900).bytes(), 0, 40u},
      {"collection v2, index 1", ByteWriter().raw("ttcf").u32be(0x00020000).u32be(2).u32be(40).u32be(900).bytes(), 1,
       900u},
      {"collection of no fonts", ByteWriter().raw("ttcf").u32be(0x00010000).u32be(0).bytes(), 0, std::nullopt},
      {"collection shorter than its count", ByteWriter().raw("ttcf").u32be(0x00010000).u32be(9).bytes(), 0,
       std::nullopt},
      {"collection of an unknown version", ByteWriter().raw("ttcf").u32be(0x00030000).u32be(1).u32be(16).bytes(), 0,
       std::nullopt},
      {"negative index", ByteWriter().raw("ttcf").u32be(0x00010000).u32be(1).u32be(16).bytes(), -1, std::nullopt},
      {"Type 1 font", ByteWriter().raw("%!PS-AdobeFont").bytes(), 0, std::nullopt},
      {"three bytes", ByteWriter().u8(0).u8(1).u8(0).bytes(), 0, std::nullopt},
      {"nothing", {}, 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(font_offset_for_index(c.bytes, c.index), c.offset) << c.what;
}

TEST(TrueTypeFont, MetricsAndKerningAreThoseOfTheFontsTables) {
  const std::vector<std::uint8_t> bytes = test::font_file();
  auto font = TrueTypeFont::open(bytes);
  ASSERT_TRUE(font);
  Bytes hhea = test::font_table(bytes, "hhea");
  ASSERT_GE(hhea.size(), 8u);
  EXPECT_EQ(font->ascender(), static_cast<std::int16_t>(hhea[4] << 8 | hhea[5]));
  EXPECT_EQ(font->descender(), static_cast<std::int16_t>(hhea[6] << 8 | hhea[7]));

  for (char32_t ch : std::u32string(U"AVijmW .\u00e9\u20ac\u0416")) {
    const std::uint32_t glyph = font->glyph_index(ch);
    EXPECT_NE(glyph, 0u) << std::hex << unsigned(ch);
    EXPECT_EQ(font->advance_width(glyph), test::raw_advance(bytes, glyph)) << std::hex << unsigned(ch);
  }
  EXPECT_EQ(font->glyph_index(0x81), 0u);
  EXPECT_EQ(font->glyph_index(0x10FFFF), 0u);

  int kerned = 0;
  for (const char* pair : {"AV", "To", "LT", "Ty", "Av", "r.", "ab", "oo", "F,", "Yo"}) {
    const std::int32_t k = font->kerning(static_cast<unsigned char>(pair[0]), static_cast<unsigned char>(pair[1]));
    EXPECT_EQ(k, test::raw_kerning(bytes, font->glyph_index(static_cast<unsigned char>(pair[0])),
                                   font->glyph_index(static_cast<unsigned char>(pair[1]))))
        << pair;
    kerned += k != 0;
  }
  EXPECT_GE(kerned, 3);
  EXPECT_EQ(font->kerning('A', 0x10FFFF), 0);
}

TEST(TrueTypeFont, OutlinesHaveMovesLinesAndCurvesInsideTheirBox) {
  auto font = TrueTypeFont::open(test::font_file());
  ASSERT_TRUE(font);
  const GlyphOutline space = font->glyph_outline(font->glyph_index(' '));
  EXPECT_FALSE(space.box);
  EXPECT_TRUE(space.vertices.empty());
  EXPECT_FALSE(font->glyph_box(font->glyph_index(' ')));

  // "o": two closed contours of quadratic curves.
  const GlyphOutline o = font->glyph_outline(font->glyph_index('o'));
  ASSERT_TRUE(o.box);
  ASSERT_FALSE(o.vertices.empty());
  EXPECT_EQ(o.vertices.front().type, kVertexMove);
  int moves = 0, curves = 0;
  std::int16_t min_x = 32767, max_x = -32768, min_y = 32767, max_y = -32768;
  FontVertex start;
  for (std::size_t i = 0; i < o.vertices.size(); ++i) {
    const FontVertex& v = o.vertices[i];
    moves += v.type == kVertexMove;
    curves += v.type == kVertexCurve;
    std::vector<std::pair<std::int16_t, std::int16_t>> points{{v.x, v.y}};
    if (v.type == kVertexCurve) points.emplace_back(v.cx, v.cy);
    for (auto [x, y] : points) {
      min_x = std::min(min_x, x), max_x = std::max(max_x, x);
      min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
    if (v.type == kVertexMove) start = v;
    const bool contour_ends = i + 1 == o.vertices.size() || o.vertices[i + 1].type == kVertexMove;
    if (contour_ends) {
      EXPECT_TRUE(v.x == start.x && v.y == start.y) << "contour not closed at " << i;
    }
  }
  EXPECT_EQ(moves, 2);
  EXPECT_GT(curves, 8);
  EXPECT_EQ(min_x, o.box->x0);
  EXPECT_EQ(max_x, o.box->x1);
  EXPECT_EQ(min_y, o.box->y0);
  EXPECT_EQ(max_y, o.box->y1);
  EXPECT_EQ(font->glyph_box(font->glyph_index('o'))->x1, o.box->x1);
}

TEST(TrueTypeFont, RefusesWhatIsNotAFontAndOpensACollection) {
  const std::vector<std::uint8_t> good = test::font_file();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> garbage = ByteWriter().u32be(0x00010000).u16be(9).zeros(500).bytes();
  std::vector<std::uint8_t> past_end = ByteWriter().raw("ttcf").u32be(0x00010000).u32be(1).u32be(1000).bytes();
  const std::vector<Case> refused{
      {"empty", {}},
      {"a TrueType signature over zeros", garbage},
      {"the first kilobyte of a font", {good.begin(), good.begin() + 1024}},
      {"a collection whose font lies past the end", past_end},
      {"text", ByteWriter().raw("not a font at all").bytes()},
  };
  for (const Case& c : refused) EXPECT_FALSE(TrueTypeFont::open(c.bytes)) << c.what;

  auto plain = TrueTypeFont::open(good);
  auto collection = TrueTypeFont::open(test::as_collection(good));
  ASSERT_TRUE(plain);
  ASSERT_TRUE(collection);
  EXPECT_EQ(collection->ascender(), plain->ascender());
  const std::uint32_t glyph = collection->glyph_index('g');
  EXPECT_EQ(glyph, plain->glyph_index('g'));
  EXPECT_EQ(collection->advance_width(glyph), plain->advance_width(glyph));
  EXPECT_EQ(collection->glyph_outline(glyph).vertices.size(), plain->glyph_outline(glyph).vertices.size());
}

}  // namespace
}  // namespace torvane
