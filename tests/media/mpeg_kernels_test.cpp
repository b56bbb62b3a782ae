/*
 * Checks that the SSE2 video kernels give byte-for-byte the same output as the plain kernels on
 * random inputs from a fixed seed. The fixture fetches both kernel tables. Each test runs one
 * input through a copy for each table and compares the whole buffers, so writes outside the
 * intended region show as well. Block writers, one-coefficient adders, predictions and RGBA row
 * conversion are covered, with extreme levels and scales and row lengths that are not a multiple
 * of the vector width.
 */
#include "media/mpeg_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace torvane {
namespace {

// The SSE2 kernels against the plain ones, on inputs the decoder can give
// them, out to their limits: the same bytes everywhere.

std::vector<std::uint8_t> random_bytes(std::mt19937& rng, std::size_t n) {
  // The 32-bit output of mt19937 is cut to its low 8 bits, so every byte value can occur.
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

class Sse2VideoKernels : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests are skipped when sse2_video_kernels() returns null, so targets without SSE2 still
    // pass.
    if (sse2_video_kernels() == nullptr) GTEST_SKIP() << "no SSE2 on this target";
  }
  const VideoKernels& plain = plain_video_kernels();
  const VideoKernels& sse2 = *sse2_video_kernels();
  // A fixed seed gives every run the same inputs, so a failing case repeats with the same numbers.
  std::mt19937 rng{12345};
};

// Levels as the decoder reads them: at the first n positions of the zig-zag
// scan, some of them coded, -256..255; scales up to 31 x 255.
struct Block {
  // Indexed by raster position; any position not drawn as coded keeps kUncoded.
  std::array<std::int16_t, 64> levels;
  // The length passed to the block writers: how many zig-zag positions the decoder read.
  int n;
  std::array<std::int16_t, 64> scale;
  // Drawn as a multiple of 256 in -4096*256..4096*256.
  std::int32_t dc;
};

// Each of the first n scan positions is coded with probability coded_percent/100. The last one is
// always coded, so the block's final coefficient sits at scan index n-1.
Block random_block(std::mt19937& rng, int n, int coded_percent, int max_level, int max_scale) {
  Block b;
  b.levels.fill(VideoKernels::kUncoded);
  b.n = n;
  // The level range is asymmetric like two's complement, so max_level 255 gives -256..255.
  std::uniform_int_distribution<int> percent(0, 99), level(-max_level - 1, max_level), scale(0, max_scale);
  for (int i = 0; i < n; ++i) {
    if (percent(rng) < coded_percent || i == n - 1) b.levels[kZigZag[static_cast<std::size_t>(i)]] =
        static_cast<std::int16_t>(level(rng));
  }
  // All 64 scales are filled, not only the first n, so a kernel that reads a scale it should skip
  // still gets a value.
  for (auto& s : b.scale) s = static_cast<std::int16_t>(scale(rng));
  b.dc = std::uniform_int_distribution<int>(-4096, 4096)(rng) * 256;
  return b;
}

TEST_F(Sse2VideoKernels, BlocksAreWrittenAndAddedTheSame) {
  constexpr std::size_t kStride = 24;
  // Sparse and dense blocks, small levels and the largest (whose results lie
  // far outside 0..255 and are clamped), and blocks of one coefficient.
  const struct {
    int max_n;
    int coded_percent;
    int max_level;
    int max_scale;
  } kinds[] = {{1, 100, 255, 7905}, {6, 50, 20, 400}, {20, 40, 200, 2000}, {64, 30, 30, 600}, {64, 90, 255, 7905},
               {64, 5, 255, 7905}};
  for (const auto& kind : kinds) {
    for (int round = 0; round < 300; ++round) {
      const int n = std::uniform_int_distribution<int>(1, kind.max_n)(rng);
      const Block block = random_block(rng, n, kind.coded_percent, kind.max_level, kind.max_scale);
      // Eight rows of 24 bytes. The writers start 3 bytes in, so bytes before and after each row
      // stay as margins that must match too.
      const std::vector<std::uint8_t> pixels = random_bytes(rng, 8 * kStride);
      for (const bool intra : {true, false}) {
        Block in = block;
        if (intra) in.levels[0] = VideoKernels::kUncoded;  // an intra block's position 0 holds its DC
        // Each kernel gets its own copy because the writers change the levels. The checks below
        // require every level back at kUncoded, so the array can serve the next block without
        // refilling.
        auto plain_levels = in.levels, sse2_levels = in.levels;
        auto plain_pixels = pixels, sse2_pixels = pixels;
        (intra ? plain.intra_block : plain.non_intra_block)(plain_levels.data(), n, in.scale.data(), in.dc,
                                                            plain_pixels.data() + 3, kStride);
        (intra ? sse2.intra_block : sse2.non_intra_block)(sse2_levels.data(), n, in.scale.data(), in.dc,
                                                          sse2_pixels.data() + 3, kStride);
        ASSERT_EQ(plain_pixels, sse2_pixels) << "n " << n << " level " << kind.max_level << " intra " << intra;
        std::array<std::int16_t, 64> uncoded;
        uncoded.fill(VideoKernels::kUncoded);
        ASSERT_EQ(plain_levels, uncoded);
        ASSERT_EQ(sse2_levels, uncoded);
      }
    }
  }
}

