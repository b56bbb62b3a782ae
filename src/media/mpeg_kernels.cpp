#include "media/mpeg_kernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "res/numbers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torvane {

namespace {

// ---------------------------------------------------------------------------
// Plain C++


// round(32 * a(u) * a(v)) with a(0) = 1, a(k) = sqrt(2) cos(k pi / 16): the
// scaling that lets the inverse DCT work with three constants.
std::array<std::int16_t, 64> make_premultiplier() {
  std::array<std::int16_t, 64> table{};
  auto a = [](int k) { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * std::numbers::pi / 16.0); };
  for (int u = 0; u < 8; ++u) {
    for (int v = 0; v < 8; ++v) table[8 * u + v] = static_cast<std::int16_t>(std::lround(32.0 * a(u) * a(v)));
  }
  return table;
}

const std::array<std::int16_t, 64> kPremultiplier = make_premultiplier();

template <bool kIntra>
std::int32_t dequantise(int level, int scale) {
  const int sign = level < 0 ? -1 : 0;
  const int magnitude = (level ^ sign) - sign;
  // (2 x magnitude x scale) >> 4 for intra blocks.
  int value = kIntra ? (magnitude * scale) >> 3 : ((2 * magnitude + 1) * scale) >> 4;
  value = value != 0 ? (value - 1) | 1 : 0;
  // -2048..2047 once the sign is back.
  value = std::min(value, 2047 - sign);
  return (value ^ sign) - sign;
}

// One 8-point pass of the inverse DCT over x[0], x[step], ..., x[7 * step].
template <bool kRound>
void idct_pass(std::int32_t* x, int step) {
  const std::int32_t x0 = x[0], x1 = x[step], x2 = x[2 * step], x3 = x[3 * step];
  const std::int32_t x4 = x[4 * step], x5 = x[5 * step], x6 = x[6 * step], x7 = x[7 * step];
  const std::int32_t b1 = x4;
  const std::int32_t b3 = x2 + x6;
  const std::int32_t b4 = x5 - x3;
  const std::int32_t t1 = x1 + x7;
  const std::int32_t t2 = x3 + x5;
  const std::int32_t b6 = x1 - x7;
  const std::int32_t b7 = t1 + t2;
  const std::int32_t m0 = x0;
  const std::int32_t n4 = ((b6 * 473 - b4 * 196 + 128) >> 8) - b7;
  const std::int32_t n0 = n4 - (((t1 - t2) * 362 + 128) >> 8);
  const std::int32_t n1 = m0 - b1;
  const std::int32_t n2 = (((x2 - x6) * 362 + 128) >> 8) - b3;
  const std::int32_t n3 = m0 + b1;
  const std::int32_t y3 = n1 + n2;
  const std::int32_t y4 = n3 + b3;
  const std::int32_t y5 = n1 - n2;
  const std::int32_t y6 = n3 - b3;
  const std::int32_t y7 = -n0 - ((b4 * 473 + b6 * 196 + 128) >> 8);
  const std::int32_t out[8] = {b7 + y4, n4 + y3, y5 - n0, y6 - y7, y6 + y7, n0 + y5, y3 - n4, y4 - b7};
  for (int i = 0; i < 8; ++i) x[i * step] = kRound ? (out[i] + 128) >> 8 : out[i];
}

// kZigZagRows[n]: a bit for each row of 8 positions that the first n
// positions of the zig-zag scan reach (always rows 0 to some row).
constexpr std::array<std::uint8_t, 65> kZigZagRows = [] {
  std::array<std::uint8_t, 65> rows{};
  for (std::size_t n = 1; n <= 64; ++n) rows[n] = static_cast<std::uint8_t>(rows[n - 1] | 1u << (kZigZag[n - 1] >> 3));
  return rows;
}();

// Dequantisation, then columns, then rows with rounding; the result written
// (intra) or added.
template <bool kIntra>
void plain_block(std::int16_t* levels, int n, const std::int16_t* scale, std::int32_t dc, std::uint8_t* d,
                 std::size_t stride) {
  std::array<std::int32_t, 64> block{};
  for (unsigned rows = kZigZagRows[static_cast<std::size_t>(n)]; rows != 0; rows &= rows - 1) {
    const int first = 8 * std::countr_zero(rows);
    for (int i = first; i < first + 8; ++i) {
      const int level = levels[i];
      if (level != VideoKernels::kUncoded) block[i] = dequantise<kIntra>(level, scale[i]) * kPremultiplier[i];
      levels[i] = VideoKernels::kUncoded;
    }
  }
  if constexpr (kIntra) block[0] = dc;
  for (int i = 0; i < 8; ++i) idct_pass<false>(block.data() + i, 8);
  for (int i = 0; i < 8; ++i) idct_pass<true>(block.data() + 8 * i, 1);
  for (int y = 0; y < 8; ++y, d += stride) {
    for (int x = 0; x < 8; ++x) {
      const int v = block[static_cast<std::size_t>(8 * y + x)];
      d[x] = clamp_byte(kIntra ? v : d[x] + v);
    }
  }
}

