#pragma once
// Writes small TrueType fonts in code: a few glyphs of straight and
// quadratic contours, a character map and kerning pairs. Much smaller than
// a real font, for fixtures whose structure a test or a fuzzer changes.

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace torvane::test {

struct FontPointSpec {
  std::int16_t x = 0, y = 0;
  bool on_curve = true;  // off: the control point of a quadratic curve
};

struct FontGlyphSpec {
  std::vector<std::vector<FontPointSpec>> contours;  // none: an empty glyph (a space)
  std::uint16_t advance = 600;
};

struct FontSpec {
  std::uint16_t units_per_em = 1000;
  std::int16_t ascender = 800;
  std::int16_t descender = -200;
  std::vector<FontGlyphSpec> glyphs;  // glyph 0 is ".notdef"
  std::map<std::uint32_t, std::uint16_t> characters;  // code point (up to U+FFFF) to glyph
  std::vector<std::tuple<std::uint16_t, std::uint16_t, std::int16_t>> kerning;  // left, right glyph, value
};

// The font file: tables head, hhea, maxp, cmap (format 4), hmtx, loca,
// glyf and kern (format 0) when there are pairs.
std::vector<std::uint8_t> truetype_bytes(const FontSpec& spec);

// A font of four glyphs: ".notdef", a triangle with a curved side for "A",
// a square with a square hole for "g", "e", "M", "n", "u" and "é", and an
// empty space; kerning for "A" before "g".
FontSpec small_font();

}  // namespace torvane::test
