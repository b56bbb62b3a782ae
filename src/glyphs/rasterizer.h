#pragma once
// The glyph rasteriser: flattens a glyph outline into line segments and fills
// it row by row with exact signed-area coverage (no supersampling) into an
// 8-bit coverage bitmap.
//
// Bitmap space: pixels, y downwards. A font-unit point (x, y) maps to
// (x * scale_x + shift_x, -y * scale_y + shift_y); bitmap pixel (i, r) is the
// unit square whose top left is (origin_x + i, origin_y + r) there.

#include <cstddef>
#include <cstdint>
#include <span>

#include "glyphs/font.h"

namespace torvane {

// A caller's bitmap: height rows of width bytes, row r at data + r * stride.
struct CoverageBitmap {
  std::uint8_t* data = nullptr;
  std::size_t length = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t stride = 0;
};

// Float to i32 with saturation; NaN gives 0.
std::int32_t saturate_i32(float v);

// Fills the bitmap with the coverage of the outline, the bitmap's top left at
// (origin_x, origin_y). Nothing is written when the bitmap does not fit its
// length, for an outline without a move, or for a scale that is not finite
// and above 0.
void rasterize_outline(std::span<const FontVertex> vertices, const CoverageBitmap& bitmap, float scale_x,
                       float scale_y, float shift_x, float shift_y, std::int32_t origin_x, std::int32_t origin_y);

}  // namespace torvane
