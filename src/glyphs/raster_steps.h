#pragma once
// The glyph rasteriser's steps, for glyphs/rasterizer.cpp: flattening an
// outline's curves into points, sorting the edges by their tops, and turning
// a row's coverage into bytes. Only the rasteriser and its tests include
// this; the rest of the program sees glyphs/rasterizer.h.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "glyphs/font.h"
#include "glyphs/local_list.h"
#include "glyphs/rasterizer.h"

namespace torvane {

struct GlyphPoint {
  float x = 0, y = 0;
};

// One non-horizontal segment in bitmap space, y0 < y1. invert is 1 when its
// contour ran from the upper end to the lower end in font space.
struct GlyphEdge {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::int32_t invert = 0;
};

// Curves split at most this deep; deeper pieces add no points.
inline constexpr int kMaxCurveDepth = 16;
// A flattened outline keeps at most this many points; the rest are dropped.
inline constexpr std::size_t kMaxOutlinePoints = std::size_t{1} << 20;
// Edge runs this short are left to the insertion pass of the edge sort.
inline constexpr std::size_t kInsertionRun = 12;

// How rasterize_outline walks the edges of a bitmap that it fills whole:
// four edges at a time in SSE2 lanes (where the target has SSE2 and the
// outline's x coordinates are finite in bitmap space), their first and
// second rows side by side in eight AVX2 lanes where the processor has AVX2
// (wide_lanes, which rasterize_outline takes; SSE2 lanes elsewhere), or one
// edge at a time, the plain way that other targets take. All give the same
// bytes.
enum class EdgeWalk { wide_lanes, lanes, plain };
void rasterize_outline_walking(std::span<const FontVertex> vertices, const CoverageBitmap& bitmap, float scale_x,
                               float scale_y, float shift_x, float shift_y, std::int32_t origin_x,
                               std::int32_t origin_y, EdgeWalk walk);

// The coverage bytes of n columns whose area already holds the row's fill
// sum: |area| x 255 + 0.5, truncated, at most 255, and 0 for NaN. Four
// columns at a time with SSE2 where the target has it (every x86-64), the
// rest as coverage_bytes_plain, which targets without SSE2 use throughout.
void coverage_bytes(const float* area, std::size_t n, std::uint8_t* out);
void coverage_bytes_plain(const float* area, std::size_t n, std::uint8_t* out);

template <class Add>
void split_curve(Add& add, float x0, float y0, float x1, float y1, float x2, float y2, float mx, float my,
                 float flatness_sq, int depth);

// The flattening of the quadratic curve p0, control p1, p2, handing each
// point after p0 to `add`. Inline: at the sizes of text most curves need no
// split.
template <class Add>
[[gnu::always_inline]] inline void flatten_curve(Add& add, float x0, float y0, float x1, float y1, float x2, float y2,
                                                 float flatness_sq, int depth) {
  if (depth > kMaxCurveDepth) return;
  const float mx = (x0 + 2 * x1 + x2) / 4;
  const float my = (y0 + 2 * y1 + y2) / 4;
  const float dx = (x0 + x2) / 2 - mx;
  const float dy = (y0 + y2) / 2 - my;
  if (dx * dx + dy * dy > flatness_sq) {
    split_curve(add, x0, y0, x1, y1, x2, y2, mx, my, flatness_sq, depth);
  } else {
    add(x2, y2);
  }
}

// The two halves of a curve that is not flat enough, split at its middle m.
template <class Add>
[[gnu::noinline]] void split_curve(Add& add, float x0, float y0, float x1, float y1, float x2, float y2, float mx,
                                   float my, float flatness_sq, int depth) {
  flatten_curve(add, x0, y0, (x0 + x1) / 2.0f, (y0 + y1) / 2.0f, mx, my, flatness_sq, depth + 1);
  flatten_curve(add, mx, my, (x1 + x2) / 2.0f, (y1 + y2) / 2.0f, x2, y2, flatness_sq, depth + 1);
}

// The same for the cubic curve p0, controls p1 and p2, p3.
template <class Add>
void flatten_cubic(Add& add, float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                   float flatness_sq, int depth) {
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
    flatten_cubic(add, x0, y0, x01, y01, xa, ya, mx, my, flatness_sq, depth + 1);
    flatten_cubic(add, mx, my, xb, yb, x23, y23, x3, y3, flatness_sq, depth + 1);
  } else {
    add(x3, y3);
  }
}

