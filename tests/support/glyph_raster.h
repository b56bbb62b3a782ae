#pragma once
// The glyph rasteriser as the tests and the glyph fuzz target take it: a
// whole glyph of a font into a bitmap, the reader's outline and box as the
// rasteriser is handed them, and the rasteriser's steps (curve flattening,
// the edge sort and its order) one at a time.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "glyphs/font.h"
#include "glyphs/raster_steps.h"
#include "glyphs/rasterizer.h"
#include "res/byte_cursor.h"

namespace torvane::test {

// The outline vertices of a reader outline with the second control point
// cleared where it is not a cubic curve's; from an outline that is no longer
// needed they are taken over rather than copied.
std::vector<FontVertex> glyph_vertices(const GlyphOutline& outline);
std::vector<FontVertex> glyph_vertices(GlyphOutline&& outline);

// The glyph's bitmap origin: floor of its box's top left in bitmap space, or
// (0, 0) for a glyph without outline.
void glyph_bitmap_origin(const GlyphOutline& outline, float scale_x, float scale_y, float shift_x, float shift_y,
                         std::int32_t& origin_x, std::int32_t& origin_y);

// Fills out_h rows of out_w bytes (row stride `stride`) of the bitmap with
// the coverage of one glyph of the font, the bitmap's top left at the
// glyph's bitmap origin.
void rasterize_glyph(const TrueTypeFont& font, std::uint8_t* bitmap, std::size_t length, std::int32_t out_w,
                     std::int32_t out_h, std::int32_t stride, float scale_x, float scale_y, float shift_x,
                     float shift_y, std::uint32_t glyph);

// The control box of the glyph's outline; none for an empty glyph.
std::optional<GlyphBox> glyph_box(const TrueTypeFont& font, std::uint32_t glyph);

// The code points whose glyphs the glyph benchmarks and checksums take: the
// printable ASCII characters (0x21-0x7E) and the Latin-1 letters (0xC0-0xFF).
std::vector<std::uint32_t> latin_code_points();

// The font's em in font units, from its 'head' table; 0 when that is missing.
float units_per_em(Bytes font);

// Draws each glyph as the canvas does at the scale: its outline from the font
// reader, a zeroed bitmap of its pixel box (shift 0), the rasteriser; the
// outline and the bitmap keep their room from one glyph to the next. The
// number of glyphs drawn (those with an outline); each bitmap is handed to
// `done`.
template <class Done>
std::size_t draw_glyphs(const TrueTypeFont& font, std::span<const std::uint32_t> glyphs, float scale, Done&& done);

// Appends the flattened points of the quadratic curve p0, control p1, p2.
void tesselate_curve(std::vector<GlyphPoint>& points, float x0, float y0, float x1, float y1, float x2, float y2,
                     float flatness_sq, int depth);
// The same for the cubic curve p0, controls p1 and p2, p3.
void tesselate_cubic(std::vector<GlyphPoint>& points, float x0, float y0, float x1, float y1, float x2, float y2,
                     float x3, float y3, float flatness_sq, int depth);

// A flattened outline: all points, and the number of points of each closed
// contour in order.
struct FlatOutline {
  std::vector<GlyphPoint> points;
  std::vector<std::int32_t> contour_lengths;
};
// Flattens an outline as the rasteriser does; vertices before the first move
// belong to no contour and are skipped.
FlatOutline flatten_outline(std::span<const FontVertex> vertices, float flatness_sq);

// The order of the edge sort: by y0 ascending, a NaN after every number.
bool edge_before(const GlyphEdge& a, const GlyphEdge& b);
// The quicksort stage of the edge sort: runs of 12 or fewer edges are left
// for sort_edges_insertion. At most O(n log n) for any input.
void sort_edges(std::span<GlyphEdge> edges);
// Insertion sort, equal keys keeping their order.
void sort_edges_insertion(std::span<GlyphEdge> edges);

template <class Done>
std::size_t draw_glyphs(const TrueTypeFont& font, std::span<const std::uint32_t> glyphs, float scale, Done&& done) {
  std::size_t drawn = 0;
  // Kept from one glyph to the next, as the canvas keeps them.
  GlyphOutline outline;
  std::vector<std::uint8_t> bitmap;
  for (std::uint32_t glyph : glyphs) {
    font.glyph_outline(glyph, outline);
    if (!outline.box) continue;
    const auto x0 = static_cast<std::int32_t>(std::floor(static_cast<float>(outline.box->x0) * scale));
    const auto y0 = static_cast<std::int32_t>(std::floor(static_cast<float>(-outline.box->y1) * scale));
    const auto x1 = static_cast<std::int32_t>(std::ceil(static_cast<float>(outline.box->x1) * scale));
    const auto y1 = static_cast<std::int32_t>(std::ceil(static_cast<float>(-outline.box->y0) * scale));
    bitmap.assign(static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(y1 - y0), 0);
    rasterize_outline(outline.vertices, {bitmap.data(), bitmap.size(), x1 - x0, y1 - y0, x1 - x0}, scale, scale, 0.0f,
                      0.0f, x0, y0);
    done(std::as_const(bitmap));
    ++drawn;
  }
  return drawn;
}

}  // namespace torvane::test
