/*
 * Draws into the menu's 32-bit canvas: text through a TrueType font, images with per-pixel alpha
 * and an overall opacity, and tinted rectangles. Every drawing call clips to the canvas and does
 * nothing on a canvas whose pixel buffer is smaller than width × height. Text bytes become code
 * points as Latin-1 with 0x80..0x9F remapped, are measured by advance widths plus kerning, and are
 * wrapped at spaces, line feeds and "@". open_menu_resources opens the menu program, the archive
 * and the captions file used by the rest of the menu, and load_menu_font reads the font from a
 * binary property of one form in that program.
 */
#include "menu_runtime/canvas.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "glyphs/rasterizer.h"
#include "res/files.h"
#include "res/text.h"

namespace torvane {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

// Windows-1252 for the bytes 0x80..0x9F; its five undefined positions stand
// for themselves.
constexpr std::array<std::uint16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::uint32_t channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xFFu; }

// Only the three colour channels are blended; the result is always opaque and the colour's own
// alpha is ignored.
std::uint32_t blend_pixel(std::uint32_t old_pixel, std::uint32_t colour, float a) {
  return blend_channel(channel(old_pixel, 0), channel(colour, 0), a) |
         blend_channel(channel(old_pixel, 8), channel(colour, 8), a) << 8 |
         blend_channel(channel(old_pixel, 16), channel(colour, 16), a) << 16 | kOpaque;
}

// The half-open range [lo, hi) of 0..count whose positions start + i lie
// inside 0..limit-1.
struct Span {
  std::int64_t lo = 0, hi = 0;
  bool empty() const { return lo >= hi; }
};

Span visible(std::int64_t start, std::int64_t count, std::int64_t limit) {
  // Example: start -3, count 10 and limit 5 give [3, 8), so indices 3..7 land on positions 0..4.
  return {std::max<std::int64_t>(0, -start), std::min<std::int64_t>(count, limit - start)};
}

// The same inside the positions lo..hi-1 of 0..limit-1.
Span visible_within(std::int64_t start, std::int64_t count, std::int64_t lo, std::int64_t hi, std::int64_t limit) {
  // Example: start 10, count 20, lo 15, hi 25 and limit 100 give [5, 15).
  return {std::max<std::int64_t>({0, -start, lo - start}), std::min<std::int64_t>({count, limit - start, hi - start})};
}

// Rounded, then saturated into the int32 range.
std::int32_t floor_i32(float v) { return saturate_i32(std::floor(v)); }
std::int32_t ceil_i32(float v) { return saturate_i32(std::ceil(v)); }

// What a line's glyphs are read and rasterised into, kept from one glyph to
// the next.
struct GlyphScratch {
  GlyphOutline outline;
  std::vector<std::uint8_t> bitmap;
};

