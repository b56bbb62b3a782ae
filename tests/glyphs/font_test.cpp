/*
 * Tests the TrueType reader against hand-built bytes, against tables read raw and against
 * FreeType. font_offset_for_index and TrueTypeFont::open locate a font in plain files and
 * collections, and metrics, kerning and outlines are checked against the font's own tables.
 * freetype_decompose and FreeTypeFace give FreeType's vertices and control box for the same input,
 * and same_outline compares those with a GlyphOutline. with_glyph_records and composite_record
 * rebuild a font with new glyph records, so composites, bearings, damaged bytes and deep nesting
 * can each be compared with FreeType's loader.
 */
#include "glyphs/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "support/bytes.h"
#include "support/cpu_clock.h"
#include "support/font_oracle.h"
#include "support/font_writer.h"
#include "support/glyph_raster.h"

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
  // Each case gives the bytes, the font index asked for and the offset expected; none means the
  // input is refused.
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
  // hhea holds the ascender and descender as big-endian signed values at bytes 4 and 6.
  EXPECT_EQ(font->ascender(), static_cast<std::int16_t>(hhea[4] << 8 | hhea[5]));
  EXPECT_EQ(font->descender(), static_cast<std::int16_t>(hhea[6] << 8 | hhea[7]));

  // Letters, space, period and code points past one byte (Latin-1, euro, Cyrillic) must all map to
  // real glyphs whose advances match hmtx.
  for (char32_t ch : std::u32string(U"AVijmW .\u00e9\u20ac\u0416")) {
    const std::uint32_t glyph = font->glyph_index(ch);
    EXPECT_NE(glyph, 0u) << std::hex << unsigned(ch);
    EXPECT_EQ(font->advance_width(glyph), test::raw_advance(bytes, glyph)) << std::hex << unsigned(ch);
  }
  // A C1 control and the top code point are expected to map to glyph 0.
  EXPECT_EQ(font->glyph_index(0x81), 0u);
  EXPECT_EQ(font->glyph_index(0x10FFFF), 0u);

  int kerned = 0;
  for (const char* pair : {"AV", "To", "LT", "Ty", "Av", "r.", "ab", "oo", "F,", "Yo"}) {
    // kerning takes characters while raw_kerning takes glyph indices, so the reader's own
    // character-to-glyph mapping is part of what is compared.
    const std::int32_t k = font->kerning(static_cast<unsigned char>(pair[0]), static_cast<unsigned char>(pair[1]));
    EXPECT_EQ(k, test::raw_kerning(bytes, font->glyph_index(static_cast<unsigned char>(pair[0])),
                                   font->glyph_index(static_cast<unsigned char>(pair[1]))))
        << pair;
    kerned += k != 0;
  }
  // At least three pairs must be nonzero, so a reader that only returns zeros cannot pass.
  EXPECT_GE(kerned, 3);
  // A character with no glyph kerns by 0.
  EXPECT_EQ(font->kerning('A', 0x10FFFF), 0);
}

