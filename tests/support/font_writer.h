#pragma once
// Writes small TrueType fonts in code: a few glyphs of straight and
// quadratic contours or of other glyphs, a character map and kerning pairs. Much smaller than
// a real font, for fixtures whose structure a test or a fuzzer changes. The
// same glyphs can also be written as an OpenType font with 'CFF ' outlines,
// whose curves are cubic.

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace torvane::test {

struct FontPointSpec {
  std::int16_t x = 0, y = 0;
  // Off: the control point of a quadratic curve; in a cubic font two off
  // points in a row are the controls of a cubic curve.
  bool on_curve = true;
};

// A glyph placed in a composite glyph, moved by (dx, dy).
struct FontComponentSpec {
  std::uint16_t glyph = 0;
  std::int16_t dx = 0, dy = 0;
  bool use_my_metrics = false;  // the composite takes this glyph's metrics
};

struct FontGlyphSpec {
  std::vector<std::vector<FontPointSpec>> contours;  // none: an empty glyph (a space)
  std::vector<FontComponentSpec> components;         // some: a composite glyph (no contours)
  std::uint16_t advance = 600;
};

struct FontSpec {
  std::uint16_t units_per_em = 1000;
  std::int16_t ascender = 800;
  std::int16_t descender = -200;
  std::vector<FontGlyphSpec> glyphs;  // glyph 0 is ".notdef"
  std::map<std::uint32_t, std::uint16_t> characters;  // code point (up to U+FFFF) to glyph
  std::vector<std::tuple<std::uint16_t, std::uint16_t, std::int16_t>> kerning;  // left, right glyph, value
  // An OpenType font ("OTTO") whose outlines are Type 2 charstrings in a
  // 'CFF ' table instead of 'glyf' and 'loca'. Each contour starts on the
  // curve; no composite glyphs.
  bool cubic = false;
};

// The font file: tables head, hhea, maxp, cmap (format 4), hmtx, loca,
// glyf and kern (format 0) when there are pairs; 'CFF ' in place of loca and
// glyf for a cubic font.
std::vector<std::uint8_t> truetype_bytes(const FontSpec& spec);

// A font of four glyphs: ".notdef", a triangle with a curved side for "A",
// a square with a square hole for "g", "e", "M", "n", "u" and "é", and an
// empty space; kerning for "A" before "g".
FontSpec small_font();
// The same with "é" a composite glyph: the square and an accent (a fifth
// glyph) above it, and "@" a composite of that composite and the triangle.
FontSpec small_composite_font();
// A cubic font of the same characters: "A" a triangle with a cubic side,
// "g" and the others a disc of four cubic curves with a square hole.
FontSpec small_cubic_font();

}  // namespace torvane::test