void plain_single(int level, int z, int scale, std::uint8_t* d, std::size_t stride) {
  std::array<std::int16_t, 64> levels;
  levels.fill(VideoKernels::kUncoded);
  std::array<std::int16_t, 64> scales{};
  levels[static_cast<std::size_t>(z)] = static_cast<std::int16_t>(level);
  scales[static_cast<std::size_t>(z)] = static_cast<std::int16_t>(scale);
  plain_block<false>(levels.data(), 64, scales.data(), 0, d, stride);
}

// Motion compensation of one block of kSize x kSize pixels from s to d (rows
// `stride` apart) at whole or half pels, copied or averaged into d. One
// instance per case, so that the loops carry no branches.
template <int kSize, bool kOddH, bool kOddV, bool kAverage>
void predict_block(const std::uint8_t* s, std::uint8_t* d, std::size_t stride) {
  for (int y = 0; y < kSize; ++y, s += stride, d += stride) {
    for (int x = 0; x < kSize; ++x) {
      int value;
      if constexpr (kOddH && kOddV) {
        value = (s[x] + s[x + 1] + s[x + stride] + s[x + stride + 1] + 2) >> 2;
      } else if constexpr (kOddH) {
        value = (s[x] + s[x + 1] + 1) >> 1;
      } else if constexpr (kOddV) {
        value = (s[x] + s[x + stride] + 1) >> 1;
      } else {
        value = s[x];
      }
      if constexpr (kAverage) value = (d[x] + value + 1) >> 1;
      d[x] = static_cast<std::uint8_t>(value);
    }
  }
}

// The eight instances of a predictor template, one per case.
template <template <int, bool, bool, bool> class Predict, int kSize>
constexpr VideoKernels::Predictors predictors() {
  VideoKernels::Predictors p{};
  p[0][0][0] = Predict<kSize, false, false, false>::run;
  p[0][0][1] = Predict<kSize, false, false, true>::run;
  p[0][1][0] = Predict<kSize, false, true, false>::run;
  p[0][1][1] = Predict<kSize, false, true, true>::run;
  p[1][0][0] = Predict<kSize, true, false, false>::run;
  p[1][0][1] = Predict<kSize, true, false, true>::run;
  p[1][1][0] = Predict<kSize, true, true, false>::run;
  p[1][1][1] = Predict<kSize, true, true, true>::run;
  return p;
}

template <int kSize, bool kOddH, bool kOddV, bool kAverage>
struct PlainPredict {
  static void run(const std::uint8_t* s, std::uint8_t* d, std::size_t stride) {
    predict_block<kSize, kOddH, kOddV, kAverage>(s, d, stride);
  }
};

// The high half of a 16 x 16-bit product: one instruction per lane.
std::int16_t mul_high(std::int16_t a, std::int16_t b) {
  return static_cast<std::int16_t>((static_cast<std::int32_t>(a) * b) >> 16);
}

// 0..255 in 16-bit lanes; the sums fed in stay within -560..560.
std::uint16_t clamp_short(int v) {
  return static_cast<std::uint16_t>(std::clamp<std::int16_t>(static_cast<std::int16_t>(v), 0, 255));
}

// Colour conversion is done in chunks of this many chroma columns: the
// chroma terms of a chunk are worked out once for its two rows of pixels.
constexpr int kChromaChunk = 128;

struct ChromaTerms {
  std::array<std::int16_t, kChromaChunk> red, green, blue;
};

// The chroma terms (Cr x 104597) >> 16, (Cb x 25674 + Cr x 53278) >> 16 and
// (Cb x 132201) >> 16, split so that every factor fits 16 bits:
// 104597 = 2 x 65536 - 26475, 53278 = 65536 - 12258, 132201 = 2 x 65536 + 1129.
constexpr std::int16_t kRedCr = 26475;  // subtracted
constexpr std::int16_t kGreenCb = 25674;
constexpr std::int16_t kGreenCr = -12258;
constexpr std::int16_t kBlueCb = 1129;
// The luma term ((Y - 16) x 76309 + 32768) >> 16, rounded so that Y 235
// gives full white, with 76309 = 65536 + 10773 and a = Y - 16: it is
// a + round(a x 10773 / 65536), and that rounding is
// (((2a x 10773) >> 16) + 1) >> 1, exactly.
constexpr std::int16_t kLuma = 10773;

void chroma_terms(const std::uint8_t* __restrict cb, const std::uint8_t* __restrict cr, ChromaTerms& t, int count) {
  for (int c = 0; c < count; ++c) {
    const std::size_t ci = static_cast<std::size_t>(c);
    const auto crv = static_cast<std::int16_t>(cr[c] - 128);
    const auto cbv = static_cast<std::int16_t>(cb[c] - 128);
    t.red[ci] = static_cast<std::int16_t>(2 * crv + mul_high(static_cast<std::int16_t>(-crv), kRedCr));
    t.green[ci] = static_cast<std::int16_t>(
        crv + ((static_cast<std::int32_t>(cbv) * kGreenCb + static_cast<std::int32_t>(crv) * kGreenCr) >> 16));
    t.blue[ci] = static_cast<std::int16_t>(2 * cbv + mul_high(cbv, kBlueCb));
  }
}

