#include "glyphs/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "glyphs/local_list.h"

namespace torvane {

namespace {

constexpr std::uint32_t tag(char a, char b, char c, char d) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 8 | static_cast<std::uint8_t>(d);
}

std::int16_t to_i16(FT_Pos v) {
  return static_cast<std::int16_t>(std::clamp<FT_Pos>(v, std::numeric_limits<std::int16_t>::min(),
                                                     std::numeric_limits<std::int16_t>::max()));
}

constexpr FT_Int32 kOutlineFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM;

// Writes vertices into room made for them beforehand, whose fields are 0.
// Coordinates are clamped to 16 bits unless the caller knows that they fit.
template <bool kClamp>
struct VertexWriter {
  FontVertex* next;

  static std::int16_t coordinate(FT_Pos v) {
    if constexpr (kClamp) {
      return to_i16(v);
    } else {
      return static_cast<std::int16_t>(v);
    }
  }
  template <class Point>
  void point(std::uint8_t type, const Point& to) {
    FontVertex& v = *next++;
    v.type = type;
    v.x = coordinate(to.x);
    v.y = coordinate(to.y);
  }
  template <class Point>
  void curve(const Point& control, const FT_Vector& to) {
    FontVertex& v = *next;
    point(kVertexCurve, to);
    v.cx = coordinate(control.x);
    v.cy = coordinate(control.y);
  }
  void cubic(const FT_Vector& control1, const FT_Vector& control2, const FT_Vector& to) {
    FontVertex& v = *next;
    curve(control1, to);
    v.type = kVertexCubic;
    v.cx1 = coordinate(control2.x);
    v.cy1 = coordinate(control2.y);
  }
};

FT_Vector middle(const FT_Vector& a, const FT_Vector& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// A point of a TrueType outline read here. 32 bits hold any coordinate the
// reader makes: a glyph's at most kMaxGlyfPoints steps of at most 2^15 each,
// moved by at most kMaxGlyfDepth component offsets and a left phantom point
// of 17 bits, stay below 2^30 + 2^20.
struct GlyfPoint {
  std::int32_t x, y;
};

FT_Vector middle(const GlyfPoint& a, const GlyfPoint& b) {
  return {(FT_Pos{a.x} + b.x) / 2, (FT_Pos{a.y} + b.y) / 2};
}

// The points, tags and contour ends of an outline, as an FT_Outline has
// them.
template <class Point>
struct OutlineView {
  const Point* points;
  const char* tags;
  const short* contours;
  int n_points;
  int n_contours;
};

// The vertices of one contour, points[first..last]; false when the contour is
// malformed (a cubic control point that is not followed by a second one, or
// a contour starting with one). kTrueType: the tags are only on-curve and
// quadratic control points, as the 'glyf' table has them.
template <bool kTrueType, class Point, class Writer>
bool contour_vertices(const OutlineView<Point>& outline, int first, int last, Writer& out) {
  const Point* points = outline.points;
  const auto tag = [&](int i) {
    if constexpr (kTrueType) {
      return outline.tags[i] == 0 ? FT_CURVE_TAG_CONIC : FT_CURVE_TAG_ON;
    } else {
      return FT_CURVE_TAG(outline.tags[i]);
    }
  };
  int limit = last;
  FT_Vector start{points[first].x, points[first].y};
  int at = first;
  if (tag(first) == FT_CURVE_TAG_CUBIC) return false;
  if (tag(first) == FT_CURVE_TAG_CONIC) {
    // The contour starts at its last point when that one is on the curve,
    // else half way between the two control points.
    if (tag(last) == FT_CURVE_TAG_ON) {
      start = {points[last].x, points[last].y};
      --limit;
    } else {
      start = middle(points[first], points[last]);
    }
    --at;
  }
  out.point(kVertexMove, start);
  while (at < limit) {
    ++at;
    switch (tag(at)) {
      case FT_CURVE_TAG_ON:
        out.point(kVertexLine, points[at]);
        continue;
      case FT_CURVE_TAG_CONIC: {
        // Consecutive control points have an implied on-curve point half way
        // between them.
        Point control = points[at];
        for (;;) {
          if (at == limit) {
            // The curve closes the contour.
            out.curve(control, start);
            return true;
          }
          ++at;
          if (tag(at) == FT_CURVE_TAG_ON) {
            out.curve(control, FT_Vector{points[at].x, points[at].y});
            break;
          }
          if (tag(at) != FT_CURVE_TAG_CONIC) return false;
          out.curve(control, middle(control, points[at]));
          control = points[at];
        }
        continue;
      }
      default: {
        if constexpr (kTrueType) {
          return false;
        } else {
          if (at + 1 > limit || tag(at + 1) != FT_CURVE_TAG_CUBIC) return false;
          at += 2;
          out.cubic(points[at - 2], points[at - 1], at <= limit ? points[at] : start);
          if (at > limit) return true;
          continue;
        }
      }
    }
  }
  // Closed with a line back to the start.
  out.point(kVertexLine, start);
  return true;
}

// The vertices of an outline, appended: what FT_Outline_Decompose reports,
// in its order. False when the outline is malformed; the vertices appended
// so far stay.
template <bool kClamp, bool kTrueType, class Point>
bool write_vertices(const OutlineView<Point>& outline, std::vector<FontVertex>& out) {
  // A move per contour and at most one step per point.
  const std::size_t old_size = out.size();
  out.resize(old_size + static_cast<std::size_t>(std::max(0, int{outline.n_points})) +
             static_cast<std::size_t>(std::max(0, int{outline.n_contours})));
  VertexWriter<kClamp> writer{out.data() + old_size};
  bool ok = true;
  int last = -1;
  for (int n = 0; ok && n < outline.n_contours; ++n) {
    const int first = last + 1;
    last = outline.contours[n];
    ok = first <= last && last < outline.n_points && contour_vertices<kTrueType>(outline, first, last, writer);
  }
  out.resize(static_cast<std::size_t>(writer.next - out.data()));
  return ok;
}

}  // namespace

// The tables a TrueType outline is read from, as FreeType sees them.
struct GlyfTables {
  std::vector<std::uint8_t> loca;
  std::vector<std::uint8_t> glyf;
  std::vector<std::uint8_t> hmtx;
  bool long_offsets = false;
  std::uint32_t glyph_count = 0;
  std::uint32_t hmetric_count = 0;
};

namespace {

// Simple glyph point flags.
constexpr std::uint8_t kOnCurve = 0x01;
constexpr std::uint8_t kXShort = 0x02;
constexpr std::uint8_t kYShort = 0x04;
constexpr std::uint8_t kRepeat = 0x08;
constexpr std::uint8_t kXSameOrPositive = 0x10;
constexpr std::uint8_t kYSameOrPositive = 0x20;
// Composite glyph component flags.
constexpr std::uint16_t kArgsAreWords = 0x0001;
constexpr std::uint16_t kArgsAreOffsets = 0x0002;
constexpr std::uint16_t kHasScale = 0x0008;
constexpr std::uint16_t kMoreComponents = 0x0020;
constexpr std::uint16_t kHasXYScale = 0x0040;
constexpr std::uint16_t kHas2x2 = 0x0080;
constexpr std::uint16_t kUseMyMetrics = 0x0200;

// Components nest at most this deep here; deeper ones go to FreeType.
constexpr int kMaxGlyfDepth = 8;
// A glyph whose components take more loads than this (composites of
// composites, each of many components, grow with every level) gets no
// outline: FreeType's loader would take the same path through all of them.
constexpr int kMaxGlyfLoads = 1024;
// FreeType's limit on an outline's points, its four phantom points
// included.
constexpr std::size_t kMaxGlyfPoints = 0x7FFF - 4;

// A TrueType outline under construction: points, their tags and the
// contour ends, as in an FT_Outline.
struct GlyfOutline {
  LocalList<GlyfPoint, 512> points;
  LocalList<char, 512> tags;
  LocalList<short, 64> contours;
};

// The smallest box holding some points; empty (x0 > x1) before the first.
struct PointBox {
  FT_Pos x0 = std::numeric_limits<FT_Pos>::max(), y0 = std::numeric_limits<FT_Pos>::max();
  FT_Pos x1 = std::numeric_limits<FT_Pos>::min(), y1 = std::numeric_limits<FT_Pos>::min();

