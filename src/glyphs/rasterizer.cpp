#include "glyphs/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "glyphs/local_list.h"
#include "glyphs/raster_steps.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace torvane {

namespace {

// An edge's top and its place in the edge list: the edge sort moves these
// rather than whole edges.
struct EdgeTop {
  float y0 = 0;
  std::uint32_t edge = 0;
};

struct ActiveEdge {
  float fx = 0;   // x at the top of the current row, relative to the bitmap
  float fdx = 0;  // x per row
  float fdy = 0;  // y per column
  float direction = 0;
  float sy = 0, ey = 0;
  std::int32_t row = 0;  // the row in which the edge became active
  bool done = false;     // ended above a row already filled
};

// Adds the part of the segment (x0, y0)-(x1, y1), y0 <= y1, that lies within
// the edge's y range to column x of `row`: its height where it lies left of
// the column, the covered fraction where it crosses the column.
[[gnu::always_inline]] inline void handle_clipped_edge(float* row, int x, const ActiveEdge& e, float x0, float y0, float x1, float y1) {
  if (y0 == y1) return;
  if (y0 > e.ey) return;
  if (y1 < e.sy) return;
  if (y0 < e.sy) {
    x0 += (x1 - x0) * (e.sy - y0) / (y1 - y0);
    y0 = e.sy;
  }
  if (y1 > e.ey) {
    x1 += (x1 - x0) * (e.ey - y1) / (y1 - y0);
    y1 = e.ey;
  }
  const float left = static_cast<float>(x);
  const float right = static_cast<float>(x + 1);
  if (x0 <= left && x1 <= left) {
    row[x] += e.direction * (y1 - y0);
  } else if (x0 >= right && x1 >= right) {
    // wholly right of the column: nothing
  } else {
    row[x] += e.direction * (y1 - y0) * (1 - ((x0 - left) + (x1 - left)) / 2);
  }
}

// An edge leaving the bitmap's width: every column is cut against the
// segment one by one. The edge comes as a copy, so that its callers can keep
// theirs in registers.
[[gnu::noinline]] void fill_edge_columns(float* area, int len, const ActiveEdge e, float y_top) {
  const float x0 = e.fx;
  const float dx = e.fdx;
  const float y_bottom = y_top + 1;
  const float x3 = x0 + dx;
  const float y3 = y_bottom;
  for (int x = 0; x < len; ++x) {
    const float y0 = y_top;
    const float xl = static_cast<float>(x);
    const float xr = static_cast<float>(x + 1);
    const float y1 = (xl - x0) / dx + y_top;
    const float y2 = (xr - x0) / dx + y_top;
    if (x0 < xl && x3 > xr) {
      handle_clipped_edge(area, x, e, x0, y0, xl, y1);
      handle_clipped_edge(area, x, e, xl, y1, xr, y2);
      handle_clipped_edge(area, x, e, xr, y2, x3, y3);
    } else if (x3 < xl && x0 > xr) {
      handle_clipped_edge(area, x, e, x0, y0, xr, y2);
      handle_clipped_edge(area, x, e, xr, y2, xl, y1);
      handle_clipped_edge(area, x, e, xl, y1, x3, y3);
    } else if ((x0 < xl && x3 > xl) || (x3 < xl && x0 > xl)) {
      handle_clipped_edge(area, x, e, x0, y0, xl, y1);
      handle_clipped_edge(area, x, e, xl, y1, x3, y3);
    } else if ((x0 < xr && x3 > xr) || (x3 < xr && x0 > xr)) {
      handle_clipped_edge(area, x, e, x0, y0, xr, y2);
      handle_clipped_edge(area, x, e, xr, y2, x3, y3);
    } else {
      handle_clipped_edge(area, x, e, x0, y0, x3, y3);
    }
  }
}

// A sloped edge whose row segment lies inside the bitmap's width.
[[gnu::always_inline]] inline void fill_sloped_edge(float* area, float* fill, const ActiveEdge& e, float y_top,
                                                    float x_top, float x_bottom, float sy0, float sy1) {
  const float y_bottom = y_top + 1;
  float x0 = e.fx;
  float dy = e.fdy;
  if (static_cast<int>(x_top) == static_cast<int>(x_bottom)) {
    const int x = static_cast<int>(x_top);
    const float height = (sy1 - sy0) * e.direction;
    const float right = static_cast<float>(x) + 1.0f;
    area[x] += ((right - x_top) + (right - x_bottom)) / 2.0f * height;
    fill[x + 1] += height;
    return;
  }
  if (x_top > x_bottom) {
    // Mirror the row vertically: the signed area stays the same.
    const float new_sy0 = y_bottom - (sy1 - y_top);
    const float new_sy1 = y_bottom - (sy0 - y_top);
    sy0 = new_sy0;
    sy1 = new_sy1;
    std::swap(x_top, x_bottom);
    dy = -dy;
    x0 = e.fx + e.fdx;
  }
  const int x1 = static_cast<int>(x_top);
  const int x2 = static_cast<int>(x_bottom);
  float y_crossing = y_top + dy * (static_cast<float>(x1 + 1) - x0);
  float y_final = y_top + dy * (static_cast<float>(x2) - x0);
  if (y_crossing > y_bottom) y_crossing = y_bottom;
  const float sign = e.direction;
  float a = sign * (y_crossing - sy0);
  area[x1] += a * (static_cast<float>(x1 + 1) - x_top) / 2;
  if (y_final > y_bottom) {
    const int denom = x2 - (x1 + 1);
    y_final = y_bottom;
    if (denom != 0) dy = (y_final - y_crossing) / static_cast<float>(denom);
  }
  const float step = sign * dy;
  for (int x = x1 + 1; x < x2; ++x) {
    area[x] += a + step / 2;
    a += step;
  }
  const float right = static_cast<float>(x2) + 1.0f;
  area[x2] += a + sign * (((right - static_cast<float>(x2)) + (right - x_bottom)) / 2.0f * (sy1 - y_final));
  fill[x2 + 1] += sign * (sy1 - sy0);
}

// Adds a vertical active edge's coverage of the row whose top is y_top.
[[gnu::always_inline]] inline void add_vertical_row(float* area, float* fill, int len, const ActiveEdge& e,
                                                    float y_top) {
  const float y_bottom = y_top + 1;
  const float x0 = e.fx;
  if (!(x0 < static_cast<float>(len))) return;
  if (x0 >= 0) {
    // The piece from (x0, y_top) to (x0, y_bottom), clipped to the edge's
    // y range, crosses column x and lies left of column x + 1: this is
    // what handle_clipped_edge gives for so plain a piece.
    const int x = static_cast<int>(x0);
    float ys = y_top, ye = y_bottom;
    if (ys == ye || ys > e.ey || ye < e.sy) return;
    ys = std::max(ys, e.sy);
    ye = std::min(ye, e.ey);
    const float height = e.direction * (ye - ys);
    const float left = static_cast<float>(x);
    area[x] += height * (1 - ((x0 - left) + (x0 - left)) / 2);
    fill[x + 1] += height;
  } else {
    handle_clipped_edge(fill, 0, e, x0, y_top, x0, y_bottom);
  }
}

// Adds a sloped active edge's coverage of the row whose top is y_top, given
// where its part in the row starts (x_top at sy0) and ends (x_bottom at sy1).
[[gnu::always_inline]] inline void add_sloped_row(float* area, float* fill, int len, const ActiveEdge& e, float y_top,
                                                  float x_top, float x_bottom, float sy0, float sy1) {
  const float y_bottom = y_top + 1;
  const float flen = static_cast<float>(len);
  if (x_top >= 0 && x_bottom >= 0 && x_top < flen && x_bottom < flen) {
    fill_sloped_edge(area, fill, e, y_top, x_top, x_bottom, sy0, sy1);
  } else if (x_top < 0 && x_bottom < 0) {
    // Wholly left of the bitmap: its height covers every column, which the
    // fill row's first slot carries along the row, as for a vertical edge.
    if (y_top > e.ey || y_bottom < e.sy) return;
    fill[0] += e.direction * (sy1 - sy0);
  } else if (x_top >= flen && x_bottom >= flen) {
    // Wholly right of the bitmap: no column is covered.
  } else {
    fill_edge_columns(area, len, e, y_top);
  }
}

// Adds one active edge's coverage of the row whose top is y_top. `fill`
// has len + 1 slots.
void add_edge_row(float* area, float* fill, int len, const ActiveEdge& e, float y_top) {
  if (e.fdx == 0) {
    add_vertical_row(area, fill, len, e, y_top);
    return;
  }
  const float y_bottom = y_top + 1;
  float x_top, x_bottom, sy0, sy1;
  if (e.sy > y_top) {
    x_top = e.fx + e.fdx * (e.sy - y_top);
    sy0 = e.sy;
  } else {
    x_top = e.fx;
    sy0 = y_top;
  }
  if (e.ey < y_bottom) {
    x_bottom = e.fx + e.fdx * (e.ey - y_top);
    sy1 = e.ey;
  } else {
    x_bottom = e.fx + e.fdx;
    sy1 = y_bottom;
  }
  add_sloped_row(area, fill, len, e, y_top, x_top, x_bottom, sy0, sy1);
}

// The byte of a column whose area already holds the fill sum:
// |area| x 255 + 0.5, truncated, at most 255, 0 for NaN.
std::uint8_t coverage_byte(float area) {
  float v = std::fabs(area) * 255 + 0.5f;
  v = v > 0.0f ? v : 0.0f;  // NaN too
  v = v < 255.0f ? v : 255.0f;
  return static_cast<std::uint8_t>(static_cast<std::int32_t>(v));
}

#if defined(__SSE2__)
// Four columns at once: max(v, 0) gives 0 for NaN as the comparison does;
// the packs cannot saturate values of 0..255.
__m128i coverage_quad(const float* area) {
  const __m128 magnitude = _mm_and_ps(_mm_loadu_ps(area), _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  const __m128 v = _mm_add_ps(_mm_mul_ps(magnitude, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
  return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
}
#endif

}  // namespace

void coverage_bytes_plain(const float* area, std::size_t n, std::uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = coverage_byte(area[i]);
}

void coverage_bytes(const float* area, std::size_t n, std::uint8_t* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i low = _mm_packs_epi32(coverage_quad(area + i), coverage_quad(area + i + 4));
    const __m128i high = _mm_packs_epi32(coverage_quad(area + i + 8), coverage_quad(area + i + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
  }
  for (; i + 4 <= n; i += 4) {
    const __m128i quad = coverage_quad(area + i);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(quad, quad), quad);
    const auto word = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
    std::memcpy(out + i, &word, 4);
  }
#endif
  coverage_bytes_plain(area + i, n - i, out + i);
}

void rank_tops_plain(const float* tops, std::size_t n, std::uint8_t* rank) {
  for (std::size_t e = 0; e < n; ++e) {
    std::size_t r = 0;
    for (std::size_t q = 0; q < n; ++q) r += (tops[q] < tops[e]) | ((tops[q] == tops[e]) & (q < e));
    rank[e] = static_cast<std::uint8_t>(r);
  }
}

#if defined(__SSE2__)
namespace {

// rank_tops for n <= 4 * kVectors tops, from kVectors vectors of them;
// infinite ones fill the rest: none is below a top, and as equal tops they
// come after it.
template <int kVectors>
void rank_top_vectors(const float* tops, std::size_t n, std::uint8_t* rank) {
  alignas(16) float all[4 * kVectors];
  std::copy_n(tops, n, all);
  std::fill(all + n, all + 4 * kVectors, std::numeric_limits<float>::infinity());
  __m128 v[kVectors];
  __m128i at[kVectors];
  for (int k = 0; k < kVectors; ++k) {
    v[k] = _mm_load_ps(all + 4 * k);
    at[k] = _mm_setr_epi32(4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 3);
  }
  for (std::size_t e = 0; e < n; ++e) {
    const __m128 top = _mm_set1_ps(all[e]);
    const __m128i place = _mm_set1_epi32(static_cast<std::int32_t>(e));
    // -1 in a lane for each top below, and each equal top before.
    __m128i count = _mm_setzero_si128();
    for (int k = 0; k < kVectors; ++k) {
      const __m128 equal_before = _mm_and_ps(_mm_cmpeq_ps(v[k], top), _mm_castsi128_ps(_mm_cmplt_epi32(at[k], place)));
      count = _mm_add_epi32(count, _mm_castps_si128(_mm_or_ps(_mm_cmplt_ps(v[k], top), equal_before)));
    }
    count = _mm_add_epi32(count, _mm_shuffle_epi32(count, _MM_SHUFFLE(1, 0, 3, 2)));
    count = _mm_add_epi32(count, _mm_shuffle_epi32(count, _MM_SHUFFLE(2, 3, 0, 1)));
    rank[e] = static_cast<std::uint8_t>(-_mm_cvtsi128_si32(count));
  }
}

}  // namespace
#endif

void rank_tops(const float* tops, std::size_t n, std::uint8_t* rank) {
#if defined(__SSE2__)
  static_assert(kInsertionRun <= 12);
  // As few vectors as hold the tops.
  if (n <= 4) {
    rank_top_vectors<1>(tops, n, rank);
  } else if (n <= 8) {
    rank_top_vectors<2>(tops, n, rank);
  } else {
    rank_top_vectors<3>(tops, n, rank);
  }
#else
  rank_tops_plain(tops, n, rank);
#endif
}

namespace {

// Adds each row's running fill sum (left to right) to its area. Four rows
// go side by side, so that their sums do not wait on each other.
void add_fill_sums(float* area, const float* fill, std::size_t rows, std::size_t w) {
  std::size_t k = 0;
  for (; k + 4 <= rows; k += 4) {
    float* a = area + k * w;
    const float* f = fill + k * (w + 1);
    float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (std::size_t i = 0; i < w; ++i) {
      s0 += f[i];
      s1 += f[i + (w + 1)];
      s2 += f[i + 2 * (w + 1)];
      s3 += f[i + 3 * (w + 1)];
      a[i] += s0;
      a[i + w] += s1;
      a[i + 2 * w] += s2;
      a[i + 3 * w] += s3;
    }
  }
  for (; k < rows; ++k) {
    float* a = area + k * w;
    const float* f = fill + k * (w + 1);
    float sum = 0;
    for (std::size_t i = 0; i < w; ++i) {
      sum += f[i];
      a[i] += sum;
    }
  }
}

// The active edge of an edge that becomes active in row r of the bitmap,
// whose top is y_top.
[[gnu::always_inline]] inline ActiveEdge activate(const GlyphEdge& edge, int r, float y_top, std::int32_t origin_x,
                                                  std::int32_t origin_y) {
  ActiveEdge z;
  z.fdx = (edge.x1 - edge.x0) / (edge.y1 - edge.y0);
  z.fdy = z.fdx != 0.0f ? 1.0f / z.fdx : 0.0f;
  z.fx = edge.x0 + z.fdx * (y_top - edge.y0);
  z.fx -= static_cast<float>(origin_x);
  z.direction = edge.invert ? 1.0f : -1.0f;
  z.sy = edge.y0;
  z.ey = edge.y1;
  if (r == 0 && origin_y != 0 && z.ey < y_top) z.ey = y_top;
  z.row = r;
  return z;
}

// Walks an active edge down the rows first..end - 1 of a band that starts at
// row `band_start`, whose area rows (w floats) and fill rows (w + 1 floats)
// start at `area` and `fill` and whose row tops `top` gives: it stays for
// the rows whose top lies above its bottom (always for the row it became
// active in) and moves on by a row each time. True when it ended.
template <class Top>
[[gnu::always_inline]] inline bool walk_rows(ActiveEdge& e, int first, int end, Top top, float* area, float* fill,
                                             int band_start, int w) {
  for (int r = first; r < end; ++r) {
    const std::size_t k = static_cast<std::size_t>(r - band_start);
    const float y_top = top(r);
    if (r > e.row && e.ey <= y_top) return true;
    add_edge_row(area + k * static_cast<std::size_t>(w), fill + k * (static_cast<std::size_t>(w) + 1), w, e, y_top);
    e.fx += e.fdx;
  }
  return false;
}

// The last row of a bitmap of h rows whose tops are float(origin_y + r)
// that an edge active from row `first` on, with bottom ey, adds to: the
// last whose top lies above ey, but at least `first`. Floats hold the tops
// and ey below the bitmap's bottom as exactly as integers.
int last_row(float ey, int first, std::int32_t origin_y, int h) {
  if (!(ey < static_cast<float>(std::int64_t{origin_y} + h))) return h - 1;
  const auto whole = static_cast<std::int64_t>(ey);
  const std::int64_t ceil_ey = whole + (static_cast<float>(whole) < ey ? 1 : 0);
  return static_cast<int>(std::max<std::int64_t>(first, ceil_ey - 1 - origin_y));
}

// Rows from..to of an active edge that became active in row `first` of a
// bitmap held whole in `area` and `fill` (rows of w and w + 1 floats), whose
// row tops are float(origin_y + r), and that ends in row `last`; e.fx is x
// at the top of row `from`. As walk_rows does, one row after another, but
// with the last row known beforehand, so that no row need be checked: the
// edge's top can lie below a row's top only in its first row, and its
// bottom above a row's bottom only in its last.
[[gnu::always_inline]] inline void walk_rows_from(ActiveEdge e, int first, int from, int to, int last,
                                                  std::int32_t origin_y, float* area, float* fill, int w) {
  const auto row = static_cast<std::size_t>(w);
  float* a = area + static_cast<std::size_t>(from) * row;
  float* f = fill + static_cast<std::size_t>(from) * (row + 1);
  if (e.fdx == 0) {
    for (int r = from; r <= to; ++r, a += row, f += row + 1) {
      add_vertical_row(a, f, w, e, static_cast<float>(std::int64_t{origin_y} + r));
    }
    return;
  }
  for (int r = from; r <= to; ++r, a += row, f += row + 1) {
    const float y_top = static_cast<float>(std::int64_t{origin_y} + r);
    const float y_bottom = y_top + 1;
    float x_top = e.fx, sy0 = y_top;
    if (r == first && e.sy > y_top) {
      x_top = e.fx + e.fdx * (e.sy - y_top);
      sy0 = e.sy;
    }
    float x_bottom = e.fx + e.fdx, sy1 = y_bottom;
    if (r == last && e.ey < y_bottom) {
      x_bottom = e.fx + e.fdx * (e.ey - y_top);
      sy1 = e.ey;
    }
    add_sloped_row(a, f, w, e, y_top, x_top, x_bottom, sy0, sy1);
    e.fx += e.fdx;
  }
}

// An edge that becomes active in row `first` of a bitmap of h rows held
// whole in `area` and `fill` adds its coverage to its rows. Its numbers stay
// in registers (nothing takes their address).
[[gnu::always_inline]] inline void walk_edge(const GlyphEdge& edge, int first, std::int32_t origin_x,
                                             std::int32_t origin_y, int h, float* area, float* fill, int w) {
  const ActiveEdge e =
      activate(edge, first, static_cast<float>(std::int64_t{origin_y} + first), origin_x, origin_y);
  const int last = last_row(e.ey, first, origin_y, h);
  walk_rows_from(e, first, first, last, last, origin_y, area, fill, w);
}

#if defined(__SSE2__)
// Four lanes at once for walk_edge's common rows, with every float
// operation that walk_edge and add_sloped_row do, lane by lane.
namespace lanes {

[[gnu::always_inline]] inline __m128 pick(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
[[gnu::always_inline]] inline __m128i pick(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
__m128i as_int(__m128 mask) { return _mm_castps_si128(mask); }
__m128 as_float(__m128i mask) { return _mm_castsi128_ps(mask); }

// ceil of floats below 2^23 in magnitude.
[[gnu::always_inline]] inline __m128i ceil_i32(__m128 v) {
  const __m128i whole = _mm_cvttps_epi32(v);
  return _mm_sub_epi32(whole, as_int(_mm_cmplt_ps(_mm_cvtepi32_ps(whole), v)));
}

// Where an edge's part in the row whose top is y_top ends: at the row's
// bottom, or, in the edge's last row (`last`), at the edge's bottom ey when
// that lies above the row's bottom.
struct RowEnd {
  __m128 x, y;
};
[[gnu::always_inline]] inline RowEnd row_end(__m128 fx, __m128 fdx, __m128 ey, __m128 y_top, __m128 last) {
  const __m128 y_bottom = _mm_add_ps(y_top, _mm_set1_ps(1.0f));
  const __m128 ends = _mm_and_ps(last, _mm_cmplt_ps(ey, y_bottom));
  return {pick(ends, _mm_add_ps(fx, _mm_mul_ps(fdx, _mm_sub_ps(ey, y_top))), _mm_add_ps(fx, fdx)),
          pick(ends, ey, y_bottom)};
}

}  // namespace lanes

// What rows of edges add, N rows at once, in GCC's vector extension: the
// same code gives eight rows from two SSE2 vectors each, or from one AVX2
// vector in a function built for AVX2, and every lane takes the float
// operations that add_sloped_row (and fill_sloped_edge) take for its row.
namespace rows {

template <int N>
struct Lanes {
  typedef float F __attribute__((vector_size(4 * N)));
  typedef std::int32_t I __attribute__((vector_size(4 * N)));
};

// Where each row's part starts (x_top at sy0) and ends (x_bottom at sy1),
// and its edge.
template <int N>
struct RowIn {
  typename Lanes<N>::F x_top, x_bottom, sy0, sy1, y_top, fx, fdx, fdy, direction, len;
};

// What a row of an edge adds, when it is simple: its part in the row lies
// in one column of the bitmap, or in two next to each other. Then
// add_sloped_row adds c1 += v1 and c2 += v2 to the area row and c3 += v3 to
// the fill row; for one column c2 is the next column and v2 is +0. Adding +0
// to a float changes nothing but the sign of a zero, which no byte shows;
// and so c2 need not wait on c1.
template <int N>
struct RowParts {
  typename Lanes<N>::I simple, c1, c2, c3;
  typename Lanes<N>::F v1, v2, v3;
};

template <int N>
[[gnu::always_inline]] inline void row_parts(const RowIn<N>& in, RowParts<N>& p) {
  using F = typename Lanes<N>::F;
  using I = typename Lanes<N>::I;
  const F one = F{} + 1.0f, two = F{} + 2.0f, zero = F{};
  const F y_bottom = in.y_top + one;
  // Columns are whole numbers only for the parts inside the bitmap, whose
  // rows alone are simple; the others are held near it, so that each
  // column is a number an int holds.
  const F low = zero - one;
  F x_top = in.x_top > low ? in.x_top : low;
  x_top = x_top < in.len ? x_top : in.len;
  F x_bottom = in.x_bottom > low ? in.x_bottom : low;
  x_bottom = x_bottom < in.len ? x_bottom : in.len;
  const I inside = (x_top >= zero) & (x_bottom >= zero) & (x_top < in.len) & (x_bottom < in.len);
  // One column.
  const I x = __builtin_convertvector(x_top, I);
  const I same = x == __builtin_convertvector(x_bottom, I);
  const F height = (in.sy1 - in.sy0) * in.direction;
  const F right = __builtin_convertvector(x, F) + one;
  const F one_column = ((right - x_top) + (right - x_bottom)) / two * height;
  // Two columns, the part mirrored vertically when it runs to the left.
  const I mirror = x_top > x_bottom;
  const F m_sy0 = mirror ? y_bottom - (in.sy1 - in.y_top) : in.sy0;
  const F m_sy1 = mirror ? y_bottom - (in.sy0 - in.y_top) : in.sy1;
  const F m_top = mirror ? x_bottom : x_top;
  const F m_bottom = mirror ? x_top : x_bottom;
  const F dy = mirror ? -in.fdy : in.fdy;
  const F x0 = mirror ? in.fx + in.fdx : in.fx;
  const I x1 = __builtin_convertvector(m_top, I);
  const I x2 = __builtin_convertvector(m_bottom, I);
  const F x1_right = __builtin_convertvector(x1 + 1, F);
  F y_crossing = in.y_top + dy * (x1_right - x0);
  y_crossing = y_crossing > y_bottom ? y_bottom : y_crossing;
  const F a = in.direction * (y_crossing - m_sy0);
  const F first_column = a * (x1_right - m_top) / two;
  // The second column is the next one (x2 = x1 + 1) wherever it is used:
  // there the part's last crossing is its first, and the column's right
  // edge lies one past its left.
  const F x2_right = x1_right + one;
  const F second_half = (one + (x2_right - m_bottom)) / two;
  const F second_column = a + in.direction * (second_half * (m_sy1 - y_crossing));
  const I next = x2 == x1 + 1;
  p.simple = inside & (same | next);
  p.c1 = same ? x : x1;
  p.c2 = same ? x + 1 : x2;
  p.c3 = (same ? x : x2) + 1;
  p.v1 = same ? one_column : first_column;
  p.v2 = same ? zero : second_column;
  p.v3 = same ? height : in.direction * (m_sy1 - m_sy0);
}

}  // namespace rows

// Two vectors of four side by side. (A macro: a function giving a vector
// of eight would change the calling convention between builds with and
// without AVX.)
#define TORVANE_BOTH(low, high) __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7)

// The first two rows of four edges, as the lanes give them: the edges'
// first rows, their numbers of rows, what to do with them (kSkip: nothing;
// kFirstRowBy, kSecondRowBy: that row is not simple and goes as walk_edge
// does it; kMoreRows: so do the rows past the second) and the cells and
// values of their simple rows, slot l for edge l's first row and slot 4 + l
// for its second.
struct alignas(32) LaneRows {
  static constexpr std::int32_t kSkip = 1, kFirstRowBy = 2, kSecondRowBy = 4, kMoreRows = 8;
  static constexpr std::size_t kSecond = 4;
  std::int32_t c1[8], c2[8], c3[8];
  float v1[8], v2[8], v3[8];
  std::int32_t first[4], rows[4], how[4];

  // Slot k's row, whose area and fill rows start at a and f.
  void add(float* a, float* f, std::size_t k) const {
    a[c1[k]] += v1[k];
    a[c2[k]] += v2[k];
    f[c3[k]] += v3[k];
  }
};

// What of four edges' start their divisions give: the part of activate
// that the rows of the four edges before them need not wait on.
struct LaneEdges {
  __m128i first, rows;
  __m128 skip, x0, y0, fdx, fdy, direction, ey, y_top;
};

// Four edges as they become active, lane by lane, and where their first
// and second rows start and end.
struct LaneStart {
  LaneEdges edges;
  __m128i second;  // the edge has a second row
  __m128 fx, vertical_above;
  // The first row: from (x_top, sy0) to end; the second from (fx2, y_top2)
  // to end2.
  __m128 x_top, sy0, fx2, y_top2;
  lanes::RowEnd end, end2;
};

// activate for edges[0..count - 1] (count at most 4), in the row whose
// bottom is the first at or below the top: first its divisions and rows.
[[gnu::always_inline]] inline LaneEdges lane_edges(const GlyphEdge* edges, std::size_t count, std::int32_t origin_y,
                                                   int h) {
  using namespace lanes;
  const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  const __m128i one_i = _mm_set1_epi32(1), zero_i = _mm_setzero_si128();
  const __m128i top_row = _mm_set1_epi32(origin_y);
  const __m128i last_possible = _mm_set1_epi32(h - 1);
  static constexpr GlyphEdge kNone{0, 0, 0, 0, 0};
  const GlyphEdge* lane_edge[4];
  for (std::size_t k = 0; k < 4; ++k) lane_edge[k] = k < count ? &edges[k] : &kNone;
  __m128 x0 = _mm_loadu_ps(&lane_edge[0]->x0), y0 = _mm_loadu_ps(&lane_edge[1]->x0);
  __m128 x1 = _mm_loadu_ps(&lane_edge[2]->x0), y1 = _mm_loadu_ps(&lane_edge[3]->x0);
  _MM_TRANSPOSE4_PS(x0, y0, x1, y1);
  const __m128i invert =
      _mm_setr_epi32(lane_edge[0]->invert, lane_edge[1]->invert, lane_edge[2]->invert, lane_edge[3]->invert);

  LaneEdges s;
  __m128i first = _mm_sub_epi32(_mm_sub_epi32(ceil_i32(y0), one_i), top_row);
  first = pick(_mm_cmplt_epi32(first, zero_i), zero_i, first);
  s.first = first;
  s.x0 = x0;
  s.y0 = y0;
  s.y_top = _mm_cvtepi32_ps(_mm_add_epi32(top_row, first));
  s.fdx = _mm_div_ps(_mm_sub_ps(x1, x0), _mm_sub_ps(y1, y0));
  s.fdy = _mm_and_ps(_mm_cmpneq_ps(s.fdx, zero), _mm_div_ps(one, s.fdx));
  s.direction = pick(as_float(_mm_cmpeq_epi32(invert, zero_i)), _mm_set1_ps(-1.0f), one);
  const __m128 clamp_row0 = origin_y != 0 ? as_float(_mm_set1_epi32(-1)) : zero;
  s.ey = pick(
      _mm_and_ps(_mm_and_ps(as_float(_mm_cmpeq_epi32(first, zero_i)), clamp_row0), _mm_cmplt_ps(y1, s.y_top)),
      s.y_top, y1);
  __m128i last = _mm_sub_epi32(_mm_sub_epi32(ceil_i32(s.ey), one_i), top_row);
  last = pick(_mm_cmpgt_epi32(first, last), first, last);
  last = pick(as_int(_mm_cmplt_ps(s.ey, _mm_set1_ps(static_cast<float>(std::int64_t{origin_y} + h)))), last,
              last_possible);
  s.rows = _mm_add_epi32(_mm_sub_epi32(last, first), one_i);
  __m128 skip = _mm_or_ps(as_float(_mm_cmpgt_epi32(first, last_possible)), _mm_cmpeq_ps(y0, y1));
  s.skip = _mm_or_ps(skip, as_float(_mm_cmpgt_epi32(_mm_setr_epi32(1, 2, 3, 4),
                                                      _mm_set1_epi32(static_cast<std::int32_t>(count)))));
  return s;
}

// The rest of activate for four edges, and where their first and second
// rows start and end.
[[gnu::always_inline]] inline LaneStart lane_start(const LaneEdges& e, std::int32_t origin_x) {
  using namespace lanes;
  const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  const __m128i one_i = _mm_set1_epi32(1), two_i = _mm_set1_epi32(2);
  LaneStart s;
  s.edges = e;
  s.fx = _mm_sub_ps(_mm_add_ps(e.x0, _mm_mul_ps(e.fdx, _mm_sub_ps(e.y_top, e.y0))),
                    _mm_set1_ps(static_cast<float>(origin_x)));
  const __m128 sy = e.y0;
  // A vertical edge that ends above its first row's top adds nothing there
  // the simple way.
  s.vertical_above = _mm_and_ps(_mm_cmpeq_ps(e.fdx, zero), _mm_cmplt_ps(e.ey, e.y_top));

  const __m128 top_inside = _mm_cmpgt_ps(sy, e.y_top);
  s.x_top = pick(top_inside, _mm_add_ps(s.fx, _mm_mul_ps(e.fdx, _mm_sub_ps(sy, e.y_top))), s.fx);
  s.sy0 = pick(top_inside, sy, e.y_top);
  s.end = row_end(s.fx, e.fdx, e.ey, e.y_top, as_float(_mm_cmpeq_epi32(e.rows, one_i)));
  s.second = _mm_cmpgt_epi32(e.rows, one_i);
  s.fx2 = _mm_add_ps(s.fx, e.fdx);
  s.y_top2 = _mm_add_ps(e.y_top, one);
  s.end2 = row_end(s.fx2, e.fdx, e.ey, s.y_top2, as_float(_mm_cmpeq_epi32(e.rows, two_i)));
  return s;
}

// The edges' numbers and what to do with them, from their start and
// whether their first and second rows are simple (a lane without a second
// row counts it simple).
[[gnu::always_inline]] inline void store_lane_edges(const LaneStart& s, __m128 simple1, __m128 simple2,
                                                    LaneRows& out) {
  const __m128i two_i = _mm_set1_epi32(2);
  const __m128i how = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(lanes::as_int(s.edges.skip), _mm_set1_epi32(LaneRows::kSkip)),
                   _mm_andnot_si128(lanes::as_int(simple1), _mm_set1_epi32(LaneRows::kFirstRowBy))),
      _mm_or_si128(_mm_andnot_si128(lanes::as_int(simple2), _mm_set1_epi32(LaneRows::kSecondRowBy)),
                   _mm_and_si128(_mm_cmpgt_epi32(s.edges.rows, two_i), _mm_set1_epi32(LaneRows::kMoreRows))));
  _mm_store_si128(reinterpret_cast<__m128i*>(out.first), s.edges.first);
  _mm_store_si128(reinterpret_cast<__m128i*>(out.rows), s.edges.rows);
  _mm_store_si128(reinterpret_cast<__m128i*>(out.how), how);
}

namespace rows {

// Clears the rows of the lanes that are not kept: such a row adds +0 to
// columns 0 and 1 of the area row and 0 of the fill row, none of which
// waits on another, and counts as simple.
template <int N>
[[gnu::always_inline]] inline void keep_rows(RowParts<N>& p, const typename Lanes<N>::I& kept) {
  using F = typename Lanes<N>::F;
  using I = typename Lanes<N>::I;
  p.simple |= ~kept;
  p.c1 &= kept;
  p.c2 = kept ? p.c2 : I{} + 1;
  p.c3 &= kept;
  p.v1 = kept ? p.v1 : F{};
  p.v2 = kept ? p.v2 : F{};
  p.v3 = kept ? p.v3 : F{};
}

// The cells and values of N rows into slots at..at + N - 1.
template <int N>
[[gnu::always_inline]] inline void store_rows(const RowParts<N>& p, LaneRows& out, std::size_t at) {
  std::memcpy(out.c1 + at, &p.c1, sizeof p.c1);
  std::memcpy(out.c2 + at, &p.c2, sizeof p.c2);
  std::memcpy(out.c3 + at, &p.c3, sizeof p.c3);
  std::memcpy(out.v1 + at, &p.v1, sizeof p.v1);
  std::memcpy(out.v2 + at, &p.v2, sizeof p.v2);
  std::memcpy(out.v3 + at, &p.v3, sizeof p.v3);
}

}  // namespace rows

// The first two rows of four edges from their start, in four lanes: the
// second rows only where an edge has one.
[[gnu::always_inline]] inline void lane_rows(const LaneStart& s, int w, LaneRows& out) {
  using F4 = rows::Lanes<4>::F;
  using I4 = rows::Lanes<4>::I;
  rows::RowIn<4> in{(F4)s.x_top, (F4)s.end.x, (F4)s.sy0,  (F4)s.end.y,     (F4)s.edges.y_top,
                    (F4)s.fx,    (F4)s.edges.fdx,   (F4)s.edges.fdy,  (F4)s.edges.direction, F4{} + static_cast<float>(w)};
  rows::RowParts<4> first, second{};
  rows::row_parts(in, first);
  // A vertical edge that ends above its first row's top is not simple there.
  first.simple &= ~(I4)lanes::as_int(s.vertical_above);
  if (_mm_movemask_ps(lanes::as_float(s.second)) != 0) {
    in.x_top = in.fx = (F4)s.fx2;
    in.x_bottom = (F4)s.end2.x;
    in.sy0 = in.y_top = (F4)s.y_top2;
    in.sy1 = (F4)s.end2.y;
    rows::row_parts(in, second);
  }
  rows::keep_rows(second, (I4)s.second);
  rows::store_rows(first, out, 0);
  rows::store_rows(second, out, LaneRows::kSecond);
  store_lane_edges(s, (__m128)first.simple, (__m128)second.simple, out);
}

// lane_rows in eight lanes, for a function built for AVX2: the first rows
// in lanes 0 to 3 and the second rows in lanes 4 to 7, worked out whether
// or not an edge has a second row.
[[gnu::always_inline]] inline void lane_rows_wide(const LaneStart& s, int w, LaneRows& out) {
  using F4 = rows::Lanes<4>::F;
  using I4 = rows::Lanes<4>::I;
  using F8 = rows::Lanes<8>::F;
  rows::RowIn<8> in{TORVANE_BOTH((F4)s.x_top, (F4)s.fx2),   TORVANE_BOTH((F4)s.end.x, (F4)s.end2.x),
                    TORVANE_BOTH((F4)s.sy0, (F4)s.y_top2),  TORVANE_BOTH((F4)s.end.y, (F4)s.end2.y),
                    TORVANE_BOTH((F4)s.edges.y_top, (F4)s.y_top2), TORVANE_BOTH((F4)s.fx, (F4)s.fx2),
                    TORVANE_BOTH((F4)s.edges.fdx, (F4)s.edges.fdx),     TORVANE_BOTH((F4)s.edges.fdy, (F4)s.edges.fdy),
                    TORVANE_BOTH((F4)s.edges.direction, (F4)s.edges.direction), F8{} + static_cast<float>(w)};
  rows::RowParts<8> q;
  rows::row_parts(in, q);
  const I4 all = I4{} - 1, none = I4{};
  rows::keep_rows(q, TORVANE_BOTH(all, (I4)s.second));
  q.simple &= ~TORVANE_BOTH((I4)lanes::as_int(s.vertical_above), none);
  rows::store_rows(q, out, 0);
  store_lane_edges(s, (__m128)__builtin_shufflevector(q.simple, q.simple, 0, 1, 2, 3),
                   (__m128)__builtin_shufflevector(q.simple, q.simple, 4, 5, 6, 7), out);
}
#undef TORVANE_BOTH

// The first two rows of every edge, four edges at a time into out[0],
// out[1] and so on. The rows wait on the edges' divisions, and little else
// of the four can go on meanwhile: so each four's divisions and rows
// (lane_edges) are under way before the rows of the four before them are
// worked out.
template <bool kWide>
[[gnu::always_inline]] inline void all_lane_rows(std::span<const GlyphEdge> edges, std::int32_t origin_x,
                                                 std::int32_t origin_y, int h, int w, LaneRows* out) {
  const auto four = [&](std::size_t at) {
    return at < edges.size() ? lane_edges(edges.data() + at, std::min<std::size_t>(4, edges.size() - at), origin_y, h)
                             : lane_edges(edges.data(), 0, origin_y, h);
  };
  LaneEdges e = four(0);
  for (std::size_t at = 0; at < edges.size(); at += 4) {
    const LaneEdges next = four(at + 4);
    const LaneStart s = lane_start(e, origin_x);
    if constexpr (kWide) {
      lane_rows_wide(s, w, out[at / 4]);
    } else {
      lane_rows(s, w, out[at / 4]);
    }
    e = next;
  }
}

void lane_rows_sse2(std::span<const GlyphEdge> edges, std::int32_t origin_x, std::int32_t origin_y, int h, int w,
                    LaneRows* out) {
  all_lane_rows<false>(edges, origin_x, origin_y, h, w, out);
}
[[gnu::target("avx2")]] void lane_rows_avx2(std::span<const GlyphEdge> edges, std::int32_t origin_x,
                                            std::int32_t origin_y, int h, int w, LaneRows* out) {
  all_lane_rows<true>(edges, origin_x, origin_y, h, w, out);
}

// walk_edge for the edges of a whole bitmap whose x coordinates are all
// finite: the first two rows of every edge from four lanes, four edges at a
// time in the order in which they were made, and then, in the order given,
// each edge's rows added one edge after another, so that every sum is
// walk_edge's. Rows that are not simple, and rows past the second, go as
// walk_edge does them. An edge of simple rows adds its second row only
// when it has one: a branch, but the +0 it would add otherwise makes a chain
// of additions through the same cells of the next row, edge after edge. An
// edge whose other rows go walk_edge's way adds its second row's +0 to the
// row after its first (`area` and `fill` have a row more than the bitmap).
using LaneRowsFunction = void (*)(std::span<const GlyphEdge>, std::int32_t, std::int32_t, int, int, LaneRows*);
void walk_edges(std::span<const GlyphEdge> edges, std::span<const EdgeTop> order, std::int32_t origin_x,
                std::int32_t origin_y, int h, float* area, float* fill, int w, LaneRowsFunction lane_rows) {
  const auto row = static_cast<std::size_t>(w);
  LocalList<LaneRows, 128> blocks;
  LaneRows* const lane = blocks.extend((edges.size() + 3) / 4);
  lane_rows(edges, origin_x, origin_y, h, w, lane);
  for (std::size_t i = order.size(); i-- > 0;) {
    const std::size_t k = order[i].edge;
    const LaneRows& b = lane[k / 4];
    const std::size_t l = k % 4;
    const std::int32_t how = b.how[l];
    if (how & LaneRows::kSkip) continue;
    const int first = b.first[l];
    float* const a = area + static_cast<std::size_t>(first) * row;
    float* const f = fill + static_cast<std::size_t>(first) * (row + 1);
    if (how == 0) {
      b.add(a, f, l);
      if (b.rows[l] > 1) b.add(a + row, f + row + 1, l + LaneRows::kSecond);
      continue;
    }
    // The edge as walk_edge has it, for the rows that go its way.
    const ActiveEdge e =
        activate(edges[k], first, static_cast<float>(std::int64_t{origin_y} + first), origin_x, origin_y);
    const int last = first + b.rows[l] - 1;
    if (how & LaneRows::kFirstRowBy) {
      walk_rows_from(e, first, first, first, last, origin_y, area, fill, w);
    } else {
      b.add(a, f, l);
    }
    ActiveEdge second = e;
    second.fx = e.fx + e.fdx;
    if (how & LaneRows::kSecondRowBy) {
      walk_rows_from(second, first, first + 1, first + 1, last, origin_y, area, fill, w);
    } else {
      b.add(a + row, f + row + 1, l + LaneRows::kSecond);
    }
    if (how & LaneRows::kMoreRows) {
      ActiveEdge third = second;
      third.fx = second.fx + e.fdx;
      walk_rows_from(third, first, first + 2, last, last, origin_y, area, fill, w);
    }
  }
}
#endif

// Each row's running fill sum joins its area, then the bytes of the rows go
// to the bitmap from row `first` on.
void finish_rows(float* area, const float* fill, std::size_t rows, int w, const CoverageBitmap& bitmap, int first) {
  add_fill_sums(area, fill, rows, static_cast<std::size_t>(w));
  std::uint8_t* const out = bitmap.data + static_cast<std::size_t>(first) * static_cast<std::size_t>(bitmap.stride);
  if (bitmap.stride == w) {
    coverage_bytes(area, rows * static_cast<std::size_t>(w), out);
  } else {
    for (std::size_t k = 0; k < rows; ++k) {
      coverage_bytes(area + k * static_cast<std::size_t>(w), static_cast<std::size_t>(w),
                     out + k * static_cast<std::size_t>(bitmap.stride));
    }
  }
}

// Fills the bitmap from edges in the order of their tops (edges[order[k].edge]
// is the k-th edge from the top). Rows are filled in bands that
// fit a buffer of area rows (w floats) and fill rows (w + 1 floats); within
// a band each active edge adds its rows in turn, the latest activated edge
// first, which is the order in which a row's active list (new edges at its
// front) adds them, so every sum is the same.
void fill_rows(std::span<const GlyphEdge> edges, std::span<const EdgeTop> order, const CoverageBitmap& bitmap,
               std::int32_t origin_x, std::int32_t origin_y, EdgeWalk walk) {
  constexpr std::size_t kLocalFloats = 4096;
  const int w = bitmap.width;
  const int h = bitmap.height;
  const std::size_t row_floats = 2 * static_cast<std::size_t>(w) + 1;
  // A band has at most this many rows (each takes at least 3 floats).
  constexpr std::size_t kMaxBand = kLocalFloats / 3;
  float local[kLocalFloats];
  float tops[kMaxBand];
  std::vector<float> heap;
  float* buffer = local;
  int band = 1;
  if (row_floats > kLocalFloats) {
    heap.resize(row_floats);
    buffer = heap.data();
  } else {
    band = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(h), kLocalFloats / row_floats));
  }

  // One band of every row, and tops and rows small enough that floats hold
  // them as exactly as integers: an edge becomes active in the row whose
  // bottom, top + 1, is the first at or below its top, and it need not wait
  // for a later band, so each edge, the latest first, walks all its rows in
  // one go. Its bottom lies above the bitmap's bottom, or that ends it.
  constexpr float kExact = 8388608.0f;  // 2^23
  if (band == h && !order.empty() && std::fabs(order.front().y0) < kExact && std::fabs(order.back().y0) < kExact &&
      std::abs(std::int64_t{origin_y}) + h < std::int64_t{8388608}) {
    float* const area = buffer;
#if defined(__SSE2__)
    // The lanes' walk wants a row more of each.
    if (walk != EdgeWalk::plain && (static_cast<std::size_t>(h) + 1) * row_floats <= kLocalFloats) {
      float* const fill = buffer + (static_cast<std::size_t>(h) + 1) * static_cast<std::size_t>(w);
      std::memset(buffer, 0, (static_cast<std::size_t>(h) + 1) * row_floats * sizeof(float));
      static const bool has_avx2 = __builtin_cpu_supports("avx2");
      walk_edges(edges, order, origin_x, origin_y, h, area, fill, w,
                 walk == EdgeWalk::wide_lanes && has_avx2 ? lane_rows_avx2 : lane_rows_sse2);
      finish_rows(area, fill, static_cast<std::size_t>(h), w, bitmap, 0);
      return;
    }
#else
    (void)walk;
#endif
    float* const fill = buffer + static_cast<std::size_t>(h) * static_cast<std::size_t>(w);
    std::memset(buffer, 0, static_cast<std::size_t>(h) * row_floats * sizeof(float));
    for (std::size_t i = order.size(); i-- > 0;) {
      const GlyphEdge& edge = edges[order[i].edge];
      // ceil(y0), which the range checked above keeps exact.
      const auto whole = static_cast<std::int64_t>(edge.y0);
      const std::int64_t ceil_y0 = whole + (static_cast<float>(whole) < edge.y0 ? 1 : 0);
      const std::int64_t r = std::max<std::int64_t>(0, ceil_y0 - 1 - origin_y);
      if (r >= h || edge.y0 == edge.y1) continue;
      walk_edge(edge, static_cast<int>(r), origin_x, origin_y, h, area, fill, w);
    }
    finish_rows(area, fill, static_cast<std::size_t>(h), w, bitmap, 0);
    return;
  }

  LocalList<ActiveEdge, 256> active;
  std::size_t cursor = 0;
  for (int b0 = 0; b0 < h; b0 += band) {
    const int b1 = std::min(h, b0 + band);
    const std::size_t rows = static_cast<std::size_t>(b1 - b0);
    float* const area = buffer;
    float* const fill = buffer + rows * static_cast<std::size_t>(w);
    std::memset(buffer, 0, rows * row_floats * sizeof(float));
    for (int r = b0; r < b1; ++r) tops[r - b0] = static_cast<float>(std::int64_t{origin_y} + r);

    // Edges become active in the first row whose bottom reaches their top.
    for (int r = b0; r < b1; ++r) {
      const float y_top = tops[r - b0];
      const float y_bottom = y_top + 1;
      while (cursor < order.size() && order[cursor].y0 <= y_bottom) {
        const GlyphEdge& edge = edges[order[cursor++].edge];
        if (edge.y0 == edge.y1) continue;
        active.emplace_back() = activate(edge, r, y_top, origin_x, origin_y);
      }
    }

    for (std::size_t i = active.size(); i-- > 0;) {
      // A copy, which the compiler can keep in registers: the rows' floats
      // might otherwise be the edge's.
      ActiveEdge e = active[i];
      const auto top = [&tops, b0](int r) { return tops[r - b0]; };
      e.done = walk_rows(e, std::max(e.row, b0), b1, top, area, fill, b0, w);
      active[i] = e;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < active.size(); ++i) {
      if (!active[i].done) active[kept++] = active[i];
    }
    active.shrink(kept);
    finish_rows(area, fill, rows, w, bitmap, b0);
  }
}

// An outline's flattened points in font units, and where each contour ends.
struct FlatOutline {
  LocalList<GlyphPoint, 512> points;
  LocalList<std::size_t, 32> ends;  // one past each contour's last point

  void begin_contour() {}
  void point(float x, float y) { points.push_back({x, y}); }
  void end_contour() { ends.push_back(points.size()); }
};

// Turns the flattened points of an outline, contour by contour, into edges
// in bitmap space: for each point i of a contour the edge from the point
// before it (the last one for point 0), unless the two lie at the same
// height in font units. Each edge's top and number go to `tops` in that
// order, the order in which the edge sort takes them.
template <std::size_t N>
void build_edges(const FlatOutline& flat, float scale_x, float scale_y, float shift_x, float shift_y,
                 LocalList<GlyphEdge, N>& edges, LocalList<EdgeTop, N>& tops) {
  const std::size_t n = flat.points.size();
  const GlyphPoint* const font = flat.points.data();
  // Each point in bitmap space.
  LocalList<GlyphPoint, N> placed;
  GlyphPoint* const p = placed.extend(n);
  for (std::size_t i = 0; i < n; ++i) p[i] = {font[i].x * scale_x + shift_x, -font[i].y * scale_y + shift_y};
  GlyphEdge* const e = edges.extend(n);
  EdgeTop* const t = tops.extend(n);
  std::size_t made = 0, start = 0;
  for (const std::size_t end : flat.ends.span()) {
    for (std::size_t i = start, j = end - 1; i < end; j = i++) {
      if (font[j].y == font[i].y) continue;
      const bool invert = font[j].y > font[i].y;
      const GlyphPoint upper = invert ? p[j] : p[i];
      const GlyphPoint lower = invert ? p[i] : p[j];
      e[made] = {upper.x, upper.y, lower.x, lower.y, invert ? 1 : 0};
      t[made] = {upper.y, static_cast<std::uint32_t>(made)};
      ++made;
    }
    start = end;
  }
  edges.shrink(made);
  tops.shrink(made);
}

// flatten_into and build_edges at once for an outline whose curves all stay
// whole at this flatness, which at the sizes of text is most: each vertex
// after a move adds one point and the edge into it. False, with edges and
// tops left for the two to fill, when a curve needs a split or a vertex is
// neither a move nor a line nor a quadratic curve (or comes before the first
// move), or when there is no contour.
template <std::size_t N>
bool build_edges_of_whole_curves(std::span<const FontVertex> vertices, float flatness_sq, float scale_x,
                                 float scale_y, float shift_x, float shift_y, LocalList<GlyphEdge, N>& edges,
                                 LocalList<EdgeTop, N>& tops) {
  if (vertices.empty() || vertices.size() > kMaxOutlinePoints || vertices[0].type != kVertexMove) return false;
  GlyphEdge* const e = edges.extend(vertices.size());
  EdgeTop* const t = tops.extend(vertices.size());
  std::size_t made = 0, contour_start = 0;
#if defined(__SSE2__)
  // A point in one vector: x and y in bitmap space, and its height in font
  // units, which decides whether an edge is made. Each lane takes the same
  // float operations as a float of its own would.
  using Point = __m128;
  static_assert(offsetof(FontVertex, y) == offsetof(FontVertex, x) + 2 &&
                offsetof(FontVertex, cx) == offsetof(FontVertex, x) + 4 &&
                offsetof(FontVertex, cy) == offsetof(FontVertex, x) + 6);
  // x, y, cx and cy of a vertex as floats.
  const auto coordinates = [](const FontVertex& v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, reinterpret_cast<const unsigned char*>(&v) + offsetof(FontVertex, x), sizeof bits);
    const __m128i words = _mm_cvtsi64_si128(static_cast<long long>(bits));
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16));
  };
  const __m128 scale = _mm_setr_ps(scale_x, -scale_y, 1.0f, 0.0f);
  const __m128 shift = _mm_setr_ps(shift_x, shift_y, 0.0f, 0.0f);
  // (x, y) in font units placed: (x * scale_x + shift_x, -y * scale_y + shift_y, y).
  const auto place = [&](__m128 xy) {
    return _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(xy, xy, _MM_SHUFFLE(1, 1, 1, 0)), scale), shift);
  };
  // The edge goes to the next place in any case, and counts when the
  // points' heights differ: no branch on what comes in no pattern.
  const auto add_edge = [&](Point pj, Point pi) {
    const __m128 above = _mm_cmpgt_ps(pj, pi);
    const int invert = (_mm_movemask_ps(above) >> 2) & 1;
    const __m128 m = _mm_shuffle_ps(above, above, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 upper = _mm_or_ps(_mm_and_ps(m, pj), _mm_andnot_ps(m, pi));
    const __m128 lower = _mm_or_ps(_mm_and_ps(m, pi), _mm_andnot_ps(m, pj));
    _mm_storeu_ps(&e[made].x0, _mm_movelh_ps(upper, lower));
    e[made].invert = invert;
    t[made] = {_mm_cvtss_f32(_mm_shuffle_ps(upper, upper, _MM_SHUFFLE(1, 1, 1, 1))),
               static_cast<std::uint32_t>(made)};
    made += static_cast<std::size_t>((_mm_movemask_ps(_mm_cmpneq_ps(pj, pi)) >> 2) & 1);
  };
#else
  // A point in bitmap space, and its height in font units, which decides
  // whether an edge is made.
  struct Point {
    float x, y, font_y;
  };
  const auto place = [&](float x, float y) { return Point{x * scale_x + shift_x, -y * scale_y + shift_y, y}; };
  // The edge goes to the next place in any case, and counts when the
  // points' heights differ: no branch on what comes in no pattern.
  const auto add_edge = [&](const Point& pj, const Point& pi) {
    const bool invert = pj.font_y > pi.font_y;
    // Picked by index, not by a branch on the edge's direction.
    const Point ends[2] = {pi, pj};
    const Point& upper = ends[invert ? 1 : 0];
    const Point& lower = ends[invert ? 0 : 1];
    e[made] = {upper.x, upper.y, lower.x, lower.y, invert ? 1 : 0};
    t[made] = {upper.y, static_cast<std::uint32_t>(made)};
    made += pj.font_y != pi.font_y ? 1 : 0;
  };
#endif
  // The edge from the contour's last point into its first comes first
  // among the contour's edges.
  const auto close = [&](const Point& last, const Point& first) {
    const std::size_t before = made;
    add_edge(last, first);
    if (made != before) std::rotate(t + contour_start, t + before, t + made);
  };
#if defined(__SSE2__)
  __m128 at = _mm_setzero_ps();  // the current point in font units: x, y
  Point first = _mm_setzero_ps(), last = first;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const FontVertex& v = vertices[i];
    const __m128 to = coordinates(v);  // x, y, cx, cy
    if (v.type == kVertexMove) {
      if (i > 0) close(last, first);
      contour_start = made;
      at = to;
      first = last = place(to);
      continue;
    }
    // flatten_curve's test at depth 0, made for lines too, x and y side by
    // side.
    const __m128 control = _mm_movehl_ps(to, to);
    const __m128 mid = _mm_mul_ps(_mm_add_ps(_mm_add_ps(at, _mm_add_ps(control, control)), to), _mm_set1_ps(0.25f));
    const __m128 d = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(at, to), _mm_set1_ps(0.5f)), mid);
    const __m128 dd = _mm_mul_ps(d, d);
    const float distance_sq = _mm_cvtss_f32(_mm_add_ss(dd, _mm_shuffle_ps(dd, dd, _MM_SHUFFLE(1, 1, 1, 1))));
    // No branch on a line or a curve: they come in no pattern.
    const bool flat = !(distance_sq > flatness_sq);
    const int whole = static_cast<int>(v.type == kVertexLine) |
                      (static_cast<int>(v.type == kVertexCurve) & static_cast<int>(flat));
    if (whole == 0) return false;
    at = to;
    const Point p = place(to);
    add_edge(last, p);
    last = p;
  }
