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

struct VideoKernels {
  // A block's levels as read from the stream: levels[z] is the level coded
  // for raster position z, or kUncoded.
  static constexpr std::int16_t kUncoded = std::numeric_limits<std::int16_t>::min();

  // Each level dequantised with scale[z] (quantizer_scale x the matrix
  // entry): on its magnitude, (2 x m x scale) >> 4 for intra blocks and
  // ((2 x m + 1) x scale) >> 4 for others, made odd towards zero, given its
  // sign back and clamped to -2048..2047; then times the inverse DCT's
  // premultiplier of z into block[z]. Only the rows (of 8 positions) whose
  // bit is set in `rows` hold levels; the uncoded positions of those rows
  // become 0, the other rows of `block` are not touched, and the levels of
  // those rows are reset to kUncoded.
  using Dequantiser = void (*)(std::int16_t* levels, unsigned rows, const std::int16_t* scale, std::int32_t* block);
  Dequantiser dequantise_intra;
  Dequantiser dequantise_non_intra;

  // The inverse DCT of `block` (64 premultiplied coefficients, row-major;
  // 32-bit steps) written into 8x8 pixels rows `stride` apart, or added to
  // them, each clamped to 0..255. `block` is left all zero.
  using BlockWriter = void (*)(std::int32_t* block, std::uint8_t* dest, std::size_t stride);
  BlockWriter idct_put;
  BlockWriter idct_add;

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
