#include <cstdint>
#include <vector>

#include "glyphs/rasterizer.h"
#include "menu_runtime/canvas.h"
#include "res/byte_cursor.h"

namespace {

// An arbitrary outline: scale, shifts, bitmap origin and size, then vertices
// of 13 bytes (type, end point, two control points). Bytes past the bitmap
// must stay untouched.
void rasterize_any_outline(torvane::ByteCursor& in) {
  const float scale_x = in.f32le();
  const float scale_y = in.f32le();
  const float shift_x = in.f32le();
  const float shift_y = in.f32le();
  const std::int32_t origin_x = in.i32le();
  const std::int32_t origin_y = in.i32le();
  const std::int32_t width = in.u8();
  const std::int32_t height = in.u8();
  const std::int32_t stride = width + in.u8() % 4;
  if (!in.ok()) return;
  std::vector<torvane::FontVertex> vertices;
  while (in.has(13)) {
    torvane::FontVertex v;
    v.type = in.u8() % 6;
    v.x = in.i16le(), v.y = in.i16le();
    v.cx = in.i16le(), v.cy = in.i16le();
    v.cx1 = in.i16le(), v.cy1 = in.i16le();
    vertices.push_back(v);
  }
  constexpr std::uint8_t kGuard = 0xA5;
  const std::size_t length = height == 0 ? 0 : static_cast<std::size_t>((height - 1) * stride + width);
  std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(height * stride) + 16, kGuard);
  torvane::rasterize_outline(vertices, {bitmap.data(), length, width, height, stride}, scale_x, scale_y, shift_x,
                             shift_y, origin_x, origin_y);
  for (std::size_t i = 0; i < bitmap.size(); ++i) {
    const bool inside = i < length && static_cast<std::int32_t>(i % static_cast<std::size_t>(stride)) < width;
    if (!inside && bitmap[i] != kGuard) __builtin_trap();
  }
}

// Arbitrary font bytes through the font reader and the menu's text drawing.
void draw_with_any_font(torvane::Bytes bytes, float px) {
  torvane::MenuFont font;
  if (!font.load(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))) return;
  torvane::Canvas canvas;
  canvas.width = 96;
  canvas.height = 48;
  canvas.pixels.assign(96 * 48, 0);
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