#else
  float x = 0, y = 0;
  Point first{}, last{};
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const FontVertex& v = vertices[i];
    if (v.type == kVertexMove) {
      if (i > 0) close(last, first);
      contour_start = made;
      x = v.x;
      y = v.y;
      first = last = place(x, y);
      continue;
    }
    // flatten_curve's test at depth 0, made for lines too.
    const float cx = v.cx, cy = v.cy, x2 = v.x, y2 = v.y;
    const float mx = (x + 2 * cx + x2) / 4, my = (y + 2 * cy + y2) / 4;
    const float dx = (x + x2) / 2 - mx, dy = (y + y2) / 2 - my;
    // No branch on a line or a curve: they come in no pattern.
    const bool flat = !(dx * dx + dy * dy > flatness_sq);
    const int whole = static_cast<int>(v.type == kVertexLine) |
                      (static_cast<int>(v.type == kVertexCurve) & static_cast<int>(flat));
    if (whole == 0) return false;
    x = v.x;
    y = v.y;
    const Point p = place(x, y);
    add_edge(last, p);
    last = p;
  }
#endif
  close(last, first);
  edges.shrink(made);
  tops.shrink(made);
  return true;
}

bool bitmap_fits(const CoverageBitmap& bitmap) {
  if (bitmap.data == nullptr || bitmap.width <= 0 || bitmap.height <= 0 || bitmap.stride < bitmap.width) return false;
  // Below 2^31 each, so the end cannot overflow 64 bits.
  const std::uint64_t end = static_cast<std::uint64_t>(bitmap.height - 1) * static_cast<std::uint64_t>(bitmap.stride) +
                            static_cast<std::uint64_t>(bitmap.width);
  return end <= bitmap.length;
}

}  // namespace