// One row of pixel pairs, each pair sharing its chroma terms. No branches,
// so that the compiler vectorises the loop. The fourth byte of each pixel is
// kept.
void convert_pairs(const std::uint8_t* __restrict y, const ChromaTerms& t, std::uint8_t* __restrict dest, int count) {
  constexpr bool kLittle = std::endian::native == std::endian::little;
  constexpr int kRed = kLittle ? 0 : 24, kGreen = kLittle ? 8 : 16, kBlue = kLittle ? 16 : 8;
  constexpr std::uint32_t kKept = kLittle ? 0xFF000000u : 0x000000FFu;
  for (int c = 0; c < count; ++c) {
    const std::size_t ci = static_cast<std::size_t>(c);
    for (int dx = 0; dx < 2; ++dx) {
      const auto a = static_cast<std::int16_t>(y[2 * c + dx] - 16);
      const auto luma = static_cast<std::int16_t>(a + ((mul_high(static_cast<std::int16_t>(2 * a), kLuma) + 1) >> 1));
      const auto red = static_cast<std::uint32_t>(clamp_short(luma + t.red[ci]));
      const auto green = static_cast<std::uint32_t>(clamp_short(luma - t.green[ci]));
      const auto blue = static_cast<std::uint32_t>(clamp_short(luma + t.blue[ci]));
      std::uint8_t* p = dest + 8 * c + 4 * dx;
      std::uint32_t word;
      std::memcpy(&word, p, 4);
      word = (word & kKept) | red << kRed | green << kGreen | blue << kBlue;
      std::memcpy(p, &word, 4);
    }
  }
}

void plain_rgba_rows(const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* cb, const std::uint8_t* cr,
                     std::uint8_t* dest0, std::uint8_t* dest1, int pairs) {
  ChromaTerms terms;
  for (int c = 0; c < pairs; c += kChromaChunk) {
    const int count = std::min(kChromaChunk, pairs - c);
    const std::size_t ci = static_cast<std::size_t>(c);
    chroma_terms(cb + ci, cr + ci, terms, count);
    convert_pairs(y0 + 2 * ci, terms, dest0 + 8 * ci, count);
    convert_pairs(y1 + 2 * ci, terms, dest1 + 8 * ci, count);
  }
}

constexpr VideoKernels kPlainKernels = {
    plain_block<true>,   plain_block<false>, plain_single, predictors<PlainPredict, 16>(),
    predictors<PlainPredict, 8>(), plain_rgba_rows,
};

#if defined(__SSE2__)
// ---------------------------------------------------------------------------
// SSE2: the same arithmetic, four or sixteen lanes at a time.

__m128i load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
__m128i load8(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
void store16(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
void store8(std::uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// The low 32 bits of each lane times k (0..65535, in every 16-bit lane of
// `k`): the same bits as a signed product. With a = high x 65536 + low, they
// are low x k (32 bits) plus (high x k) x 65536.
[[gnu::always_inline]] inline __m128i mul32(__m128i a, __m128i k) {
  return _mm_add_epi32(_mm_mullo_epi16(a, k), _mm_slli_epi32(_mm_mulhi_epu16(a, k), 16));
}

// One row of levels (8 positions from `first`) dequantised as in
// plain_block, before the premultiplier (which the column pass applies):
// -2048..2047 in 16-bit lanes. The row's levels are reset.
template <bool kIntra>
[[gnu::always_inline]] inline __m128i sse2_dequantise_row(std::int16_t* levels, int first, const std::int16_t* scale) {
  const __m128i uncoded = _mm_set1_epi16(VideoKernels::kUncoded);
  const __m128i one16 = _mm_set1_epi16(1);
  auto* row = reinterpret_cast<__m128i*>(levels + first);
  const __m128i level = _mm_loadu_si128(row);
  _mm_storeu_si128(row, uncoded);
  const __m128i sign = _mm_srai_epi16(level, 15);
  const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(level, sign), sign);
  const __m128i factor = kIntra ? magnitude : _mm_add_epi16(_mm_add_epi16(magnitude, magnitude), one16);
  const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(scale + first));
  // The 32-bit products factor x scale (both positive, below 2^15), shifted,
  // in 16-bit lanes (saturating keeps the clamp below).
  const __m128i low = _mm_mullo_epi16(factor, s), high = _mm_mulhi_epi16(factor, s);
  constexpr int kShift = kIntra ? 3 : 4;
  __m128i v = _mm_packs_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(low, high), kShift),
                              _mm_srai_epi32(_mm_unpackhi_epi16(low, high), kShift));
  // Odd towards zero ((v - 1) | 1, and 0 stays 0), clamped to 2047 or, for
  // negative levels, 2048, signed, and 0 where nothing was coded.
  v = _mm_andnot_si128(_mm_cmpeq_epi16(v, _mm_setzero_si128()), _mm_or_si128(_mm_sub_epi16(v, one16), one16));
  v = _mm_min_epi16(v, _mm_sub_epi16(_mm_set1_epi16(2047), sign));
  return _mm_andnot_si128(_mm_cmpeq_epi16(level, uncoded), _mm_sub_epi16(_mm_xor_si128(v, sign), sign));
}