// Rasterises the part of one glyph whose pen position is (pen_x, baseline)
// that lies on the canvas and in the clip rectangle, and blends it into the
// canvas.
void draw_glyph(Canvas& canvas, const TrueTypeFont& ttf, std::uint32_t glyph, float pen, std::int32_t baseline,
                float scale, std::uint32_t colour, const ClipRect& clip, GlyphScratch& scratch) {
  const float fx = std::floor(pen);
  // The pen's fractional part goes to the rasteriser as a shift, so glyphs keep sub-pixel
  // placement while the box starts on a whole pixel.
  const float shift = pen - fx;
  GlyphOutline& outline = scratch.outline;
  ttf.glyph_outline(glyph, outline);
  if (!outline.box) return;
  const GlyphBox box = *outline.box;
  const std::int32_t ix0 = floor_i32(static_cast<float>(box.x0) * scale + shift);
  // Font units grow upward and canvas rows downward, so y is negated and the box's y1 gives the
  // top row.
  const std::int32_t iy0 = floor_i32(static_cast<float>(-box.y1) * scale);
  const std::int32_t ix1 = ceil_i32(static_cast<float>(box.x1) * scale + shift);
  const std::int32_t iy1 = ceil_i32(static_cast<float>(-box.y0) * scale);
  const std::int64_t w = std::int64_t{ix1} - ix0;
  const std::int64_t h = std::int64_t{iy1} - iy0;
  // An outline without a box or without area, such as a space, draws nothing.
  if (w <= 0 || h <= 0) return;

  // Only the part of the glyph's box that is shown is rasterised.
  const std::int64_t left = std::int64_t{saturate_i32(fx)} + ix0;
  const std::int64_t top = std::int64_t{baseline} + iy0;
  const Span cols = visible_within(left, w, clip.x, std::int64_t{clip.x} + clip.width, canvas.width);
  const Span rows = visible_within(top, h, clip.y, std::int64_t{clip.y} + clip.height, canvas.height);
  if (cols.empty() || rows.empty()) return;
  const auto bw = static_cast<std::int32_t>(cols.hi - cols.lo);
  const auto bh = static_cast<std::int32_t>(rows.hi - rows.lo);
  std::vector<std::uint8_t>& bitmap = scratch.bitmap;
  // The bitmap covers only the visible columns and rows, and the rasteriser is given their offset
  // inside the glyph box.
  bitmap.assign(static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh), 0);
  // The reader's vertices serve as they are: the rasteriser reads a second
  // control point only for a cubic curve, so glyph_vertices would change
  // nothing it reads.
  rasterize_outline(outline.vertices, {bitmap.data(), bitmap.size(), bw, bh, bw}, scale, scale, shift, 0.0f,
                    static_cast<std::int32_t>(ix0 + cols.lo), static_cast<std::int32_t>(iy0 + rows.lo));

  for (std::int32_t r = 0; r < bh; ++r) {
    const std::int64_t cy = top + rows.lo + r;
    std::uint32_t* row = canvas.pixels.data() + cy * canvas.width;
    for (std::int32_t c = 0; c < bw; ++c) {
      const std::uint8_t coverage = bitmap[static_cast<std::size_t>(r) * static_cast<std::size_t>(bw) +
                                           static_cast<std::size_t>(c)];
      if (coverage == 0) continue;
      std::uint32_t& pixel = row[left + cols.lo + c];
      pixel = blend_pixel(pixel, colour, static_cast<float>(coverage) / 255.0f);
    }
  }
}

// A canvas passes when both sizes are non-negative and its buffer holds at least width × height
// pixels.
bool canvas_ok(const Canvas& canvas) {
  return canvas.width >= 0 && canvas.height >= 0 &&
         canvas.pixels.size() >= static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height);
}

}  // namespace

std::uint32_t blend_channel(std::uint32_t old_value, std::uint32_t new_value, float a) {
  // A linear blend, rounded to nearest and clamped to 0..255: old 100, new 200 and a of 0.25 give
  // 125.5, which becomes 125.
  const float difference = static_cast<float>(static_cast<std::int32_t>(new_value) - static_cast<std::int32_t>(old_value));
  const float v = (static_cast<float>(old_value) + difference * a) + 0.5f;
  if (!(v > 0.0f)) return 0;  // NaN too
  if (v >= 255.0f) return 255;
  return static_cast<std::uint32_t>(v);
}

std::vector<std::uint32_t> menu_code_points(std::string_view text) {
  std::vector<std::uint32_t> out;
  // Text is first brought to one byte per character through string_to_latin1, and only the bytes
  // 0x80..0x9F are then remapped.
  for (std::uint8_t b : string_to_latin1(text)) {
    out.push_back(b >= 0x80 && b <= 0x9F ? kCp1252High[b - 0x80] : b);
  }
  return out;
}

bool MenuFont::load(std::vector<std::uint8_t> bytes) {
  // Any earlier font is dropped first, so a failed load leaves the font empty.
  ttf.reset();
  if (bytes.empty()) return false;
  ttf = TrueTypeFont::open(std::move(bytes));
  return ttf != nullptr;
}

float MenuFont::scale(float px) const {
  if (!ttf) return 0.0f;
  // The scale maps the ascender-to-descender height onto px: ascender 800, descender -200 and px
  // 20 give 0.02.
  return px / static_cast<float>(std::int32_t{ttf->ascender()} - ttf->descender());
}

