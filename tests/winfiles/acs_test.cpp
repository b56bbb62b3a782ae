/*
 * Tests AgentCharacter loading and the ACS helper functions against files built by acs_writer.
 * They cover a small character's pictures, palette and animations, the optional voice and balloon
 * blocks, transparency and short palettes, and duplicate animation names. Further tests check that
 * foreign, cut and damaged files are rejected, with what survives of them, and that animations or
 * pictures out of range are dropped. The cursor test checks that reads past the end give empty
 * values and damage the cursor; the decompression tests decode hand-built bit streams and check a
 * round trip through acs_compress.
 */
#include "winfiles/acs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/acs_writer.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using test::AcsBitWriter;
using test::AcsCharacterSpec;
using test::AcsFrameSpec;

// Red sits in the low byte and alpha is 0xFF, e.g. opaque(255, 0, 0) = 0xFF0000FF.
constexpr std::uint32_t opaque(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return 0xFF000000u | r | g << 8 | b << 16;
}

TEST(AgentLoad, ReadsPicturesPaletteAndAnimations) {
  AgentCharacter c;
  ASSERT_TRUE(c.load_bytes(test::acs_bytes(test::small_acs_character())));
  EXPECT_EQ(c.width, 5u);
  EXPECT_EQ(c.height, 3u);
  ASSERT_EQ(c.images.size(), 2u);
  const Image& raw = *c.images[0];
  ASSERT_EQ(raw.width, 3u);
  EXPECT_EQ(raw.pixels, (std::vector<std::uint32_t>{opaque(255, 0, 0), opaque(0, 255, 0), opaque(0, 0, 255),
                                                    opaque(0, 0, 255), opaque(0, 255, 0), opaque(255, 0, 0)}));
  const Image& packed = *c.images[1];
  ASSERT_EQ(packed.pixels.size(), 15u);
  // A pixel using the transparent index comes out as 0, not as an opaque colour.
  EXPECT_EQ(packed.pixels[0], 0u);  // the transparent index
  EXPECT_EQ(packed.pixels[1], opaque(255, 0, 0));
  EXPECT_EQ(packed.pixels[7], opaque(0, 255, 0));
  EXPECT_EQ(packed.pixels[13], opaque(0, 0, 255));

  ASSERT_EQ(c.animations.size(), 2u);
  const auto& showing = c.animations.at("SHOWING");
  ASSERT_EQ(showing.size(), 2u);
  EXPECT_EQ(showing[0].images, std::vector<std::uint32_t>{0});
  EXPECT_EQ(showing[0].duration_ms, 500);
  EXPECT_EQ(showing[1].duration_ms, 1200);
  ASSERT_EQ(showing[1].branches.size(), 1u);
  EXPECT_EQ(showing[1].branches[0].frame, 0);
  EXPECT_EQ(showing[1].branches[0].probability, 30);
  // The first IDLINGLEVEL1 frame lists two images, in the order 1, 0.
  EXPECT_EQ(c.animations.at("IDLINGLEVEL1")[0].images, (std::vector<std::uint32_t>{1, 0}));
}

TEST(AgentLoad, VoiceAndBalloonBlocksArePassed) {
  struct Case {
    bool voice, extra, balloon;
  };
  // Voice alone, voice with extra data, balloon alone, and all three. Each layout must still let
  // the loader reach the palette, shown by the first pixel being red.
  for (const Case& k : {Case{true, false, false}, Case{true, true, false}, Case{false, false, true},
                        Case{true, true, true}}) {
    AcsCharacterSpec s = test::small_acs_character();
    s.voice = k.voice;
    s.voice_extra = k.extra;
    s.balloon = k.balloon;
    AgentCharacter c;
    ASSERT_TRUE(c.load_bytes(test::acs_bytes(s))) << k.voice << k.extra << k.balloon;
    EXPECT_EQ(c.images[0]->pixels[0], opaque(255, 0, 0));
  }
  // Without extra data the palette count lies right after the voice flag.
  const auto bytes = test::acs_bytes([] {
    AcsCharacterSpec s = test::small_acs_character();
    s.voice = true;
    return s;
  }());
  // The little-endian u16 at bytes 4..5 gives the character info offset used below.
  const std::uint32_t info = bytes[4] | bytes[5] << 8;
  EXPECT_EQ(bytes[info + 80], 4);
  // With extra data the language takes 4 bytes and the dialect's count
  // begins at C+84.
  const auto extra = test::acs_bytes([] {
    AcsCharacterSpec s = test::small_acs_character();
    s.voice = s.voice_extra = true;
    return s;
  }());
  EXPECT_EQ(extra[info + 79], 1);
  EXPECT_EQ(extra[info + 84], 7);  // "dialect"
}

