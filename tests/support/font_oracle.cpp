/*
 * Test oracles for font code: FreeType's rasteriser draws polygons or a font's glyphs into a
 * coverage window, small readers pull tables, advances and kerning pairs straight from sfnt bytes,
 * as_collection wraps a font in a one-font collection, and check_golden compares canvas pixels
 * with a PNG. Both coverage functions map each point through place, then hand the outline to
 * render. Each opens and closes its own FreeType library through the FreeType holder. The table
 * readers work on Bytes views and find tables by tag through font_table.
 */
#include "support/font_oracle.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "gfx/png.h"
#include "support/bytes.h"
#include "support/image_tools.h"
#include "support/tools.h"

namespace torvane::test {

namespace {

// Owns one FreeType library for the length of a call.
struct FreeType {
  FT_Library library = nullptr;
  FreeType() {
    if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType does not start");
  }
  ~FreeType() { FT_Done_FreeType(library); }
  FreeType(const FreeType&) = delete;
  FreeType& operator=(const FreeType&) = delete;
};

// Rounds to the nearest 1/64 pixel, the 26.6 fixed-point unit: 1.5 becomes 96.
FT_Pos to_26_6(double v) { return static_cast<FT_Pos>(std::lround(v * 64.0)); }

// Font units to FreeType's 26.6 bitmap space, y up with the bitmap's bottom
// at 0.
FT_Vector place(double x, double y, const CoverageWindow& w) {
  // Column i of the window starts at x = i once origin_x is dropped; y flips the rasteriser's
  // y-down rows: with height 10 and origin_y -8, font y 0 lands 2 pixels above the bottom, which
  // is row 8 from the top.
  return {to_26_6(x * w.scale + w.shift_x - w.origin_x), to_26_6(y * w.scale + w.origin_y + w.height)};
}

// Renders straight into a zeroed width×height vector that the result owns; the FT_Bitmap only
// borrows its buffer.
std::vector<std::uint8_t> render(FT_Library library, FT_Outline& outline, const CoverageWindow& w) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w.width) * static_cast<std::size_t>(w.height), 0);
  FT_Bitmap bitmap;
  FT_Bitmap_Init(&bitmap);
  bitmap.rows = static_cast<unsigned>(w.height);
  bitmap.width = static_cast<unsigned>(w.width);
  // A positive pitch of one byte per pixel puts the top row first in memory, so out[r * width + i]
  // is pixel (i, r).
  bitmap.pitch = w.width;
  bitmap.buffer = out.data();
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  if (FT_Outline_Get_Bitmap(library, &outline, &bitmap) != 0) throw std::runtime_error("FreeType cannot render");
  return out;
}

std::uint16_t be16(Bytes b, std::size_t at) {
  ByteCursor c(b, at);
  return c.u16be();
}

}  // namespace

std::vector<std::uint8_t> font_file(const std::string& path) {
  std::vector<std::uint8_t> bytes = read_file(path);
  if (bytes.empty()) throw std::runtime_error("missing font " + path + " (scripts/setup installs its package)");
  return bytes;
}

std::vector<std::uint8_t> freetype_polygon_coverage(const std::vector<std::vector<GlyphPoint>>& contours,
                                                    const CoverageWindow& window) {
  FreeType ft;
  std::vector<FT_Vector> points;
  std::vector<int> ends;
  for (const auto& contour : contours) {
    // Empty contours are skipped so that no two entries of ends name the same point.
    if (contour.empty()) continue;
    for (const GlyphPoint& p : contour) points.push_back(place(p.x, p.y, window));
    // ends holds the index of each contour's last point in the flat list: contours of 4 and 3
    // points give 3 and 6.
    ends.push_back(static_cast<int>(points.size()) - 1);
  }
  FT_Outline outline;
  if (FT_Outline_New(ft.library, static_cast<FT_UInt>(points.size()), static_cast<FT_Int>(ends.size()), &outline) != 0) {
    throw std::runtime_error("FreeType outline");
  }
  std::memcpy(outline.points, points.data(), points.size() * sizeof(FT_Vector));
  std::memset(outline.tags, FT_CURVE_TAG_ON, points.size());
  for (std::size_t i = 0; i < ends.size(); ++i) {
    outline.contours[i] = static_cast<std::remove_reference_t<decltype(outline.contours[0])>>(ends[i]);
  }
  std::vector<std::uint8_t> out = render(ft.library, outline, window);
  FT_Outline_Done(ft.library, &outline);
  return out;
}

std::vector<std::uint8_t> freetype_glyph_coverage(const std::string& font_path, std::uint32_t glyph,
                                                  const CoverageWindow& window) {
  FreeType ft;
  FT_Face face = nullptr;
  if (FT_New_Face(ft.library, font_path.c_str(), 0, &face) != 0) throw std::runtime_error("FreeType cannot open font");
  // NO_SCALE leaves the outline in font units for place to scale; hinting and embedded bitmaps are
  // off so the plain outline is drawn.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
    FT_Done_Face(face);
    throw std::runtime_error("FreeType cannot load glyph");
  }
  FT_Outline& outline = face->glyph->outline;
  // Points are rewritten in place inside the face's glyph slot, which is dropped right after
  // rendering.
  for (int i = 0; i < outline.n_points; ++i) {
    outline.points[i] = place(static_cast<double>(outline.points[i].x), static_cast<double>(outline.points[i].y), window);
  }
  std::vector<std::uint8_t> out = render(ft.library, outline, window);
  FT_Done_Face(face);
  return out;
}

