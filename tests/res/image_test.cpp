/*
 * Checks the PCX, TGA and BMP decoders and the image cache. The oracle tests build one fixed 13x7
 * RGBA picture and turn it into each file variant through the shell, using ImageMagick's convert
 * or the netpbm tools. decode_image must then give the same width, height and pixels as
 * ImageMagick's own reading of that file. Hand-built files pin down run-length packets, padding,
 * row order, palette limits and headers whose sizes the data cannot hold; such headers must decode
 * to an empty result. The cache fixture puts images both in an archive and in a loose folder, to
 * check lookup order, case folding and remembered failures.
 */
#include "res/image.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/bytes.h"
#include "support/game_folder.h"
#include "support/media_writers.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using test::ByteWriter;

// Pixels are 32-bit words with red in the low byte, then green, then blue, and alpha in the top
// byte, so this is alpha 255 with no colour.
constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

// A 13x7 picture of 20 colours with three alpha levels: odd width, few
// enough colours that palette conversions keep them exactly.
void write_source_picture(const test::TempDir& tmp) {
  // A fixed seed and a linear congruential step, so every run builds the same picture; each draw
  // keeps the upper bits of the state.
  std::uint32_t x = 12345;
  auto next = [&] { return (x = x * 1103515245u + 12345u) >> 16; };
  std::vector<std::uint8_t> colours;
  for (int i = 0; i < 20 * 3; ++i) colours.push_back(static_cast<std::uint8_t>(next()));
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 13 * 7; ++i) {
    // Each pixel takes one of the 20 random RGB triples and one of three alpha levels, so the
    // picture has transparent, half-transparent and opaque pixels.
    const std::size_t c = next() % 20;
    rgba.insert(rgba.end(), colours.begin() + c * 3, colours.begin() + c * 3 + 3);
    const std::uint8_t alphas[] = {0, 128, 255};
    rgba.push_back(alphas[next() % 3]);
  }
  test::write_file(tmp.sub("src.rgba"), rgba);
  // The PNG keeps alpha for the convert commands; the PPM made next drops it for the netpbm tools,
  // which read PPM input.
  ASSERT_EQ(test::run_shell("convert -size 13x7 -depth 8 rgba:" + tmp.sub("src.rgba") + " " + tmp.sub("src.png")), 0);
  ASSERT_EQ(test::run_shell("convert " + tmp.sub("src.png") + " -alpha off " + tmp.sub("src.ppm")), 0);
}

struct OracleCase {
  const char* file;
  const char* command;  // {src} png with alpha, {ppm} opaque, {out} the file to make
  bool ignore_alpha;    // BMP: the fourth byte of a 32-bit pixel is not read
};

// Lets gtest name a failing case by its file name.
void PrintTo(const OracleCase& c, std::ostream* os) { *os << c.file; }

class ImageOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(ImageOracle, DecodesToTheRgbaImageMagickGives) {
  const OracleCase& c = GetParam();
  test::TempDir tmp;
  write_source_picture(tmp);
  const std::string out = tmp.sub(c.file);
  // fmt::runtime because the command strings are only known at run time; the named arguments fill
  // {src}, {ppm} and {out}.
  const std::string command =
      fmt::format(fmt::runtime(c.command), fmt::arg("src", tmp.sub("src.png")), fmt::arg("ppm", tmp.sub("src.ppm")),
                  fmt::arg("out", out));
  ASSERT_EQ(test::run_shell(command), 0) << command;