TEST(AgentLoad, TransparentIndexAndShortPalettes) {
  AcsCharacterSpec s = test::small_acs_character();
  s.transparent = 2;
  // With index 2 transparent and index 3 past the palette, pixels using either index both decode
  // to 0.
  s.palette.resize(3);  // index 3 stays 0
  AgentCharacter c;
  ASSERT_TRUE(c.load_bytes(test::acs_bytes(s)));
  EXPECT_EQ(c.images[0]->pixels, (std::vector<std::uint32_t>{opaque(255, 0, 0), 0, 0, 0, 0, opaque(255, 0, 0)}));
}

TEST(AgentLoad, DuplicateNamesKeepTheLaterAnimation) {
  AcsCharacterSpec s = test::small_acs_character();
  // A stored duration of 7 loads as 70 ms.
  s.animations.push_back({"SHOWING", {{{1}, 7, {}, {}}}});
  AgentCharacter c;
  ASSERT_TRUE(c.load_bytes(test::acs_bytes(s)));
  ASSERT_EQ(c.animations.at("SHOWING").size(), 1u);
  EXPECT_EQ(c.animations.at("SHOWING")[0].duration_ms, 70);
}

TEST(AgentLoad, RejectsForeignAndBrokenFiles) {
  const auto good = test::acs_bytes(test::small_acs_character());
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // images, width and height are what load_bytes has kept before failing.
    std::size_t images;  // pictures kept
    std::uint32_t width, height;
  };
  auto bad_magic = good;
  bad_magic[0] ^= 1;
  auto palette_count_huge = good;
  const std::uint32_t info = good[4] | good[5] << 8;
  // Raising the palette count makes its entries run past the end; width and height, read earlier,
  // survive.
  palette_count_huge[info + 41] = 0xFF;  // 255 entries where 4 are
  palette_count_huge[info + 42] = 0xFF;
  palette_count_huge[info + 43] = 0xFF;
  auto image_list_past_end = good;
  // The image list offset at bytes 20..21 is pointed at 0xFFF0, beyond the file.
  image_list_past_end[20] = 0xF0;
  image_list_past_end[21] = 0xFF;
  // The frame size is lost only when the file is too short to hold it.
  const Case cases[] = {
      {"empty", {}, 0, 0, 0},
      {"three_bytes", {0xC3, 0xAB, 0xCD}, 0, 0, 0},
      {"bad_magic", bad_magic, 0, 0, 0},
      {"header_only", std::vector<std::uint8_t>(good.begin(), good.begin() + 16), 0, 0, 0},
      {"cut_after_width", std::vector<std::uint8_t>(good.begin(), good.begin() + info + 30), 0, 5, 0},
      {"palette_beyond_end", palette_count_huge, 0, 5, 3},
      {"image_list_beyond_end", image_list_past_end, 0, 5, 3},
  };
  for (const auto& k : cases) {
    AgentCharacter c;
    EXPECT_FALSE(c.load_bytes(k.bytes)) << k.name;
    EXPECT_EQ(c.images.size(), k.images) << k.name;
    EXPECT_TRUE(c.animations.empty()) << k.name;
    EXPECT_EQ(c.width, k.width) << k.name;
    EXPECT_EQ(c.height, k.height) << k.name;
  }
}

TEST(AgentLoad, EveryTruncationLoadsSafely) {
  const auto good = test::acs_bytes(test::small_acs_character());
  // Every proper prefix, including the empty one, must fail to load.
  for (std::size_t n = 0; n < good.size(); ++n) {
    AgentCharacter c;
    // The animation list is the last thing in the file: any cut damages it.
    EXPECT_FALSE(c.load_bytes(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))))
        << n;
  }
}

TEST(AgentLoad, AnAnimationRunningPastTheEndIsDropped) {
  auto bytes = test::acs_bytes(test::small_acs_character());
  // Point the second animation's data offset at the last bytes of the file.
  const std::uint32_t list = bytes[12] | bytes[13] << 8;
  test::ByteWriter w;
  w.raw(bytes);
  // Entries: u32 count, then per entry string, offset, size. The first name
  // "Showing" takes 4 + 16 bytes.
  const std::size_t second = list + 4 + 20 + 8;
  // The second name "IdlingLevel1" takes 4 + 24 bytes, followed by the same 2 extra bytes the
  // first name's 20 include beyond 4 + 14.
  const std::size_t offset_at = second + 4 + 2 * 12 + 2;
  // Offset set 3 bytes before the end, so the animation data overruns. The load still succeeds,
  // with only that animation dropped.
  w.put_u32(offset_at, static_cast<std::uint32_t>(bytes.size() - 3));
  AgentCharacter c;
  EXPECT_TRUE(c.load_bytes(w.bytes()));
  EXPECT_EQ(c.animations.count("SHOWING"), 1u);
  EXPECT_EQ(c.animations.count("IDLINGLEVEL1"), 0u);
}