TEST(TrueTypeFont, OutlinesHaveMovesLinesAndCurvesInsideTheirBox) {
  auto font = TrueTypeFont::open(test::font_file());
  ASSERT_TRUE(font);
  const GlyphOutline space = font->glyph_outline(font->glyph_index(' '));
  // A space has no contours, so it has no box and no vertices.
  EXPECT_FALSE(space.box);
  EXPECT_TRUE(space.vertices.empty());
  EXPECT_FALSE(test::glyph_box(*font, font->glyph_index(' ')));

  // "o": two closed contours of quadratic curves.
  const GlyphOutline o = font->glyph_outline(font->glyph_index('o'));
  ASSERT_TRUE(o.box);
  ASSERT_FALSE(o.vertices.empty());
  EXPECT_EQ(o.vertices.front().type, kVertexMove);
  int moves = 0, curves = 0;
  // The bounds start at the extremes of int16, so the first point sets each of them.
  std::int16_t min_x = 32767, max_x = -32768, min_y = 32767, max_y = -32768;
  FontVertex start;
  for (std::size_t i = 0; i < o.vertices.size(); ++i) {
    const FontVertex& v = o.vertices[i];
    moves += v.type == kVertexMove;
    curves += v.type == kVertexCurve;
    // The control point of a quadratic curve counts toward the extent, because the box is expected
    // to cover control points too.
    std::vector<std::pair<std::int16_t, std::int16_t>> points{{v.x, v.y}};
    if (v.type == kVertexCurve) points.emplace_back(v.cx, v.cy);
    for (auto [x, y] : points) {
      min_x = std::min(min_x, x), max_x = std::max(max_x, x);
      min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
    if (v.type == kVertexMove) start = v;
    // A contour ends at the last vertex or just before the next move, and its end must return to
    // the move's point.
    const bool contour_ends = i + 1 == o.vertices.size() || o.vertices[i + 1].type == kVertexMove;
    if (contour_ends) {
      EXPECT_TRUE(v.x == start.x && v.y == start.y) << "contour not closed at " << i;
    }
  }
  EXPECT_EQ(moves, 2);
  EXPECT_GT(curves, 8);
  // The box must be exactly the extent of all on-curve and control points.
  EXPECT_EQ(min_x, o.box->x0);
  EXPECT_EQ(max_x, o.box->x1);
  EXPECT_EQ(min_y, o.box->y0);
  EXPECT_EQ(max_y, o.box->y1);
  EXPECT_EQ(test::glyph_box(*font, font->glyph_index('o'))->x1, o.box->x1);
}

TEST(TrueTypeFont, RefusesWhatIsNotAFontAndOpensACollection) {
  const std::vector<std::uint8_t> good = test::font_file();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // A TrueType signature and a table count of 9 over zeros, so the directory lists no usable
  // tables.
  std::vector<std::uint8_t> garbage = ByteWriter().u32be(0x00010000).u16be(9).zeros(500).bytes();
  // The font's offset, 1000, lies past the 16 bytes the file has.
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
  // The collection wraps the same font, so every query must agree with the plain file.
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
  // FontVertex holds 16-bit coordinates, so FreeType's wider values are clamped into range, and
  // the reader must clamp the same way.
  const auto clamp16 = [](FT_Pos v) { return static_cast<std::int16_t>(std::clamp<FT_Pos>(v, -32768, 32767)); };
  struct Sink {
    std::vector<FontVertex>* out;
    std::int16_t (*clamp)(FT_Pos);
  };
  // The lambda is captureless and static so the plain function pointers in funcs can call it; user
  // carries the Sink.
  static const auto add = [](void* user, std::uint8_t type, const FT_Vector* to, const FT_Vector* c0,
                             const FT_Vector* c1) {
    auto* sink = static_cast<Sink*>(user);
    FontVertex v{type, sink->clamp(to->x), sink->clamp(to->y)};
    if (c0 != nullptr) v.cx = sink->clamp(c0->x), v.cy = sink->clamp(c0->y);
    if (c1 != nullptr) v.cx1 = sink->clamp(c1->x), v.cy1 = sink->clamp(c1->y);
    sink->out->push_back(v);
    return 0;
  };
  // Move, line, conic and cubic callbacks; shift and delta of 0 leave the coordinates as they are.
  static const FT_Outline_Funcs funcs{
      [](const FT_Vector* to, void* user) { return add(user, kVertexMove, to, nullptr, nullptr); },
      [](const FT_Vector* to, void* user) { return add(user, kVertexLine, to, nullptr, nullptr); },
      [](const FT_Vector* c, const FT_Vector* to, void* user) { return add(user, kVertexCurve, to, c, nullptr); },
      [](const FT_Vector* c0, const FT_Vector* c1, const FT_Vector* to, void* user) {
        return add(user, kVertexCubic, to, c0, c1);
      },
      0, 0};
  Decomposed d;
  // The unary plus turns the captureless lambda into the function pointer that Sink stores.
  Sink sink{&d.vertices, +clamp16};
  // FT_Outline_Decompose takes a non-const outline and returns 0 on success.
  d.ok = FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &funcs, &sink) == 0;
  return d;
}

