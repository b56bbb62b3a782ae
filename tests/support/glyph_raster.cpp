/*
 * Exposes the glyph rasteriser's pieces to tests, wrapping the library's outline reader,
 * flattening, edge sort and rasteriser. Whole-glyph rasterising reads the outline once, takes the
 * bitmap origin from its box, then hands the vertices over by move. Flattening collects points
 * through a small builder that counts the points of each contour. Both tessellators cap the point
 * list at kMaxOutlinePoints.
 */
#include "support/glyph_raster.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "support/font_oracle.h"

namespace torvane::test {

namespace {

// Only cubic curves keep a second control point.
void clear_unused_controls(std::vector<FontVertex>& vertices) {
  for (FontVertex& v : vertices) {
    // Zeroing cx1 and cy1 means only cubic vertices carry a second control point value.
    if (v.type != kVertexCubic) v.cx1 = v.cy1 = 0;
  }
}

// Called by flatten_into. begin_contour marks where a contour's points start and end_contour
// stores how many were added since.
struct FlatOutlineBuilder {
  FlatOutline& flat;
  std::size_t start = 0;
  void begin_contour() { start = flat.points.size(); }
  void point(float x, float y) { flat.points.push_back({x, y}); }
  void end_contour() { flat.contour_lengths.push_back(static_cast<std::int32_t>(flat.points.size() - start)); }
};

}  // namespace

std::vector<FontVertex> glyph_vertices(const GlyphOutline& outline) {
  std::vector<FontVertex> out = outline.vertices;
  clear_unused_controls(out);
  return out;
}

std::vector<FontVertex> glyph_vertices(GlyphOutline&& outline) {
  // The vertices are moved out, leaving the passed outline's vertex list in a moved-from state.
  std::vector<FontVertex> out = std::move(outline.vertices);
  clear_unused_controls(out);
  return out;
}

void glyph_bitmap_origin(const GlyphOutline& outline, float scale_x, float scale_y, float shift_x, float shift_y,
                         std::int32_t& origin_x, std::int32_t& origin_y) {
  origin_x = origin_y = 0;
  // No box means an empty glyph, so the origin stays (0, 0).
  if (!outline.box) return;
  origin_x = saturate_i32(std::floor(static_cast<float>(outline.box->x0) * scale_x + shift_x));
  // Font y points up and bitmap y points down, so the top row comes from -y1. With y1 = 700, scale
  // 0.01 and shift 0 the origin row is floor(-7) = -7. saturate_i32 clamps values that do not fit.
  origin_y = saturate_i32(std::floor(static_cast<float>(-outline.box->y1) * scale_y + shift_y));
}

void rasterize_glyph(const TrueTypeFont& font, std::uint8_t* bitmap, std::size_t length, std::int32_t out_w,
                     std::int32_t out_h, std::int32_t stride, float scale_x, float scale_y, float shift_x,
                     float shift_y, std::uint32_t glyph) {
  GlyphOutline outline = font.glyph_outline(glyph);
  std::int32_t ix0 = 0, iy0 = 0;
  // The origin is taken before the vertices are moved out of the outline below, while the box is
  // still read from it.
  glyph_bitmap_origin(outline, scale_x, scale_y, shift_x, shift_y, ix0, iy0);
  rasterize_outline(glyph_vertices(std::move(outline)), {bitmap, length, out_w, out_h, stride}, scale_x, scale_y,
                    shift_x, shift_y, ix0, iy0);
}

std::optional<GlyphBox> glyph_box(const TrueTypeFont& font, std::uint32_t glyph) {
  return font.glyph_outline(glyph).box;
}

std::vector<std::uint32_t> latin_code_points() {
  std::vector<std::uint32_t> cps;
  // 94 printable ASCII code points followed by 64 Latin-1 ones, 158 in all.
  for (std::uint32_t c = 0x21; c <= 0x7E; ++c) cps.push_back(c);
  for (std::uint32_t c = 0xC0; c <= 0xFF; ++c) cps.push_back(c);
  return cps;
}

float units_per_em(Bytes font) {
  // unitsPerEm sits at byte 18 of the 'head' table. A missing or short table leaves the cursor not
  // ok, and the result is 0.
  ByteCursor head(font_table(font, "head"), 18);
  const std::uint16_t em = head.u16be();
  return head.ok() ? static_cast<float>(em) : 0.0f;
}

void tesselate_curve(std::vector<GlyphPoint>& points, float x0, float y0, float x1, float y1, float x2, float y2,
                     float flatness_sq, int depth) {
  const auto add = [&](float x, float y) {
    // Points beyond kMaxOutlinePoints are dropped without notice, so a capped list ends short.
    if (points.size() < kMaxOutlinePoints) points.push_back({x, y});
  };
  flatten_curve(add, x0, y0, x1, y1, x2, y2, flatness_sq, depth);
}

void tesselate_cubic(std::vector<GlyphPoint>& points, float x0, float y0, float x1, float y1, float x2, float y2,
                     float x3, float y3, float flatness_sq, int depth) {
  const auto add = [&](float x, float y) {
    if (points.size() < kMaxOutlinePoints) points.push_back({x, y});
  };
  flatten_cubic(add, x0, y0, x1, y1, x2, y2, x3, y3, flatness_sq, depth);
}

FlatOutline flatten_outline(std::span<const FontVertex> vertices, float flatness_sq) {
  FlatOutline flat;
  // Room for a few points per curve; more only when curves are long.
  flat.points.reserve(std::min(vertices.size() * 4, kMaxOutlinePoints));
  FlatOutlineBuilder builder{flat};
  flatten_into(vertices, flatness_sq, builder);
  return flat;
}

bool edge_before(const GlyphEdge& a, const GlyphEdge& b) { return TopBefore{}(a, b); }

void sort_edges(std::span<GlyphEdge> edges) { sort_edges_by(edges, TopBefore{}); }

void sort_edges_insertion(std::span<GlyphEdge> edges) { insertion_sort_edges_by(edges, TopBefore{}); }

}  // namespace torvane::test