// Walks the vertices and hands the flattened points to the sink contour by
// contour (begin_contour, point..., end_contour); vertices before the first
// move belong to no contour and are skipped, points past kMaxOutlinePoints
// are dropped.
template <class Sink>
void flatten_into(std::span<const FontVertex> vertices, float flatness_sq, Sink& sink) {
  std::size_t count = 0;
  const auto add = [&](float x, float y) {
    if (count == kMaxOutlinePoints) return;
    ++count;
    sink.point(x, y);
  };
  bool in_contour = false;
  float x = 0, y = 0;
  for (const FontVertex& v : vertices) {
    if (v.type == kVertexMove) {
      if (in_contour) sink.end_contour();
      in_contour = true;
      sink.begin_contour();
      x = v.x;
      y = v.y;
      add(x, y);
      continue;
    }
    if (!in_contour) continue;
    switch (v.type) {
      case kVertexLine:
        x = v.x;
        y = v.y;
        add(x, y);
        break;
      case kVertexCurve:
        flatten_curve(add, x, y, v.cx, v.cy, v.x, v.y, flatness_sq, 0);
        x = v.x;
        y = v.y;
        break;
      case kVertexCubic:
        flatten_cubic(add, x, y, v.cx, v.cy, v.cx1, v.cy1, v.x, v.y, flatness_sq, 0);
        x = v.x;
        y = v.y;
        break;
      default:
        break;
    }
  }
  if (in_contour) sink.end_contour();
}

// The edge sort's order: by top, ascending, a top that is not a number after
// every number.
struct TopBefore {
  template <class T>
  bool operator()(const T& a, const T& b) const {
    return a.y0 < b.y0 || (std::isnan(b.y0) && !std::isnan(a.y0));
  }
};

// The same order for tops that are all numbers.
struct NumberTopBefore {
  template <class T>
  bool operator()(const T& a, const T& b) const {
    return a.y0 < b.y0;
  }
};

// What the quicksort leaves to the insertion pass, noted or not: runs of at
// most kInsertionRun edges (run), and single edges at the places where a
// partition's scans crossed with i = j + 1 (join: edges[at] lies between the
// partition's left part, from `start` on, and its right part).
struct NoNotes {
  void run(std::size_t, std::size_t) {}
  void join(std::size_t, std::size_t) {}
};

// Quicksort with a median-of-three pivot of edges[at..at+n); a run still
// longer than the insertion pass takes once `depth` partitions were spent on
// it is sorted with a heap sort, so that no input takes more than
// O(n log n).
template <class T, class Before, class Notes>
void sort_edge_run(T* edges, std::size_t at, std::size_t n, int depth, Before before, Notes& notes) {
  while (n > kInsertionRun) {
    T* const p = edges + at;
    if (depth-- == 0) {
      std::make_heap(p, p + n, before);
      std::sort_heap(p, p + n, before);
      return;
    }
    // The median of the first, middle and last edge becomes the pivot at p[0].
    const std::size_t m = n / 2;
    const bool c01 = before(p[0], p[m]);
    const bool c12 = before(p[m], p[n - 1]);
    if (c01 != c12) {
      const bool c = before(p[0], p[n - 1]);
      std::swap(p[c == c12 ? 0 : n - 1], p[m]);
    }
    std::swap(p[0], p[m]);
    std::size_t i = 1, j = n - 1;
    for (;;) {
      while (i < n && before(p[i], p[0])) ++i;
      while (j > 0 && before(p[0], p[j])) --j;
      if (i >= j) break;
      std::swap(p[i], p[j]);
      ++i;
      --j;
    }
    if (i == j + 1 && j > 0) notes.join(at, at + j);
    // Recurse into the smaller side, loop on the larger.
    if (j < n - i) {
      sort_edge_run(edges, at, j, depth, before, notes);
      at += i;
      n -= i;
    } else {
      sort_edge_run(edges, at + i, n - i, depth, before, notes);
      n = j;
    }
  }
  notes.run(at, n);
}

