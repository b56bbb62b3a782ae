#include "media/mpeg_audio_kernels.h"

#include <array>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torvane {

namespace {

// Scales the window sums to -1..1. The minus undoes the inverted code
// difference of the requantisation; a power of two, so that multiplying by
// it is the same as dividing by -2^30.
constexpr float kOutputScale = -1.0f / 1073741824.0f;

// 1 / (2 cos((2k + 1) pi / 2n)) for k < n / 2: the factors of the odd half of
// an n-point transform, for n = 32, 16, 8, 4, 2 one after the other (those
// of n from 32 - n on).
const std::array<float, 31> kHalfSecants = [] {
  std::array<float, 31> f{};
  for (int n = 32; n >= 2; n /= 2) {
    for (int k = 0; k < n / 2; ++k) {
      f[static_cast<std::size_t>(32 - n + k)] = static_cast<float>(0.5 / std::cos((2 * k + 1) * std::numbers::pi / (2 * n)));
    }
  }
  return f;
}();

// out[m] = sum over k < n of x[k] cos(m (2k + 1) pi / 2n) for m < n, by
// halving: the even outputs are the n/2-point transform of
// x[k] + x[n - 1 - k]; with Y the n/2-point transform of
// (x[k] - x[n - 1 - k]) / (2 cos((2k + 1) pi / 2n)), the odd ones are
// out[2m + 1] = Y(m) + Y(m + 1), where Y(n/2) = 0. T is float, or a vector
// type that runs one transform per lane; factors holds kHalfSecants as F.
template <int N, typename T, typename F>
[[gnu::always_inline]] inline void transform(const T* x, T* out, const F* factors) {
  if constexpr (N == 1) {
    out[0] = x[0];
  } else {
    constexpr int kHalf = N / 2;
    const F* f = factors + (32 - N);
    T sum[kHalf], difference[kHalf], even[kHalf], odd[kHalf];
    for (int k = 0; k < kHalf; ++k) {
      sum[k] = x[k] + x[N - 1 - k];
      difference[k] = (x[k] - x[N - 1 - k]) * f[k];
    }
    transform<kHalf>(sum, even, factors);
    transform<kHalf>(difference, odd, factors);
    for (int m = 0; m < kHalf; ++m) {
      out[2 * m] = even[m];
      out[2 * m + 1] = m + 1 < kHalf ? odd[m] + odd[m + 1] : odd[m];
    }
  }
}

// ---------------------------------------------------------------------------
// Plain C++

// The 64 matrixing values from the transform X of the samples:
// V(i) = X(16 + i) for i < 16, 0 for i = 16, -X(48 - i) up to i = 48 and
// -X(i - 48) above (cos(j a) for j = 16 + i beyond 32 folds back onto
// j' = 64 - j or j - 64 with the sign turned).
void plain_matrix(const std::int32_t* s, float* v) {
  float x[32], t[32];
  for (int k = 0; k < 32; ++k) x[k] = static_cast<float>(s[k]);
  transform<32>(x, t, kHalfSecants.data());
  for (int i = 0; i < 16; ++i) v[i] = t[i + 16];
  v[16] = 0;
  for (int i = 17; i <= 48; ++i) v[i] = -t[48 - i];
  for (int i = 49; i < 64; ++i) v[i] = -t[i - 48];
}

void plain_window(const float* window, const float* ring0, const float* ring1, int v_pos, float* out) {
  const int d0 = 512 - v_pos / 2;
  const int x0 = (v_pos % 128) / 2;
  for (int ch = 0; ch < (ring1 != nullptr ? 2 : 1); ++ch) {
    const float* ring = ch == 0 ? ring0 : ring1;
    float u[32] = {};
    auto taps = [&u](const float* w, const float* v) {
      for (int t = 0; t < 8; ++t, w += 64, v += 128) {
        for (int j = 0; j < 32; ++j) u[j] += w[j] * v[j];
      }
    };
    taps(window + d0, ring + x0);
    taps(window + d0 + 32, ring + 96 - x0);
    for (int j = 0; j < 32; ++j) {
      out[2 * j + ch] = u[j] * kOutputScale;
      if (ring1 == nullptr) out[2 * j + 1] = out[2 * j];
    }
  }
}

constexpr AudioKernels kPlainKernels = {plain_matrix, plain_window};

#if defined(__SSE2__)
// ---------------------------------------------------------------------------
// SSE2: the same operations in the same order, four at a time.

// Four values, one per lane, for the lane-wise transform.
struct Lanes {
  __m128 v;
};
[[gnu::always_inline]] inline Lanes operator+(Lanes a, Lanes b) { return {_mm_add_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline Lanes operator*(Lanes a, Lanes b) { return {_mm_mul_ps(a.v, b.v)}; }

// kHalfSecants, each in all four lanes.
const std::array<Lanes, 31> kHalfSecantLanes = [] {
  std::array<Lanes, 31> f{};
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = {_mm_set1_ps(kHalfSecants[i])};
  return f;
}();

[[gnu::always_inline]] inline __m128 reversed(__m128 a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 1, 2, 3)); }

// One halving step of the transform on n values in n / 4 vectors: the sums
// x[k] + x[n - 1 - k] into sum and the scaled differences into difference.
template <int N>
[[gnu::always_inline]] inline void halve(const __m128* x, __m128* sum, __m128* difference) {
  const float* f = kHalfSecants.data() + (32 - N);
  for (int k = 0; k < N / 8; ++k) {
    const __m128 high = reversed(x[N / 4 - 1 - k]);
    sum[k] = _mm_add_ps(x[k], high);
    difference[k] = _mm_mul_ps(_mm_sub_ps(x[k], high), _mm_loadu_ps(f + 4 * k));
  }
}

// The 32-point transform: two halving steps on the vectors give four
// 8-point transforms (of the sums of sums, the differences of the sums, the
// sums of the differences and the differences of the differences), which run
// side by side, one per lane, after a transposition; their outputs are then
// put together as the two halving steps say.
void sse2_matrix(const std::int32_t* s, float* v) {
  __m128 x[8];
  for (int i = 0; i < 8; ++i) x[i] = _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(s) + i));
  __m128 a[4], b[4];
  halve<32>(x, a, b);
  __m128 lanes[8];
  halve<16>(a, &lanes[0], &lanes[2]);
  halve<16>(b, &lanes[4], &lanes[6]);
  // lanes: aa[0..3], aa[4..7], ab[0..3], ab[4..7], ba..., bb...; transposed,
  // t[n] = (aa[n], ab[n], ba[n], bb[n]).
  Lanes t[8], y[8];
  for (int half = 0; half < 2; ++half) {
    __m128 r0 = lanes[half], r1 = lanes[2 + half], r2 = lanes[4 + half], r3 = lanes[6 + half];
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    t[4 * half] = {r0};
    t[4 * half + 1] = {r1};
    t[4 * half + 2] = {r2};
    t[4 * half + 3] = {r3};
  }
  transform<8>(t, y, kHalfSecantLanes.data());
  // The 16-point transforms: z[n] = (A(2n), A(2n + 1), B(2n), B(2n + 1)) of
  // the transforms A of a and B of b, where the odd outputs are the sums of
  // neighbouring outputs of the differences' transforms (lanes 1 and 3).
  const __m128 odd_lanes = _mm_castsi128_ps(_mm_set_epi32(-1, 0, -1, 0));
  __m128 z[9];
  for (int n = 0; n < 7; ++n) z[n] = _mm_add_ps(y[n].v, _mm_and_ps(y[n + 1].v, odd_lanes));
  z[7] = y[7].v;
  z[8] = _mm_setzero_ps();
  // The 32-point transform: X(4n .. 4n + 3) = (A(2n), B(2n) + B(2n + 1),
  // A(2n + 1), B(2n + 1) + B(2n + 2)).
  __m128 out[9];
  for (int n = 0; n < 8; ++n) {
    const __m128 own = _mm_shuffle_ps(z[n], z[n], _MM_SHUFFLE(3, 1, 2, 0));
    const __m128 next = _mm_and_ps(_mm_shuffle_ps(z[n], z[n + 1], _MM_SHUFFLE(2, 0, 3, 0)), odd_lanes);
    out[n] = _mm_add_ps(own, next);
  }
  out[8] = _mm_setzero_ps();
  // V as in plain_matrix: V(16 + 4k .. 19 + 4k) = -(X(32 - 4k), X(31 - 4k),
  // X(30 - 4k), X(29 - 4k)) with X(32) = 0.
  const __m128 sign = _mm_set1_ps(-0.0f);
  for (int n = 0; n < 4; ++n) {
    _mm_store_ps(v + 4 * n, out[4 + n]);
    _mm_store_ps(v + 48 + 4 * n, _mm_xor_ps(out[n], sign));
  }
  for (int k = 0; k < 8; ++k) {
    const __m128 first = _mm_move_ss(out[7 - k], out[8 - k]);
    // V(16) stays +0, as in plain_matrix.
    const __m128 turn = k == 0 ? _mm_move_ss(sign, _mm_setzero_ps()) : sign;
    _mm_store_ps(v + 16 + 4 * k, _mm_xor_ps(_mm_shuffle_ps(first, first, _MM_SHUFFLE(1, 2, 3, 0)), turn));
  }
}