  std::vector<std::uint32_t> expected = test::imagemagick_rgba(out);
  ASSERT_EQ(expected.size(), 13u * 7u);
  // Forces alpha to 255 in the reference so only the colour channels are compared.
  if (c.ignore_alpha) {
    for (auto& p : expected) p |= kOpaqueBlack;
  }
  const auto bytes = test::read_file(out);
  // The file name is passed so that its extension selects the decoder.
  auto img = decode_image(c.file, bytes);
  ASSERT_TRUE(img) << c.file;
  EXPECT_EQ(img->width, 13u);
  EXPECT_EQ(img->height, 7u);
  EXPECT_EQ(img->pixels, expected) << c.file;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImageOracle,
    ::testing::Values(
        OracleCase{"im.pcx", "convert {src} -alpha off +dither -colors 256 -type Palette {out}", false},
        OracleCase{"netpbm.pcx", "ppmtopcx -8bit {ppm} > {out} 2>/dev/null", false},
        OracleCase{"type1.tga", "convert {src} -alpha off -type Palette -compress None {out}", false},
        OracleCase{"type9.tga", "convert {src} -alpha off -type Palette -compress RLE {out}", false},
        OracleCase{"type2_24_bottom_up.tga", "convert {src} -alpha off -type TrueColor -compress None {out}", false},
        OracleCase{"type2_32_top_down.tga", "convert {src} -type TrueColorAlpha -compress None -orient TopLeft {out}",
                   false},
        OracleCase{"type10_32.tga", "convert {src} -type TrueColorAlpha -compress RLE {out}", false},
        OracleCase{"type10_24_top_down.tga", "convert {src} -alpha off -type TrueColor -compress RLE -orient TopLeft {out}",
                   false},
        OracleCase{"type3.tga", "convert {src} -alpha off -type Grayscale -compress None {out}", false},
        OracleCase{"type11.tga", "convert {src} -alpha off -type Grayscale -compress RLE {out}", false},
        OracleCase{"netpbm.tga", "ppmtotga -rgb {ppm} > {out} 2>/dev/null", false},
        OracleCase{"pal8.bmp", "convert {src} -alpha off -type Palette -compress None BMP3:{out}", false},
        OracleCase{"netpbm8.bmp", "ppmtobmp -bpp=8 {ppm} > {out} 2>/dev/null", false},
        OracleCase{"rgb24.bmp", "convert {src} -alpha off -type TrueColor BMP3:{out}", false},
        OracleCase{"rgb32.bmp", "convert {src} -type TrueColorAlpha -define bmp3:alpha=true BMP3:{out}", true}),
    [](const auto& info) {
      // gtest parameter names allow only letters, digits and underscores, so "im.pcx" becomes
      // "im_pcx".
      std::string name = info.param.file;
      for (char& ch : name) {
        if (ch == '.') ch = '_';
      }
      return name;
    });

TEST(Images, KindsOutsideTheAcceptedVariantsAreRefused) {
  test::TempDir tmp;
  write_source_picture(tmp);
  const std::string src = tmp.sub("src.png");
  // convert writes a truecolour PCX as separate colour planes and this BMP with RLE8, both outside
  // what the decoders accept; the byte checks below confirm the files really have that form before
  // refusal is expected.
  ASSERT_EQ(test::run_shell("convert " + src + " -alpha off -type TrueColor " + tmp.sub("planes.pcx")), 0);
  ASSERT_EQ(test::run_shell("convert " + src + " -alpha off -type Palette -compress RLE BMP3:" + tmp.sub("rle8.bmp")), 0);
  const auto pcx = test::read_file(tmp.sub("planes.pcx"));
  ASSERT_EQ(pcx.at(65), 3);  // three colour planes
  EXPECT_FALSE(decode_pcx(pcx));
  const auto bmp = test::read_file(tmp.sub("rle8.bmp"));
  ASSERT_EQ(bmp.at(30), 1);  // RLE8 compression
  EXPECT_FALSE(decode_image("rle8.bmp", bmp));
}