// The quicksort stage of the edge sort: runs of kInsertionRun or fewer edges
// are left for insertion_sort_edges_by. At most O(n log n) for any input.
template <class T, class Before>
void sort_edges_by(std::span<T> edges, Before before) {
  // Two partitions per halving of the run.
  const int depth = edges.empty() ? 0 : 2 * (static_cast<int>(std::bit_width(edges.size())) - 1);
  NoNotes none;
  sort_edge_run(edges.data(), 0, edges.size(), depth, before, none);
}

// Insertion sort, equal keys keeping their order.
template <class T, class Before>
void insertion_sort_edges_by(std::span<T> edges, Before before) {
  for (std::size_t i = 1; i < edges.size(); ++i) {
    const T t = edges[i];
    std::size_t j = i;
    while (j > 0 && before(t, edges[j - 1])) {
      edges[j] = edges[j - 1];
      --j;
    }
    edges[j] = t;
  }
}

// The ranks of n <= kInsertionRun tops that are numbers: rank[e] is the
// number of tops below top e and of equal tops before it, the place a stable
// sort gives it. With SSE2 where the target has it, the rest as
// rank_tops_plain, which targets without SSE2 use throughout.
void rank_tops(const float* tops, std::size_t n, std::uint8_t* rank);
void rank_tops_plain(const float* tops, std::size_t n, std::uint8_t* rank);

// What sort_edge_run leaves to the insertion pass (see NoNotes), noted: the
// runs, each in no order but with no top above one of a later run, and the
// single edges between parts, which may lie below edges of the part left of
// them.
struct EdgeRunsLeft {
  struct Run {
    std::size_t start = 0, length = 0;
  };
  struct Join {
    std::size_t start = 0, at = 0;
  };
  LocalList<Run, 64> runs;
  LocalList<Join, 64> joins;  // in the order of their partitions

  void run(std::size_t start, std::size_t length) {
    if (length > 1) runs.push_back({start, length});
  }
  void join(std::size_t start, std::size_t at) { joins.push_back({start, at}); }
};

// The edge sort of edges whose tops are all numbers: the order that
// sort_edges_by and then insertion_sort_edges_by with NumberTopBefore give,
// the insertion pass done in parts. Its result is a stable sort of the
// quicksort's order, which puts each run in order by rank (the runs come in
// order), and then each single edge that the quicksort left between a left
// part and a right part among the edges of its left part, once those are in
// order: after those of later partitions, which lie within it or elsewhere.
template <class T>
void sort_number_tops(std::span<T> edges) {
  EdgeRunsLeft left;
  const int depth = edges.empty() ? 0 : 2 * (static_cast<int>(std::bit_width(edges.size())) - 1);
  T* const p = edges.data();
  sort_edge_run(p, 0, edges.size(), depth, NumberTopBefore{}, left);
  for (const EdgeRunsLeft::Run& r : left.runs.span()) {
    float tops[kInsertionRun];
    T run[kInsertionRun];
    std::uint8_t rank[kInsertionRun];
    for (std::size_t e = 0; e < r.length; ++e) {
      run[e] = p[r.start + e];
      tops[e] = run[e].y0;
    }
    rank_tops(tops, r.length, rank);
    for (std::size_t e = 0; e < r.length; ++e) p[r.start + rank[e]] = run[e];
  }
  for (std::size_t k = left.joins.size(); k-- > 0;) {
    const EdgeRunsLeft::Join& join = left.joins[k];
    const T t = p[join.at];
    std::size_t j = join.at;
    while (j > join.start && t.y0 < p[j - 1].y0) {
      p[j] = p[j - 1];
      --j;
    }
    p[j] = t;
  }
}

}  // namespace torvane