// The column pass of the inverse DCT works on the dequantised levels, two
// rows at a time: each of its sums of coefficients (level x premultiplier),
// and each such sum times 473, 196 or 362, is one multiply-add of a pair of
// levels with a pair of constants that hold the premultipliers of the two
// positions (at most 62 x 473, so 16 bits suffice) and come out in 32 bits,
// exactly as the plain code works them out. For each half of the columns
// (0..3, 4..7), pairs (first row's factor, second row's factor) per column.
struct ColumnFactors {
  // Rows 0 and 4: x0 + x4, x0 - x4.
  __m128i sum04, diff04;
  // Rows 2 and 6: x2 + x6, (x2 - x6) x 362.
  __m128i sum26, diff26_362;
  // Rows 1 and 7: x1 + x7, (x1 - x7) x 473, (x1 - x7) x 196, (x1 + x7) x 362.
  __m128i sum17, diff17_473, diff17_196, sum17_362;
  // Rows 3 and 5: x3 + x5, (x5 - x3) x 473, (x5 - x3) x 196, (x3 + x5) x 362.
  __m128i sum35, diff53_473, diff53_196, sum35_362;
};

std::array<ColumnFactors, 2> make_column_factors() {
  std::array<ColumnFactors, 2> halves{};
  for (int half = 0; half < 2; ++half) {
    // pair(a, fa, b, fb): in each column's lanes, premultiplier(row a) x fa
    // and premultiplier(row b) x fb.
    auto pair = [half](int a, int fa, int b, int fb) {
      alignas(16) std::array<std::int16_t, 8> lanes{};
      for (int j = 0; j < 4; ++j) {
        const int column = 4 * half + j;
        lanes[static_cast<std::size_t>(2 * j)] =
            static_cast<std::int16_t>(kPremultiplier[static_cast<std::size_t>(8 * a + column)] * fa);
        lanes[static_cast<std::size_t>(2 * j + 1)] =
            static_cast<std::int16_t>(kPremultiplier[static_cast<std::size_t>(8 * b + column)] * fb);
      }
      return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.data()));
    };
    ColumnFactors& f = halves[static_cast<std::size_t>(half)];
    f.sum04 = pair(0, 1, 4, 1);
    f.diff04 = pair(0, 1, 4, -1);
    f.sum26 = pair(2, 1, 6, 1);
    f.diff26_362 = pair(2, 362, 6, -362);
    f.sum17 = pair(1, 1, 7, 1);
    f.diff17_473 = pair(1, 473, 7, -473);
    f.diff17_196 = pair(1, 196, 7, -196);
    f.sum17_362 = pair(1, 362, 7, 362);
    f.sum35 = pair(3, 1, 5, 1);
    f.diff53_473 = pair(3, -473, 5, 473);
    f.diff53_196 = pair(3, -196, 5, 196);
    f.sum35_362 = pair(3, 362, 5, 362);
  }
  return halves;
}

const std::array<ColumnFactors, 2> kColumnFactors = make_column_factors();

// (v + 128) >> 8 in 32-bit lanes: a product of the inverse DCT brought back
// to its scale.
[[gnu::always_inline]] inline __m128i rounded(__m128i v) {
  return _mm_srai_epi32(_mm_add_epi32(v, _mm_set1_epi32(128)), 8);
}

// The last steps of idct_pass, the same in both passes: the eight results
// from b3, b7, x0', x1', x2', x3', x4' (n0..n4) and the rounded
// b4 x 473 + b6 x 196.
[[gnu::always_inline]] inline void sse2_idct_results(__m128i b3, __m128i b7, __m128i n0, __m128i n1, __m128i n2,
                                                     __m128i n3, __m128i n4, __m128i rotated4, __m128i* x) {
  const __m128i y3 = _mm_add_epi32(n1, n2);
  const __m128i y4 = _mm_add_epi32(n3, b3);
  const __m128i y5 = _mm_sub_epi32(n1, n2);
  const __m128i y6 = _mm_sub_epi32(n3, b3);
  const __m128i y7 = _mm_sub_epi32(_mm_setzero_si128(), _mm_add_epi32(n0, rotated4));
  x[0] = _mm_add_epi32(b7, y4);
  x[1] = _mm_add_epi32(n4, y3);
  x[2] = _mm_sub_epi32(y5, n0);
  x[3] = _mm_sub_epi32(y6, y7);
  x[4] = _mm_add_epi32(y6, y7);
  x[5] = _mm_add_epi32(n0, y5);
  x[6] = _mm_sub_epi32(y3, n4);
  x[7] = _mm_sub_epi32(y4, b7);
}

