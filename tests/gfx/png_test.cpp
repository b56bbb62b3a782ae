/*
 * Checks the PNG encoder byte for byte and through outside decoders; encode_png builds the file in
 * memory and write_png saves the same bytes to a path. The image data is expected as uncompressed
 * deflate stored blocks. read_stored_blocks walks those blocks to check their sizes, final flags
 * and raw filtered rows. pngcheck and ImageMagick read the written files back. Bad sizes or paths
 * must give an empty result, false and no file.
 */
#include "gfx/png.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "res/byte_cursor.h"
#include "support/bytes.h"
#include "support/image_tools.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using test::ByteWriter;

TEST(Checksums, MatchTheirStandardCheckValues) {
  std::string_view digits = "123456789";
  std::span<const std::uint8_t> d(reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size());
  // The standard check values of the two checksums over their usual test strings.
  EXPECT_EQ(crc32(d), 0xCBF43926u);
  std::string_view wiki = "Wikipedia";
  EXPECT_EQ(adler32({reinterpret_cast<const std::uint8_t*>(wiki.data()), wiki.size()}), 0x11E60398u);
  // Adler-32 starts from 1, so empty input leaves it there.
  EXPECT_EQ(adler32({}), 1u);
  // Long runs of 0xFF make the sums wrap many times over.
  std::vector<std::uint8_t> ones(1 << 20, 0xFF);
  EXPECT_EQ(adler32(ones), 0x8E88EF11u);
}

TEST(WritePng, OneWhitePixelGivesExactlyTheseBytes) {
  ByteWriter w;
  w.raw(std::string_view("\x89PNG\r\n\x1a\n", 8));
  // IHDR: width 1, height 1, bit depth 8, colour type 6 (RGBA), default compression, filter and
  // interlace, then the chunk's CRC.
  w.u32be(13).raw("IHDR").u32be(1).u32be(1).u8(8).u8(6).u8(0).u8(0).u8(0).u32be(0x1F15C489);
  w.u32be(16).raw("IDAT").u8(0x78).u8(0x01);
  // One final stored block: header byte 1, length 5 and its complement, then filter byte 0 and the
  // pixel's four bytes.
  w.u8(1).u16(5).u16(0xFFFA).u8(0).u8(255).u8(255).u8(255).u8(255);
  // The Adler-32 of those five raw bytes closes the zlib stream, and the chunk CRC follows it.
  w.u32be(0x09FB03FD).u32be(0xA3D1490A);
  w.u32be(0).raw("IEND").u32be(0xAE426082);

  std::vector<std::uint32_t> white{0xFFFFFFFFu};
  EXPECT_EQ(encode_png(white, 1, 1), w.bytes());

  test::TempDir tmp;
  ASSERT_TRUE(write_png(tmp.sub("white.png"), white, 1, 1));
  EXPECT_EQ(test::read_file(tmp.sub("white.png")), w.bytes());
  EXPECT_EQ(test::run_tool({"pngcheck", tmp.sub("white.png")}).exit_code, 0);
}

// The IDAT payload of a file written by encode_png, walked block by block.
struct StoredBlocks {
  std::vector<std::size_t> lengths;
  std::vector<bool> final_flags;
  std::vector<std::uint8_t> data;
  bool complements_ok = true;
};

StoredBlocks read_stored_blocks(const std::vector<std::uint8_t>& file) {
  ByteCursor c(file);
  // 8 signature bytes, then IHDR's length, type, 13 data bytes and CRC, which is 25 bytes.
  c.skip(8 + 25);  // signature and IHDR
  std::uint32_t length = c.u32be();
  c.skip(4);
  // Bounds the walk to IDAT's payload; the 2 bytes skipped next are the zlib header.
  ByteCursor z = c.sub(c.pos(), length);
  z.skip(2);
  StoredBlocks out;
  // The last 4 bytes are the Adler-32 trailer, so a block header needs more than that left.
  while (z.ok() && z.remaining() > 4) {
    out.final_flags.push_back(z.u8() == 1);
    std::uint16_t n = z.u16le();
    // Deflate stores each block's length next to its one's complement.
    out.complements_ok = out.complements_ok && z.u16le() == static_cast<std::uint16_t>(~n);
    Bytes b = z.bytes(n);
    out.lengths.push_back(n);
    out.data.insert(out.data.end(), b.begin(), b.end());
  }
  return out;
}