  // Takes in another box moved by (dx, dy).
  void add(const PointBox& b, FT_Pos dx, FT_Pos dy) {
    x0 = std::min(x0, b.x0 + dx);
    y0 = std::min(y0, b.y0 + dy);
    x1 = std::max(x1, b.x1 + dx);
    y1 = std::max(y1, b.y1 + dy);
  }
};

// The box of count points (at least one).
PointBox exact_points_box(const GlyfPoint* points, std::size_t count) {
  std::int32_t x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
  for (std::size_t i = 1; i < count; ++i) {
    x0 = std::min(x0, points[i].x);
    y0 = std::min(y0, points[i].y);
    x1 = std::max(x1, points[i].x);
    y1 = std::max(y1, points[i].y);
  }
  return {x0, y0, x1, y1};
}

// The same, which point by point takes a good part of a glyph's reading:
// with SSE2 the box of the coordinates saturated to 16 bits, four points at
// a time, which is the box itself unless a side lies at a 16-bit limit.
PointBox points_box(const GlyfPoint* points, std::size_t count) {
#if defined(__SSE2__)
  static_assert(sizeof(GlyfPoint) == 8);
  __m128i low = _mm_set1_epi16(std::numeric_limits<std::int16_t>::max());
  __m128i high = _mm_set1_epi16(std::numeric_limits<std::int16_t>::min());
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    // x, y of four points.
    const __m128i v = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(points + i)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(points + i + 2)));
    low = _mm_min_epi16(low, v);
    high = _mm_max_epi16(high, v);
  }
  for (; i < count; ++i) {
    // The point in every lane.
    const __m128i p = _mm_shuffle_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(points + i)), 0x44);
    const __m128i v = _mm_packs_epi32(p, p);
    low = _mm_min_epi16(low, v);
    high = _mm_max_epi16(high, v);
  }
  // Lanes 0 and 1 take the smallest (largest) x and y of all lanes.
  low = _mm_min_epi16(low, _mm_shuffle_epi32(low, 0x4E));
  low = _mm_min_epi16(low, _mm_shuffle_epi32(low, 0xB1));
  high = _mm_max_epi16(high, _mm_shuffle_epi32(high, 0x4E));
  high = _mm_max_epi16(high, _mm_shuffle_epi32(high, 0xB1));
  const auto lows = static_cast<std::uint32_t>(_mm_cvtsi128_si32(low));
  const auto highs = static_cast<std::uint32_t>(_mm_cvtsi128_si32(high));
  const PointBox box{static_cast<std::int16_t>(lows & 0xFFFF), static_cast<std::int16_t>(lows >> 16),
                     static_cast<std::int16_t>(highs & 0xFFFF), static_cast<std::int16_t>(highs >> 16)};
  constexpr FT_Pos kMin = std::numeric_limits<std::int16_t>::min();
  constexpr FT_Pos kMax = std::numeric_limits<std::int16_t>::max();
  if (box.x0 > kMin && box.y0 > kMin && box.x1 < kMax && box.y1 < kMax) return box;