TEST(AgentLoad, UnreadablePicturesKeepTheirPlaces) {
  AcsCharacterSpec s = test::small_acs_character();
  // Each insert goes to the front, so the final order is the four broken pictures reversed, then
  // the original two starting at index 4.
  s.pictures.insert(s.pictures.begin(), {4, 4, {}, true, AcsBitWriter().end().bytes()});    // decodes to nothing
  s.pictures.insert(s.pictures.begin(), {4, 1, {}, true, {1, 0, 0, 0}});                   // no leading 0
  s.pictures.insert(s.pictures.begin(), {4, 2, {}, false, {1, 2, 3, 1}});                  // too few bytes
  s.pictures.insert(s.pictures.begin(), {0, 2, {}, false, {1, 2, 3, 1}});                  // no width
  AgentCharacter c;
  ASSERT_TRUE(c.load_bytes(test::acs_bytes(s)));
  ASSERT_EQ(c.images.size(), 6u);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(c.images[static_cast<std::size_t>(i)]->pixels.empty()) << i;
  EXPECT_EQ(c.images[4]->width, 3u);
}

TEST(AgentLoad, ReadsAFile) {
  test::TempDir dir;
  test::write_file(dir.sub("Brelk.acs"), test::acs_bytes(test::small_acs_character()));
  AgentCharacter c;
  // load() reads the file from a path; a missing file returns false.
  EXPECT_TRUE(c.load(dir.sub("Brelk.acs")));
  EXPECT_EQ(c.images.size(), 2u);
  AgentCharacter missing;
  EXPECT_FALSE(missing.load(dir.sub("none.acs")));
}

TEST(AcsCursor, StringsAndNumbersPastTheEndDamageTheCursor) {
  test::ByteWriter w;
  // A two-unit string, an empty one, then a string claiming 7 units with only one present.
  w.u32(2).u16('H').u16(0x1E9).u16(0).u32(0).u32(7).u16('x');
  ByteCursor c(w.bytes());
  // 0x1E9 keeps only its low byte 0xE9, which comes back UTF-8 encoded as "\xC3\xA9".
  EXPECT_EQ(acs_read_string(c), "H\xC3\xA9");  // low bytes as Latin-1
  EXPECT_EQ(acs_read_string(c), "");
  EXPECT_TRUE(c.ok());
  EXPECT_EQ(acs_read_string(c), "");  // 7 units do not fit
  EXPECT_FALSE(c.ok());
  // Once damaged, the cursor yields 0 for a u32.
  EXPECT_EQ(acs_read_u32(c), 0u);
  // Three bytes cannot hold a u32, so the read gives 0 and damages the cursor.
  ByteCursor d(Bytes(w.bytes()).first(3));
  EXPECT_EQ(acs_read_u32(d), 0u);
  EXPECT_FALSE(d.ok());
}

// --- Decompression -------------------------------------------------------------

TEST(AcsDecompress, HandBuiltBitStreams) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> expected;
  };
  const Case cases[] = {
      {"end_marker_only", AcsBitWriter().end().bytes(), {}},
      {"overlapping_copy", AcsBitWriter().literal('A').literal('B').copy(2, 5).end().bytes(),
       {'A', 'B', 'A', 'B', 'A', 'B', 'A'}},
      {"nine_bit_class", [] {
         AcsBitWriter w;
         for (int i = 0; i < 70; ++i) w.literal(static_cast<std::uint8_t>(i));
         // Copying 3 bytes from 70 back repeats the first three literals 0, 1, 2.
         return w.copy(70, 3).end().bytes();
       }(),
       [] {
         std::vector<std::uint8_t> v;
         for (int i = 0; i < 70; ++i) v.push_back(static_cast<std::uint8_t>(i));
         v.insert(v.end(), {0, 1, 2});
         return v;
       }()},
      {"source_before_start", AcsBitWriter().literal(5).copy(2, 2).literal(6).end().bytes(), {5}},
      // No end marker: the flag bit beyond the end starts a last literal 0.
      {"input_used_up", AcsBitWriter().literal(9).bits(0, 7).bytes(), {9, 0}},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(acs_decompress(k.data, 1 << 20), k.expected) << k.name;
  }
}

TEST(AcsDecompress, LongRunsAndTheOutputLimit) {
  // Eleven 1 bits take no closing 0: the longest copy.
  const auto data = AcsBitWriter().literal(1).copy(1, 2 + 2047 + 2047).end().bytes();
  EXPECT_EQ(acs_decompress(data, 1 << 20).size(), 1u + 4096u);
  // The output limit cuts the result to exactly 100 bytes.
  EXPECT_EQ(acs_decompress(data, 100).size(), 100u);
  std::vector<std::uint8_t> picture;
  // 3000 bytes valued 0..17 with repeating stretches; compressing and decompressing must give them
  // back unchanged.
  for (int i = 0; i < 3000; ++i) picture.push_back(static_cast<std::uint8_t>((i * 7) % 13 + (i / 500)));
  EXPECT_EQ(acs_decompress(test::acs_compress(picture), 1 << 20), picture);
}

}  // namespace
}  // namespace torvane