// idct_pass (without rounding) on four columns of dequantised levels: r04
// holds the levels of rows 0 and 4 in pairs, one pair per column, r26, r17,
// r35 the others; `dc` is added to x0 (an intra block's DC, in lane 0). The
// results, x[i] for row i, in 32-bit lanes.
[[gnu::always_inline]] inline void sse2_column_pass(__m128i r04, __m128i r26, __m128i r17, __m128i r35,
                                                    const ColumnFactors& f, __m128i dc, __m128i* x) {
  const __m128i n3 = _mm_add_epi32(_mm_madd_epi16(r04, f.sum04), dc);
  const __m128i n1 = _mm_add_epi32(_mm_madd_epi16(r04, f.diff04), dc);
  const __m128i b3 = _mm_madd_epi16(r26, f.sum26);
  const __m128i n2 = _mm_sub_epi32(rounded(_mm_madd_epi16(r26, f.diff26_362)), b3);
  const __m128i b7 = _mm_add_epi32(_mm_madd_epi16(r17, f.sum17), _mm_madd_epi16(r35, f.sum35));
  // b6 x 473 - b4 x 196, (t1 - t2) x 362 and b4 x 473 + b6 x 196.
  const __m128i n4 =
      _mm_sub_epi32(rounded(_mm_sub_epi32(_mm_madd_epi16(r17, f.diff17_473), _mm_madd_epi16(r35, f.diff53_196))), b7);
  const __m128i n0 =
      _mm_sub_epi32(n4, rounded(_mm_sub_epi32(_mm_madd_epi16(r17, f.sum17_362), _mm_madd_epi16(r35, f.sum35_362))));
  const __m128i rotated4 = rounded(_mm_add_epi32(_mm_madd_epi16(r35, f.diff53_473), _mm_madd_epi16(r17, f.diff17_196)));
  sse2_idct_results(b3, b7, n0, n1, n2, n3, n4, rotated4, x);
}

// The row pass of the inverse DCT (idct_pass with rounding) on four rows at
// once: x[i] holds the i-th value of each.
[[gnu::always_inline]] inline void sse2_row_pass(__m128i* x) {
  const __m128i k473 = _mm_set1_epi16(473);
  const __m128i k669 = _mm_set1_epi16(669);
  const __m128i k277 = _mm_set1_epi16(277);
  const __m128i k362 = _mm_set1_epi16(362);
  const __m128i b1 = x[4];
  const __m128i b3 = _mm_add_epi32(x[2], x[6]);
  const __m128i b4 = _mm_sub_epi32(x[5], x[3]);
  const __m128i t1 = _mm_add_epi32(x[1], x[7]);
  const __m128i t2 = _mm_add_epi32(x[3], x[5]);
  const __m128i b6 = _mm_sub_epi32(x[1], x[7]);
  const __m128i b7 = _mm_add_epi32(t1, t2);
  // Every result holds x0 once: the rounding of the results is added to it
  // alone.
  const __m128i m0 = _mm_add_epi32(x[0], _mm_set1_epi32(128));
  // b6 x 473 - b4 x 196 and b4 x 473 + b6 x 196 with three products:
  // (b6 + b4) x 473 less b4 x 669, and less b6 x 277.
  const __m128i both = mul32(_mm_add_epi32(b6, b4), k473);
  const __m128i rotated6 = _mm_sub_epi32(both, mul32(b4, k669));
  const __m128i rotated4 = _mm_sub_epi32(both, mul32(b6, k277));
  const __m128i n4 = _mm_sub_epi32(rounded(rotated6), b7);
  const __m128i n0 = _mm_sub_epi32(n4, rounded(mul32(_mm_sub_epi32(t1, t2), k362)));
  const __m128i n1 = _mm_sub_epi32(m0, b1);
  const __m128i n2 = _mm_sub_epi32(rounded(mul32(_mm_sub_epi32(x[2], x[6]), k362)), b3);
  const __m128i n3 = _mm_add_epi32(m0, b1);
  sse2_idct_results(b3, b7, n0, n1, n2, n3, n4, rounded(rotated4), x);
  for (int i = 0; i < 8; ++i) x[i] = _mm_srai_epi32(x[i], 8);
}

// Transposes the 4x4 matrix whose rows are r0, r1, r2, r3.
[[gnu::always_inline]] inline void transpose4(__m128i& r0, __m128i& r1, __m128i& r2, __m128i& r3) {
  const __m128i t0 = _mm_unpacklo_epi32(r0, r1);
  const __m128i t1 = _mm_unpacklo_epi32(r2, r3);
  const __m128i t2 = _mm_unpackhi_epi32(r0, r1);
  const __m128i t3 = _mm_unpackhi_epi32(r2, r3);
  r0 = _mm_unpacklo_epi64(t0, t1);
  r1 = _mm_unpackhi_epi64(t0, t1);
  r2 = _mm_unpacklo_epi64(t2, t3);
  r3 = _mm_unpackhi_epi64(t2, t3);
}

// The same for a block with only its first coefficient: every pixel gets
// (c + 128) >> 8, as the inverse DCT gives it.
template <bool kIntra>
void sse2_first_only(std::int32_t c, std::uint8_t* d, std::size_t stride) {
  const __m128i v = _mm_set1_epi16(static_cast<std::int16_t>(std::clamp((c + 128) >> 8, -32768, 32767)));
  for (int y = 0; y < 8; ++y, d += stride) {
    __m128i p = v;
    if constexpr (!kIntra) {
      p = _mm_adds_epi16(p, _mm_unpacklo_epi8(load8(d), _mm_setzero_si128()));
    }
    store8(d, _mm_packus_epi16(p, p));
  }
}

