#include "glyphs/rasterizer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <ctime>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>

#include "support/font_oracle.h"
#include "support/glyph_raster.h"

namespace torvane {
namespace {

using test::CoverageWindow;

FontVertex move(int x, int y) { return {kVertexMove, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)}; }
FontVertex line(int x, int y) { return {kVertexLine, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)}; }
FontVertex curve(int cx, int cy, int x, int y) {
  FontVertex v{kVertexCurve, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
  v.cx = static_cast<std::int16_t>(cx);
  v.cy = static_cast<std::int16_t>(cy);
  return v;
}
FontVertex cubic(int cx, int cy, int cx1, int cy1, int x, int y) {
  FontVertex v = curve(cx, cy, x, y);
  v.type = kVertexCubic;
  v.cx1 = static_cast<std::int16_t>(cx1);
  v.cy1 = static_cast<std::int16_t>(cy1);
  return v;
}

// A closed square contour; clockwise (y up) unless reversed.
std::vector<FontVertex> square(int x0, int y0, int x1, int y1, bool reversed = false) {
  if (reversed) return {move(x0, y0), line(x1, y0), line(x1, y1), line(x0, y1), line(x0, y0)};
  return {move(x0, y0), line(x0, y1), line(x1, y1), line(x1, y0), line(x0, y0)};
}

std::vector<FontVertex> join(std::vector<FontVertex> a, const std::vector<FontVertex>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Our coverage in the window FreeType's oracle uses.
std::vector<std::uint8_t> ours(const std::vector<FontVertex>& vertices, const CoverageWindow& w) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w.width) * static_cast<std::size_t>(w.height), 0);
  rasterize_outline(vertices, {out.data(), out.size(), w.width, w.height, w.width}, w.scale, w.scale, w.shift_x, 0.0f,
                    w.origin_x, w.origin_y);
  return out;
}

std::string rows_text(const std::vector<std::uint8_t>& px, int w) {
  std::string s;
  for (std::size_t i = 0; i < px.size(); ++i) s += fmt::format("{:4}{}", px[i], (i + 1) % w == 0 ? "\n" : "");
  return s;
}

struct Difference {
  int max = 0;
  double mean = 0;
  double total_ours = 0, total_theirs = 0;
};

Difference compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  Difference d;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int diff = std::abs(int{a[i]} - int{b[i]});
    d.max = std::max(d.max, diff);
    d.mean += diff;
    d.total_ours += a[i];
    d.total_theirs += b[i];
  }
  d.mean /= static_cast<double>(a.size());
  return d;
}

TEST(RasterizeOutline, SquareCoversItsBitmapAndAHalfPixelShiftHalvesTheEdgeColumns) {
  const auto sq = square(0, 0, 10, 10);
  std::vector<std::uint8_t> bitmap(100, 0);
  rasterize_outline(sq, {bitmap.data(), bitmap.size(), 10, 10, 10}, 1.0f, 1.0f, 0.0f, 0.0f, 0, -10);
  EXPECT_EQ(bitmap, std::vector<std::uint8_t>(100, 255)) << rows_text(bitmap, 10);

  std::vector<std::uint8_t> shifted(110, 0);
  rasterize_outline(sq, {shifted.data(), shifted.size(), 11, 10, 11}, 1.0f, 1.0f, 0.5f, 0.0f, 0, -10);
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 11; ++c) EXPECT_EQ(shifted[r * 11 + c], (c == 0 || c == 10) ? 128 : 255) << r << "," << c;
  }
}

// The contours of a flattened outline, one list of points each.
std::vector<std::vector<GlyphPoint>> contours_of(const test::FlatOutline& flat) {
  std::vector<std::vector<GlyphPoint>> out;
  std::size_t at = 0;
  for (std::int32_t n : flat.contour_lengths) {
    out.emplace_back(flat.points.begin() + static_cast<std::ptrdiff_t>(at),
                     flat.points.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(n)));
    at += static_cast<std::size_t>(n);
  }
  return out;
}

// The window rasterize_glyph and draw_text use for a glyph.
CoverageWindow glyph_window(const GlyphOutline& o, float scale, float shift) {
  CoverageWindow w{scale, shift};
  test::glyph_bitmap_origin(o, scale, scale, shift, 0, w.origin_x, w.origin_y);
  w.width = static_cast<int>(std::ceil(static_cast<float>(o.box->x1) * scale + shift)) - w.origin_x;
  w.height = static_cast<int>(std::ceil(static_cast<float>(-o.box->y0) * scale)) - w.origin_y;
  return w;
}

