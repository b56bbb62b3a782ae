// The coverage bitmaps of the DejaVu and Liberation faces, held by their
// checksums: a change to the font reader or the rasteriser that is meant to
// be faster must leave every byte as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "glyphs/font.h"
#include "glyphs/rasterizer.h"
#include "support/font_oracle.h"
#include "support/glyph_raster.h"

namespace torvane {
namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325u;
constexpr std::uint64_t kFnvPrime = 0x100000001b3u;

void fnv(std::uint64_t& h, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    h ^= (v >> (8 * i)) & 0xFFu;
    h *= kFnvPrime;
  }
}

void fnv(std::uint64_t& h, const std::vector<std::uint8_t>& bytes) {
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= kFnvPrime;
  }
}

// Rasterises the window (origin, size) of one glyph's outline and adds its
// size and bytes to the checksum.
void add_window(std::uint64_t& h, const std::vector<FontVertex>& vertices, float scale, float shift, std::int32_t ox,
                std::int32_t oy, std::int32_t w, std::int32_t rows) {
  fnv(h, static_cast<std::uint32_t>(w));
  fnv(h, static_cast<std::uint32_t>(rows));
  if (w <= 0 || rows <= 0) return;
  std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(w) * static_cast<std::size_t>(rows), 0);
  rasterize_outline(vertices, {bitmap.data(), bitmap.size(), w, rows, w}, scale, scale, shift, 0.0f, ox, oy);
  fnv(h, bitmap);
}

// The checksum of the printable ASCII and Latin-1 letters of a face at an em
// of `px` pixels, at two sub-pixel shifts: each glyph whole as the canvas
// draws it (rasterize_glyph over its box), and its middle third alone, as a
// glyph cut by the canvas's borders is drawn, so that edges lie left, right
// and above the bitmap.
std::uint64_t face_checksum(const std::string& path, float px) {
  const std::vector<std::uint8_t> bytes = test::font_file(path);
  const float em = test::units_per_em(bytes);
  auto font = TrueTypeFont::open(bytes);
  if (!font || em <= 0) return 0;
  const float scale = px / em;
  std::uint64_t h = kFnvOffset;
  for (float shift : {0.0f, 0.37f}) {
    for (std::uint32_t cp : test::latin_code_points()) {
      const std::uint32_t glyph = font->glyph_index(cp);
      GlyphOutline outline = font->glyph_outline(glyph);
      if (!outline.box) continue;
      std::int32_t ox = 0, oy = 0;
      test::glyph_bitmap_origin(outline, scale, scale, shift, 0.0f, ox, oy);
      const auto w = static_cast<std::int32_t>(std::ceil(static_cast<float>(outline.box->x1) * scale + shift)) - ox;
      const auto rows = static_cast<std::int32_t>(std::ceil(static_cast<float>(-outline.box->y0) * scale)) - oy;
      fnv(h, static_cast<std::uint32_t>(w));
      fnv(h, static_cast<std::uint32_t>(rows));
      std::vector<std::uint8_t> whole(static_cast<std::size_t>(w) * static_cast<std::size_t>(rows), 0);
      test::rasterize_glyph(*font, whole.data(), whole.size(), w, rows, w, scale, scale, shift, 0.0f, glyph);
      fnv(h, whole);
      add_window(h, test::glyph_vertices(outline), scale, shift, ox + w / 3, oy + rows / 3, w - 2 * (w / 3),
                 rows - 2 * (rows / 3));
    }
  }
  return h;
}