#endif
  return exact_points_box(points, count);
}

enum class GlyfRead {
  outline,   // points were added
  empty,     // the glyph has no points
  freetype,  // something this reader does not take on: FreeType decides
  refused,   // too many component loads: no outline
};

// Reads one glyph's points, the box of those points, and the x of its left
// phantom point (its box's xMin less its left side bearing, or that of the
// component whose metrics it uses), as FreeType's TrueType loader does for
// an unscaled, unhinted glyph. Whatever FreeType treats in a way this reader does not repeat
// (point matching, scaled components, damaged tables) is left to FreeType.
class GlyfReader {
 public:
  GlyfReader(const GlyfTables& tables, GlyfOutline& out) : t_(tables), out_(out) {}

  GlyfRead read(std::uint32_t glyph, int depth, FT_Pos& left_x, PointBox& box) {
    if (++loads_ > kMaxGlyfLoads) return GlyfRead::refused;
    if (glyph >= t_.glyph_count) return GlyfRead::freetype;
    // The record's place in 'glyf', from this glyph's entry and the next
    // in 'loca', and the record's first fields: read after one check each
    // rather than through a cursor, for they are read for every glyph.
    std::uint64_t start = 0, end = 0;
    const std::uint64_t entry = t_.long_offsets ? 4 : 2;
    if (t_.loca.size() < entry * (std::uint64_t{glyph} + 2)) return GlyfRead::freetype;
    const std::uint8_t* const loca = t_.loca.data() + entry * glyph;
    if (t_.long_offsets) {
      start = std::uint64_t{be16(loca)} << 16 | be16(loca + 2);
      end = std::uint64_t{be16(loca + 4)} << 16 | be16(loca + 6);
    } else {
      start = 2 * std::uint64_t{be16(loca)};
      end = 2 * std::uint64_t{be16(loca + 2)};
    }
    if (start > end || end > t_.glyf.size()) return GlyfRead::freetype;
    if (start == end) return GlyfRead::empty;
    // The glyph's record, which the checks above keep inside the table:
    // the number of contours, xMin, and yMin, xMax and yMax, which are not
    // read for the box is taken from the points.
    if (end - start < 10) return GlyfRead::freetype;
    const Bytes record = Bytes(t_.glyf).subspan(start, end - start);
    const auto contours = static_cast<std::int16_t>(be16(record.data()));
    const auto x_min = static_cast<std::int16_t>(be16(record.data() + 2));
    ByteCursor c(record, 10);
    left_x = FT_Pos{x_min} - left_side_bearing(glyph);
    if (contours == 0) return GlyfRead::empty;
    if (contours > 0) return read_simple(c, contours, box) ? GlyfRead::outline : GlyfRead::freetype;
    if (contours != -1 || depth >= kMaxGlyfDepth) return GlyfRead::freetype;
    return read_composite(c, depth, left_x, box);
  }