TEST(RasterizeOutline, HoleOfOppositeDirectionCancelsAndOverlapOfTheSameDirectionSaturates) {
  struct Case {
    bool reversed_inner;
    std::uint8_t inside_inner;
  };
  for (const Case& c : {Case{true, 0}, Case{false, 255}}) {
    const auto shape = join(square(0, 0, 30, 30), square(10, 10, 20, 20, c.reversed_inner));
    std::vector<std::uint8_t> bitmap(900, 0);
    rasterize_outline(shape, {bitmap.data(), bitmap.size(), 30, 30, 30}, 1.0f, 1.0f, 0.0f, 0.0f, 0, -30);
    for (int r = 0; r < 30; ++r) {
      for (int col = 0; col < 30; ++col) {
        const bool inner = r >= 10 && r < 20 && col >= 10 && col < 20;
        ASSERT_EQ(bitmap[static_cast<std::size_t>(r * 30 + col)], inner ? c.inside_inner : 255)
            << "reversed " << c.reversed_inner << " at " << col << "," << r;
      }
    }
  }
}

// Exact area coverage: on the same polygon our coverage and FreeType's smooth
// rasteriser agree to a few levels, across sizes, sub-pixel shifts and glyph
// shapes (curves, holes, thin strokes, diagonals).
TEST(RasterizeOutline, AgreesWithFreeTypeOnTheSamePolygon) {
  auto font = TrueTypeFont::open(test::font_file());
  ASSERT_TRUE(font);
  const float em = static_cast<float>(font->ascender() - font->descender());
  for (float px : {9.0f, 13.0f, 20.0f, 47.0f, 150.0f}) {
    for (float shift : {0.0f, 0.3f, 0.5f, 0.8f}) {
      for (char32_t ch : std::u32string(U"AgQ@&%\u00e9\u20ac\u00df8Wo,/")) {
        const GlyphOutline o = font->glyph_outline(font->glyph_index(ch));
        ASSERT_TRUE(o.box);
        const float scale = px / em;
        const CoverageWindow w = glyph_window(o, scale, shift);
        const float flatness = 0.35f / scale;
        const auto theirs = test::freetype_polygon_coverage(
            contours_of(test::flatten_outline(test::glyph_vertices(o), flatness * flatness)), w);
        const Difference d = compare(ours(test::glyph_vertices(o), w), theirs);
        EXPECT_LE(d.max, 5) << "px " << px << " shift " << shift << " U+" << std::hex << unsigned(ch);
        EXPECT_LE(d.mean, 1.5) << "px " << px << " shift " << shift << " U+" << std::hex << unsigned(ch);
      }
    }
  }
}

// With FreeType's own curves the flattening (0.35 pixel) shows, but a whole
// glyph at a large size keeps its ink within a percent.
TEST(RasterizeGlyph, LargeGlyphsKeepFreeTypesInk) {
  auto font = TrueTypeFont::open(test::font_file());
  ASSERT_TRUE(font);
  const float scale = 150.0f / static_cast<float>(font->ascender() - font->descender());
  for (char32_t ch : std::u32string(U"Bg@&\u00e9\u20ac")) {
    const std::uint32_t glyph = font->glyph_index(ch);
    const CoverageWindow w = glyph_window(font->glyph_outline(glyph), scale, 0.25f);
    std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(w.width) * static_cast<std::size_t>(w.height), 0);
    test::rasterize_glyph(*font, bitmap.data(), bitmap.size(), w.width, w.height, w.width, scale, scale, 0.25f, 0.0f,
                          glyph);
    const Difference d = compare(bitmap, test::freetype_glyph_coverage(test::kDejaVuSans, glyph, w));
    EXPECT_NEAR(d.total_ours / d.total_theirs, 1.0, 0.01) << "U+" << std::hex << unsigned(ch);
    EXPECT_LT(d.mean, 3.0) << "U+" << std::hex << unsigned(ch);
  }
}

TEST(RasterizeGlyph, GlyphWithoutOutlineLeavesTheBitmapAlone) {
  auto font = TrueTypeFont::open(test::font_file());
  ASSERT_TRUE(font);
  std::vector<std::uint8_t> bitmap(64, 7);
  test::rasterize_glyph(*font, bitmap.data(), bitmap.size(), 8, 8, 8, 0.01f, 0.01f, 0.0f, 0.0f, font->glyph_index(' '));
  EXPECT_EQ(bitmap, std::vector<std::uint8_t>(64, 7));
}

