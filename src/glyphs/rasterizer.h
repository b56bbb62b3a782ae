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
#include <vector>

#include "glyphs/font.h"

namespace torvane {

struct GlyphPoint {
  float x = 0, y = 0;
};

// One non-horizontal segment in bitmap space, y0 < y1. invert is 1 when its
// contour ran from the upper end to the lower end in font space.
struct GlyphEdge {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::int32_t invert = 0;
};

// A flattened outline: all points, and the number of points of each closed
// contour in order.
struct FlatOutline {
  std::vector<GlyphPoint> points;
  std::vector<std::int32_t> contour_lengths;
};

// A caller's bitmap: height rows of width bytes, row r at data + r * stride.
struct CoverageBitmap {
  std::uint8_t* data = nullptr;
  std::size_t length = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t stride = 0;
};

// Curves split at most this deep; deeper pieces add no points.
inline constexpr int kMaxCurveDepth = 16;
// A flattened outline keeps at most this many points; the rest are dropped.
inline constexpr std::size_t kMaxOutlinePoints = std::size_t{1} << 20;

// Float to i32 with saturation; NaN gives 0.
std::int32_t saturate_i32(float v);

// The outline vertices of a reader outline; from an outline that is no
// longer needed they are taken over rather than copied.
std::vector<FontVertex> glyph_vertices(const GlyphOutline& outline);
std::vector<FontVertex> glyph_vertices(GlyphOutline&& outline);

// Appends the flattened points of the quadratic curve p0, control p1, p2.
void tesselate_curve(std::vector<GlyphPoint>& points, float x0, float y0, float x1, float y1, float x2, float y2,
                     float flatness_sq, int depth);
// The same for the cubic curve p0, controls p1 and p2, p3.
void tesselate_cubic(std::vector<GlyphPoint>& points, float x0, float y0, float x1, float y1, float x2, float y2,
                     float x3, float y3, float flatness_sq, int depth);
// Flattens an outline; vertices before the first move belong to no contour
// and are skipped.
FlatOutline flatten_outline(std::span<const FontVertex> vertices, float flatness_sq);

// The order of the edge sort: by y0 ascending, a NaN after every number.
bool edge_before(const GlyphEdge& a, const GlyphEdge& b);
// The quicksort stage of the edge sort: runs of 12 or fewer edges are left
// for sort_edges_insertion. At most O(n log n) for any input.
void sort_edges(std::span<GlyphEdge> edges);
// Insertion sort, equal keys keeping their order.
void sort_edges_insertion(std::span<GlyphEdge> edges);

// The coverage bytes of n columns whose area already holds the row's fill
// sum: |area| x 255 + 0.5, truncated, at most 255, and 0 for NaN. Four
// columns at a time with SSE2 where the target has it (every x86-64), the
// rest as coverage_bytes_plain, which targets without SSE2 use throughout.
void coverage_bytes(const float* area, std::size_t n, std::uint8_t* out);
void coverage_bytes_plain(const float* area, std::size_t n, std::uint8_t* out);

// Fills the bitmap with the coverage of the outline, the bitmap's top left at
// (origin_x, origin_y). Nothing is written when the bitmap does not fit its
// length, for an outline without a move, or for a scale that is not finite
// and above 0.
void rasterize_outline(std::span<const FontVertex> vertices, const CoverageBitmap& bitmap, float scale_x,
                       float scale_y, float shift_x, float shift_y, std::int32_t origin_x, std::int32_t origin_y);

// The glyph's bitmap origin: floor of its box's top left in bitmap space, or
// (0, 0) for a glyph without outline.
void glyph_bitmap_origin(const GlyphOutline& outline, float scale_x, float scale_y, float shift_x, float shift_y,
                         std::int32_t& origin_x, std::int32_t& origin_y);

// Fills out_h rows of out_w bytes (row stride `stride`) of the bitmap with
// the coverage of one glyph of the font.
void rasterize_glyph(const TrueTypeFont& font, std::uint8_t* bitmap, std::size_t length, std::int32_t out_w,
                     std::int32_t out_h, std::int32_t stride, float scale_x, float scale_y, float shift_x,
                     float shift_y, std::uint32_t glyph);

}  // namespace torvane