 private:
  // The left side bearing as FreeType reads it from 'hmtx': past the long
  // metrics from the bearing list, 0 past the table's end.
  FT_Pos left_side_bearing(std::uint32_t glyph) const {
    const std::uint64_t at = glyph < t_.hmetric_count ? 4 * std::uint64_t{glyph} + 2
                                                      : 4 * std::uint64_t{t_.hmetric_count} +
                                                            2 * (std::uint64_t{glyph} - t_.hmetric_count);
    if (at > t_.hmtx.size() || t_.hmtx.size() - at < 2) return 0;
    return static_cast<std::int16_t>(be16(t_.hmtx.data() + at));
  }

  // The big-endian word at p.
  static std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

  bool read_simple(ByteCursor& c, int contours, PointBox& box) {
    const std::size_t base = out_.points.size();
    if (contours >= 0xFFF || !c.has(2 * (static_cast<std::uint64_t>(contours) + 1))) return false;
    // The contour ends, which the check above keeps inside the record.
    const std::uint8_t* const ends = c.data().data() + c.pos();
    c.skip(2 * static_cast<std::uint64_t>(contours));
    int previous = -1;
    for (int i = 0; i < contours; ++i) {
      const int last = static_cast<std::int16_t>(be16(ends + 2 * i));
      if (last <= previous) return false;
      previous = last;
      if (base + static_cast<std::size_t>(last) >= kMaxGlyfPoints) return false;
      out_.contours.emplace_back() = static_cast<short>(base + static_cast<std::size_t>(last));
    }
    const std::size_t count = static_cast<std::size_t>(previous) + 1;
    const std::uint16_t instructions = c.u16be();
    if (!c.skip(instructions)) return false;
    return read_points(c, count, box);
  }

  // The bytes of one coordinate's step from the point before: a byte whose
  // sign is in the flags, none (the same coordinate) or a signed word.
  template <std::uint8_t kShort, std::uint8_t kSame>
  static std::size_t step_bytes(std::uint8_t flag) {
    return (flag & kShort) ? 1 : ((flag & kSame) ? 0 : 2);
  }

  // One coordinate's step, whose bytes start at `at` (a byte more than the
  // step takes is there to read), and where the next one starts. No branch
  // on the kind of a step: the flags of a glyph's points come in no pattern.
  template <std::uint8_t kShort, std::uint8_t kSame>
  static FT_Pos step(std::uint8_t flag, const std::uint8_t*& at) {
    const FT_Pos byte = at[0];
    const FT_Pos word = static_cast<std::int16_t>((at[0] << 8) | at[1]);
    const bool is_short = (flag & kShort) != 0, same = (flag & kSame) != 0;
    at += step_bytes<kShort, kSame>(flag);
    return is_short ? (same ? byte : -byte) : (same ? 0 : word);
  }

