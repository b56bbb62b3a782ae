#pragma once
// The arithmetic of the MPEG-1 video decoder on whole blocks and rows:
// dequantisation, the inverse DCT with the writing of its block, motion
// compensation and colour conversion. There is a set in plain C++, used on
// every target, and on x86-64 a set in SSE2 (the baseline of every x86-64
// processor); both make the same bytes. The decoder takes the best set the
// target has.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace torvane {

// The zig-zag scan: the raster position of each coefficient in coding
// order.
inline constexpr std::array<std::uint8_t, 64> kZigZag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

struct VideoKernels {
  // A block's levels as read from the stream: levels[z] is the level coded
  // for raster position z, or kUncoded.
  static constexpr std::int16_t kUncoded = std::numeric_limits<std::int16_t>::min();

  // One 8x8 block from its levels, which lie at the first n positions of the
  // zig-zag scan (n >= 1). Each level m is dequantised with scale[z]
  // (quantizer_scale x the matrix entry): on its magnitude,
  // (2 x m x scale) >> 4 for intra blocks and ((2 x m + 1) x scale) >> 4
  // for others, made odd towards zero, given its sign back and clamped to
  // -2048..2047, then multiplied by the inverse DCT's premultiplier of z;
  // uncoded positions are 0, and position 0 of an intra block is `dc`. The
  // inverse DCT of those coefficients (32-bit steps) is written into 8x8
  // pixels rows `stride` apart (intra) or added to them (non-intra), each
  // clamped to 0..255. The levels are left all kUncoded.
  using BlockWriter = void (*)(std::int16_t* levels, int n, const std::int16_t* scale, std::int32_t dc,
                               std::uint8_t* dest, std::size_t stride);
  BlockWriter intra_block;
  BlockWriter non_intra_block;
  // A non-intra block whose only coded level is `level`, at raster position
  // z, with the scale of that position: the same bytes as non_intra_block
  // with that level alone.
  using SingleWriter = void (*)(int level, int z, int scale, std::uint8_t* dest, std::size_t stride);
  SingleWriter non_intra_single;

  // A bs x bs block predicted from `source` (rows `stride` apart; at half
  // pels the row below and the column to the right are read too) into
  // `dest`, which gets the prediction or its rounded mean with what it holds.
  // Indexed [odd_h][odd_v][average].
  using Predictor = void (*)(const std::uint8_t* source, std::uint8_t* dest, std::size_t stride);
  using Predictors = std::array<std::array<std::array<Predictor, 2>, 2>, 2>;
  Predictors predict16;
  Predictors predict8;

  // Two picture rows that share a chroma row, as 4-byte pixels (red, green,
  // blue; the fourth byte is kept): `pairs` chroma samples, each coloring two
  // pixels of each row.
  void (*rgba_rows)(const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* cb, const std::uint8_t* cr,
                    std::uint8_t* dest0, std::uint8_t* dest1, int pairs);
};

const VideoKernels& plain_video_kernels();
// The SSE2 set; none where the target has no SSE2.
const VideoKernels* sse2_video_kernels();
const VideoKernels& best_video_kernels();

}  // namespace torvane