// The results of the row pass (top[i], bottom[i]: column i, rows 0..3 and
// 4..7) written into the 8x8 pixels (intra) or added to them, clamped to
// 0..255.
template <bool kIntra>
[[gnu::always_inline]] inline void sse2_write_block(const __m128i* top, const __m128i* bottom, std::uint8_t* d,
                                                    std::size_t stride) {
  const __m128i zero = _mm_setzero_si128();
  // Column i of the result in 16-bit lanes (saturating, which keeps every
  // clamp below as it was), then transposed into rows.
  __m128i c[8];
  for (int i = 0; i < 8; ++i) c[i] = _mm_packs_epi32(top[i], bottom[i]);
  const __m128i a0 = _mm_unpacklo_epi16(c[0], c[1]), a1 = _mm_unpacklo_epi16(c[2], c[3]);
  const __m128i a2 = _mm_unpacklo_epi16(c[4], c[5]), a3 = _mm_unpacklo_epi16(c[6], c[7]);
  const __m128i a4 = _mm_unpackhi_epi16(c[0], c[1]), a5 = _mm_unpackhi_epi16(c[2], c[3]);
  const __m128i a6 = _mm_unpackhi_epi16(c[4], c[5]), a7 = _mm_unpackhi_epi16(c[6], c[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a1), b1 = _mm_unpackhi_epi32(a0, a1);
  const __m128i b2 = _mm_unpacklo_epi32(a2, a3), b3 = _mm_unpackhi_epi32(a2, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a5), b5 = _mm_unpackhi_epi32(a4, a5);
  const __m128i b6 = _mm_unpacklo_epi32(a6, a7), b7 = _mm_unpackhi_epi32(a6, a7);
  const __m128i rows[8] = {_mm_unpacklo_epi64(b0, b2), _mm_unpackhi_epi64(b0, b2), _mm_unpacklo_epi64(b1, b3),
                           _mm_unpackhi_epi64(b1, b3), _mm_unpacklo_epi64(b4, b6), _mm_unpackhi_epi64(b4, b6),
                           _mm_unpacklo_epi64(b5, b7), _mm_unpackhi_epi64(b5, b7)};
  for (int y = 0; y < 8; ++y, d += stride) {
    __m128i v = rows[y];
    if constexpr (!kIntra) {
      v = _mm_adds_epi16(v, _mm_unpacklo_epi8(load8(d), zero));
    }
    store8(d, _mm_packus_epi16(v, v));
  }
}

template <bool kIntra>
void sse2_block(std::int16_t* levels, int n, const std::int16_t* scale, std::int32_t dc, std::uint8_t* d,
                std::size_t stride) {
  if (n == 1) {
    std::int32_t c = dc;
    if constexpr (!kIntra) c = dequantise<false>(levels[0], scale[0]) * kPremultiplier[0];
    levels[0] = VideoKernels::kUncoded;
    sse2_first_only<kIntra>(c, d, stride);
    return;
  }
  // Rows of dequantised levels.
  __m128i r[8];
  const __m128i zero = _mm_setzero_si128();
  const int coded_rows = std::bit_width(static_cast<unsigned>(kZigZagRows[static_cast<std::size_t>(n)]));
  for (int i = 0; i < 8; ++i) r[i] = i < coded_rows ? sse2_dequantise_row<kIntra>(levels, 8 * i, scale) : zero;
  // left[i], right[i]: row i, columns 0..3 and 4..7, after the column pass.
  __m128i left[8], right[8];
  const __m128i dc_lane = kIntra ? _mm_cvtsi32_si128(dc) : zero;  // position 0 is never coded
  sse2_column_pass(_mm_unpacklo_epi16(r[0], r[4]), _mm_unpacklo_epi16(r[2], r[6]), _mm_unpacklo_epi16(r[1], r[7]),
                   _mm_unpacklo_epi16(r[3], r[5]), kColumnFactors[0], dc_lane, left);
  sse2_column_pass(_mm_unpackhi_epi16(r[0], r[4]), _mm_unpackhi_epi16(r[2], r[6]), _mm_unpackhi_epi16(r[1], r[7]),
                   _mm_unpackhi_epi16(r[3], r[5]), kColumnFactors[1], zero, right);
  // Transposed: top[i], bottom[i] hold column i, rows 0..3 and 4..7.
  __m128i top[8] = {left[0], left[1], left[2], left[3], right[0], right[1], right[2], right[3]};
  __m128i bottom[8] = {left[4], left[5], left[6], left[7], right[4], right[5], right[6], right[7]};
  transpose4(top[0], top[1], top[2], top[3]);
  transpose4(top[4], top[5], top[6], top[7]);
  transpose4(bottom[0], bottom[1], bottom[2], bottom[3]);
  transpose4(bottom[4], bottom[5], bottom[6], bottom[7]);
  sse2_row_pass(top);
  sse2_row_pass(bottom);
  sse2_write_block<kIntra>(top, bottom, d, stride);
}

// The row pass and the writing of a block whose column pass left only
// column kColumn (rows 0..3 in `upper`, 4..7 in `lower`): one instance per
// column, so that the compiler drops the work on the zero columns.
template <int kColumn>
void sse2_single_column(__m128i upper, __m128i lower, std::uint8_t* d, std::size_t stride) {
  __m128i top[8], bottom[8];
  for (int i = 0; i < 8; ++i) top[i] = bottom[i] = _mm_setzero_si128();
  top[kColumn] = upper;
  bottom[kColumn] = lower;
  sse2_row_pass(top);
  sse2_row_pass(bottom);
  sse2_write_block<false>(top, bottom, d, stride);
}

// A block with one coefficient: the column pass of its column in plain
// code (the other columns stay 0), then the row pass with that column alone.
void sse2_single(int level, int z, int scale, std::uint8_t* d, std::size_t stride) {
  const auto at = static_cast<std::size_t>(z);
  std::array<std::int32_t, 8> column{};
  column[at >> 3] = dequantise<false>(level, scale) * kPremultiplier[at];
  idct_pass<false>(column.data(), 1);
  const __m128i upper = _mm_setr_epi32(column[0], column[1], column[2], column[3]);
  const __m128i lower = _mm_setr_epi32(column[4], column[5], column[6], column[7]);
  using Rows = void (*)(__m128i, __m128i, std::uint8_t*, std::size_t);
  static constexpr Rows kColumns[8] = {sse2_single_column<0>, sse2_single_column<1>, sse2_single_column<2>,
                                       sse2_single_column<3>, sse2_single_column<4>, sse2_single_column<5>,
                                       sse2_single_column<6>, sse2_single_column<7>};
  kColumns[z & 7](upper, lower, d, stride);
}

// predict_block; _mm_avg_epu8 is the (a + b + 1) >> 1 of the plain code.
// The four-pel mean (a + b + c + d + 2) >> 2 is the mean of the two pair
// means less one where both pairs, or the two means, differ in their
// lowest bit: ((a ^ b) | (c ^ d)) & (ab ^ cd) & 1 (checked for all 2^32
// inputs).
template <int kSize, bool kOddH, bool kOddV, bool kAverage>
void sse2_predict_block(const std::uint8_t* s, std::uint8_t* d, std::size_t stride) {
  auto load = [](const std::uint8_t* p) { return kSize == 16 ? load16(p) : load8(p); };
  auto store = [](std::uint8_t* p, __m128i v) { kSize == 16 ? store16(p, v) : store8(p, v); };
  const __m128i one = _mm_set1_epi8(1);
  // The pair mean and the pair's differing bits of the row above.
  __m128i above_mean = _mm_setzero_si128(), above_diff = _mm_setzero_si128();
  if constexpr (kOddH && kOddV) {
    const __m128i a = load(s), b = load(s + 1);
    above_mean = _mm_avg_epu8(a, b);
    above_diff = _mm_xor_si128(a, b);
  }
  for (int y = 0; y < kSize; ++y, s += stride, d += stride) {
    __m128i value;
    if constexpr (kOddH && kOddV) {
      const __m128i c = load(s + stride), e = load(s + stride + 1);
      const __m128i mean = _mm_avg_epu8(c, e), diff = _mm_xor_si128(c, e);
      const __m128i low = _mm_and_si128(_mm_and_si128(_mm_or_si128(above_diff, diff), _mm_xor_si128(above_mean, mean)),
                                        one);
      value = _mm_sub_epi8(_mm_avg_epu8(above_mean, mean), low);
      above_mean = mean;
      above_diff = diff;
    } else if constexpr (kOddH) {
      value = _mm_avg_epu8(load(s), load(s + 1));
    } else if constexpr (kOddV) {
      value = _mm_avg_epu8(load(s), load(s + stride));
    } else {
      value = load(s);
    }
    if constexpr (kAverage) value = _mm_avg_epu8(load(d), value);
    store(d, value);
  }
}

template <int kSize, bool kOddH, bool kOddV, bool kAverage>
struct Sse2Predict {
  static void run(const std::uint8_t* s, std::uint8_t* d, std::size_t stride) {
    sse2_predict_block<kSize, kOddH, kOddV, kAverage>(s, d, stride);
  }
};

// The luma term of every Y (0..255), ((Y - 16) x 76309 + 32768) >> 16, is
// also Y + (((Y + 54) x 10773) >> 16) - 27 (checked for each Y); the -27
// goes into the chroma terms.
constexpr std::int16_t kLumaOffset = 54;
constexpr std::int16_t kLumaBias = 27;

// Sixteen pixels of one row from their luma bytes and the (doubled) chroma
// terms of their eight pairs, less the luma bias (plus it for green); the
// fourth byte of each pixel is kept.
[[gnu::always_inline]] inline void sse2_rgba16(const std::uint8_t* y, const __m128i red[2], const __m128i green[2],
                                               const __m128i blue[2], std::uint8_t* dest) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i offset = _mm_set1_epi16(kLumaOffset);
  const __m128i luma_factor = _mm_set1_epi16(kLuma);
  const __m128i bytes = load16(y);
  __m128i r[2], g[2], b[2];
  for (int half = 0; half < 2; ++half) {
    const __m128i y16 = half == 0 ? _mm_unpacklo_epi8(bytes, zero) : _mm_unpackhi_epi8(bytes, zero);
    const __m128i luma = _mm_add_epi16(y16, _mm_mulhi_epu16(_mm_add_epi16(y16, offset), luma_factor));
    r[half] = _mm_add_epi16(luma, red[half]);
    g[half] = _mm_sub_epi16(luma, green[half]);
    b[half] = _mm_add_epi16(luma, blue[half]);
  }
  const __m128i rr = _mm_packus_epi16(r[0], r[1]);
  const __m128i gg = _mm_packus_epi16(g[0], g[1]);
  const __m128i bb = _mm_packus_epi16(b[0], b[1]);
  const __m128i rg_lo = _mm_unpacklo_epi8(rr, gg), rg_hi = _mm_unpackhi_epi8(rr, gg);
  const __m128i b_lo = _mm_unpacklo_epi8(bb, zero), b_hi = _mm_unpackhi_epi8(bb, zero);
  const __m128i rgb[4] = {_mm_unpacklo_epi16(rg_lo, b_lo), _mm_unpackhi_epi16(rg_lo, b_lo),
                          _mm_unpacklo_epi16(rg_hi, b_hi), _mm_unpackhi_epi16(rg_hi, b_hi)};
  const __m128i kept = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (int i = 0; i < 4; ++i) {
    std::uint8_t* p = dest + 16 * i;
    store16(p, _mm_or_si128(_mm_and_si128(load16(p), kept), rgb[i]));
  }
}