// Eight outputs of each channel at a time, their sums in four registers.
template <bool kStereo>
void sse2_window_channels(const float* window, const float* ring0, const float* ring1, int v_pos, float* out) {
  const int d0 = 512 - v_pos / 2;
  const int x0 = (v_pos % 128) / 2;
  const __m128 scale = _mm_set1_ps(kOutputScale);
  for (int q = 0; q < 32; q += 8) {
    __m128 a0 = _mm_setzero_ps(), a1 = a0, b0 = a0, b1 = a0;
    auto taps = [&](const float* w, int x) {
      for (int t = 0; t < 8; ++t, w += 64, x += 128) {
        const __m128 w0 = _mm_load_ps(w), w1 = _mm_load_ps(w + 4);
        a0 = _mm_add_ps(a0, _mm_mul_ps(w0, _mm_load_ps(ring0 + x)));
        a1 = _mm_add_ps(a1, _mm_mul_ps(w1, _mm_load_ps(ring0 + x + 4)));
        if constexpr (kStereo) {
          b0 = _mm_add_ps(b0, _mm_mul_ps(w0, _mm_load_ps(ring1 + x)));
          b1 = _mm_add_ps(b1, _mm_mul_ps(w1, _mm_load_ps(ring1 + x + 4)));
        }
      }
    };
    taps(window + d0 + q, x0 + q);
    taps(window + d0 + 32 + q, 96 - x0 + q);
    a0 = _mm_mul_ps(a0, scale);
    a1 = _mm_mul_ps(a1, scale);
    if constexpr (kStereo) {
      b0 = _mm_mul_ps(b0, scale);
      b1 = _mm_mul_ps(b1, scale);
    } else {
      b0 = a0;
      b1 = a1;
    }
    _mm_store_ps(out + 2 * q, _mm_unpacklo_ps(a0, b0));
    _mm_store_ps(out + 2 * q + 4, _mm_unpackhi_ps(a0, b0));
    _mm_store_ps(out + 2 * q + 8, _mm_unpacklo_ps(a1, b1));
    _mm_store_ps(out + 2 * q + 12, _mm_unpackhi_ps(a1, b1));
  }
}

void sse2_window(const float* window, const float* ring0, const float* ring1, int v_pos, float* out) {
  if (ring1 != nullptr) {
    sse2_window_channels<true>(window, ring0, ring1, v_pos, out);
  } else {
    sse2_window_channels<false>(window, ring0, nullptr, v_pos, out);
  }
}

constexpr AudioKernels kSse2Kernels = {sse2_matrix, sse2_window};
#endif

}  // namespace

const AudioKernels& plain_audio_kernels() { return kPlainKernels; }

const AudioKernels* sse2_audio_kernels() {
#if defined(__SSE2__)
  return &kSse2Kernels;
#else
  return nullptr;
#endif
}

const AudioKernels& best_audio_kernels() {
  const AudioKernels* sse2 = sse2_audio_kernels();
  return sse2 != nullptr ? *sse2 : plain_audio_kernels();
}

}  // namespace torvane
