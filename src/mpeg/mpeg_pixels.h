#pragma once
// The pixel work of the MPEG-1 video decoder: the inverse DCT with the
// writing of its block, motion compensation and colour conversion. There is
// a set in plain C++, used on every target, and on x86-64 a set in SSE2
// (the baseline of every x86-64 processor); both make the same bytes. The
// decoder takes the best set the target has.

#include <array>
#include <cstddef>
#include <cstdint>

namespace torvane {

struct PixelKernels {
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

const PixelKernels& plain_pixel_kernels();
// The SSE2 set; none where the target has no SSE2.
const PixelKernels* sse2_pixel_kernels();
const PixelKernels& best_pixel_kernels();

}  // namespace torvane