float MenuFont::text_width(std::string_view text, float px) const {
  if (!ttf) return 0.0f;
  const float s = scale(px);
  const std::vector<std::uint32_t> cps = menu_code_points(text);
  float width = 0.0f;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    // Advances plus kerning between each pair, the same steps draw_text takes, so the measured
    // width matches the drawn one.
    width += static_cast<float>(ttf->advance_width(ttf->glyph_index(cps[i]))) * s;
    if (i + 1 < cps.size()) width += static_cast<float>(ttf->kerning(cps[i], cps[i + 1])) * s;
  }
  return width;
}

void wrap_add_word(const MenuFont& font, float px, float max_width, std::vector<std::string>& lines, std::string& line,
                   std::string& word) {
  // A word wider than max_width on its own still gets a line to itself; words are never split.
  if (word.empty()) return;
  if (line.empty()) {
    line = word;
  } else {
    std::string candidate = line + " " + word;
    if (font.text_width(candidate, px) > max_width) {
      lines.push_back(std::move(line));
      line = word;
    } else {
      line = std::move(candidate);
    }
  }
  word.clear();
}

std::vector<std::string> MenuFont::wrap_text(std::string_view text, float px, float max_width) const {
  std::vector<std::string> lines;
  std::string line, word;
  // Line feed, "@" and space are single bytes in UTF-8 and never occur inside
  // another character's bytes.
  for (char ch : text) {
    // Line feed and "@" both force a break, and the line is pushed even when empty, so two breaks
    // in a row leave a blank line.
    if (ch == '\n' || ch == '@') {
      wrap_add_word(*this, px, max_width, lines, line, word);
      lines.push_back(std::move(line));
      line.clear();
    } else if (ch == ' ') {
      // Several spaces in a row act as one, because an empty word is ignored.
      wrap_add_word(*this, px, max_width, lines, line, word);
    } else {
      word.push_back(ch);
    }
  }
  wrap_add_word(*this, px, max_width, lines, line, word);
  // A trailing empty line is not added, so text ending in a break gains no extra line.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

void draw_text(Canvas& canvas, const MenuFont& font, std::int32_t x, std::int32_t y, std::string_view text, float px,
               std::uint32_t colour) {
  // Clips to the whole canvas.
  draw_text(canvas, font, x, y, text, px, colour, ClipRect{0, 0, canvas.width, canvas.height});
}

void draw_text(Canvas& canvas, const MenuFont& font, std::int32_t x, std::int32_t y, std::string_view text, float px,
               std::uint32_t colour, const ClipRect& clip) {
  if (font.empty() || !canvas_ok(canvas)) return;
  const TrueTypeFont& ttf = *font.ttf;
  const float scale = font.scale(px);
  float pen = static_cast<float>(x);
  // y is the text's top, and the baseline sits one scaled ascender below it.
  const std::int32_t baseline = saturate_i32(static_cast<float>(y) + static_cast<float>(ttf.ascender()) * scale);
  const std::vector<std::uint32_t> cps = menu_code_points(text);
  // One scratch per call, reused for every glyph of the line.
  GlyphScratch scratch;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const std::uint32_t glyph = ttf.glyph_index(cps[i]);
    draw_glyph(canvas, ttf, glyph, pen, baseline, scale, colour, clip, scratch);
    pen += static_cast<float>(ttf.advance_width(glyph)) * scale;
    if (i + 1 < cps.size()) pen += static_cast<float>(ttf.kerning(cps[i], cps[i + 1])) * scale;
  }
}

