#include "menu_runtime/film.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/film_writer.h"
#include "support/media_writers.h"
#include "support/mpeg_fixtures.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using test::avi_chunk;
using test::avi_header;
using test::avi_list;
using test::VectorWriter;

constexpr std::uint32_t kBlack = 0xFF000000u;

std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | g << 8 | b << 16 | kBlack; }

// --- Against ffmpeg's own encoder and decoder ---------------------------------

struct FfmpegCase {
  const char* name;
  int width;
  int height;
  const char* options;  // extra encoder options
};

class CinepakAgainstFfmpeg : public ::testing::TestWithParam<FfmpegCase> {};

TEST_P(CinepakAgainstFfmpeg, EveryFrameMatchesBitForBit) {
  const FfmpegCase& c = GetParam();
  test::TempDir dir;
  const std::string avi = dir.sub("film.avi");
  const std::string raw = dir.sub("film.rgb");
  test::make_cinepak_film(avi, c.width, c.height, 10, c.options);
  ASSERT_EQ(test::run_shell("ffmpeg -nostdin -loglevel error -i " + test::shell_quote(avi) +
                           " -map 0:v -f rawvideo -pix_fmt rgb24 " + test::shell_quote(raw)),
            0);
  const std::vector<std::uint8_t> expected = test::read_file(raw);
  const std::size_t frame_bytes = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height) * 3;
  ASSERT_EQ(expected.size(), frame_bytes * 10);

  FilmPlayer film;
  ASSERT_TRUE(film.open(avi));
  EXPECT_EQ(film.width, c.width);
  EXPECT_EQ(film.height, c.height);
  EXPECT_FLOAT_EQ(film.fps, 10.0f);
  ASSERT_EQ(film.frames.size(), 10u);
  for (std::uint32_t n = 0; n < 10; ++n) {
    const SharedImage image = film.decode_frame(n);
    ASSERT_EQ(image->width, static_cast<std::uint32_t>(c.width));
    ASSERT_EQ(image->height, static_cast<std::uint32_t>(c.height));
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < image->pixels.size(); ++i) {
      const std::uint8_t* e = &expected[n * frame_bytes + i * 3];
      if (image->pixels[i] != rgb(e[0], e[1], e[2])) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u) << "frame " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Films, CinepakAgainstFfmpeg,
                         ::testing::Values(FfmpegCase{"colour", 160, 120, ""},
                                           FfmpegCase{"grey", 160, 120, "-pix_fmt gray"},
                                           FfmpegCase{"three_strips", 160, 120, "-max_strips 3"},
                                           FfmpegCase{"skipped_codebook_entries_six_strips", 160, 120,
                                                      "-skip_empty_cb 1 -min_strips 6 -max_strips 6"},
                                           FfmpegCase{"with_sound", 96, 64, "-c:a pcm_u8 -ac 1 -shortest"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- AVI structure -------------------------------------------------------------

// A one-strip key frame of the given size whose 4x4 blocks are all painted
// with the V1 entry 0, whose lumas are all `luma`.
std::vector<std::uint8_t> flat_frame(std::uint16_t width, std::uint16_t height, std::uint8_t luma) {
  VectorWriter v;
  for (int b = 0; b < (width / 4) * (height / 4); ++b) v.index(0);
  return test::cinepak_frame(1, width, height,
                             {{height, {{0x26, test::codebook_data({{luma, luma, luma, luma}}, true)}, {0x32, v.bytes()}}}});
}

TEST(FilmOpen, FramesOfRecordListsComeInFileOrderAfterTheListsOwnFrames) {
  // The movie list holds frame A, a record list with B and a sound chunk, and
  // frame C: the walk takes A and C, then B.
  const auto a = flat_frame(8, 4, 10), b = flat_frame(8, 4, 20), c = flat_frame(8, 4, 30);
  const auto bytes = test::riff_avi(
      {avi_list("hdrl", {avi_header(40000)}),
       avi_list("movi", {avi_chunk("00dc", a), avi_list("rec ", {avi_chunk("01wb", {1, 2, 3}), avi_chunk("00db", b)}),
                         avi_chunk("00dc", c)}),
       avi_chunk("idx1", std::vector<std::uint8_t>(16, 0))});
  FilmPlayer film;
  ASSERT_TRUE(film.open_bytes(bytes));
  EXPECT_FLOAT_EQ(film.fps, 25.0f);
  ASSERT_EQ(film.frames.size(), 3u);
  const std::uint8_t lumas[] = {10, 30, 20};
  for (std::uint32_t n = 0; n < 3; ++n) {
    EXPECT_EQ(film.decode_frame(n)->pixels[0], rgb(lumas[n], lumas[n], lumas[n])) << n;
  }
}

TEST(FilmOpen, OddChunksArePaddedAndSizesAreCutAtTheRiffEnd) {
  // A 3-byte junk chunk (padded to 4) before the frame; a RIFF size that ends
  // the file inside a trailing chunk.
  auto bytes = test::riff_avi({avi_chunk("JUNK", {1, 2, 3}), avi_chunk("00dc", flat_frame(4, 4, 50)),
                               avi_chunk("00dc", flat_frame(4, 4, 60))});
  ASSERT_EQ(flat_frame(4, 4, 60).size() % 2, 1u);
  bytes.resize(bytes.size() - 5);  // the pad byte and 4 data bytes
  FilmPlayer film;
  ASSERT_TRUE(film.open_bytes(bytes));
  ASSERT_EQ(film.frames.size(), 2u);
  EXPECT_EQ(film.frames[1].size, flat_frame(4, 4, 60).size() - 4);
  EXPECT_FLOAT_EQ(film.fps, 15.0f);
}

TEST(FilmOpen, RejectsFilesWithoutAUsableFirstFrame) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  auto with_size = [](std::uint16_t w, std::uint16_t h) {
    return test::simple_avi({test::cinepak_frame(0, w, h, {})});
  };
  auto not_avi = test::simple_avi({flat_frame(4, 4, 1)});
  not_avi[8] = 'W';
  const Case cases[] = {
      {"empty", {}},
      {"short", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I'}},
      {"not_avi", not_avi},
      {"no_frames", test::riff_avi({avi_list("hdrl", {avi_header(1000)})})},
      {"nine_byte_frame", test::simple_avi({std::vector<std::uint8_t>(9, 1)})},
      {"zero_width", with_size(0, 8)},
      {"zero_height", with_size(8, 0)},
      {"huge", with_size(65535, 65535)},
  };
  for (const auto& c : cases) {
    FilmPlayer film;
    EXPECT_FALSE(film.open_bytes(c.bytes)) << c.name;
    const SharedImage image = film.decode_frame(3);  // stays harmless
    EXPECT_EQ(image->pixels.size(), static_cast<std::size_t>(image->width) * image->height) << c.name;
  }
}

TEST(FilmOpen, AnUnreadableFileLeavesTheFilmAsItWas) {
  test::TempDir dir;
  FilmPlayer film;
  ASSERT_TRUE(film.open_bytes(test::simple_avi({flat_frame(8, 4, 1)}, 50000)));
  EXPECT_FALSE(film.open(dir.sub("missing.avi")));
  EXPECT_EQ(film.width, 8);
  EXPECT_EQ(film.frames.size(), 1u);
  EXPECT_FLOAT_EQ(film.fps, 20.0f);
}

TEST(FilmOpen, AFailedOpenLeavesNoFramesOfTheEarlierFile) {
  FilmPlayer film;
  ASSERT_TRUE(film.open_bytes(test::simple_avi({flat_frame(8, 4, 1), flat_frame(8, 4, 2)})));
  EXPECT_FALSE(film.open_bytes(std::vector<std::uint8_t>{'R', 'I', 'F', 'F'}));
  EXPECT_TRUE(film.frames.empty());
  EXPECT_EQ(film.decode_frame(1)->pixels.size(), 32u);  // nothing to decode, nothing read
}

TEST(FilmOpen, DeepListNestingIsWalkedOnlySoFar) {
  // A frame at the bottom of 1000 nested lists, and one 3 lists deep.
  auto nested = [](int depth) {
    const auto frame = test::riff_avi({avi_chunk("00dc", flat_frame(4, 4, 9))});
    const std::vector<std::uint8_t> inner(frame.begin() + 12, frame.end());
    test::ByteWriter w;
    w.raw("RIFF").u32(static_cast<std::uint32_t>(4 + depth * 12 + inner.size())).raw("AVI ");
    for (int i = 0; i < depth; ++i) w.raw("LIST").u32(static_cast<std::uint32_t>(4 + (depth - 1 - i) * 12 + inner.size())).raw("rec ");
    return w.raw(inner).bytes();
  };
  FilmPlayer film;
  EXPECT_FALSE(film.open_bytes(nested(1000)));
  EXPECT_TRUE(film.frames.empty());
  EXPECT_TRUE(film.open_bytes(nested(3)));
  EXPECT_EQ(film.frames.size(), 1u);
}

// --- Frame navigation ------------------------------------------------------------

// Frame 0 is a key frame painting everything with luma 100; every later
// frame k repaints only block k - 1 with luma 200 (inter chunk).
std::vector<std::uint8_t> stepping_film() {
  std::vector<std::vector<std::uint8_t>> frames{flat_frame(32, 4, 100)};
  for (int k = 1; k < 8; ++k) {
    VectorWriter v;
    for (int b = 0; b < 8; ++b) {
      v.flag(b == k - 1);
      if (b == k - 1) v.v1(1);
    }
    frames.push_back(test::cinepak_frame(
        1, 32, 4, {{4, {{0x22, test::codebook_data({{0, 0, 0, 0}, {200, 200, 200, 200}})}, {0x31, v.bytes()}}}}));
  }
  return test::simple_avi(frames);
}

int painted_blocks(const Image& image) {
  int n = 0;
  for (std::uint32_t b = 0; b < 8; ++b) n += image.pixels[b * 4] == rgb(200, 200, 200);
  return n;
}

TEST(FilmFrames, ForwardBeyondTheEndAndBackToTheStart) {
  FilmPlayer film;
  ASSERT_TRUE(film.open_bytes(stepping_film()));
  SharedImage image = film.decode_frame(5);
  EXPECT_EQ(painted_blocks(*image), 5);
  EXPECT_EQ(film.next_frame, 6u);
  film.decode_frame(5);  // the same frame again decodes nothing
  EXPECT_EQ(film.next_frame, 6u);
  image = film.decode_frame(1000);
  EXPECT_EQ(painted_blocks(*image), 7);
  EXPECT_EQ(film.next_frame, 8u);
  image = film.decode_frame(0);  // back: restart from black, frame 0 only
  EXPECT_EQ(painted_blocks(*image), 0);
  EXPECT_EQ(image->pixels[0], rgb(100, 100, 100));
  EXPECT_EQ(film.next_frame, 1u);
}

// A 126x29 film of every kind of chunk the decoder meets, from a seeded
// generator: key frames, inter frames whose strips keep their own codebooks
// and inter frames whose strips inherit them, full updates of some entries,
// partial and grey updates, updates and vector data that end early, skipped
// blocks from none to long runs, V1-only chunks, chunks that are passed over,
// a strip of 6 rows and a last strip that overhangs the picture, and edge
// blocks that are cut on the right and at the bottom.
std::vector<std::uint8_t> mixed_film() {
  std::uint32_t seed = 2024;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  auto byte = [&next] { return static_cast<std::uint8_t>(next(256)); };
  constexpr std::uint16_t kWidth = 126;
  std::vector<std::vector<std::uint8_t>> frames;
  for (int k = 0; k < 16; ++k) {
    const bool key = k % 4 == 0;
    const std::uint8_t flags = k % 4 == 3 ? 1 : 0;
    std::vector<test::CinepakStripSpec> strips;
    for (const std::uint16_t rows : {8, 6, 12, 8}) {
      test::CinepakStripSpec strip{rows, {}};
      for (std::uint32_t u = next(4); u > 0; --u) {
        const auto id = static_cast<std::uint8_t>(0x20 + next(8));
        const std::uint32_t entry = (id & 0x04) ? 4 : 6;
        VectorWriter data;
        if (id & 0x01) {
          for (int e = 0; e < 256; ++e) {
            const bool set = next(3) == 0;
            data.flag(set);
            for (std::uint32_t b = 0; set && b < entry; ++b) data.index(byte());
          }
        } else {
          for (std::uint32_t b = (1 + next(256)) * entry; b > 0; --b) data.index(byte());
        }
        std::vector<std::uint8_t> bytes = data.bytes();
        if (next(5) == 0) bytes.resize(next(static_cast<std::uint32_t>(bytes.size())));
        strip.chunks.push_back({id, bytes});
      }
      if (next(6) == 0) strip.chunks.push_back({0x11, {1, 2, 3}});
      const auto id = static_cast<std::uint8_t>(key ? 0x30 : 0x30 + next(3));
      const std::uint32_t sparseness = 1 + next(12);  // one block in this many is coded in 0x31
      VectorWriter v;
      for (int y = 0; y < rows; y += 4) {
        for (int x = 0; x < kWidth; x += 4) {
          if (id == 0x31) {
            const bool coded = next(sparseness) == 0;
            v.flag(coded);
            if (!coded) continue;
          }
          if (id != 0x32 && next(2) == 0) {
            v.v4(byte(), byte(), byte(), byte());
          } else {
            if (id != 0x32) v.flag(false);
            v.index(byte());
          }
        }
      }
      std::vector<std::uint8_t> vectors = v.bytes();
      if (next(6) == 0) vectors.resize(next(static_cast<std::uint32_t>(vectors.size())));
      strip.chunks.push_back({id, vectors});
      strips.push_back(strip);
    }
    frames.push_back(test::cinepak_frame(flags, kWidth, 29, strips));
  }
  return test::simple_avi(frames);
}

std::uint64_t fnv1a(const std::vector<std::uint32_t>& pixels) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (std::uint32_t p : pixels) {
    for (int b = 0; b < 4; ++b) h = (h ^ ((p >> (8 * b)) & 0xFF)) * 0x100000001B3ull;
  }
  return h;
}

TEST(FilmFrames, EveryFrameOfAMixedFilmKeepsItsChecksum) {
  const std::uint64_t expected[] = {
      0xA8DE7E5560C49293ull, 0xAF26E7D642F4228Dull, 0xF67A7D9B09475BCCull, 0x35DA3BA85A89EF61ull,
      0x494E87DFDFFB4BE1ull, 0x1501188517C21202ull, 0xDA76A856479F4DF5ull, 0x00F98E1F4E3396C6ull,
      0x8E65FAF0E9C4EC7Aull, 0x94DFCDD6340C2551ull, 0x9D41A3C85405943Dull, 0x2D6AFE799CC7BDFDull,
      0x39D659EA6123BFF7ull, 0x0F943B55B4EF1C57ull, 0x513E21E9E6065FD8ull, 0x5DCE02B397D2BF35ull,
  };
  FilmPlayer film;
  ASSERT_TRUE(film.open_bytes(mixed_film()));
  ASSERT_EQ(film.frames.size(), std::size(expected));
  for (std::uint32_t n = 0; n < std::size(expected); ++n) {
    const SharedImage image = film.decode_frame(n);
    ASSERT_EQ(image->pixels.size(), 126u * 29u);
    EXPECT_EQ(fnv1a(image->pixels), expected[n]) << "frame " << n;
  }
}

}  // namespace
}  // namespace torvane