TEST(WritePng, SplitsLargeImagesIntoStoredBlocksWithOnlyTheLastFinal) {
  // Each of the 200 rows is 1 filter byte plus 800 pixel bytes; 160,200 = 65,535 + 65,535 +
  // 29,130.
  const std::int32_t w = 200, h = 200;  // 160,200 raw bytes: three blocks
  std::vector<std::uint32_t> pixels(w * h);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint32_t>(i * 2654435761u);
  std::vector<std::uint8_t> file = encode_png(pixels, w, h);
  StoredBlocks blocks = read_stored_blocks(file);
  EXPECT_EQ(blocks.lengths, (std::vector<std::size_t>{65535, 65535, 160200 - 2 * 65535}));
  EXPECT_EQ(blocks.final_flags, (std::vector<bool>{false, false, true}));
  EXPECT_TRUE(blocks.complements_ok);
  ASSERT_EQ(blocks.data.size(), 160200u);
  // Each row: filter byte 0, then red, green, blue, alpha.
  EXPECT_EQ(blocks.data[0], 0);
  // A row is 801 bytes, so byte 801 is row 1's filter byte and bytes 802 to 805 hold pixels[200]:
  // red from the word's low byte, alpha from its high byte.
  EXPECT_EQ(blocks.data[801], 0);
  std::uint32_t p = pixels[w];
  EXPECT_EQ(blocks.data[802], p & 0xFF);
  EXPECT_EQ(blocks.data[805], p >> 24);

  test::TempDir tmp;
  ASSERT_TRUE(write_png(tmp.sub("big.png"), pixels, w, h));
  test::ProcessResult check = test::run_tool({"pngcheck", "-v", tmp.sub("big.png")});
  EXPECT_EQ(check.exit_code, 0) << check.out;
}

TEST(WritePng, AnEmptyImageHasOneFinalEmptyBlock) {
  // Zero raw bytes still need one final block to end the deflate stream.
  StoredBlocks blocks = read_stored_blocks(encode_png({}, 0, 0));
  EXPECT_EQ(blocks.lengths, (std::vector<std::size_t>{0}));
  EXPECT_EQ(blocks.final_flags, (std::vector<bool>{true}));
}

TEST(WritePng, RandomImagesRoundTripThroughImageMagick) {
  std::mt19937 random(7);
  test::TempDir tmp;
  struct Size {
    std::int32_t w, h;
  };
  // 181x190 gives 137,750 raw bytes, so that image spans three stored blocks.
  for (Size size : {Size{1, 1}, Size{17, 5}, Size{3, 300}, Size{181, 190}}) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.w) * size.h);
    // Alpha of at least 1: fully transparent pixels may lose their colour in a decoder.
    for (auto& p : pixels) p = random() | 0x01000000u;
    std::string path = tmp.sub("r.png");
    ASSERT_TRUE(write_png(path, pixels, size.w, size.h));
    auto decoded = test::decode_with_imagemagick(path);
    ASSERT_TRUE(decoded) << size.w << "x" << size.h;
    EXPECT_EQ(decoded->width, size.w);
    EXPECT_EQ(decoded->height, size.h);
    EXPECT_EQ(decoded->pixels, pixels) << size.w << "x" << size.h;
  }
}

TEST(WritePng, RefusesWrongSizesAndUnwritablePaths) {
  test::TempDir tmp;
  std::vector<std::uint32_t> four(4, 0xFF0000FFu);
  struct Case {
    std::int32_t w, h;
  };
  // 3x1 and 2x3 disagree with the 4 pixels; -2x-2 multiplies to 4 but is negative; the last
  // product overflows 32 bits.
  for (Case c : {Case{3, 1}, Case{2, 3}, Case{-2, -2}, Case{-1, 4}, Case{0x7FFFFFFF, 0x7FFFFFFF}}) {
    EXPECT_TRUE(encode_png(four, c.w, c.h).empty()) << c.w << "x" << c.h;
    EXPECT_FALSE(write_png(tmp.sub("x.png"), four, c.w, c.h));
  }
  // None of the refused calls may leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(tmp.sub("x.png")));
  EXPECT_FALSE(write_png(tmp.sub("no/such/folder/x.png"), four, 2, 2));
}

}  // namespace
}  // namespace torvane