// numTables sits at offset 4, and 16-byte records (tag, checksum, offset, length) follow from
// offset 12: record 2 begins at 44.
Bytes font_table(Bytes font, const char tag[4]) {
  ByteCursor c(font, 4);
  const std::uint16_t count = c.u16be();
  // The first record whose tag matches and whose range passes range_fits wins; no match gives
  // empty Bytes.
  for (std::uint16_t i = 0; i < count && c.ok(); ++i) {
    ByteCursor rec(font, 12 + 16 * std::uint64_t{i});
    Bytes name = rec.bytes(4);
    rec.skip(4);
    const std::uint32_t offset = rec.u32be();
    const std::uint32_t length = rec.u32be();
    if (rec.ok() && std::memcmp(name.data(), tag, 4) == 0 && range_fits(offset, length, font.size())) {
      return font.subspan(offset, length);
    }
  }
  return {};
}

std::int32_t raw_advance(Bytes font, std::uint32_t glyph) {
  const std::uint16_t metrics = be16(font_table(font, "hhea"), 34);
  Bytes hmtx = font_table(font, "hmtx");
  // Glyphs past the last full 'hmtx' record share its advance: with 3 metrics, glyph 5 reads index
  // 2, at byte 8.
  const std::uint32_t index = glyph < metrics ? glyph : metrics - 1u;
  return be16(hmtx, 4 * std::size_t{index});
}

std::int32_t raw_kerning(Bytes font, std::uint32_t left, std::uint32_t right) {
  Bytes kern = font_table(font, "kern");
  // The first subtable's header fills bytes 4 to 18, so a shorter table or a zero table count has
  // no pairs.
  if (kern.size() < 18 || be16(kern, 2) == 0) return 0;
  const std::uint16_t coverage = be16(kern, 8);
  // The coverage's high byte is the subtable format and must be 0; bit 0 marks horizontal kerning.
  if ((coverage >> 8) != 0 || (coverage & 1) == 0) return 0;
  const std::uint16_t pairs = be16(kern, 10);
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::size_t at = 18 + 6 * i;
    // Pairs are scanned linearly, and a pair count running past the table's end is cut short.
    if (at + 6 > kern.size()) break;
    if (be16(kern, at) == left && be16(kern, at + 2) == right) return static_cast<std::int16_t>(be16(kern, at + 4));
  }
  return 0;
}

std::vector<std::uint8_t> as_collection(const std::vector<std::uint8_t>& font) {
  constexpr std::uint32_t kHeader = 16;
  ByteWriter w;
  w.raw("ttcf").u32be(0x00010000).u32be(1).u32be(kHeader).raw(font);
  std::vector<std::uint8_t>& out = w.bytes();
  const std::uint16_t count = be16(font, 4);
  for (std::uint16_t i = 0; i < count; ++i) {
    // The offset field of record i inside the collection: 16 header bytes, 12 of offset table, 16
    // per record, 8 into the record.
    const std::size_t at = kHeader + 12 + 16 * std::size_t{i} + 8;
    ByteCursor c(out, at);
    // Collection offsets count from the file's start, so each table moves by the header: a table
    // at 200 now lies at 216.
    const std::uint32_t offset = c.u32be() + kHeader;
    for (int b = 0; b < 4; ++b) out[at + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(offset >> (24 - 8 * b));
  }
  return out;
}

std::string check_golden(const std::string& name, const std::vector<std::uint32_t>& pixels, std::int32_t width,
                         std::int32_t height, int tolerance, std::size_t allowed_pixels) {
  const std::string path = std::string(TORVANE_SOURCE_DIR) + "/tests/golden/" + name;
  const char* update = std::getenv("TORVANE_UPDATE_GOLDEN");
  // Only the exact value "1" writes; then nothing is compared, and an empty result means the file
  // was written and compressed.
  if (update != nullptr && std::string_view(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (!write_png(path, pixels, width, height)) return "cannot write " + path;
    // Our writer stores its deflate blocks; ImageMagick squeezes the file
    // before it goes into the repository.
    const ProcessResult squeezed = run_tool({"convert", path, "-define", "png:compression-level=9", path});
    return squeezed.exit_code == 0 ? "" : "ImageMagick cannot compress " + path;
  }
  if (!std::filesystem::exists(path)) return path + " is missing; make it with TORVANE_UPDATE_GOLDEN=1";
  const std::optional<DecodedImage> golden = decode_with_imagemagick(path);
  if (!golden) return "ImageMagick cannot decode " + path;
  if (golden->width != width || golden->height != height) {
    return fmt::format("{} is {}x{}, the picture {}x{}", name, golden->width, golden->height, width, height);
  }
  std::size_t differing = 0;
  std::string first;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // All four 8-bit channels are checked, alpha included; the break makes a pixel count once
    // however many channels differ.
    for (int shift = 0; shift < 32; shift += 8) {
      const int a = static_cast<int>((pixels[i] >> shift) & 0xFF);
      const int b = static_cast<int>((golden->pixels[i] >> shift) & 0xFF);
      if (std::abs(a - b) > tolerance) {
        if (differing++ == 0) {
          // Index to coordinates: with width 4, index 9 is (1, 2).
          first = fmt::format("first at ({}, {}): {:08x} against {:08x}", i % static_cast<std::size_t>(width),
                              i / static_cast<std::size_t>(width), pixels[i], golden->pixels[i]);
        }
        break;
      }
    }
  }
  if (differing <= allowed_pixels) return "";
  return fmt::format("{} pixels differ from {}; {}", differing, name, first);
}

}  // namespace torvane::test