  // The flags and coordinates of `count` points (at least one), and their
  // box.
  bool read_points(ByteCursor& cursor, std::size_t count, PointBox& box) {
    // The rest of the glyph's record, read without a check per byte: the
    // flags, the x steps and the y steps must end within the record, or
    // the glyph is damaged. Past the record there must be room for every
    // step the flags can ask for, and a byte more, so that no read leaves
    // the bytes: the table's bytes after the record where it has that many,
    // else those of a copy padded with zeros.
    const Bytes rest = cursor.bytes(cursor.remaining());
    const std::size_t room = 4 * count + 1;
    const std::uint8_t* bytes = rest.data();
    LocalList<std::uint8_t, 1024> padded;
    const auto record_end = static_cast<std::size_t>(rest.data() + rest.size() - t_.glyf.data());
    if (t_.glyf.size() - record_end < room) {
      std::uint8_t* const copy = padded.extend(rest.size() + room);
      std::copy(rest.begin(), rest.end(), copy);
      std::memset(copy + rest.size(), 0, room);
      bytes = copy;
    }
    const std::uint8_t* const end = bytes + rest.size();

    GlyfPoint* const points = out_.points.extend(count);
    char* const tags = out_.tags.extend(count);
    const std::uint8_t* at = bytes;
    for (std::size_t i = 0; i < count;) {
      if (end - at < 1) return false;
      const std::uint8_t flag = *at++;
      tags[i++] = static_cast<char>(flag);
      if (flag & kRepeat) {
        if (end - at < 1) return false;
        const std::size_t repeat = *at++;
        if (repeat > count - i) return false;
        std::memset(tags + i, flag, repeat);
        i += repeat;
      }
    }
    std::int32_t x = 0;
    for (std::size_t i = 0; i < count; ++i) {
      x += static_cast<std::int32_t>(step<kXShort, kXSameOrPositive>(static_cast<std::uint8_t>(tags[i]), at));
      points[i].x = x;
    }
    if (at > end) return false;
    std::int32_t y = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const auto flag = static_cast<std::uint8_t>(tags[i]);
      y += static_cast<std::int32_t>(step<kYShort, kYSameOrPositive>(flag, at));
      points[i].y = y;
      tags[i] = static_cast<char>(flag & kOnCurve);
    }
    if (at > end) return false;
    box = points_box(points, count);
    return true;
  }

  struct Component {
    std::uint16_t flags = 0;
    std::uint16_t glyph = 0;
    FT_Pos dx = 0, dy = 0;
  };

  GlyfRead read_composite(ByteCursor& c, int depth, FT_Pos& left_x, PointBox& box) {
    LocalList<Component, 16> components;
    std::uint16_t flags = 0;
    do {
      Component& k = components.emplace_back();
      flags = k.flags = c.u16be();
      k.glyph = c.u16be();
      // Point matching and scaled components stay with FreeType.
      if (!(flags & kArgsAreOffsets) || (flags & (kHasScale | kHasXYScale | kHas2x2))) return GlyfRead::freetype;
      if (flags & kArgsAreWords) {
        k.dx = static_cast<std::int16_t>(c.u16be());
        k.dy = static_cast<std::int16_t>(c.u16be());
      } else {
        k.dx = c.i8();
        k.dy = c.i8();
      }
      if (!c.ok()) return GlyfRead::freetype;
    } while (flags & kMoreComponents);

    const std::size_t first = out_.points.size();
    for (std::size_t n = 0; n < components.size(); ++n) {
      const Component& k = components[n];
      const std::size_t base = out_.points.size();
      FT_Pos component_left_x = 0;
      PointBox component_box;
      const GlyfRead r = read(k.glyph, depth + 1, component_left_x, component_box);
      if (r == GlyfRead::freetype || r == GlyfRead::refused) return r;
      if (k.flags & kUseMyMetrics) {
        if (r == GlyfRead::empty) return GlyfRead::freetype;
        left_x = component_left_x;
      }
      if (r == GlyfRead::outline) box.add(component_box, k.dx, k.dy);
      if (k.dx != 0 || k.dy != 0) {
        for (std::size_t i = base; i < out_.points.size(); ++i) {
          out_.points[i].x += static_cast<std::int32_t>(k.dx);
          out_.points[i].y += static_cast<std::int32_t>(k.dy);
        }
      }
    }
    return out_.points.size() > first ? GlyfRead::outline : GlyfRead::empty;
  }

  const GlyfTables& t_;
  GlyfOutline& out_;
  int loads_ = 0;
};

