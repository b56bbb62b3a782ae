/*
 * Checks that the SSE2 video kernels give byte-identical output to the plain ones for inverse DCT,
 * block prediction and YCbCr to RGBA row conversion. The inputs are random and seeded. The buffers
 * are larger than each call writes and use offset pointers, so comparing whole vectors also
 * catches writes outside the intended area.
 */
#include "mpeg/mpeg_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace torvane {
namespace {

// The SSE2 kernels against the plain ones, on inputs the decoder can give
// them, out to their limits: the same bytes everywhere.

std::vector<std::uint8_t> random_bytes(std::mt19937& rng, std::size_t n) {
  // Each byte is the low 8 bits of one generator output.
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

class Sse2VideoKernels : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test is skipped when the target provides no SSE2 kernel table.
    if (sse2_video_kernels() == nullptr) GTEST_SKIP() << "no SSE2 on this target";
  }
  const VideoKernels& plain = plain_video_kernels();
  const VideoKernels& sse2 = *sse2_video_kernels();
  // A fixed seed makes any failure repeat with the same data.
  std::mt19937 rng{12345};
};

// Coefficients as the decoder makes them: levels -2048..2047 times the
// premultiplier of their position (32 x a(u) x a(v)).
std::array<std::int32_t, 64> random_block(std::mt19937& rng, int count, int max_level) {
  std::array<std::int32_t, 64> block{};
  // a(0) = 1, else sqrt(2) * cos(k * pi / 16); z / 8 and z % 8 pick the row and column factors.
  auto a = [](int k) { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * std::numbers::pi / 16.0); };
  std::uniform_int_distribution<int> position(0, 63), level(-max_level - 1, max_level);
  // Positions may repeat, and later levels overwrite earlier ones, so count is an upper bound on
  // the non-zero coefficients.
  for (int i = 0; i < count; ++i) {
    const int z = position(rng);
    block[static_cast<std::size_t>(z)] = level(rng) * static_cast<std::int32_t>(std::lround(32 * a(z / 8) * a(z % 8)));
  }
  return block;
}

TEST_F(Sse2VideoKernels, InverseDctWritesAndAddsTheSameBytes) {
  constexpr std::size_t kStride = 24;
  // Sparse and dense blocks, small levels and the largest (whose results lie
  // far outside 0..255 and are clamped).
  const struct {
    int count;
    int max_level;
  } kinds[] = {{2, 20}, {8, 200}, {64, 30}, {64, 2047}, {3, 2047}};
  for (const auto& kind : kinds) {
    for (int round = 0; round < 300; ++round) {
      const auto block = random_block(rng, kind.count, kind.max_level);
      // Eight rows of kStride bytes. The +3 offset puts the block at an odd address and leaves
      // untouched bytes on each side.
      const std::vector<std::uint8_t> pixels = random_bytes(rng, 8 * kStride);
      for (const bool add : {false, true}) {
        auto plain_block = block, sse2_block = block;
        auto plain_pixels = pixels, sse2_pixels = pixels;
        (add ? plain.idct_add : plain.idct_put)(plain_block.data(), plain_pixels.data() + 3, kStride);
        (add ? sse2.idct_add : sse2.idct_put)(sse2_block.data(), sse2_pixels.data() + 3, kStride);
        ASSERT_EQ(plain_pixels, sse2_pixels) << "count " << kind.count << " level " << kind.max_level << " add " << add;
        // Both kernels must leave the coefficient block zeroed.
        ASSERT_EQ(sse2_block, (std::array<std::int32_t, 64>{}));
        ASSERT_EQ(plain_block, (std::array<std::int32_t, 64>{}));
      }
    }
  }
}

TEST_F(Sse2VideoKernels, PredictionsAreTheSame) {
  constexpr std::size_t kStride = 40;
  // Each size runs all eight variants given by the h, v and average flags.
  for (const int size : {16, 8}) {
    for (int h = 0; h < 2; ++h) {
      for (int v = 0; v < 2; ++v) {
        for (int average = 0; average < 2; ++average) {
          for (int round = 0; round < 20; ++round) {
            // 18 rows of 40 bytes leave room around a 16-row block at the +5 source and +7
            // destination offsets.
            const std::vector<std::uint8_t> source = random_bytes(rng, 18 * kStride);
            const std::vector<std::uint8_t> dest = random_bytes(rng, 18 * kStride);
            auto plain_dest = dest, sse2_dest = dest;
            const auto& p = size == 16 ? plain.predict16 : plain.predict8;
            const auto& s = size == 16 ? sse2.predict16 : sse2.predict8;
            p[h][v][average](source.data() + 5, plain_dest.data() + 7, kStride);
            s[h][v][average](source.data() + 5, sse2_dest.data() + 7, kStride);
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
    const std::vector<std::uint8_t> y0 = random_bytes(rng, 512), y1 = random_bytes(rng, 512);
    const std::vector<std::uint8_t> cr_row(256, static_cast<std::uint8_t>(cr));
    const std::vector<std::uint8_t> dest = random_bytes(rng, 4096);
    auto plain_dest = dest, sse2_dest = dest;
    // Each pair is two luma values on each of two rows with one Cb and one Cr. The output is 4
    // bytes per pixel, so 256 pairs fill 2048 bytes per row, and the second row starts there.
    plain.rgba_rows(y0.data(), y1.data(), cb_all.data(), cr_row.data(), plain_dest.data(), plain_dest.data() + 2048, 256);
    sse2.rgba_rows(y0.data(), y1.data(), cb_all.data(), cr_row.data(), sse2_dest.data(), sse2_dest.data() + 2048, 256);
    ASSERT_EQ(plain_dest, sse2_dest) << "Cr " << cr;
  }
  // Rows of every length up to 40 pairs: the ends of rows not a multiple of
  // the SSE2 width.
  for (int pairs = 1; pairs <= 40; ++pairs) {
    const std::size_t n = static_cast<std::size_t>(pairs);
    const std::vector<std::uint8_t> y0 = random_bytes(rng, 2 * n), y1 = random_bytes(rng, 2 * n);
    const std::vector<std::uint8_t> cb = random_bytes(rng, n), cr = random_bytes(rng, n);
    // Two RGBA rows of 8 bytes per pair, the second at 8 * n.
    const std::vector<std::uint8_t> dest = random_bytes(rng, 16 * n);
    auto plain_dest = dest, sse2_dest = dest;
    plain.rgba_rows(y0.data(), y1.data(), cb.data(), cr.data(), plain_dest.data(), plain_dest.data() + 8 * n, pairs);
    sse2.rgba_rows(y0.data(), y1.data(), cb.data(), cr.data(), sse2_dest.data(), sse2_dest.data() + 8 * n, pairs);
    ASSERT_EQ(plain_dest, sse2_dest) << pairs << " pairs";
  }
}

}  // namespace
}  // namespace torvane