void blit(Canvas& canvas, const Image& image, std::int32_t x, std::int32_t y, float opacity) {
  const std::uint64_t count = std::uint64_t{image.width} * image.height;
  // An image whose pixel buffer is shorter than width × height draws nothing.
  if (image.pixels.empty() || image.pixels.size() < count || !canvas_ok(canvas)) return;
  const Span rows = visible(y, image.height, canvas.height);
  const Span cols = visible(x, image.width, canvas.width);
  // Opaque pixels at full opacity are copied (the blend would give them).
  const bool full = opacity >= 1.0f;
  for (std::int64_t r = rows.lo; r < rows.hi; ++r) {
    const std::uint32_t* src = image.pixels.data() + r * image.width;
    std::uint32_t* dst = canvas.pixels.data() + (y + r) * canvas.width;
    for (std::int64_t c = cols.lo; c < cols.hi; ++c) {
      const std::uint32_t s = src[c];
      const std::uint32_t alpha = s >> 24;
      if (alpha == 0) continue;
      if (alpha == 255 && full) {
        dst[x + c] = s;
        continue;
      }
      // The pixel's alpha is scaled by the opacity; when the product reaches 1, the source colour
      // is written as opaque instead of blended.
      const float a = static_cast<float>(alpha) / 255.0f * opacity;
      std::uint32_t& pixel = dst[x + c];
      pixel = a >= 1.0f ? (s | kOpaque) : blend_pixel(pixel, s, a);
    }
  }
}

void blend_rect(Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t colour,
                float factor) {
  if (!canvas_ok(canvas)) return;
  const std::int64_t x0 = std::max<std::int64_t>(x, 0);
  // The rectangle is clipped to the canvas in 64 bits, so x + w cannot overflow, and a width or
  // height of 0 or less draws nothing.
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{x} + w, canvas.width);
  const std::int64_t y0 = std::max<std::int64_t>(y, 0);
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{y} + h, canvas.height);
  for (std::int64_t row = y0; row < y1; ++row) {
    std::uint32_t* line = canvas.pixels.data() + row * canvas.width;
    for (std::int64_t col = x0; col < x1; ++col) line[col] = blend_pixel(line[col], colour, factor);
  }
}

std::string open_menu_resources(MenuResources& resources, const std::string& game_dir) {
  std::string& dir = resources.source.dir;
  // The MenuData folder is found regardless of letter case and kept as the source folder for every
  // later read.
  dir = resolve_path_nocase(game_dir, "MenuData");
  FileRead exe = read_file_nocase(game_dir, "MenuData/Menu.exe", kMaxGameFileBytes);
  // Each failure returns a message, and an empty string means that everything opened.
  if (!exe) return fmt::format("menu: cannot read MenuData/Menu.exe: {}", exe.error);
  auto prog = std::make_shared<DelphiProgram>();
  // The file is there and was read: it is not a menu program.
  if (!prog->load_bytes(std::move(exe.bytes))) return "menu: MenuData/Menu.exe is damaged";
  resources.prog = std::move(prog);

  auto rcs = std::make_shared<Archive>();
  if (const auto opened = rcs->open(dir, "MenuRcs"); !opened) {
    return "menu: cannot read MenuData/MenuRcs: " + opened.error;
  }
  resources.source.archive = std::move(rcs);

  auto caps = std::make_shared<Ini>();
  const std::string caps_path = resolve_path_nocase(dir, "MenuCaps.ini");
  // A missing MenuCaps.ini is not an error; the caption table is then left unloaded.
  if (!caps_path.empty()) caps->load(caps_path);
  resources.caps = std::move(caps);

  // Images cached from any earlier folder are dropped.
  resources.images = ImageCache{};
  return {};
}

MenuFont load_menu_font(const DelphiProgram& prog) {
  MenuFont font;
  const std::optional<DfmObject> form = prog.load_form("TData");
  if (!form) return font;
  const DfmObject* holder = form->find("MenuFont1");
  if (holder == nullptr) return font;
  const auto prop = holder->props.find("Data");
  if (prop == holder->props.end() || prop->second.kind != DfmValueKind::Binary) return font;
  std::vector<std::uint8_t> bytes = string_to_latin1(prop->second.text);
  // The property's first four bytes are skipped, and a property of four bytes or fewer gives an
  // empty font.
  if (bytes.size() <= 4) return font;
  bytes.erase(bytes.begin(), bytes.begin() + 4);
  // A font that fails to open leaves the returned font empty.
  font.load(std::move(bytes));
  return font;
}

}  // namespace torvane