// The largest distance of sampled curve points from the polyline of the
// flattened points (starting at p0).
double max_deviation(const std::vector<GlyphPoint>& poly, GlyphPoint p0,
                     const std::function<GlyphPoint(double)>& curve) {
  std::vector<GlyphPoint> path{p0};
  path.insert(path.end(), poly.begin(), poly.end());
  double worst = 0;
  for (int i = 0; i <= 2000; ++i) {
    const GlyphPoint q = curve(i / 2000.0);
    double best = std::numeric_limits<double>::max();
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
      const double ax = path[k].x, ay = path[k].y, bx = path[k + 1].x, by = path[k + 1].y;
      const double len2 = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
      double t = len2 > 0 ? ((q.x - ax) * (bx - ax) + (q.y - ay) * (by - ay)) / len2 : 0;
      t = std::clamp(t, 0.0, 1.0);
      best = std::min(best, std::hypot(q.x - (ax + t * (bx - ax)), q.y - (ay + t * (by - ay))));
    }
    worst = std::max(worst, best);
  }
  return worst;
}

TEST(Tesselate, CurvesStayWithinTheFlatnessAndEndAtTheirEndPoint) {
  const float flatness = 0.35f;  // font units at scale 1
  std::vector<GlyphPoint> quad;
  test::tesselate_curve(quad, 0, 0, 300, 900, 1000, 0, flatness * flatness, 0);
  ASSERT_GT(quad.size(), 8u);
  EXPECT_EQ(quad.back().x, 1000);
  EXPECT_EQ(quad.back().y, 0);
  EXPECT_LE(max_deviation(quad, {0, 0}, [](double t) {
              const double u = 1 - t;
              return GlyphPoint{static_cast<float>(2 * u * t * 300 + t * t * 1000), static_cast<float>(2 * u * t * 900)};
            }),
            flatness);

  std::vector<GlyphPoint> cub;
  test::tesselate_cubic(cub, 0, 0, 0, 800, 1000, -600, 1000, 300, flatness * flatness, 0);
  ASSERT_GT(cub.size(), 8u);
  EXPECT_EQ(cub.back().x, 1000);
  EXPECT_EQ(cub.back().y, 300);
  EXPECT_LE(max_deviation(cub, {0, 0}, [](double t) {
              const double u = 1 - t;
              return GlyphPoint{static_cast<float>(3 * u * t * t * 1000 + t * t * t * 1000),
                                static_cast<float>(3 * u * u * t * 800 - 3 * u * t * t * 600 + t * t * t * 300)};
            }),
            flatness);

  // A straight "curve" is one segment.
  std::vector<GlyphPoint> straight;
  test::tesselate_curve(straight, 0, 0, 5, 5, 10, 10, flatness * flatness, 0);
  EXPECT_EQ(straight.size(), 1u);
}

TEST(Tesselate, SplitsAtMostSixteenLevelsAndDeeperPiecesAddNothing) {
  for (float flatness_sq : {1e-2f, 1e-4f, 1e-6f}) {
    std::vector<GlyphPoint> quad, cub;
    test::tesselate_curve(quad, -30000, 0, 0, 30000, 30000, 0, flatness_sq, 0);
    test::tesselate_cubic(cub, -30000, 0, -30000, 30000, 30000, 30000, 30000, 0, flatness_sq, 0);
    EXPECT_LE(quad.size(), 65536u);
    EXPECT_LE(cub.size(), 65536u);
  }
  // A flatness no piece can meet: the pieces below level 16 add nothing.
  std::vector<GlyphPoint> none;
  test::tesselate_curve(none, -300, 0, 0, 300, 300, 0, -1.0f, 0);
  test::tesselate_cubic(none, -300, 0, -300, 300, 300, 300, 300, 0, -1.0f, 0);
  EXPECT_TRUE(none.empty());

  // At a huge scale a glyph's curves still end in bounded work.
  const std::vector<FontVertex> half_disc{move(-100, 0), curve(0, 200, 100, 0), line(-100, 0)};
  std::vector<std::uint8_t> bitmap(64 * 64 + 1, 3);
  rasterize_outline(half_disc, {bitmap.data(), 64 * 64, 64, 64, 64}, 1e9f, 1e9f, 0, 0, 0, -32);
  EXPECT_EQ(bitmap.back(), 3);
}

