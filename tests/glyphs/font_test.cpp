#include "glyphs/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <random>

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

// FreeType's own walk over an outline, one callback per segment.
struct Decomposed {
  bool ok = false;
  std::vector<FontVertex> vertices;
};

Decomposed freetype_decompose(const FT_Outline& outline) {
  const auto clamp16 = [](FT_Pos v) { return static_cast<std::int16_t>(std::clamp<FT_Pos>(v, -32768, 32767)); };
  struct Sink {
    std::vector<FontVertex>* out;
    std::int16_t (*clamp)(FT_Pos);
  };
  static const auto add = [](void* user, std::uint8_t type, const FT_Vector* to, const FT_Vector* c0,
                             const FT_Vector* c1) {
    auto* sink = static_cast<Sink*>(user);
    FontVertex v{type, sink->clamp(to->x), sink->clamp(to->y)};
    if (c0 != nullptr) v.cx = sink->clamp(c0->x), v.cy = sink->clamp(c0->y);
    if (c1 != nullptr) v.cx1 = sink->clamp(c1->x), v.cy1 = sink->clamp(c1->y);
    sink->out->push_back(v);
    return 0;
  };
  static const FT_Outline_Funcs funcs{
      [](const FT_Vector* to, void* user) { return add(user, kVertexMove, to, nullptr, nullptr); },
      [](const FT_Vector* to, void* user) { return add(user, kVertexLine, to, nullptr, nullptr); },
      [](const FT_Vector* c, const FT_Vector* to, void* user) { return add(user, kVertexCurve, to, c, nullptr); },
      [](const FT_Vector* c0, const FT_Vector* c1, const FT_Vector* to, void* user) {
        return add(user, kVertexCubic, to, c0, c1);
      },
      0, 0};
  Decomposed d;
  Sink sink{&d.vertices, +clamp16};
  d.ok = FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &funcs, &sink) == 0;
  return d;
}

bool same_vertices(const std::vector<FontVertex>& a, const std::vector<FontVertex>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const FontVertex& x, const FontVertex& y) {
    return x.type == y.type && x.x == y.x && x.y == y.y && x.cx == y.cx && x.cy == y.cy && x.cx1 == y.cx1 &&
           x.cy1 == y.cy1;
  });
}

// The reader walks FreeType's outlines itself; it must give exactly what
// FreeType's decomposition gives: on arbitrary point tags (control points
// first, last, in runs, cubic pairs and broken ones, flag bits above the
// tag) and on every glyph of the font, composite glyphs included.
TEST(OutlineVertices, AreThoseOfFreeTypesDecomposition) {
  std::mt19937 rng(5);
  for (int round = 0; round < 20000; ++round) {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours;
    const int n_contours = 1 + static_cast<int>(rng() % 4);
    for (int c = 0; c < n_contours; ++c) {
      const int n = 1 + static_cast<int>(rng() % 9);
      for (int i = 0; i < n; ++i) {
        points.push_back({static_cast<FT_Pos>(rng() % 90001) - 45000, static_cast<FT_Pos>(rng() % 2001) - 1000});
        tags.push_back(static_cast<char>((rng() % 7 < 5 ? rng() % 2 : rng() % 4) | (rng() % 5 == 0 ? 0x1C : 0)));
      }
      contours.push_back(static_cast<short>(points.size() - 1));
    }
    FT_Outline outline{};
    outline.n_contours = static_cast<short>(contours.size());
    outline.n_points = static_cast<short>(points.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = contours.data();
    std::vector<FontVertex> ours;
    const bool ok = outline_vertices(outline, ours);
    const Decomposed theirs = freetype_decompose(outline);
    ASSERT_EQ(ok, theirs.ok) << round;
    ASSERT_TRUE(same_vertices(ours, theirs.vertices)) << round;
    if (n_contours > 1) {
      // Contour ends out of order (which FreeType's loader never gives) are
      // refused rather than read past.
      std::swap(contours.front(), contours.back());
      ASSERT_FALSE(outline_vertices(outline, ours)) << round;
    }
  }

  const std::vector<std::uint8_t> bytes = test::font_file();
  auto font = TrueTypeFont::open(bytes);
  ASSERT_TRUE(font);
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
  for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph) {
    ASSERT_EQ(FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE), 0);
    const GlyphOutline o = font->glyph_outline(static_cast<std::uint32_t>(glyph));
    const Decomposed theirs = freetype_decompose(face->glyph->outline);
    ASSERT_TRUE(theirs.ok);
    ASSERT_TRUE(same_vertices(o.vertices, theirs.vertices)) << glyph;
    if (o.box) {
      FT_BBox cbox;
      FT_Outline_Get_CBox(&face->glyph->outline, &cbox);
      ASSERT_EQ(o.box->x0, cbox.xMin);
      ASSERT_EQ(o.box->y0, cbox.yMin);
      ASSERT_EQ(o.box->x1, cbox.xMax);
      ASSERT_EQ(o.box->y1, cbox.yMax);
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

}  // namespace
}  // namespace torvane
