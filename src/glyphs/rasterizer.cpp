#include "glyphs/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "glyphs/local_list.h"
#include "glyphs/raster_steps.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torvane {

namespace {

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
// segment one by one.
void fill_edge_columns(float* area, int len, const ActiveEdge& e, float y_top) {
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
void fill_sloped_edge(float* area, float* fill, const ActiveEdge& e, float y_top, float x_top, float x_bottom,
                      float sy0, float sy1) {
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

// Adds one active edge's coverage of the row whose top is y_top. `fill`
// has len + 1 slots.
void add_edge_row(float* area, float* fill, int len, const ActiveEdge& e, float y_top) {
  const float y_bottom = y_top + 1;
  const float flen = static_cast<float>(len);
  if (e.fdx == 0) {
    const float x0 = e.fx;
    if (!(x0 < flen)) return;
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
    return;
  }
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
ActiveEdge activate(const GlyphEdge& edge, int r, float y_top, std::int32_t origin_x, std::int32_t origin_y) {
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

// Fills the bitmap from edges sorted by top. Rows are filled in bands that
// fit a buffer of area rows (w floats) and fill rows (w + 1 floats); within
// a band each active edge adds its rows in turn, the latest activated edge
// first, which is the order in which a row's active list (new edges at its
// front) adds them, so every sum is the same.
void fill_rows(std::span<const GlyphEdge> edges, const CoverageBitmap& bitmap, std::int32_t origin_x,
               std::int32_t origin_y) {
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
  // one go.
  constexpr float kExact = 8388608.0f;  // 2^23
  if (band == h && !edges.empty() && std::fabs(edges.front().y0) < kExact && std::fabs(edges.back().y0) < kExact &&
      std::abs(std::int64_t{origin_y}) + h < std::int64_t{8388608}) {
    float* const area = buffer;
    float* const fill = buffer + static_cast<std::size_t>(h) * static_cast<std::size_t>(w);
    std::memset(buffer, 0, static_cast<std::size_t>(h) * row_floats * sizeof(float));
    const auto top = [origin_y](int r) { return static_cast<float>(std::int64_t{origin_y} + r); };
    for (std::size_t i = edges.size(); i-- > 0;) {
      const GlyphEdge& edge = edges[i];
      // ceil(y0), which the range checked above keeps exact.
      const auto whole = static_cast<std::int64_t>(edge.y0);
      const std::int64_t ceil_y0 = whole + (static_cast<float>(whole) < edge.y0 ? 1 : 0);
      const std::int64_t r = std::max<std::int64_t>(0, ceil_y0 - 1 - origin_y);
      if (r >= h || edge.y0 == edge.y1) continue;
      const int row = static_cast<int>(r);
      ActiveEdge e = activate(edge, row, top(row), origin_x, origin_y);
      walk_rows(e, row, h, top, area, fill, 0, w);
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
      while (cursor < edges.size() && edges[cursor].y0 <= y_bottom) {
        const GlyphEdge& edge = edges[cursor++];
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

// Turns the flattened points of an outline, contour by contour, into edges
// in bitmap space: for each point i of a contour the edge from the point
// before it (the last one for point 0), unless the two lie at the same
// height.
template <std::size_t N>
struct EdgeBuilder {
  LocalList<GlyphEdge, N>& edges;
  float scale_x, scale_y, shift_x, shift_y;
  std::size_t contours = 0;
  std::size_t contour_start = 0;
  std::size_t points = 0;  // of the contour under way
  GlyphPoint first, last;

  void begin_contour() {
    ++contours;
    contour_start = edges.size();
    points = 0;
  }
  void point(float x, float y) {
    const GlyphPoint p{x, y};
    if (points++ == 0) {
      first = p;
    } else {
      add_edge(last, p);
    }
    last = p;
  }
  void end_contour() {
    if (points == 0) return;
    // The edge into the first point comes first among the contour's edges.
    const std::size_t before = edges.size();
    add_edge(last, first);
    if (edges.size() != before) {
      std::rotate(edges.data() + contour_start, edges.data() + before, edges.data() + before + 1);
    }
  }
  // The edge between the point before (pj) and the point (pi).
  void add_edge(GlyphPoint pj, GlyphPoint pi) {
    if (pj.y == pi.y) return;
    GlyphEdge& e = edges.emplace_back();
    GlyphPoint upper = pi, lower = pj;
    if (pj.y > pi.y) {
      e.invert = 1;
      upper = pj;
      lower = pi;
    }
    e.x0 = upper.x * scale_x + shift_x;
    e.y0 = -upper.y * scale_y + shift_y;
    e.x1 = lower.x * scale_x + shift_x;
    e.y1 = -lower.y * scale_y + shift_y;
  }
};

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
  if (!bitmap_fits(bitmap)) return;
  // A scale that is not a positive number would drive every curve to the
  // deepest split.
  if (!(std::isfinite(scale_x) && scale_x > 0 && std::isfinite(scale_y) && scale_y > 0)) return;
  const float flatness = 0.35f / std::min(scale_x, scale_y);
  LocalList<GlyphEdge, 512> edges;
  EdgeBuilder<512> builder{edges, scale_x, scale_y, shift_x, shift_y};
  flatten_into(vertices, flatness * flatness, builder);
  // Without a move there is no contour and the bitmap stays as it was.
  if (builder.contours == 0) return;
  // Points are finite and so is the scale: only a shift that is not can
  // make a top that is not a number.
  if (!std::isfinite(shift_y)) {
    sort_edges_by(edges.span(), TopBefore{});
    insertion_sort_edges_by(edges.span(), TopBefore{});
  } else {
    sort_edges_by(edges.span(), NumberTopBefore{});
    insertion_sort_edges_by(edges.span(), NumberTopBefore{});
  }
  fill_rows(edges.span(), bitmap, origin_x, origin_y);
}

}  // namespace torvane