TEST(SortEdges, OrdersByTopWithTheInsertionPassAndLeavesShortRunsToIt) {
  std::mt19937 rng(7);
  for (std::size_t n : {0u, 1u, 2u, 12u, 13u, 14u, 40u, 200u, 1000u}) {
    for (int keys : {3, 1000}) {  // many equal keys, and mostly distinct ones
      std::vector<GlyphEdge> edges(n);
      for (std::size_t i = 0; i < n; ++i) {
        edges[i].y0 = static_cast<float>(rng() % static_cast<unsigned>(keys));
        edges[i].x0 = static_cast<float>(i);  // identity
      }
      std::vector<GlyphEdge> sorted = edges;
      test::sort_edges(sorted);
      if (n <= 12) {
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(sorted[i].x0, edges[i].x0) << "run of " << n << " touched";
      }
      test::sort_edges_insertion(sorted);
      std::vector<float> ids;
      for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) {
          ASSERT_LE(sorted[i - 1].y0, sorted[i].y0) << n;
        }
        ids.push_back(sorted[i].x0);
      }
      std::sort(ids.begin(), ids.end());
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(ids[i], static_cast<float>(i)) << "an edge was lost";
    }
  }
  // The insertion pass alone keeps equal keys in their order.
  std::vector<GlyphEdge> run{{0, 2}, {1, 1}, {2, 2}, {3, 1}, {4, 0}};
  test::sort_edges_insertion(run);
  std::vector<float> order;
  for (const auto& e : run) order.push_back(e.x0);
  EXPECT_EQ(order, (std::vector<float>{4, 1, 3, 0, 2}));
}

// The sort of tops that are numbers, its insertion pass done by rank in the
// quicksort's runs, puts every edge where the edge sort puts it, equal tops
// included: their order decides the order in which their edges add to a
// pixel, and so the pixel's last bits. Random tops with few or many values,
// infinite ones, and orders that make the quicksort partition badly or give
// up for the heap sort.
TEST(SortEdges, SortOfNumberTopsGivesTheEdgeSortsOrder) {
  std::mt19937 rng(5);
  const float inf = std::numeric_limits<float>::infinity();
  const auto top = [&](std::size_t n, unsigned i, int kind) {
    switch (kind) {
      case 0: return static_cast<float>(rng() % 3);
      case 1: return static_cast<float>(rng() % 20) * 0.25f - 2.0f;
      case 2: return static_cast<float>(rng() % 100000);
      case 3: return static_cast<float>(i);                                           // ascending
      case 4: return static_cast<float>(n - i);                                       // descending
      case 5: return static_cast<float>(std::min<std::size_t>(i, n - i));             // organ pipe
      case 6: return static_cast<float>(i % 7);                                       // saw
      case 7: return static_cast<float>(i % 2 == 0 ? i : n + i);                      // interleaved
      default: return rng() % 4 == 0 ? (rng() % 2 ? inf : -inf) : static_cast<float>(rng() % 5);
    }
  };
  for (std::size_t n : {0u, 1u, 2u, 12u, 13u, 14u, 25u, 31u, 40u, 64u, 65u, 100u, 300u, 2000u}) {
    for (int kind = 0; kind <= 8; ++kind) {
      std::vector<GlyphEdge> edges(n);
      for (std::size_t i = 0; i < n; ++i) {
        edges[i].y0 = top(n, static_cast<unsigned>(i), kind);
        edges[i].x0 = static_cast<float>(i);
      }
      std::vector<GlyphEdge> expected = edges;
      sort_edges_by(std::span(expected), NumberTopBefore{});
      insertion_sort_edges_by(std::span(expected), NumberTopBefore{});
      sort_number_tops(std::span(edges));
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(edges[i].x0, expected[i].x0) << "n " << n << " kind " << kind << " place " << i;
      }
    }
  }
  // The ranks with SSE2 are the plain ones.
  for (int round = 0; round < 500; ++round) {
    const std::size_t n = 1 + rng() % kInsertionRun;
    float tops[kInsertionRun];
    for (std::size_t i = 0; i < n; ++i) tops[i] = top(n, static_cast<unsigned>(i), round % 9);
    std::uint8_t vector_rank[kInsertionRun], plain_rank[kInsertionRun];
    rank_tops(tops, n, vector_rank);
    rank_tops_plain(tops, n, plain_rank);
    ASSERT_TRUE(std::equal(vector_rank, vector_rank + n, plain_rank)) << "round " << round;
  }
}

