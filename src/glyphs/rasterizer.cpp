#include "glyphs/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace torvane {

namespace {

// Edge runs this short are left to the insertion pass.
constexpr std::size_t kInsertionRun = 12;

void add_point(std::vector<GlyphPoint>& points, float x, float y) {
  if (points.size() < kMaxOutlinePoints) points.push_back({x, y});
}

struct ActiveEdge {
  float fx = 0;   // x at the top of the current row, relative to the bitmap
  float fdx = 0;  // x per row
  float fdy = 0;  // y per column
  float direction = 0;
  float sy = 0, ey = 0;
};

// Adds the part of the segment (x0, y0)-(x1, y1), y0 <= y1, that lies within
// the edge's y range to column x of `row`: its height where it lies left of
// the column, the covered fraction where it crosses the column.
void handle_clipped_edge(float* row, int x, const ActiveEdge& e, float x0, float y0, float x1, float y1) {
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

// The slots [lo, hi) of a row's fill buffer, and the same columns of its area
// buffer, that edges wrote to; every other slot is still 0.
struct TouchedSlots {
  int lo = 0;
  int hi = 0;
  void add(int first, int end) {
    if (lo >= hi) {
      lo = first;
      hi = end;
      return;
    }
    lo = std::min(lo, first);
    hi = std::max(hi, end);
  }
};

// Adds every active edge's coverage of one row. `fill` has len + 1 slots.
TouchedSlots fill_active_edges(float* area, float* fill, int len, const std::vector<ActiveEdge>& active,
                               float y_top) {
  TouchedSlots touched;
  const float y_bottom = y_top + 1;
  const float flen = static_cast<float>(len);
  // The list's front is the vector's back.
  for (auto it = active.rbegin(); it != active.rend(); ++it) {
    const ActiveEdge& e = *it;
    if (e.fdx == 0) {
      const float x0 = e.fx;
      if (!(x0 < flen)) continue;
      if (x0 >= 0) {
        const int x = static_cast<int>(x0);
        handle_clipped_edge(area, x, e, x0, y_top, x0, y_bottom);
        handle_clipped_edge(fill, x + 1, e, x0, y_top, x0, y_bottom);
        touched.add(x, x + 2);
      } else {
        handle_clipped_edge(fill, 0, e, x0, y_top, x0, y_bottom);
        touched.add(0, 1);
      }
      continue;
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
      touched.add(static_cast<int>(std::min(x_top, x_bottom)), static_cast<int>(std::max(x_top, x_bottom)) + 2);
    } else {
      fill_edge_columns(area, len, e, y_top);
      touched.add(0, len);
    }
  }
  return touched;
}

// The byte of one column: |area + the fill sum so far| x 255 + 0.5,
// truncated, at most 255, 0 for NaN.
std::uint8_t coverage_byte(float area, float sum) {
  float v = std::fabs(area + sum) * 255 + 0.5f;
  v = v > 0.0f ? v : 0.0f;  // NaN too
  v = v < 255.0f ? v : 255.0f;
  return static_cast<std::uint8_t>(static_cast<std::int32_t>(v));
}

// One row's bytes, and its buffers zeroed again. Columns left of the
// touched slots have area 0 and fill sum 0; those right of them area 0 and
// the row's whole fill sum: each side is one byte value.
void finish_row(std::uint8_t* out, float* area, float* fill, int w, TouchedSlots touched) {
  const int lo = std::clamp(touched.lo, 0, w);
  const int end = std::clamp(touched.hi, lo, w);
  std::fill(out, out + lo, coverage_byte(0.0f, 0.0f));
  // The running sum first, then the bytes in a loop that vectorises.
  float sum = 0;
  for (int i = lo; i < end; ++i) {
    sum += fill[i];
    area[i] += sum;
  }
  for (int i = lo; i < end; ++i) {
    out[i] = coverage_byte(area[i], 0.0f);
    area[i] = 0.0f;
  }
  std::fill(out + end, out + w, coverage_byte(0.0f, sum));
  if (touched.lo < touched.hi) std::fill(fill + lo, fill + std::clamp(touched.hi, lo, w + 1), 0.0f);
}

std::vector<GlyphEdge> build_edges(const FlatOutline& flat, float scale_x, float scale_y, float shift_x,
                                   float shift_y) {
  std::vector<GlyphEdge> edges;
  edges.reserve(flat.points.size());
  std::size_t start = 0;
  for (std::int32_t count : flat.contour_lengths) {
    const GlyphPoint* p = flat.points.data() + start;
    const std::size_t k = static_cast<std::size_t>(count);
    start += k;
    for (std::size_t i = 0, j = k - 1; i < k; j = i++) {
      if (p[j].y == p[i].y) continue;
      GlyphEdge e;
      std::size_t a = i, b = j;
      if (p[j].y > p[i].y) {
        e.invert = 1;
        a = j;
        b = i;
      }
      e.x0 = p[a].x * scale_x + shift_x;
      e.y0 = -p[a].y * scale_y + shift_y;
      e.x1 = p[b].x * scale_x + shift_x;
      e.y1 = -p[b].y * scale_y + shift_y;
      edges.push_back(e);
    }
  }
  return edges;
}

bool bitmap_fits(const CoverageBitmap& bitmap) {
  if (bitmap.data == nullptr || bitmap.width <= 0 || bitmap.height <= 0 || bitmap.stride < bitmap.width) return false;
  const auto end = checked_add(
      *checked_mul(static_cast<std::uint64_t>(bitmap.height - 1), static_cast<std::uint64_t>(bitmap.stride)),
      static_cast<std::uint64_t>(bitmap.width));
  return end && *end <= bitmap.length;
}

}  // namespace

std::int32_t saturate_i32(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (v < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

std::vector<FontVertex> glyph_vertices(const GlyphOutline& outline) {
  std::vector<FontVertex> out;
  out.reserve(outline.vertices.size());
  for (const FontVertex& v : outline.vertices) {
    FontVertex w = v;
    if (w.type != kVertexCubic) w.cx1 = w.cy1 = 0;
    out.push_back(w);
  }
  return out;
}

void tesselate_curve(std::vector<GlyphPoint>& points, float x0, float y0, float x1, float y1, float x2, float y2,
                     float flatness_sq, int depth) {
  if (depth > kMaxCurveDepth) return;
  const float mx = (x0 + 2 * x1 + x2) / 4;
  const float my = (y0 + 2 * y1 + y2) / 4;
  const float dx = (x0 + x2) / 2 - mx;
  const float dy = (y0 + y2) / 2 - my;
  if (dx * dx + dy * dy > flatness_sq) {
    tesselate_curve(points, x0, y0, (x0 + x1) / 2.0f, (y0 + y1) / 2.0f, mx, my, flatness_sq, depth + 1);
    tesselate_curve(points, mx, my, (x1 + x2) / 2.0f, (y1 + y2) / 2.0f, x2, y2, flatness_sq, depth + 1);
  } else {
    add_point(points, x2, y2);
  }
}

void tesselate_cubic(std::vector<GlyphPoint>& points, float x0, float y0, float x1, float y1, float x2, float y2,
                     float x3, float y3, float flatness_sq, int depth) {
  if (depth > kMaxCurveDepth) return;
  const float dx0 = x1 - x0, dy0 = y1 - y0;
  const float dx1 = x2 - x1, dy1 = y2 - y1;
  const float dx2 = x3 - x2, dy2 = y3 - y2;
  const float dx = x3 - x0, dy = y3 - y0;
  const float long_len = static_cast<float>(std::sqrt(static_cast<double>(dx0 * dx0 + dy0 * dy0)) +
                                            std::sqrt(static_cast<double>(dx1 * dx1 + dy1 * dy1)) +
                                            std::sqrt(static_cast<double>(dx2 * dx2 + dy2 * dy2)));
  const float short_len = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
  if (long_len * long_len - short_len * short_len > flatness_sq) {
    const float x01 = (x0 + x1) / 2, y01 = (y0 + y1) / 2;
    const float x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
    const float x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
    const float xa = (x01 + x12) / 2, ya = (y01 + y12) / 2;
    const float xb = (x12 + x23) / 2, yb = (y12 + y23) / 2;
    const float mx = (xa + xb) / 2, my = (ya + yb) / 2;
    tesselate_cubic(points, x0, y0, x01, y01, xa, ya, mx, my, flatness_sq, depth + 1);
    tesselate_cubic(points, mx, my, xb, yb, x23, y23, x3, y3, flatness_sq, depth + 1);
  } else {
    add_point(points, x3, y3);
  }
}

FlatOutline flatten_outline(std::span<const FontVertex> vertices, float flatness_sq) {
  FlatOutline flat;
  // Room for a few points per curve; more only when curves are long.
  flat.points.reserve(std::min(vertices.size() * 4, kMaxOutlinePoints));
  bool in_contour = false;
  std::size_t start = 0;
  float x = 0, y = 0;
  for (const FontVertex& v : vertices) {
    if (v.type == kVertexMove) {
      if (in_contour) flat.contour_lengths.push_back(static_cast<std::int32_t>(flat.points.size() - start));
      in_contour = true;
      start = flat.points.size();
      x = v.x;
      y = v.y;
      add_point(flat.points, x, y);
      continue;
    }
    if (!in_contour) continue;
    switch (v.type) {
      case kVertexLine:
        x = v.x;
        y = v.y;
        add_point(flat.points, x, y);
        break;
      case kVertexCurve:
        tesselate_curve(flat.points, x, y, v.cx, v.cy, v.x, v.y, flatness_sq, 0);
        x = v.x;
        y = v.y;
        break;
      case kVertexCubic:
        tesselate_cubic(flat.points, x, y, v.cx, v.cy, v.cx1, v.cy1, v.x, v.y, flatness_sq, 0);
        x = v.x;
        y = v.y;
        break;
      default:
        break;
    }
  }
  if (in_contour) flat.contour_lengths.push_back(static_cast<std::int32_t>(flat.points.size() - start));
  return flat;
}

bool edge_before(const GlyphEdge& a, const GlyphEdge& b) {
  return a.y0 < b.y0 || (std::isnan(b.y0) && !std::isnan(a.y0));
}

namespace {

// Quicksort with a median-of-three pivot; a run still longer than the
// insertion pass takes once `depth` partitions were spent on it is sorted
// with a heap sort, so that no input takes more than O(n log n).
void sort_edge_run(GlyphEdge* p, std::size_t n, int depth) {
  while (n > kInsertionRun) {
    if (depth-- == 0) {
      std::make_heap(p, p + n, edge_before);
      std::sort_heap(p, p + n, edge_before);
      return;
    }
    // The median of the first, middle and last edge becomes the pivot at p[0].
    const std::size_t m = n / 2;
    const bool c01 = edge_before(p[0], p[m]);
    const bool c12 = edge_before(p[m], p[n - 1]);
    if (c01 != c12) {
      const bool c = edge_before(p[0], p[n - 1]);
      std::swap(p[c == c12 ? 0 : n - 1], p[m]);
    }
    std::swap(p[0], p[m]);
    std::size_t i = 1, j = n - 1;
    for (;;) {
      while (i < n && edge_before(p[i], p[0])) ++i;
      while (j > 0 && edge_before(p[0], p[j])) --j;
      if (i >= j) break;
      std::swap(p[i], p[j]);
      ++i;
      --j;
    }
    // Recurse into the smaller side, loop on the larger.
    if (j < n - i) {
      sort_edge_run(p, j, depth);
      p += i;
      n -= i;
    } else {
      sort_edge_run(p + i, n - i, depth);
      n = j;
    }
  }
}

}  // namespace

void sort_edges(std::span<GlyphEdge> edges) {
  int depth = 0;
  for (std::size_t n = edges.size(); n > 1; n >>= 1) depth += 2;
  sort_edge_run(edges.data(), edges.size(), depth);
}

void sort_edges_insertion(std::span<GlyphEdge> edges) {
  for (std::size_t i = 1; i < edges.size(); ++i) {
    const GlyphEdge t = edges[i];
    std::size_t j = i;
    while (j > 0 && edge_before(t, edges[j - 1])) {
      edges[j] = edges[j - 1];
      --j;
    }
    edges[j] = t;
  }
}

void rasterize_outline(std::span<const FontVertex> vertices, const CoverageBitmap& bitmap, float scale_x,
                       float scale_y, float shift_x, float shift_y, std::int32_t origin_x, std::int32_t origin_y) {
  if (!bitmap_fits(bitmap)) return;
  // A scale that is not a positive number would drive every curve to the
  // deepest split.
  if (!(std::isfinite(scale_x) && scale_x > 0 && std::isfinite(scale_y) && scale_y > 0)) return;
  if (std::none_of(vertices.begin(), vertices.end(), [](const FontVertex& v) { return v.type == kVertexMove; })) {
    return;
  }
  const float flatness = 0.35f / std::min(scale_x, scale_y);
  const FlatOutline flat = flatten_outline(vertices, flatness * flatness);
  std::vector<GlyphEdge> edges = build_edges(flat, scale_x, scale_y, shift_x, shift_y);
  sort_edges(edges);
  sort_edges_insertion(edges);

  const int w = bitmap.width;
  // The area row, then the fill row.
  std::vector<float> rows(2 * static_cast<std::size_t>(w) + 1);
  float* const area = rows.data();
  float* const fill = area + w;
  std::vector<ActiveEdge> active;
  active.reserve(std::min<std::size_t>(edges.size(), 64));
  std::size_t cursor = 0;
  for (std::int32_t r = 0; r < bitmap.height; ++r) {
    const float y_top = static_cast<float>(std::int64_t{origin_y} + r);
    const float y_bottom = y_top + 1;

    while (cursor < edges.size() && edges[cursor].y0 <= y_bottom) {
      const GlyphEdge& edge = edges[cursor++];
      if (edge.y0 == edge.y1) continue;
      ActiveEdge z;
      z.fdx = (edge.x1 - edge.x0) / (edge.y1 - edge.y0);
      z.fdy = z.fdx != 0.0f ? 1.0f / z.fdx : 0.0f;
      z.fx = edge.x0 + z.fdx * (y_top - edge.y0);
      z.fx -= static_cast<float>(origin_x);
      z.direction = edge.invert ? 1.0f : -1.0f;
      z.sy = edge.y0;
      z.ey = edge.y1;
      if (r == 0 && origin_y != 0 && z.ey < y_top) z.ey = y_top;
      active.push_back(z);
    }

    const TouchedSlots touched = fill_active_edges(area, fill, w, active, y_top);
    finish_row(bitmap.data + static_cast<std::size_t>(r) * static_cast<std::size_t>(bitmap.stride), area, fill, w,
               touched);
    // Every edge moves on a row; those that end above the next row leave the
    // list, the others keep their order.
    const float next_top = static_cast<float>(std::int64_t{origin_y} + r + 1);
    std::size_t kept = 0;
    for (const ActiveEdge& e : active) {
      if (e.ey <= next_top) continue;
      ActiveEdge& moved = active[kept++];
      moved = e;
      moved.fx += moved.fdx;
    }
    active.resize(kept);
  }
}

void glyph_bitmap_origin(const GlyphOutline& outline, float scale_x, float scale_y, float shift_x, float shift_y,
                         std::int32_t& origin_x, std::int32_t& origin_y) {
  origin_x = origin_y = 0;
  if (!outline.box) return;
  origin_x = saturate_i32(std::floor(static_cast<float>(outline.box->x0) * scale_x + shift_x));
  origin_y = saturate_i32(std::floor(static_cast<float>(-outline.box->y1) * scale_y + shift_y));
}

void rasterize_glyph(const TrueTypeFont& font, std::uint8_t* bitmap, std::size_t length, std::int32_t out_w,
                     std::int32_t out_h, std::int32_t stride, float scale_x, float scale_y, float shift_x,
                     float shift_y, std::uint32_t glyph) {
  const GlyphOutline outline = font.glyph_outline(glyph);
  std::int32_t ix0 = 0, iy0 = 0;
  glyph_bitmap_origin(outline, scale_x, scale_y, shift_x, shift_y, ix0, iy0);
  rasterize_outline(glyph_vertices(outline), {bitmap, length, out_w, out_h, stride}, scale_x, scale_y, shift_x,
                    shift_y, ix0, iy0);
}

}  // namespace torvane