// A PCX with the given scan-line bytes, followed by the palette marker (or
// not) and a palette whose entry i is (i, 255 - i, i / 2).
std::vector<std::uint8_t> pcx_bytes(std::uint16_t width, std::uint16_t height, std::uint16_t bytes_per_line,
                                    std::uint8_t encoding, const std::vector<std::uint8_t>& data, bool marker = true) {
  ByteWriter w;
  // PCX stores inclusive maximum coordinates, so width 4 is written as xmax 3 with xmin 0; offsets
  // 4 to 11 hold the window.
  w.u8(10).u8(5).u8(encoding).u8(8).u16(0).u16(0).u16(width - 1).u16(height - 1).zeros(65 - 12);
  // One plane at byte 65 and the bytes per scan line at 66, then zeros up to the 128-byte header
  // end, where scan data starts.
  w.u8(1).u16(bytes_per_line).zeros(128 - 68);
  // A 12 byte before the 768 palette bytes marks the palette; writing 0 instead leaves the decoder
  // without one.
  w.raw(data).u8(marker ? 12 : 0);
  for (int i = 0; i < 256; ++i) w.u8(static_cast<std::uint8_t>(i)).u8(static_cast<std::uint8_t>(255 - i)).u8(static_cast<std::uint8_t>(i / 2));
  return w.bytes();
}

// Expected pixel for palette entry i; for example i 4 gives red 4, green 251, blue 2, so
// 0xFF02FB04.
std::uint32_t palette_word(std::uint32_t i) { return i | (255 - i) << 8 | (i / 2) << 16 | kOpaqueBlack; }

TEST(Pcx, RunsPaddingAndPalette) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    std::vector<std::uint8_t> indices;
    bool has_palette;
  };
  // Under encoding 1, a byte with its top two bits set is a run whose count is its low six bits:
  // 0xC3 gives three 7s, 0xC0 gives none, and 0xFF gives 63, cut to the 4 pixels left. Encoding 0
  // reads every byte literally, and the bytes past the width in each line are skipped.
  const Case cases[] = {
      {"run pair C3 07 then a literal", pcx_bytes(4, 1, 4, 1, {0xC3, 0x07, 0x09}), {7, 7, 7, 9}, true},
      {"run of 0 writes nothing", pcx_bytes(2, 1, 2, 1, {0xC0, 0x55, 0x04, 0x05}), {4, 5}, true},
      {"raw encoding takes C3 literally", pcx_bytes(2, 1, 2, 0, {0xC3, 0x07}), {0xC3, 0x07}, true},
      {"one padding byte per row", pcx_bytes(3, 2, 4, 0, {1, 2, 3, 99, 4, 5, 6, 99}), {1, 2, 3, 4, 5, 6}, true},
      {"run clamped to the image", pcx_bytes(2, 2, 2, 1, {0xFF, 0x08}), {8, 8, 8, 8}, true},
      {"no palette marker", pcx_bytes(2, 1, 2, 0, {3, 4}, false), {3, 4}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto img = decode_pcx(c.file);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->indices, c.indices);
    ASSERT_EQ(img->pixels.size(), c.indices.size());
    for (std::size_t i = 0; i < c.indices.size(); ++i) {
      // Without the marker, every pixel is opaque black whatever its index.
      EXPECT_EQ(img->pixels[i], c.has_palette ? palette_word(c.indices[i]) : kOpaqueBlack);
    }
    // The palette vector holds 768 bytes whether or not a marker was found.
    EXPECT_EQ(img->palette.size(), 768u);
  }
}

TEST(Pcx, ShortRunLengthDataIsPaddedWithZeros) {
  // 40x40 needs 1600 bytes; the file holds the 769 palette bytes after one
  // run, all of which count as scan data, and then ends.
  auto file = pcx_bytes(40, 40, 40, 0, {});
  auto img = decode_pcx(file);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->indices[0], 12);  // the palette marker read as a pixel
  // The 769 available bytes leave 1600 - 769 = 831 pixels, which are filled with zeros instead of
  // failing the decode.
  EXPECT_EQ(img->indices.back(), 0);
}

