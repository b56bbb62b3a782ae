#pragma once
// Reference material for the glyph rasteriser and the menu's text: the
// DejaVu Sans font of fonts-dejavu-core, FreeType's own rasteriser as an
// independent coverage oracle, raw reads of the font's tables, and golden
// pictures under tests/golden.

#include <cstdint>
#include <string>
#include <vector>

#include "glyphs/font.h"
#include "glyphs/raster_steps.h"
#include "res/byte_cursor.h"

namespace torvane::test {

inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// The whole font file; throws when it is missing, so the test fails.
std::vector<std::uint8_t> font_file(const std::string& path = kDejaVuSans);

// A bitmap window placed like the rasteriser's: pixel (i, r) is the unit
// square at (origin_x + i, origin_y + r) in scaled, shifted, y-down space.
struct CoverageWindow {
  float scale = 1;
  float shift_x = 0;
  std::int32_t origin_x = 0, origin_y = 0;
  std::int32_t width = 0, height = 0;
};

// FreeType's smooth rasteriser (non-zero winding) on closed polygons given in
// font units (each contour's points in order).
std::vector<std::uint8_t> freetype_polygon_coverage(const std::vector<std::vector<GlyphPoint>>& contours,
                                                    const CoverageWindow& window);
// The same for a glyph of a font file, its unscaled outline taken from
// FreeType directly.
std::vector<std::uint8_t> freetype_glyph_coverage(const std::string& font_path, std::uint32_t glyph,
                                                  const CoverageWindow& window);

// The bytes of a table of a plain TrueType file (empty when it is missing).
Bytes font_table(Bytes font, const char tag[4]);
// Advance width of a glyph read straight from 'hhea' and 'hmtx'.
std::int32_t raw_advance(Bytes font, std::uint32_t glyph);
// Kerning of a glyph pair read straight from the first 'kern' subtable
// (format 0); 0 without one.
std::int32_t raw_kerning(Bytes font, std::uint32_t left, std::uint32_t right);

// The same font as a one-font collection ("ttcf" header, table offsets moved).
std::vector<std::uint8_t> as_collection(const std::vector<std::uint8_t>& font);

// Compares canvas pixels with the golden PNG tests/golden/<name>; with
// TORVANE_UPDATE_GOLDEN=1 in the environment writes it instead. Empty when
// they agree (every channel within `tolerance`, apart from at most
// `allowed_pixels` pixels), else what differs.
std::string check_golden(const std::string& name, const std::vector<std::uint32_t>& pixels, std::int32_t width,
                         std::int32_t height, int tolerance = 1, std::size_t allowed_pixels = 0);

}  // namespace torvane::test