TEST_F(Sse2VideoKernels, OneCoefficientBlocksAreAddedAsTheWholeBlockWriterAddsThem) {
  constexpr std::size_t kStride = 24;
  // The position in the zig-zag scan of each raster position.
  std::array<int, 64> scan{};
  // Inverts kZigZag (scan index to raster position), e.g. scan[kZigZag[5]] = 5.
  for (int i = 0; i < 64; ++i) scan[kZigZag[static_cast<std::size_t>(i)]] = i;
  std::uniform_int_distribution<int> level(-256, 255), scale(0, 7905);
  for (int z = 0; z < 64; ++z) {
    for (int round = 0; round < 40; ++round) {
      // The extremes too: their results lie far outside 0..255.
      const int l = round == 0 ? -256 : round == 1 ? 255 : level(rng);
      // Rounds 0 and 1 pair the extreme levels with the largest scale; later rounds are random.
      const int s = round < 2 ? 7905 : scale(rng);
      const std::vector<std::uint8_t> pixels = random_bytes(rng, 8 * kStride);
      std::array<std::int16_t, 64> levels;
      levels.fill(VideoKernels::kUncoded);
      levels[static_cast<std::size_t>(z)] = static_cast<std::int16_t>(l);
      // Only the scale at z is nonzero, so the whole-block writer has just that one product to
      // add.
      std::array<std::int16_t, 64> scales{};
      scales[static_cast<std::size_t>(z)] = static_cast<std::int16_t>(s);
      auto whole = pixels;
      // n is the scan index plus one, so the scan ends exactly at the coefficient. A coefficient
      // at scan index 5 gives n = 6. dc is 0, as for a non-intra block.
      plain.non_intra_block(levels.data(), scan[static_cast<std::size_t>(z)] + 1, scales.data(), 0, whole.data() + 3,
                            kStride);
      // The plain adder is checked as well as SSE2, both against the plain whole-block result.
      for (const VideoKernels* k : {&plain, &sse2}) {
        auto single = pixels;
        k->non_intra_single(l, z, s, single.data() + 3, kStride);
        ASSERT_EQ(single, whole) << "position " << z << " level " << l << " scale " << s;
      }
    }
  }
}

TEST_F(Sse2VideoKernels, PredictionsAreTheSame) {
  // Eighteen rows of 40 bytes leave room past a 16x16 block, with the source and destination
  // starting at offsets 5 and 7.
  constexpr std::size_t kStride = 40;
  for (const int size : {16, 8}) {
    for (int h = 0; h < 2; ++h) {
      for (int v = 0; v < 2; ++v) {
        for (int average = 0; average < 2; ++average) {
          for (int round = 0; round < 20; ++round) {
            const std::vector<std::uint8_t> source = random_bytes(rng, 18 * kStride);
            const std::vector<std::uint8_t> dest = random_bytes(rng, 18 * kStride);
            auto plain_dest = dest, sse2_dest = dest;
            const auto& p = size == 16 ? plain.predict16 : plain.predict8;
            const auto& s = size == 16 ? sse2.predict16 : sse2.predict8;
            p[h][v][average](source.data() + 5, plain_dest.data() + 7, kStride);
            s[h][v][average](source.data() + 5, sse2_dest.data() + 7, kStride);
            // The message names the size and the three table indices.
            ASSERT_EQ(plain_dest, sse2_dest) << size << " " << h << v << average;
          }
        }
      }
    }
  }
}

TEST_F(Sse2VideoKernels, ColourConversionIsTheSame) {
  // Every Cb, Cr pair, with random luma.
  const std::vector<std::uint8_t> cb_all = [] {
    std::vector<std::uint8_t> v(256);
    for (int i = 0; i < 256; ++i) v[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return v;
  }();
  for (int cr = 0; cr < 256; ++cr) {
    // Two luma samples per chroma sample: 256 pairs need 512 luma bytes per row.
    const std::vector<std::uint8_t> y0 = random_bytes(rng, 512), y1 = random_bytes(rng, 512);
    const std::vector<std::uint8_t> cr_row(256, static_cast<std::uint8_t>(cr));
    const std::vector<std::uint8_t> dest = random_bytes(rng, 4096);
    auto plain_dest = dest, sse2_dest = dest;
    // Each output row is 256 pairs x 2 pixels x 4 bytes = 2048 bytes, so the second row starts at
    // +2048 in the 4096-byte buffer.
    plain.rgba_rows(y0.data(), y1.data(), cb_all.data(), cr_row.data(), plain_dest.data(), plain_dest.data() + 2048,
                    256);
    sse2.rgba_rows(y0.data(), y1.data(), cb_all.data(), cr_row.data(), sse2_dest.data(), sse2_dest.data() + 2048,
                   256);
    ASSERT_EQ(plain_dest, sse2_dest) << "Cr " << cr;
  }
  // Rows of every length up to 40 pairs: the ends of rows not a multiple of
  // the SSE2 width.
  for (int pairs = 1; pairs <= 40; ++pairs) {
    const std::size_t n = static_cast<std::size_t>(pairs);
    const std::vector<std::uint8_t> y0 = random_bytes(rng, 2 * n), y1 = random_bytes(rng, 2 * n);
    const std::vector<std::uint8_t> cb = random_bytes(rng, n), cr = random_bytes(rng, n);
    // Two rows of 2n pixels at 4 bytes each: 16n bytes, the second row at +8n.
    const std::vector<std::uint8_t> dest = random_bytes(rng, 16 * n);
    auto plain_dest = dest, sse2_dest = dest;
    plain.rgba_rows(y0.data(), y1.data(), cb.data(), cr.data(), plain_dest.data(), plain_dest.data() + 8 * n, pairs);
    sse2.rgba_rows(y0.data(), y1.data(), cb.data(), cr.data(), sse2_dest.data(), sse2_dest.data() + 8 * n, pairs);
    ASSERT_EQ(plain_dest, sse2_dest) << pairs << " pairs";
  }
}

}  // namespace
}  // namespace torvane