// A fuzzed outline whose curves, at a scale of 5.2e20, flatten into 93,597
// edges in an order that drove the median-of-three quicksort and the
// insertion pass after it into quadratic time.
TEST(RasterizeOutline, EdgesInAHostileOrderSortQuickly) {
  std::vector<FontVertex> outline{move(-10486, 15523),
                                  curve(-7936, -7711, -7711, 0),
                                  curve(-23593, 2620, -7711, 2561),
                                  curve(15934, 15934, -24123, 15934),
                                  line(15934, 574),
                                  cubic(-7711, -7711, -7711, 481, -7935, -7711),
                                  cubic(-23593, 60, -7936, -7711, -23593, 2620),
                                  curve(-7711, -7711, 225, 0),
                                  curve(15523, -10486, 481, -10486),
                                  line(15934, 25602)};
  const float big = std::bit_cast<float>(0x61E1E1E1u);  // 5.2e20
  const std::int32_t origin = std::bit_cast<std::int32_t>(0xE1E1E1E1u);

  // As fuzzed, with a negative scale: refused, the bitmap is left alone.
  std::vector<std::uint8_t> bitmap(225 * 226, 7);
  const CoverageBitmap target{bitmap.data(), 224 * 226 + 225, 225, 225, 226};
  rasterize_outline(outline, target, -big, -big, -big, -big, origin, origin);
  EXPECT_EQ(bitmap, std::vector<std::uint8_t>(225 * 226, 7));

  // The mirrored outline at the positive scale makes the very same edges.
  for (FontVertex& v : outline) {
    for (std::int16_t* c : {&v.x, &v.y, &v.cx, &v.cy, &v.cx1, &v.cy1}) *c = static_cast<std::int16_t>(-*c);
  }
  // Processor time, so that a busy machine does not count: about 0.3 s with
  // the sanitizers (10 s before the sort was bounded).
  const std::clock_t start = std::clock();
  rasterize_outline(outline, target, big, big, -big, -big, origin, origin);
  EXPECT_LT(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC, 1.0);
}

// A fuzzed outline of thousands of sloped lines, all left of the bitmap:
// each adds its height to every column of a row it crosses, in one step
// per row (the columns one by one took 5 s with the sanitizers). Lines
// wholly right of the bitmap add nothing.
TEST(RasterizeOutline, EdgesWhollyBesideTheBitmapCoverItInOneStepPerRow) {
  constexpr int kLines = 5000;
  const auto zigzag = [&](int x, int dx) {
    std::vector<FontVertex> v{move(x, 0)};
    for (int i = 1; i <= kLines; ++i) v.push_back(line(x + i * dx, i % 2 == 0 ? 0 : -48));
    v.push_back(line(x, 0));
    return v;
  };
  constexpr int kW = 255, kH = 48;
  // The square inside the bitmap, alone.
  const auto inner = square(60, -40, 200, -8);
  std::vector<std::uint8_t> alone(kW * kH, 0);
  rasterize_outline(inner, {alone.data(), alone.size(), kW, kH, kW}, 1, 1, 0, 0, 0, 0);
  // A band from far left to far right, its sloped ends beside the bitmap:
  // rows 10 to 29 covered whole.
  std::vector<std::uint8_t> band_rows(kW * kH, 0);
  std::fill(band_rows.begin() + 10 * kW, band_rows.begin() + 30 * kW, 255);
  struct Case {
    const char* what;
    std::vector<FontVertex> outline;
    const std::vector<std::uint8_t>& expected;
  };
  const std::vector<Case> cases{
      // A closed contour wholly left cancels along every row; one wholly
      // right never reaches the bitmap.
      {"zigzag left", join(zigzag(-30000, 4), inner), alone},
      {"zigzag right", join(zigzag(1000, 4), inner), alone},
      {"band", {move(-30000, -10), line(-30010, -30), line(30000, -30), line(30010, -10), line(-30000, -10)},
       band_rows},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bitmap(kW * kH, 0);
    // Processor time, so that a busy machine does not count.
    const std::clock_t start = std::clock();
    rasterize_outline(c.outline, {bitmap.data(), bitmap.size(), kW, kH, kW}, 1, 1, 0, 0, 0, 0);
    EXPECT_LT(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC, 0.5) << c.what;
    EXPECT_EQ(bitmap, c.expected) << c.what << "\n" << rows_text(bitmap, kW);
  }
}