// Every face at the menu's small sizes; two large sizes, whose glyphs are
// filled a few rows at a time.
TEST(GlyphBitmaps, DejaVuFacesKeepEveryByte) {
  struct Case {
    const char* face;
    float px;
    std::uint64_t checksum;
  };
  const Case cases[] = {
      {"DejaVuSans", 9, 0x7180d32f4a7327b2},
      {"DejaVuSans", 13, 0x2698c7f79dc422d1},
      {"DejaVuSans-Bold", 9, 0xaa5a9d287b3f8de6},
      {"DejaVuSans-Bold", 13, 0xc9d67d79c6b7c342},
      {"DejaVuSans-Oblique", 9, 0x000cd8d325c64e3d},
      {"DejaVuSans-Oblique", 13, 0x840ec76ae02f43d9},
      {"DejaVuSans-BoldOblique", 9, 0x9d3b8acddb835846},
      {"DejaVuSans-BoldOblique", 13, 0xd45c3119b32f3774},
      {"DejaVuSerif", 9, 0x5e4d9b4baf2c0745},
      {"DejaVuSerif", 13, 0x5e6922fb3d2baacb},
      {"DejaVuSerif-Bold", 9, 0x9c3f1b562f92d954},
      {"DejaVuSerif-Bold", 13, 0xffaad13b1317afa3},
      {"DejaVuSerif-Italic", 9, 0xfa78048eb1f8588e},
      {"DejaVuSerif-Italic", 13, 0x79f78b45d2680778},
      {"DejaVuSerif-BoldItalic", 9, 0xe9e8ed1d920eea60},
      {"DejaVuSerif-BoldItalic", 13, 0xe22f1abf33ebf3b7},
      {"DejaVuSansMono", 9, 0xea926c533d74441c},
      {"DejaVuSansMono", 13, 0x94ba5b7075d5d6b6},
      {"DejaVuSansMono-Bold", 9, 0x922c6091986cca2b},
      {"DejaVuSansMono-Bold", 13, 0x215c5237357dc3db},
      {"DejaVuSansMono-Oblique", 9, 0x53feb0b485802916},
      {"DejaVuSansMono-Oblique", 13, 0x32c0533c92261307},
      {"DejaVuSansMono-BoldOblique", 9, 0x3a9fa15d5d82589f},
      {"DejaVuSansMono-BoldOblique", 13, 0xeed924e762d6ebf1},
      {"DejaVuSans", 48, 0xb75873ace7492f39},
      {"DejaVuSerif-Italic", 96, 0xc5542202311e0177},
  };
  for (const Case& c : cases) {
    const std::string path = std::string("/usr/share/fonts/truetype/dejavu/") + c.face + ".ttf";
    const std::uint64_t got = face_checksum(path, c.px);
    EXPECT_EQ(got, c.checksum) << c.face << " " << c.px << " px: 0x" << std::hex << got;
  }
}

// The Liberation faces of fonts-liberation, whose glyphs have about half as
// many points again as DejaVu's and twice the curves, at the menu's small
// sizes: one checksum over the sizes of each face.
TEST(GlyphBitmaps, LiberationFacesKeepEveryByte) {
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"LiberationSans-Regular", 0xd0a31b4c351f81bb},  {"LiberationSans-Bold", 0x7e52b6f85765192c},
      {"LiberationSans-Italic", 0xa45ce45a4c0ed297},   {"LiberationSans-BoldItalic", 0x3c3e0284c8e3782c},
      {"LiberationSerif-Regular", 0x781366d62a10c8ae}, {"LiberationSerif-Bold", 0x88df0a67df667ed9},
      {"LiberationSerif-Italic", 0xbaf48b7de9a4ae2c},  {"LiberationSerif-BoldItalic", 0x138a291d32482e30},
  };
  for (const auto& [face, checksum] : cases) {
    const std::string path = std::string("/usr/share/fonts/truetype/liberation/") + face + ".ttf";
    std::uint64_t got = kFnvOffset;
    for (float px : {8.0f, 9.0f, 11.0f, 13.0f, 16.0f}) {
      const std::uint64_t size_checksum = face_checksum(path, px);
      fnv(got, static_cast<std::uint32_t>(size_checksum));
      fnv(got, static_cast<std::uint32_t>(size_checksum >> 32));
    }
    EXPECT_EQ(got, checksum) << face << ": 0x" << std::hex << got;
  }
}

}  // namespace
}  // namespace torvane