bool same_vertices(const std::vector<FontVertex>& a, const std::vector<FontVertex>& b) {
  // The four-iterator form also fails when the two lengths differ.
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
    // Each outline has 1 to 4 contours of 1 to 9 points; x spans ±45000, past int16, so clamping
    // is exercised.
    const int n_contours = 1 + static_cast<int>(rng() % 4);
    for (int c = 0; c < n_contours; ++c) {
      const int n = 1 + static_cast<int>(rng() % 9);
      for (int i = 0; i < n; ++i) {
        points.push_back({static_cast<FT_Pos>(rng() % 90001) - 45000, static_cast<FT_Pos>(rng() % 2001) - 1000});
        // Five times in seven the tag is 0 or 1, otherwise 0 to 3, which brings in cubic and
        // unknown tags; one time in five, bits above the low two are set as well.
        tags.push_back(static_cast<char>((rng() % 7 < 5 ? rng() % 2 : rng() % 4) | (rng() % 5 == 0 ? 0x1C : 0)));
      }
      // Each contour entry is the index of its last point.
      contours.push_back(static_cast<short>(points.size() - 1));
    }
    FT_Outline outline{};
    outline.n_contours = static_cast<short>(contours.size());
    outline.n_points = static_cast<short>(points.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = contours.data();
    std::vector<FontVertex> ours;
    // Success and vertices must both match even when reading fails, so partial output is compared
    // too.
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

}

// FreeType's own unscaled outline of a glyph: none when its loader gives no
// points.
struct FreeTypeOutline {
  std::optional<GlyphBox> box;
  std::vector<FontVertex> vertices;
};

class FreeTypeFace {
 public:
  explicit FreeTypeFace(const std::vector<std::uint8_t>& bytes) {
    if (FT_Init_FreeType(&library_) != 0) return;
    // On failure face_ is left null, which callers check through face().
    if (FT_New_Memory_Face(library_, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face_) != 0) face_ = nullptr;
  }
  ~FreeTypeFace() {
    // The face is freed before the library it was made from.
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  FT_Face face() const { return face_; }

  FreeTypeOutline outline(std::uint32_t glyph) const {
    FreeTypeOutline out;
    // Unscaled font units with no hinting, bitmaps or transform: the same units the reader works
    // in.
    const FT_Int32 flags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM;
    if (FT_Load_Glyph(face_, glyph, flags) != 0) return out;
    const FT_Outline& o = face_->glyph->outline;
    // A failed load, a non-outline format, or an outline without points or contours gives neither
    // a box nor vertices.
    if (face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE || o.n_points <= 0 || o.n_contours <= 0) return out;
    FT_BBox cbox;
    // The control box spans control points too.
    FT_Outline_Get_CBox(&face_->glyph->outline, &cbox);
    const auto clamp16 = [](FT_Pos v) { return static_cast<std::int16_t>(std::clamp<FT_Pos>(v, -32768, 32767)); };
    out.box = GlyphBox{clamp16(cbox.xMin), clamp16(cbox.yMin), clamp16(cbox.xMax), clamp16(cbox.yMax)};
    const Decomposed d = freetype_decompose(o);
    // The box stays even when decomposition fails; only the vertices are dropped.
    if (d.ok) out.vertices = d.vertices;
    return out;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

bool same_outline(const GlyphOutline& ours, const FreeTypeOutline& theirs) {
  // Both must have a box or neither, with equal corners, before the vertices are compared.
  if (ours.box.has_value() != theirs.box.has_value()) return false;
  if (ours.box && (ours.box->x0 != theirs.box->x0 || ours.box->y0 != theirs.box->y0 ||
                   ours.box->x1 != theirs.box->x1 || ours.box->y1 != theirs.box->y1)) {
    return false;
  }
  return same_vertices(ours.vertices, theirs.vertices);
}

// The reader takes TrueType outlines from the 'glyf' table itself; every
// glyph of the fonts at hand (simple and composite glyphs, empty ones) comes
// out as FreeType's loader gives it, also when each is read into the outline
// the glyph before it was read into.
TEST(GlyphOutline, IsWhatFreeTypesLoaderGivesForEveryGlyph) {
  for (const char* name : {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSansMono", "DejaVuSansMono-Bold", "DejaVuSerif",
                           "DejaVuSerif-Bold"}) {
    const std::vector<std::uint8_t> bytes =
        test::font_file(std::string("/usr/share/fonts/truetype/dejavu/") + name + ".ttf");
    auto font = TrueTypeFont::open(bytes);
    ASSERT_TRUE(font) << name;
    const FreeTypeFace reference(bytes);
    ASSERT_TRUE(reference.face()) << name;
    int outlines = 0;
    GlyphOutline reused;
    // Two indices past the last glyph check that out-of-range glyphs come out the same on both
    // sides, with no outline.
    for (FT_Long glyph = 0; glyph < reference.face()->num_glyphs + 2; ++glyph) {
      const auto g = static_cast<std::uint32_t>(glyph);
      const FreeTypeOutline theirs = reference.outline(g);
      ASSERT_TRUE(same_outline(font->glyph_outline(g), theirs)) << name << " glyph " << glyph;
      // The overload that fills an existing outline must give the same result whatever that
      // outline held.
      font->glyph_outline(g, reused);
      ASSERT_TRUE(same_outline(reused, theirs)) << name << " glyph " << glyph << ", read into the last one's outline";
      outlines += theirs.box.has_value();
    }
    // Guards against a run in which most glyphs are empty on both sides and nothing is really
    // compared.
    EXPECT_GT(outlines, 3000) << name;
  }
}

// An OpenType font with 'CFF ' outlines (left to FreeType's loader) gives
// cubic curves, as FreeType decomposes them, also from inside a collection;
// its metrics and kerning come from the same tables as a TrueType font's.
TEST(GlyphOutline, CffFontsGiveCubicCurves) {
  const std::vector<std::uint8_t> bytes = test::truetype_bytes(test::small_cubic_font());
  // The same checks run once on the plain file and once inside a collection.
  for (const auto& file : {bytes, test::as_collection(bytes)}) {
    auto font = TrueTypeFont::open(file);
    ASSERT_TRUE(font);
    const FreeTypeFace reference(file);
    ASSERT_TRUE(reference.face());
    // The first five glyphs of the written font must match FreeType's loader exactly.
    for (std::uint32_t g = 0; g < 5; ++g) ASSERT_TRUE(same_outline(font->glyph_outline(g), reference.outline(g))) << g;
    const GlyphOutline disc = font->glyph_outline(font->glyph_index('g'));
    ASSERT_TRUE(disc.box);
    EXPECT_EQ(disc.box->x0, 25);
    EXPECT_EQ(disc.box->y1, 500);
    const auto cubics = std::count_if(disc.vertices.begin(), disc.vertices.end(),
                                      [](const FontVertex& v) { return v.type == kVertexCubic; });
    EXPECT_EQ(cubics, 4);
    EXPECT_EQ(font->advance_width(font->glyph_index('g')), 560);
    EXPECT_EQ(font->kerning('A', 'g'), -40);
    EXPECT_FALSE(font->glyph_outline(font->glyph_index(' ')).box);
  }
}

// Damaged glyph records, locations and metrics: whatever the reader makes
// of them is what FreeType makes of them (it leaves to FreeType what it
// does not repeat exactly).
TEST(GlyphOutline, DamagedGlyphsComeOutAsFreeTypeGivesThem) {
  const std::vector<std::uint8_t> good = test::font_file();
  const auto offset_of = [&](const char* tag) {
    // font_table returns a view into the file, so the view's start minus the file's start is the
    // table's offset.
    return static_cast<std::size_t>(test::font_table(good, tag).data() - good.data());
  };
  const std::size_t glyf = offset_of("glyf"), loca = offset_of("loca"), hmtx = offset_of("hmtx");
  const std::size_t loca_size = test::font_table(good, "loca").size();
  const std::size_t hmtx_size = test::font_table(good, "hmtx").size();
  auto font = TrueTypeFont::open(good);
  ASSERT_TRUE(font);
  // Long entries are 4 bytes, one more than the glyph count; otherwise each short 2-byte entry
  // holds half the offset.
  const bool long_loca = loca_size / 4 == static_cast<std::size_t>(FreeTypeFace(good).face()->num_glyphs) + 1;
  const auto location = [&](std::uint32_t g) -> std::size_t {
    const std::uint8_t* p = good.data() + loca + (long_loca ? 4 * g : 2 * g);
    return long_loca ? (std::size_t{p[0]} << 24 | std::size_t{p[1]} << 16 | std::size_t{p[2]} << 8 | p[3])
                     : 2 * (std::size_t{p[0]} << 8 | p[1]);
  };
  // loca has one entry past the last glyph, which marks where that glyph ends.
  const auto glyph_count = static_cast<std::uint32_t>(loca_size / (long_loca ? 4 : 2) - 1);
  // The accented letters are composite glyphs.
  const std::vector<std::uint32_t> chosen{font->glyph_index('a'), font->glyph_index('g'), font->glyph_index(0xE9),
                                          font->glyph_index(0xC5), font->glyph_index(0xF1), font->glyph_index('@')};
  std::mt19937 rng(3);
  for (int round = 0; round < 120; ++round) {
    std::vector<std::uint8_t> bytes = good;
    // Three rounds in four damage one of the chosen glyphs, and every fourth round a random one.
    const std::uint32_t glyph = round % 4 == 3 ? static_cast<std::uint32_t>(rng() % glyph_count)
                                               : chosen[static_cast<std::size_t>(round) % chosen.size()];
    // Locations are read from the undamaged font, so the byte spans chosen stay those of the real
    // records.
    const std::size_t start = location(glyph), size = location(glyph + 1) - start;
    for (int k = 0; k < 1 + round % 3; ++k) {
      // The max keeps the modulus from being zero for an empty glyph.
      std::size_t at = glyf + start + rng() % std::max<std::size_t>(size, 1);
      // The glyph's location, the next one, or its metrics.
      if (round % 10 == 8) at = loca + (long_loca ? 4 : 2) * glyph + rng() % (long_loca ? 8 : 4);
      // Each long metric is 4 bytes; the min keeps the pick inside hmtx for glyphs past its end.
      if (round % 10 == 9) at = std::min(hmtx + 4 * std::size_t{glyph} + rng() % 4, hmtx + hmtx_size - 1);
      const auto flipped = static_cast<std::uint8_t>(bytes[at] ^ (1u << rng() % 8));
      // Half the time a random byte, otherwise one flipped bit.
      bytes[at] = rng() % 2 ? static_cast<std::uint8_t>(rng()) : flipped;
    }
    auto damaged = TrueTypeFont::open(bytes);
    const FreeTypeFace reference(bytes);
    // Only fonts that both sides open are compared; a refusal is not checked here.
    if (!damaged || !reference.face()) continue;
    // The next glyph shares the damaged location, and two chosen glyphs, one of them composite,
    // are checked for damage spilling over.
    for (std::uint32_t g : {glyph, glyph + 1, chosen[0], chosen[2], static_cast<std::uint32_t>(rng() % glyph_count)}) {
      ASSERT_TRUE(same_outline(damaged->glyph_outline(g), reference.outline(g))) << "round " << round << " glyph " << g;
    }
  }
}

// The font with its 'glyf' records of some glyphs replaced (the others kept),
// 'loca' rewritten in the long form and both tables moved to the file's end.
std::vector<std::uint8_t> with_glyph_records(const std::vector<std::uint8_t>& font,
                                             const std::map<std::uint32_t, std::vector<std::uint8_t>>& records) {
  const Bytes glyf = test::font_table(font, "glyf");
  const Bytes loca = test::font_table(font, "loca");
  const Bytes head = test::font_table(font, "head");
  // Low byte of head's location format field; nonzero means long offsets.
  const bool long_loca = head[51] != 0;
  const auto location = [&](std::uint32_t g) {
    ByteCursor c(loca, long_loca ? 4 * std::uint64_t{g} : 2 * std::uint64_t{g});
    return long_loca ? std::uint64_t{c.u32be()} : 2 * std::uint64_t{c.u16be()};
  };
  const std::uint32_t glyphs = static_cast<std::uint32_t>(loca.size() / (long_loca ? 4 : 2) - 1);
  ByteWriter new_glyf, new_loca;
  for (std::uint32_t g = 0; g < glyphs; ++g) {
    // Each entry is where its record starts in the new table.
    new_loca.u32be(static_cast<std::uint32_t>(new_glyf.size()));
    const auto replaced = records.find(g);
    if (replaced != records.end()) {
      new_glyf.raw(replaced->second);
    } else {
      const Bytes old = glyf.subspan(location(g), location(g + 1) - location(g));
      new_glyf.raw(std::vector<std::uint8_t>(old.begin(), old.end()));
    }
    // Pads each record to an even length.
    new_glyf.zeros(new_glyf.size() % 2);
  }
  // The closing entry marks where the last record ends.
  new_loca.u32be(static_cast<std::uint32_t>(new_glyf.size()));

  std::vector<std::uint8_t> out = font;
  // The rewritten loca is in long form, so head must say so.
  out[static_cast<std::size_t>(head.data() - font.data()) + 51] = 1;
  const auto move_table = [&](const char* tag, const std::vector<std::uint8_t>& bytes) {
    // Each moved table starts on a four-byte boundary at the file's end.
    const std::size_t offset = (out.size() + 3) / 4 * 4;
    out.resize(offset);
    out.insert(out.end(), bytes.begin(), bytes.end());
    // The table count is at byte 4, and the 16-byte directory records start at byte 12, with the
    // offset at +8 and the length at +12, both big-endian.
    ByteCursor dir(out, 4);
    const std::uint16_t count = dir.u16be();
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = 12 + 16 * i;
      if (std::memcmp(out.data() + at, tag, 4) != 0) continue;
      for (int b = 0; b < 4; ++b) {
        out[at + 8 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(offset >> (24 - 8 * b));
        out[at + 12 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(bytes.size() >> (24 - 8 * b));
      }
    }
  };
  // The old table bytes stay in the file, but the directory no longer points at them.
  move_table("glyf", new_glyf.bytes());
  move_table("loca", new_loca.bytes());
  return out;
}

struct Component {
  std::uint32_t glyph = 0;
  std::int16_t dx = 0, dy = 0;
  std::uint16_t flags = 0;  // besides the offsets and "more components"
};

// A composite glyph record of unscaled components at offsets given in words.
std::vector<std::uint8_t> composite_record(const std::vector<Component>& components) {
  ByteWriter w;
  // A contour count of -1 marks a composite; the 8 zero bytes are its box.
  w.u16be(0xFFFF).zeros(8);
  for (std::size_t i = 0; i < components.size(); ++i) {
    const Component& k = components[i];
    // 0x0020 tells the reader that another component follows.
    const std::uint16_t more = i + 1 < components.size() ? 0x0020 : 0;
    // 0x0003 makes the two arguments 16-bit words and x/y offsets.
    w.u16be(static_cast<std::uint16_t>(0x0003 | more | k.flags)).u16be(static_cast<std::uint16_t>(k.glyph));
    w.u16be(static_cast<std::uint16_t>(k.dx)).u16be(static_cast<std::uint16_t>(k.dy));
  }
  return w.bytes();
}

// Components moved by their offsets (past 16 bits too), a component whose
// metrics its composite takes, and left side bearings other than the
// glyph's xMin place the outline as FreeType's loader does.
TEST(GlyphOutline, ComponentsAndBearingsAreThoseOfFreeType) {
  const std::vector<std::uint8_t> good = test::font_file();
  auto plain = TrueTypeFont::open(good);
  ASSERT_TRUE(plain);
  const std::uint32_t a = plain->glyph_index('a'), e_acute = plain->glyph_index(0xE9), o = plain->glyph_index('o');
  constexpr std::uint16_t kUseMyMetrics = 0x0200;
  // Glyph 3 nests composites 2 and 1 and takes the metrics of 'o'.
  const std::map<std::uint32_t, std::vector<std::uint8_t>> records{
      {1, composite_record({{a, 37, -12}, {e_acute, 300, 400}})},
      {2, composite_record({{e_acute, -25, 8}, {a, 37, -12, kUseMyMetrics}})},
      {3, composite_record({{2, 5, 5}, {1, -900, 0}, {o, 0, 0, kUseMyMetrics}})},
      // Points moved past 16 bits, which the outline's vertices and box
      // clamp.
      {4, composite_record({{a, 32000, -32767}, {o, -32768, 100}})},
  };
  std::vector<std::uint8_t> bytes = with_glyph_records(good, records);
  // New left side bearings for the letters and the composites.
  const std::size_t hmtx = static_cast<std::size_t>(test::font_table(bytes, "hmtx").data() - bytes.data());
  // The left side bearing is bytes 2 and 3 of each glyph's 4-byte long metric, stored big-endian.
  const std::vector<std::pair<std::uint32_t, int>> bearings{{a, 90}, {e_acute, -40}, {1, 7}, {2, 300}, {3, -1}};
  for (const auto& [glyph, bearing] : bearings) {
    bytes[hmtx + 4 * glyph + 2] = static_cast<std::uint8_t>(bearing >> 8 & 0xFF);
    bytes[hmtx + 4 * glyph + 3] = static_cast<std::uint8_t>(bearing & 0xFF);
  }
  auto font = TrueTypeFont::open(bytes);
  ASSERT_TRUE(font);
  const FreeTypeFace reference(bytes);
  ASSERT_TRUE(reference.face());
  // The plain letters are checked too, since their bearings changed as well.
  for (std::uint32_t g : {a, e_acute, o, 1u, 2u, 3u, 4u}) {
    const FreeTypeOutline theirs = reference.outline(g);
    ASSERT_TRUE(theirs.box) << "glyph " << g;
    ASSERT_TRUE(same_outline(font->glyph_outline(g), theirs)) << "glyph " << g;
  }
}

// The composites of a written font: each is its components' points moved
// by their offsets, as FreeType's loader gives it.
TEST(GlyphOutline, CompositesOfAWrittenFontAreTheirComponentsMoved) {
  const std::vector<std::uint8_t> bytes = test::truetype_bytes(test::small_composite_font());
  auto font = TrueTypeFont::open(bytes);
  ASSERT_TRUE(font);
  const FreeTypeFace reference(bytes);
  ASSERT_TRUE(reference.face());
  for (std::uint32_t g = 0; g < 8; ++g) {
    ASSERT_TRUE(same_outline(font->glyph_outline(g), reference.outline(g))) << "glyph " << g;
  }
  const auto moves = [](const GlyphOutline& o) {
    return std::count_if(o.vertices.begin(), o.vertices.end(), [](const FontVertex& v) { return v.type == kVertexMove; });
  };
  // "é": the square's two contours and the accent, its tip at
  // (220 + 120, 560 + 160).
  const GlyphOutline e_acute = font->glyph_outline(font->glyph_index(0xE9));
  EXPECT_EQ(moves(e_acute), 3);
  ASSERT_TRUE(e_acute.box);
  // The accent tip gives the top: 560 + 160 = 720.
  EXPECT_EQ(e_acute.box->y1, 720);
  EXPECT_EQ(e_acute.box->x1, 500);
  // "@": "é" moved by 40 and the triangle moved left and down.
  const GlyphOutline at = font->glyph_outline(font->glyph_index('@'));
  EXPECT_EQ(moves(at), 4);
  ASSERT_TRUE(at.box);
  EXPECT_EQ(at.box->x0, -300);
  EXPECT_EQ(at.box->y0, -120);
  EXPECT_EQ(at.box->x1, 540);
}

// Composite glyphs whose components are composites of many components again
// take a glyph load per path through them (FreeType's loader follows every
// one): a glyph that needs too many gets no outline, promptly; one of a
// few hundred loads is read as FreeType reads it.
TEST(GlyphOutline, ComponentsFanningOutEndPromptly) {
  const std::vector<std::uint8_t> good = test::font_file();
  auto plain = TrueTypeFont::open(good);
  ASSERT_TRUE(plain);
  const std::uint32_t letter = plain->glyph_index('a');
  // Glyphs 1..6 are each 200 components of the next; 7 has a contour count
  // of 0 and no points; the last component of glyph 1 is the letter.
  std::map<std::uint32_t, std::vector<std::uint8_t>> records;
  // Glyph 6 takes 200 loads, glyph 5 takes 200 × 200 = 40,000, and glyph 1 about 199 × 200^5, so
  // only 7, 6 and the letter are compared with FreeType.
  for (std::uint32_t g = 1; g <= 6; ++g) {
    // Only the glyph is set; the offsets and extra flags stay 0.
    std::vector<Component> components(200, Component{g + 1});
    if (g == 1) components.back().glyph = letter;
    records[g] = composite_record(components);
  }
  // Ten zero bytes give a contour count of 0 and a zero box.
  records[7] = ByteWriter().zeros(10).bytes();
  const std::vector<std::uint8_t> bytes = with_glyph_records(good, records);
  auto font = TrueTypeFont::open(bytes);
  ASSERT_TRUE(font);
  const FreeTypeFace reference(bytes);
  ASSERT_TRUE(reference.face());
  for (std::uint32_t g : {7u, 6u, letter}) {
    ASSERT_TRUE(same_outline(font->glyph_outline(g), reference.outline(g))) << "glyph " << g;
  }
  const auto start = test::thread_cpu_time();
  for (std::uint32_t g : {5u, 1u}) {
    const GlyphOutline outline = font->glyph_outline(g);
    EXPECT_FALSE(outline.box) << "glyph " << g;
    EXPECT_TRUE(outline.vertices.empty()) << "glyph " << g;
  }
  // Refusing both fanned-out glyphs must take under 5 seconds of this thread's CPU time.
  EXPECT_LT(test::thread_cpu_time() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace torvane