// Edges whose tops are not numbers sort after all the others, and the sort
// keeps every edge.
TEST(SortEdges, NaNTopsGoLast) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::mt19937 rng(11);
  std::vector<GlyphEdge> edges(500);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    edges[i].y0 = rng() % 5 == 0 ? nan : static_cast<float>(rng() % 50);
    edges[i].x0 = static_cast<float>(i);
  }
  test::sort_edges(edges);
  test::sort_edges_insertion(edges);
  const auto first_nan = std::find_if(edges.begin(), edges.end(), [](const GlyphEdge& e) { return std::isnan(e.y0); });
  EXPECT_TRUE(std::is_sorted(edges.begin(), first_nan, test::edge_before));
  EXPECT_TRUE(std::all_of(first_nan, edges.end(), [](const GlyphEdge& e) { return std::isnan(e.y0); }));
  std::vector<float> ids;
  for (const GlyphEdge& e : edges) ids.push_back(e.x0);
  std::sort(ids.begin(), ids.end());
  for (std::size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], static_cast<float>(i));
}

TEST(RasterizeOutline, WritesOnlyInsideItsBitmap) {
  const auto sq = square(0, 0, 10, 10);
  struct Case {
    const char* what;
    std::size_t length;
    std::int32_t w, h, stride;
    std::vector<FontVertex> outline;
  };
  const std::vector<Case> untouched{
      {"buffer shorter than the rows", 99, 10, 10, 10, sq},
      {"stride shorter than a row", 200, 10, 10, 5, sq},
      {"zero width", 200, 0, 10, 10, sq},
      {"zero height", 200, 10, 0, 10, sq},
      {"negative size", 200, -10, 10, 10, sq},
      {"no outline", 200, 10, 10, 10, {}},
      {"no move", 200, 10, 10, 10, {line(0, 0), line(0, 10), line(10, 10)}},
  };
  for (const Case& c : untouched) {
    std::vector<std::uint8_t> bitmap(200, 7);
    rasterize_outline(c.outline, {bitmap.data(), c.length, c.w, c.h, c.stride}, 1, 1, 0, 0, 0, -10);
    EXPECT_EQ(bitmap, std::vector<std::uint8_t>(200, 7)) << c.what;
  }
  // A stride wider than the rows leaves the gaps and the tail alone.
  std::vector<std::uint8_t> bitmap(16 * 10 + 8, 7);
  rasterize_outline(sq, {bitmap.data(), 16 * 9 + 10, 10, 10, 16}, 1, 1, 0, 0, 0, -10);
  for (std::size_t i = 0; i < bitmap.size(); ++i) {
    const bool inside = i % 16 < 10 && i < 16 * 9 + 10;
    ASSERT_EQ(bitmap[i], inside ? 255 : 7) << i;
  }
}

TEST(RasterizeOutline, HostileNumbersStayInBoundsAndGiveNoCoverageFromNaN) {
  const auto sq = square(-32768, -32768, 32767, 32767);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float scale, shift;
    std::int32_t ox, oy;
  };
  for (const Case& c : {Case{nan, 0, 0, 0}, Case{inf, 0, 0, 0}, Case{1e30f, nan, 0, 0}, Case{1, 0, 2147483647, 2147483647},
                        Case{1, 0, -2147483647 - 1, -2147483647 - 1}, Case{-1, 0, 0, 0}, Case{0, 0, 0, 0},
                        Case{-inf, 0, 0, 0}}) {
    std::vector<std::uint8_t> bitmap(32 * 32 + 1, 9);
    rasterize_outline(sq, {bitmap.data(), 32 * 32, 32, 32, 32}, c.scale, c.scale, c.shift, 0, c.ox, c.oy);
    EXPECT_EQ(bitmap.back(), 9);
    // Scales that are not finite and above 0 are refused.
    if (!(std::isfinite(c.scale) && c.scale > 0)) {
      EXPECT_EQ(bitmap, std::vector<std::uint8_t>(32 * 32 + 1, 9)) << c.scale;
    }
  }
  // Either scale alone is refused too.
  std::vector<std::uint8_t> bitmap(32 * 32, 9);
  rasterize_outline(sq, {bitmap.data(), 32 * 32, 32, 32, 32}, 1, -1, 0, 0, 0, 0);
  rasterize_outline(sq, {bitmap.data(), 32 * 32, 32, 32, 32}, inf, 1, 0, 0, 0, 0);
  EXPECT_EQ(bitmap, std::vector<std::uint8_t>(32 * 32, 9));
}