// The tables of a TrueType font whose outlines can be read here, or null for
// one whose are left to FreeType: a variation or "tricky" font, or one whose
// 'loca' table FreeType would have to mend.
std::unique_ptr<GlyfTables> glyf_tables(FT_Face face) {
  if (FT_HAS_MULTIPLE_MASTERS(face) || FT_IS_TRICKY(face) || face->num_glyphs <= 0) return nullptr;
  const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  if (head == nullptr || hhea == nullptr) return nullptr;
  auto tables = std::make_unique<GlyfTables>();
  const auto load = [&](std::uint32_t name, std::vector<std::uint8_t>& out) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, name, 0, nullptr, &length) != 0 || length == 0) return false;
    out.resize(length);
    return FT_Load_Sfnt_Table(face, name, 0, out.data(), &length) == 0 && length == out.size();
  };
  if (!load(tag('l', 'o', 'c', 'a'), tables->loca) || !load(tag('g', 'l', 'y', 'f'), tables->glyf) ||
      !load(tag('h', 'm', 't', 'x'), tables->hmtx)) {
    return nullptr;
  }
  tables->long_offsets = head->Index_To_Loc_Format != 0;
  tables->glyph_count = static_cast<std::uint32_t>(face->num_glyphs);
  tables->hmetric_count = hhea->number_Of_HMetrics;
  const std::uint64_t locations = std::uint64_t{tables->glyph_count} + 1;
  const std::uint64_t loca_size = tables->long_offsets ? 4 * locations : 2 * locations;
  const std::uint64_t loca_limit = tables->long_offsets ? 0x40000 : 0x20000;
  if (tables->loca.size() != loca_size || loca_size >= loca_limit) return nullptr;
  if (tables->hmetric_count == 0 || 4 * std::uint64_t{tables->hmetric_count} > tables->hmtx.size()) return nullptr;
  return tables;
}

}  // namespace

std::optional<std::uint32_t> font_offset_for_index(Bytes bytes, std::int32_t index) {
  ByteCursor c(bytes);
  const std::uint32_t signature = c.u32be();
  if (!c.ok()) return std::nullopt;
  if (signature == 0x00010000u || signature == tag('t', 'r', 'u', 'e') || signature == tag('O', 'T', 'T', 'O') ||
      signature == tag('1', '\0', '\0', '\0')) {
    if (index == 0) return 0u;
    return std::nullopt;
  }
  if (signature != tag('t', 't', 'c', 'f') || index < 0) return std::nullopt;
  const std::uint32_t version = c.u32be();
  if (version != 0x00010000u && version != 0x00020000u) return std::nullopt;
  const std::uint32_t count = c.u32be();
  if (!c.ok() || static_cast<std::uint32_t>(index) >= count) return std::nullopt;
  c.skip(4 * static_cast<std::uint64_t>(index));
  const std::uint32_t offset = c.u32be();
  if (!c.ok()) return std::nullopt;
  return offset;
}

std::unique_ptr<TrueTypeFont> TrueTypeFont::open(std::vector<std::uint8_t> bytes) {
  const std::optional<std::uint32_t> offset = font_offset_for_index(bytes, 0);
  if (!offset || *offset >= bytes.size()) return nullptr;
  std::unique_ptr<TrueTypeFont> font(new TrueTypeFont());
  font->bytes_ = std::move(bytes);
  if (FT_Init_FreeType(&font->library_) != 0) {
    font->library_ = nullptr;
    return nullptr;
  }
  if (FT_New_Memory_Face(font->library_, font->bytes_.data(), static_cast<FT_Long>(font->bytes_.size()), 0,
                         &font->face_) != 0) {
    font->face_ = nullptr;
    return nullptr;
  }
  if (!FT_IS_SFNT(font->face_)) return nullptr;
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(font->face_, FT_SFNT_HHEA));
  if (hhea == nullptr) return nullptr;
  font->ascender_ = hhea->Ascender;
  font->descender_ = hhea->Descender;
  font->glyf_ = glyf_tables(font->face_);
  return font;
}