TEST(Tga, PixelValues) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits;
    std::uint32_t expected;
  };
  // 16-bit words are little-endian 5-5-5 with blue in the low five bits. 0x7FFF is white with
  // alpha 0 because the top bit is clear, and 0xFFFF sets alpha; at 15 bits that bit is ignored
  // and alpha is 255. 24- and 32-bit pixels are stored blue, green, red (then alpha), so {1,2,3}
  // gives red 3, green 2, blue 1. Too few bytes for the depth give 0.
  const Case cases[] = {
      {{0xFF, 0x7F}, 16, 0x00FFFFFF},  {{0xFF, 0xFF}, 16, 0xFFFFFFFF}, {{0xFF, 0x7F}, 15, 0xFFFFFFFF},
      {{0x1F, 0x00}, 16, 0x00FF0000},  {{0x00, 0x7C}, 15, 0xFF0000FF}, {{1, 2, 3}, 24, 0xFF010203},
      {{1, 2, 3, 4}, 32, 0x04010203},  {{1, 2, 3}, 32, 0},            {{1}, 16, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(tga_pixel(c.bytes, c.bits), c.expected) << c.bits;
}

ByteWriter tga_header(std::uint8_t type, std::uint16_t width, std::uint16_t height, std::uint8_t bits,
                      std::uint8_t descriptor = 0x20, std::uint8_t map_type = 0, std::uint16_t map_first = 0,
                      std::uint16_t map_length = 0, std::uint8_t entry_bits = 0) {
  ByteWriter w;
  // The 18-byte TGA header: ID length 0, colour-map type, image type, first map index, map length
  // and entry size, then a zero origin.
  w.u8(0).u8(map_type).u8(type).u16(map_first).u16(map_length).u8(entry_bits).u16(0).u16(0);
  // The default descriptor 0x20 stores the rows top to bottom.
  w.u16(width).u16(height).u8(bits).u8(descriptor);
  return w;
}

TEST(Tga, ColourMapWithFirstIndex) {
  // A 24-bit colour map of 16 entries starting at index 16. Pixel 20 falls inside it as entry 4,
  // which is blue 4 (0xFF040000); pixels 5 and 40 lie outside the map and decode to 0.
  auto w = tga_header(1, 3, 1, 8, 0x20, 1, 16, 16, 24);
  for (int i = 0; i < 16; ++i) w.u8(static_cast<std::uint8_t>(i)).u8(0).u8(0);  // entry i: blue i
  w.u8(5).u8(20).u8(40);
  auto img = decode_tga(w.bytes());
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixels, (std::vector<std::uint32_t>{0, 0xFF040000, 0}));
}

TEST(Tga, PlacementByDescriptor) {
  const std::vector<std::uint8_t> stored = {1, 2, 3, 4, 5, 6};  // grey, 3x2, in file order
  struct Case {
    std::uint8_t descriptor;
    std::vector<std::uint8_t> rows_from_top;
  };
  // Descriptor 0x00 stores the bottom row first and 0x20 the top row first; 0x30 also sets 0x10,
  // which stores each row right to left.
  const Case cases[] = {{0x00, {4, 5, 6, 1, 2, 3}}, {0x20, {1, 2, 3, 4, 5, 6}}, {0x30, {3, 2, 1, 6, 5, 4}}};
  for (const auto& c : cases) {
    auto w = tga_header(3, 3, 2, 8, c.descriptor);
    w.raw(stored);
    auto img = decode_tga(w.bytes());
    ASSERT_TRUE(img);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(img->pixels[i] & 0xFF, c.rows_from_top[i]) << int(c.descriptor);
  }
}

TEST(Tga, RunLengthPacketsAgainstTheData) {
  // 4 grey pixels: a run of 3, then a literal of 1.
  auto complete = tga_header(11, 4, 1, 8).u8(0x82).u8(9).u8(0x00).u8(7);
  auto img = decode_tga(complete.bytes());
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixels[2] & 0xFF, 9u);
  EXPECT_EQ(img->pixels[3] & 0xFF, 7u);

  // 0x83 asks for four pixels when one is left; the run is cut to fit and the decode succeeds.
  auto overrun = tga_header(11, 4, 1, 8).u8(0x82).u8(9).u8(0x83).u8(7);  // last run passes the end
  ASSERT_TRUE(decode_tga(overrun.bytes()));

  // Unlike PCX, missing TGA pixel data makes the decode fail.
  auto short_data = tga_header(11, 4, 1, 8).u8(0x82).u8(9);  // ends one pixel short
  EXPECT_FALSE(decode_tga(short_data.bytes()));
  auto cut_literal = tga_header(11, 4, 1, 8).u8(0x82).u8(9).u8(0x01).u8(7);  // literal of 2, 1 present
  EXPECT_FALSE(decode_tga(cut_literal.bytes()));
}