std::int32_t saturate_i32(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (v < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

void rasterize_outline(std::span<const FontVertex> vertices, const CoverageBitmap& bitmap, float scale_x,
                       float scale_y, float shift_x, float shift_y, std::int32_t origin_x, std::int32_t origin_y) {
  rasterize_outline_walking(vertices, bitmap, scale_x, scale_y, shift_x, shift_y, origin_x, origin_y,
                            EdgeWalk::wide_lanes);
}

void rasterize_outline_walking(std::span<const FontVertex> vertices, const CoverageBitmap& bitmap, float scale_x,
                               float scale_y, float shift_x, float shift_y, std::int32_t origin_x,
                               std::int32_t origin_y, EdgeWalk walk) {
  if (!bitmap_fits(bitmap)) return;
  // A scale that is not a positive number would drive every curve to the
  // deepest split.
  if (!(std::isfinite(scale_x) && scale_x > 0 && std::isfinite(scale_y) && scale_y > 0)) return;
  const float flatness = 0.35f / std::min(scale_x, scale_y);
  LocalList<GlyphEdge, 512> edges;
  LocalList<EdgeTop, 512> order;
  if (!build_edges_of_whole_curves(vertices, flatness * flatness, scale_x, scale_y, shift_x, shift_y, edges,
                                   order)) {
    edges.shrink(0);
    order.shrink(0);
    FlatOutline flat;
    flatten_into(vertices, flatness * flatness, flat);
    // Without a move there is no contour and the bitmap stays as it was.
    if (flat.ends.size() == 0) return;
    build_edges(flat, scale_x, scale_y, shift_x, shift_y, edges, order);
  }
  // Points are finite and so is the scale: only a shift that is not can
  // make a top that is not a number.
  if (!std::isfinite(shift_y)) {
    sort_edges_by(order.span(), TopBefore{});
    insertion_sort_edges_by(order.span(), TopBefore{});
  } else {
    sort_number_tops(order.span());
  }
  // Points lie within 16 bits: their x in bitmap space is finite when this
  // is.
  if (!std::isfinite(32768.0f * scale_x + std::fabs(shift_x))) walk = EdgeWalk::plain;
  fill_rows(edges.span(), order.span(), bitmap, origin_x, origin_y, walk);
}

}  // namespace torvane
