#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "glyphs/rasterizer.h"
#include "menu_runtime/canvas.h"
#include "res/byte_cursor.h"
#include "support/glyph_raster.h"

namespace {

// An arbitrary outline rasterised the way the menu's text asks for a glyph:
// both axes at the scale px / em of its font (px up to 1024 in 1/64 steps,
// em at least 16 font units), a sub-pixel shift in x only, and a bitmap
// window that lies within the glyph's pixel box, as a glyph cut by the
// canvas's borders is drawn. Then the window's offset and size in the box,
// a stride padding, and vertices of 13 bytes (type, end point, two control
// points). Bytes past the bitmap must stay untouched, and the plain walk of
// the edges must give the bytes that the SSE2 lanes give.
void rasterize_any_outline(torvane::ByteCursor& in) {
  const float px = static_cast<float>(in.u16le()) / 64.0f;
  const float em = static_cast<float>(std::max<std::uint16_t>(in.u16le(), 16));
  const float scale = px / em;
  const float shift = static_cast<float>(in.u8()) / 256.0f;
  const std::int64_t offset_x = in.u16le();
  const std::int64_t offset_y = in.u16le();
  const std::int32_t max_width = in.u8();
  const std::int32_t max_height = in.u8();
  const std::int32_t padding = in.u8() % 4;
  if (!in.ok()) return;
  torvane::GlyphOutline outline;
  while (in.has(13)) {
    torvane::FontVertex v;
    v.type = in.u8() % 6;
    v.x = in.i16le(), v.y = in.i16le();
    v.cx = in.i16le(), v.cy = in.i16le();
    v.cx1 = in.i16le(), v.cy1 = in.i16le();
    outline.vertices.push_back(v);
  }
  if (outline.vertices.empty()) return;
  // The box of every point, control points included, as the font reader
  // gives it.
  torvane::GlyphBox box{outline.vertices[0].x, outline.vertices[0].y, outline.vertices[0].x, outline.vertices[0].y};
  const auto extend = [&](std::int16_t x, std::int16_t y) {
    box.x0 = std::min(box.x0, x), box.y0 = std::min(box.y0, y);
    box.x1 = std::max(box.x1, x), box.y1 = std::max(box.y1, y);
  };
  for (const torvane::FontVertex& v : outline.vertices) {
    extend(v.x, v.y);
    if (v.type == torvane::kVertexCurve || v.type == torvane::kVertexCubic) extend(v.cx, v.cy);
    if (v.type == torvane::kVertexCubic) extend(v.cx1, v.cy1);
  }
  outline.box = box;
  std::int32_t ix0 = 0, iy0 = 0;
  torvane::test::glyph_bitmap_origin(outline, scale, scale, shift, 0.0f, ix0, iy0);
  const std::int64_t ix1 = torvane::saturate_i32(std::ceil(static_cast<float>(box.x1) * scale + shift));
  const std::int64_t iy1 = torvane::saturate_i32(std::ceil(static_cast<float>(-box.y0) * scale));
  const std::int64_t box_w = ix1 - ix0, box_h = iy1 - iy0;
  if (box_w <= 0 || box_h <= 0) return;
  const std::int64_t left = offset_x % box_w, top = offset_y % box_h;
  const auto width = static_cast<std::int32_t>(std::min<std::int64_t>(max_width, box_w - left));
  const auto height = static_cast<std::int32_t>(std::min<std::int64_t>(max_height, box_h - top));
  const std::int32_t stride = width + padding;

  constexpr std::uint8_t kGuard = 0xA5;
  const std::size_t length = height == 0 ? 0 : static_cast<std::size_t>((height - 1) * stride + width);
  std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(height * stride) + 16, kGuard);
  const std::vector<torvane::FontVertex> vertices = torvane::test::glyph_vertices(std::move(outline));
  const auto origin_x = static_cast<std::int32_t>(ix0 + left), origin_y = static_cast<std::int32_t>(iy0 + top);
  torvane::rasterize_outline(vertices, {bitmap.data(), length, width, height, stride}, scale, scale, shift, 0.0f,
                             origin_x, origin_y);
  for (std::size_t i = 0; i < bitmap.size(); ++i) {
    const bool inside = i < length && static_cast<std::int32_t>(i % static_cast<std::size_t>(stride)) < width;
    if (!inside && bitmap[i] != kGuard) __builtin_trap();
  }
  // The other walks of the edges give the same bytes.
  for (const torvane::EdgeWalk walk : {torvane::EdgeWalk::lanes, torvane::EdgeWalk::plain}) {
    std::vector<std::uint8_t> other(bitmap.size(), kGuard);
    torvane::rasterize_outline_walking(vertices, {other.data(), length, width, height, stride}, scale, scale, shift,
                                       0.0f, origin_x, origin_y, walk);
    if (other != bitmap) __builtin_trap();
  }
}

// Arbitrary font bytes through the font reader and the menu's text drawing.
void draw_with_any_font(torvane::Bytes bytes, float px) {
  torvane::MenuFont font;
  if (!font.load(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))) return;
  // A small canvas made at its size: a default one would first fill the
  // whole 800x600 screen, which took most of each run.
  torvane::Canvas canvas{std::vector<std::uint32_t>(96 * 48, 0u), 96, 48};
  torvane::draw_text(canvas, font, 3, 2, "Ag\xc3\xa9@\xc2\x80 W", px, 0xFFFFFFu);
  (void)font.text_width("AVATAR", px);
  (void)font.wrap_text("one two@three four", px, 40.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  torvane::Bytes bytes(data + 1, size - 1);
  if (data[0] & 1) {
    torvane::ByteCursor in(bytes);
    rasterize_any_outline(in);
  } else {
    draw_with_any_font(bytes, static_cast<float>(data[0] >> 1));
  }
  return 0;
}