std::vector<std::uint8_t> bmp8_bytes(std::int32_t width, std::int32_t height, std::uint32_t colours_used,
                                     const std::vector<std::uint32_t>& palette_bgr, const std::vector<std::uint8_t>& rows) {
  ByteWriter w;
  // Pixel data starts after the 14-byte file header, the 40-byte info header and four bytes per
  // palette entry.
  const std::uint32_t offset = 54 + 4 * static_cast<std::uint32_t>(palette_bgr.size());
  w.raw("BM").u32(0).u32(0).u32(offset).u32(40).i32(width).i32(height).u16(1).u16(8).u32(0).u32(0);
  // colours_used limits how many palette entries the decoder counts.
  w.u32(0).u32(0).u32(colours_used).u32(0);
  for (auto c : palette_bgr) w.u32(c);
  w.raw(rows);
  return w.bytes();
}

TEST(Bmp, RowOrderAndShortPalette) {
  // Two colours used; index 3 lies past them.
  const std::vector<std::uint8_t> rows = {0, 1, 3, 0, 1, 0, 0, 0};  // 3x2, stride 4
  auto bottom_up = decode_bmp(bmp8_bytes(3, 2, 2, {0xFF0000, 0x00FF00}, rows));
  auto top_down = decode_bmp(bmp8_bytes(3, -2, 2, {0xFF0000, 0x00FF00}, rows));
  ASSERT_TRUE(bottom_up && top_down);
  const std::uint32_t red = 0xFF0000FF, green = 0xFF00FF00;
  // A negative height keeps the file's row order and is reported as its absolute value. The
  // palette word 0xFF0000 is stored as bytes 00 00 FF (blue, green, red), so it is red. Index 3
  // lies past the two used colours and gives 0.
  EXPECT_EQ(top_down->pixels, (std::vector<std::uint32_t>{red, green, 0, green, red, red}));
  // A positive height stores the bottom row first, so the top row here is the second stored row
  // {1, 0, 0}.
  EXPECT_EQ(bottom_up->pixels, (std::vector<std::uint32_t>{green, red, red, red, green, 0}));
  EXPECT_EQ(top_down->height, 2u);
}