TrueTypeFont::~TrueTypeFont() {
  if (face_ != nullptr) FT_Done_Face(face_);
  if (library_ != nullptr) FT_Done_FreeType(library_);
}

std::uint32_t TrueTypeFont::glyph_index(std::uint32_t code_point) const {
  return FT_Get_Char_Index(face_, code_point);
}

std::int32_t TrueTypeFont::advance_width(std::uint32_t glyph) const {
  FT_Fixed advance = 0;
  if (FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return 0;
  return static_cast<std::int32_t>(std::clamp<FT_Fixed>(advance, std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max()));
}

std::int32_t TrueTypeFont::kerning(std::uint32_t code_point, std::uint32_t next_code_point) const {
  if (!FT_HAS_KERNING(face_)) return 0;
  FT_Vector k{0, 0};
  if (FT_Get_Kerning(face_, glyph_index(code_point), glyph_index(next_code_point), FT_KERNING_UNSCALED, &k) != 0) {
    return 0;
  }
  return static_cast<std::int32_t>(std::clamp<FT_Pos>(k.x, std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max()));
}

bool TrueTypeFont::load_outline(std::uint32_t glyph) const {
  if (FT_Load_Glyph(face_, glyph, kOutlineFlags) != 0) return false;
  const FT_GlyphSlot slot = face_->glyph;
  return slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0 && slot->outline.n_contours > 0;
}

GlyphOutline TrueTypeFont::glyph_outline(std::uint32_t glyph) const {
  GlyphOutline out;
  glyph_outline(glyph, out);
  return out;
}

void TrueTypeFont::glyph_outline(std::uint32_t glyph, GlyphOutline& out) const {
  out.vertices.clear();
  out.box.reset();
  if (glyf_) {
    GlyfOutline outline;
    FT_Pos left_x = 0;
    PointBox box;
    const GlyfRead r = GlyfReader(*glyf_, outline).read(glyph, 0, left_x, box);
    if (r == GlyfRead::empty || r == GlyfRead::refused) return;
    if (r == GlyfRead::outline) {
      // The outline's origin is the left phantom point.
      if (left_x != 0) {
        for (GlyfPoint& p : outline.points.span()) p.x -= static_cast<std::int32_t>(left_x);
        box.x0 -= left_x;
        box.x1 -= left_x;
      }
      const OutlineView<GlyfPoint> view{outline.points.data(), outline.tags.data(), outline.contours.data(),
                                        static_cast<int>(outline.points.size()),
                                        static_cast<int>(outline.contours.size())};
      out.box = GlyphBox{to_i16(box.x0), to_i16(box.y0), to_i16(box.x1), to_i16(box.y1)};
      // Every point lies in the box, and so does every point between two of
      // them: when the box fits 16 bits, no coordinate needs clamping.
      const bool fits = box.x0 == out.box->x0 && box.y0 == out.box->y0 && box.x1 == out.box->x1 &&
                        box.y1 == out.box->y1;
      const bool ok =
          fits ? write_vertices<false, true>(view, out.vertices) : write_vertices<true, true>(view, out.vertices);
      if (!ok) out.vertices.clear();
      return;
    }
  }
  if (!load_outline(glyph)) return;
  const FT_Outline& ft_outline = face_->glyph->outline;
  out.box = outline_box(ft_outline);
  if (!outline_vertices(ft_outline, out.vertices)) out.vertices.clear();
}

GlyphBox outline_box(const FT_Outline_& outline) {
  if (outline.n_points <= 0) return {};
  FT_Pos x0 = outline.points[0].x, x1 = x0, y0 = outline.points[0].y, y1 = y0;
  for (int i = 1; i < outline.n_points; ++i) {
    const FT_Vector& p = outline.points[i];
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {to_i16(x0), to_i16(y0), to_i16(x1), to_i16(y1)};
}

bool outline_vertices(const FT_Outline_& outline, std::vector<FontVertex>& out) {
  return write_vertices<true, false>(
      OutlineView<FT_Vector>{outline.points, outline.tags, outline.contours, outline.n_points, outline.n_contours},
      out);
}

}  // namespace torvane
