#pragma once
// The arithmetic of the Layer II synthesis filter: the matrixing of the 32
// sub-band samples of one time slot by a fast 32-point transform, and the
// windowing of the V rings into output samples. There is a set in plain C++,
// used on every target, and on x86-64 a set in SSE2 (the baseline of every
// x86-64 processor) that does the same operations in the same order. The
// decoder takes the best set the target has.

#include <cstdint>

namespace torvane {

struct AudioKernels {
  // The matrixing: V(i) = sum over k = 0..31 of cos((16 + i)(2k + 1) pi / 64)
  // x s[k] for i = 0..63, written to v[0..63]. Single precision, through a
  // fast transform; the samples are at most 2^24 in magnitude. s and v are
  // 16-byte aligned.
  void (*matrix)(const std::int32_t* s, float* v);

  // The windowing of one time slot: output sample j (0..31) of a ring is the
  // sum of window[d + j] x ring[x + j] over 16 taps taken in this order:
  // (d, x) = (d0 + 64 t, x0 + 128 t) for t = 0..7, then
  // (d0 + 32 + 64 t, 96 - x0 + 128 t) for t = 0..7, where d0 = 512 - v_pos / 2
  // and x0 = (v_pos mod 128) / 2; the sum is divided by -2^30. Sample j of
  // ring0 goes to out[2j], of ring1 to out[2j + 1]; with no ring1 (mono),
  // ring0's sample goes to both. window holds 1024 coefficients, each ring
  // 1024 values; v_pos is a multiple of 64 below 1024; window, the rings and
  // out are 16-byte aligned.
  void (*window)(const float* window, const float* ring0, const float* ring1, int v_pos, float* out);
};

const AudioKernels& plain_audio_kernels();
// The SSE2 set; none where the target has no SSE2.
const AudioKernels* sse2_audio_kernels();
const AudioKernels& best_audio_kernels();

}  // namespace torvane