TEST(Images, HostileHeadersFailCleanly) {
  struct Case {
    const char* what;
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // 65535x65535 pixels at 4 bytes each is about 17 GB claimed against 200 bytes present.
  auto tga_huge = tga_header(2, 65535, 65535, 32).zeros(200 - 18).bytes();
  // The 0xFF packet is a run of 128 pixels from one 4-byte pixel, still far short of the claimed
  // size.
  auto tga_huge_rle = tga_header(10, 65535, 65535, 32).u8(0xFF).u32(0).zeros(200 - 23).bytes();
  // 256 entries of 24 bits need 768 map bytes, and only 100 are present.
  auto tga_map_cut = tga_header(1, 1, 1, 8, 0x20, 1, 0, 256, 24).zeros(100).bytes();
  auto tga_bits8_true = tga_header(2, 1, 1, 8).u8(1).bytes();
  auto tga_bits0 = tga_header(3, 1, 1, 0).u8(1).bytes();
  auto tga_zero_width = tga_header(2, 0, 5, 24).zeros(30).bytes();
  auto tga_map_bits = tga_header(1, 1, 1, 8, 0x20, 1, 0, 2, 8).u8(1).u8(2).u8(0).bytes();
  auto bmp_huge = bmp8_bytes(65535, 65535, 0, {}, std::vector<std::uint8_t>(146, 0));
  // INT32_MIN has no positive int32 counterpart, so it cannot be turned into a top-down height.
  auto bmp_min_height = bmp8_bytes(1, INT32_MIN, 0, {}, std::vector<std::uint8_t>(146, 0));
  auto bmp_negative_width = bmp8_bytes(-3, 1, 0, {}, std::vector<std::uint8_t>(146, 0));
  auto pcx_huge = pcx_bytes(65535, 65535, 65535, 1, std::vector<std::uint8_t>(200, 0xFF));
  auto pcx_bpl0 = pcx_bytes(4, 4, 0, 1, {});
  auto pcx_negative = pcx_bytes(4, 4, 4, 1, {});
  // Bytes 4 and 8 are the low bytes of xmin and xmax; xmin becomes 2 and xmax 0, so xmax - xmin is
  // negative.
  pcx_negative[8] = 0;  // xmax 0 below xmin 1
  pcx_negative[4] = 2;
  // This file is 128 header bytes, a marker and 768 palette bytes, 897 in all; resizing to 896
  // cuts the palette's last byte.
  auto pcx_short = pcx_bytes(1, 1, 1, 0, {});
  pcx_short.resize(896);
  const Case cases[] = {
      {"TGA 65535x65535 in 200 bytes", "a.tga", tga_huge},
      {"RLE TGA 65535x65535 in 200 bytes", "a.tga", tga_huge_rle},
      {"TGA colour map cut short", "a.tga", tga_map_cut},
      {"TGA true colour of 8 bits", "a.tga", tga_bits8_true},
      {"TGA of 0 bits", "a.tga", tga_bits0},
      {"TGA of width 0", "a.tga", tga_zero_width},
      {"TGA colour map of 8-bit entries", "a.tga", tga_map_bits},
      {"TGA header cut", "a.tga", std::vector<std::uint8_t>(17, 2)},
      {"BMP 65535x65535 in 200 bytes", "a.bmp", bmp_huge},
      {"BMP height INT32_MIN", "a.bmp", bmp_min_height},
      {"BMP negative width", "a.bmp", bmp_negative_width},
      {"PCX 65535x65535", "a.pcx", pcx_huge},
      {"PCX bytes per line 0", "a.pcx", pcx_bpl0},
      {"PCX negative width", "a.pcx", pcx_negative},
      {"PCX of 896 bytes", "a.pcx", pcx_short},
      {"unknown extension", "a.png", tga_header(2, 1, 1, 24).u8(1).u8(2).u8(3).bytes()},
      {"name too short", "tga", tga_header(2, 1, 1, 24).u8(1).u8(2).u8(3).bytes()},
  };
  for (const auto& c : cases) EXPECT_FALSE(decode_image(c.name, c.bytes)) << c.what;
}

TEST(Images, DecoderChosenByExtensionIgnoringCase) {
  auto bytes = tga_header(2, 1, 1, 24).u8(1).u8(2).u8(3).bytes();
  // The extension match ignores case and needs no name before the dot; the PCX decoder refuses the
  // same TGA bytes.
  EXPECT_TRUE(decode_image("ROAD.TGA", bytes));
  EXPECT_TRUE(decode_image(".tga", bytes));
  EXPECT_FALSE(decode_image("road.pcx", bytes));
}

TEST(Bmp, PaletteCutShortByTheFileEnd) {
  // The palette runs into the end of the file; the pixels come before it.
  ByteWriter w;
  // Offset 54 puts the pixel data right at the info header's end, where the palette also begins;
  // colours used is 0.
  w.raw("BM").u32(0).u32(0).u32(54).u32(40).i32(1).i32(1).u16(1).u16(8).u32(0).u32(0);
  w.u32(0).u32(0).u32(0).u32(0);
  w.u8(1).u8(0).u8(0).u8(0);  // pixel row: index 1; palette entry 0 starts here
  w.u32(0x00123456).u8(1).u8(2);  // entry 1 complete, entry 2 cut short
  auto img = decode_bmp(w.bytes());
  ASSERT_TRUE(img);
  // Entry 1 is stored as bytes 56 34 12 (blue, green, red), giving red 0x12, green 0x34 and blue
  // 0x56 at full alpha; the missing bytes of entry 2 do not stop decoding.
  EXPECT_EQ(img->pixels[0], 0xFF563412u);
}

class ImageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The archive holds a red pic.tga and an undecodable broken.tga; the folder holds green copies
    // of both under other letter cases, plus Other.Tga and a palette BMP found only there.
    folder.add_menu_entry("pic.tga", test::tga_bytes(1, 1, {0xFF0000FF}));
    folder.add_menu_entry("broken.tga", {1, 2, 3});
    folder.add_file("MenuData/PIC.TGA", test::tga_bytes(1, 1, {0xFF00FF00}));
    folder.add_file("MenuData/Broken.tga", test::tga_bytes(1, 1, {0xFF00FF00}));
    folder.add_file("MenuData/Other.Tga", test::tga_bytes(2, 1, {0xFFFF0000, 0xFF00FF00}));
    folder.add_file("MenuData/pal.bmp", bmp8_bytes(1, 1, 2, {0x0000FF, 0x00FF00}, {3, 0, 0, 0}));
    folder.write();
    auto archive = std::make_shared<Archive>();
    ASSERT_TRUE(archive->open(folder.game_dir() + "/MenuData", "MenuRcs"));
    source.archive = archive;
    source.dir = folder.game_dir() + "/MenuData";
  }
  SharedImage get(std::string_view name) { return cache.get(source, name); }

  test::TempDir tmp;
  test::GameFolder folder{tmp.path()};
  FileSource source;
  ImageCache cache;
};