// The bytes of a row's areas: |area| x 255 + 0.5, truncated and clamped,
// NaN giving 0; the vector path (SSE2 on x86-64) gives exactly the bytes of
// the plain path that other targets use, whatever the length and values.
// The edges walked four at a time in SSE2 lanes, and with their first two
// rows in eight AVX2 lanes (where this processor has AVX2), give every byte
// that the plain walk gives: glyphs of curve-heavy faces whole and cut by
// windows (edges left, right, above and below; a window at row 0 of bitmap
// space, where edges above the bitmap are not held at its top), and random
// polygons with vertical and sloped edges in and around the bitmap.
TEST(RasterizeOutline, LanesGiveThePlainWalksBytes) {
  struct Window {
    std::int32_t x, y, w, h;
  };
  struct Bytes3 {
    std::vector<std::uint8_t> wide, lanes, plain;
  };
  const auto walked = [](const std::vector<FontVertex>& vertices, float scale, float shift, const Window& win) {
    Bytes3 out;
    for (const auto& [bytes, walk] : {std::pair{&out.wide, EdgeWalk::wide_lanes},
                                      std::pair{&out.lanes, EdgeWalk::lanes}, std::pair{&out.plain, EdgeWalk::plain}}) {
      bytes->assign(static_cast<std::size_t>(win.w * win.h), 0);
      rasterize_outline_walking(vertices, {bytes->data(), bytes->size(), win.w, win.h, win.w}, scale, scale, shift, 0,
                                win.x, win.y, walk);
    }
    return out;
  };
  for (const char* path : {test::kDejaVuSans, "/usr/share/fonts/truetype/liberation/LiberationSerif-BoldItalic.ttf"}) {
    auto font = TrueTypeFont::open(test::font_file(path));
    ASSERT_TRUE(font) << path;
    for (float px : {8.0f, 13.0f, 47.0f, 150.0f}) {
      const float scale = px / 2048.0f;
      for (float shift : {0.0f, 0.37f}) {
        for (char32_t ch = 0x21; ch < 0x100; ch = ch == 0x7E ? 0xC0 : ch + 1) {
          const GlyphOutline o = font->glyph_outline(font->glyph_index(ch));
          ASSERT_TRUE(o.box);
          const CoverageWindow g = glyph_window(o, scale, shift);
          const std::vector<Window> windows{{g.origin_x, g.origin_y, g.width, g.height},
                                            {g.origin_x + g.width / 3, g.origin_y + g.height / 3,
                                             g.width - 2 * (g.width / 3), g.height - 2 * (g.height / 3)},
                                            {g.origin_x, g.origin_y, (g.width + 1) / 2, g.height},
                                            {g.origin_x + g.width / 2, g.origin_y + g.height / 2,
                                             g.width - g.width / 2, g.height - g.height / 2},
                                            {g.origin_x, 0, g.width, std::max(1, g.height / 2)}};
          for (const Window& win : windows) {
            if (win.w <= 0 || win.h <= 0) continue;
            const Bytes3 b = walked(o.vertices, scale, shift, win);
            std::ostringstream where;
            where << path << " " << px << " px, shift " << shift << ", U+" << std::hex
                  << static_cast<std::uint32_t>(ch) << std::dec << " in " << win.w << "x" << win.h << " at " << win.x
                  << "," << win.y;
            ASSERT_EQ(b.lanes, b.plain) << where.str();
            ASSERT_EQ(b.wide, b.plain) << where.str();
          }
        }
      }
    }
  }
  std::mt19937 rng(13);
  std::uniform_int_distribution<int> coordinate(-40, 60);
  for (int round = 0; round < 300; ++round) {
    std::vector<FontVertex> polygon;
    for (int contour = 0; contour < 3; ++contour) {
      const int x = coordinate(rng), y = coordinate(rng);
      polygon.push_back(move(x, y));
      for (int k = 0; k < 6; ++k) {
        // Every third edge vertical.
        const int px = k % 3 == 0 ? polygon.back().x : coordinate(rng);
        polygon.push_back(k % 2 == 0 ? line(px, coordinate(rng)) : curve(coordinate(rng), coordinate(rng), px,
                                                                            coordinate(rng)));
      }
      polygon.push_back(line(x, y));
    }
    const float scale = 0.25f + static_cast<float>(rng() % 8) * 0.125f;
    const float shift = static_cast<float>(rng() % 4) * 0.25f;
    const Window win{static_cast<std::int32_t>(rng() % 12) - 4, static_cast<std::int32_t>(rng() % 12) - 10,
                     1 + static_cast<std::int32_t>(rng() % 16), 1 + static_cast<std::int32_t>(rng() % 16)};
    const Bytes3 b = walked(polygon, scale, shift, win);
    ASSERT_EQ(b.lanes, b.plain) << "round " << round;
    ASSERT_EQ(b.wide, b.plain) << "round " << round;
  }
}