void sse2_rgba_rows(const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* cb, const std::uint8_t* cr,
                    std::uint8_t* dest0, std::uint8_t* dest1, int pairs) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i k128 = _mm_set1_epi16(128);
  const __m128i red_cr = _mm_set1_epi16(kRedCr);
  const __m128i blue_cb = _mm_set1_epi16(kBlueCb);
  const __m128i green = _mm_set_epi16(kGreenCr, kGreenCb, kGreenCr, kGreenCb, kGreenCr, kGreenCb, kGreenCr, kGreenCb);
  const __m128i bias = _mm_set1_epi16(kLumaBias);
  int c = 0;
  for (; c + 8 <= pairs; c += 8) {
    const std::size_t ci = static_cast<std::size_t>(c);
    const __m128i crv = _mm_sub_epi16(_mm_unpacklo_epi8(load8(cr + ci), zero), k128);
    const __m128i cbv = _mm_sub_epi16(_mm_unpacklo_epi8(load8(cb + ci), zero), k128);
    const __m128i red_t = _mm_sub_epi16(
        _mm_add_epi16(_mm_add_epi16(crv, crv), _mm_mulhi_epi16(_mm_sub_epi16(zero, crv), red_cr)), bias);
    // (Cb x 25674 + Cr x -12258) >> 16 on each Cb, Cr pair.
    const __m128i green_sum_lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cbv, crv), green), 16);
    const __m128i green_sum_hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cbv, crv), green), 16);
    const __m128i green_t = _mm_add_epi16(_mm_add_epi16(crv, _mm_packs_epi32(green_sum_lo, green_sum_hi)), bias);
    const __m128i blue_t =
        _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(cbv, cbv), _mm_mulhi_epi16(cbv, blue_cb)), bias);
    const __m128i red[2] = {_mm_unpacklo_epi16(red_t, red_t), _mm_unpackhi_epi16(red_t, red_t)};
    const __m128i greens[2] = {_mm_unpacklo_epi16(green_t, green_t), _mm_unpackhi_epi16(green_t, green_t)};
    const __m128i blue[2] = {_mm_unpacklo_epi16(blue_t, blue_t), _mm_unpackhi_epi16(blue_t, blue_t)};
    sse2_rgba16(y0 + 2 * ci, red, greens, blue, dest0 + 8 * ci);
    sse2_rgba16(y1 + 2 * ci, red, greens, blue, dest1 + 8 * ci);
  }
  if (c < pairs) {
    const std::size_t ci = static_cast<std::size_t>(c);
    plain_rgba_rows(y0 + 2 * ci, y1 + 2 * ci, cb + ci, cr + ci, dest0 + 8 * ci, dest1 + 8 * ci, pairs - c);
  }
}

constexpr VideoKernels kSse2Kernels = {
    sse2_block<true>,          sse2_block<false>, sse2_single, predictors<Sse2Predict, 16>(),
    predictors<Sse2Predict, 8>(), sse2_rgba_rows,
};
#endif

}  // namespace

const VideoKernels& plain_video_kernels() { return kPlainKernels; }

const VideoKernels* sse2_video_kernels() {
#if defined(__SSE2__)
  return &kSse2Kernels;
#else
  return nullptr;
#endif
}

const VideoKernels& best_video_kernels() {
  const VideoKernels* sse2 = sse2_video_kernels();
  return sse2 != nullptr ? *sse2 : plain_video_kernels();
}

}  // namespace torvane