TEST_F(ImageCacheTest, ArchiveFirstThenFolder) {
  // Lookup ignores case in both places and uses the archive's bytes whenever the archive has the
  // name, even if they fail to decode. Results are stored under the lower-cased name, so a
  // repeated request returns the same shared image.
  auto from_archive = get("Pic.TGA");
  ASSERT_TRUE(from_archive);
  EXPECT_EQ(from_archive->pixels[0], 0xFF0000FFu);
  auto from_folder = get("other.tga");
  ASSERT_TRUE(from_folder);
  EXPECT_EQ(from_folder->width, 2u);
  // Archive bytes that do not decode are not replaced by the folder's file.
  EXPECT_FALSE(get("broken.tga"));
  EXPECT_EQ(cache.images.count("pic.tga"), 1u);
  EXPECT_EQ(get("PIC.tga"), from_archive);
}

TEST_F(ImageCacheTest, BmpPicturesAreOpaque) {
  // decode_bmp alone gives 0 for an index past the used colours; through the cache that pixel
  // comes out opaque.
  auto img = get("PAL.BMP");
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixels[0], kOpaqueBlack);  // index 3 past the two colours used
}

TEST_F(ImageCacheTest, FailuresAreRemembered) {
  // A miss is cached under the lower-cased name, so the file written afterwards stays unseen by
  // this cache; only a new cache finds it.
  EXPECT_FALSE(get("late.tga"));
  test::write_file(source.dir + "/late.tga", test::tga_bytes(1, 1, {0xFF0000FF}));
  EXPECT_FALSE(get("LATE.TGA"));
  ImageCache fresh;
  EXPECT_TRUE(fresh.get(source, "late.tga"));
}

TEST_F(ImageCacheTest, WithoutArchiveOrFolder) {
  // With no archive, the folder's green pic.tga is used; with neither an archive nor a folder
  // there is nothing to read.
  auto img = cache.get(FileSource{nullptr, source.dir}, "pic.tga");
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixels[0], 0xFF00FF00u);
  ImageCache nothing;
  EXPECT_FALSE(nothing.get(FileSource{}, "pic.tga"));
}

}  // namespace
}  // namespace torvane