TEST(CoverageBytes, VectorPathGivesThePlainPathsBytes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float area;
    std::uint8_t byte;
  };
  const std::vector<Case> known{{0.0f, 0},   {-0.0f, 0},  {0.5f, 128},   {1.0f, 255},  {-1.0f, 255}, {-0.25f, 64},
                                {2.0f, 255}, {1e30f, 255}, {0.001f, 0},  {0.002f, 1},  {nan, 0},     {-nan, 0},
                                {inf, 255},  {-inf, 255},  {0.99f, 252}, {-0.6f, 153}};
  std::mt19937 rng(9);
  std::vector<float> pool;
  for (const Case& c : known) pool.push_back(c.area);
  std::uniform_real_distribution<float> spread(-1.5f, 1.5f);
  for (std::size_t length : {0u, 1u, 3u, 4u, 5u, 15u, 16u, 17u, 31u, 37u, 64u}) {
    for (int round = 0; round < 20; ++round) {
      std::vector<float> area(length);
      for (float& a : area) a = rng() % 4 == 0 ? pool[rng() % pool.size()] : spread(rng);
      std::vector<std::uint8_t> vector_bytes(length + 1, 7), plain_bytes(length + 1, 7);
      coverage_bytes(area.data(), length, vector_bytes.data());
      coverage_bytes_plain(area.data(), length, plain_bytes.data());
      ASSERT_EQ(vector_bytes, plain_bytes) << "length " << length << " round " << round;
      EXPECT_EQ(vector_bytes.back(), 7) << "wrote past the row";
    }
  }
  // Each known value, alone and in every lane of a vector.
  for (const Case& c : known) {
    for (std::size_t lane = 0; lane < 20; ++lane) {
      std::vector<float> area(20, 0.0f);
      area[lane] = c.area;
      std::vector<std::uint8_t> bytes(20);
      coverage_bytes(area.data(), area.size(), bytes.data());
      ASSERT_EQ(bytes[lane], c.byte) << c.area << " in lane " << lane;
    }
    std::uint8_t plain = 7;
    coverage_bytes_plain(&c.area, 1, &plain);
    EXPECT_EQ(plain, c.byte) << c.area;
  }
}

// Outlines with cubic curves (which the TrueType reader never gives) fill
// like their shape: a disc of four cubics covers pi r^2 and is symmetric.
TEST(RasterizeOutline, CubicDiscCoversItsArea) {
  const int r = 40, k = 22;  // k = r * 0.5523: the usual cubic circle
  const std::vector<FontVertex> disc{move(r, 0),          cubic(r, k, k, r, 0, r),      cubic(-k, r, -r, k, -r, 0),
                                     cubic(-r, -k, -k, -r, 0, -r), cubic(k, -r, r, -k, r, 0)};
  std::vector<std::uint8_t> bitmap(80 * 80, 0);
  rasterize_outline(disc, {bitmap.data(), bitmap.size(), 80, 80, 80}, 1, 1, 0, 0, -40, -40);
  const double area = std::accumulate(bitmap.begin(), bitmap.end(), 0.0) / 255.0;
  EXPECT_NEAR(area, 3.14159265 * r * r, 0.005 * 3.14159265 * r * r);
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 80; ++x) {
      ASSERT_NEAR(bitmap[static_cast<std::size_t>(y * 80 + x)], bitmap[static_cast<std::size_t>(y * 80 + 79 - x)], 2);
      ASSERT_NEAR(bitmap[static_cast<std::size_t>(y * 80 + x)], bitmap[static_cast<std::size_t>((79 - y) * 80 + x)], 2);
    }
  }
  EXPECT_EQ(bitmap[40 * 80 + 40], 255);
  EXPECT_EQ(bitmap[0], 0);
}

}  // namespace
}  // namespace torvane
