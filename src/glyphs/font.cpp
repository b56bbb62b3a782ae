#include "glyphs/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <algorithm>
#include <limits>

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

FontVertex point_vertex(std::uint8_t type, const FT_Vector& to) {
  FontVertex v;
  v.type = type;
  v.x = to_i16(to.x);
  v.y = to_i16(to.y);
  return v;
}

FontVertex curve_vertex(const FT_Vector& control, const FT_Vector& to) {
  FontVertex v = point_vertex(kVertexCurve, to);
  v.cx = to_i16(control.x);
  v.cy = to_i16(control.y);
  return v;
}

FT_Vector middle(const FT_Vector& a, const FT_Vector& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// The vertices of one contour, points[first..last]; false when the contour is
// malformed (a cubic control point that is not followed by a second one, or
// a contour starting with one).
bool contour_vertices(const FT_Outline& outline, int first, int last, std::vector<FontVertex>& out) {
  const FT_Vector* points = outline.points;
  const auto tag = [&](int i) { return FT_CURVE_TAG(outline.tags[i]); };
  int limit = last;
  FT_Vector start = points[first];
  int at = first;
  if (tag(first) == FT_CURVE_TAG_CUBIC) return false;
  if (tag(first) == FT_CURVE_TAG_CONIC) {
    // The contour starts at its last point when that one is on the curve,
    // else half way between the two control points.
    if (tag(last) == FT_CURVE_TAG_ON) {
      start = points[last];
      --limit;
    } else {
      start = middle(start, points[last]);
    }
    --at;
  }
  out.push_back(point_vertex(kVertexMove, start));
  while (at < limit) {
    ++at;
    switch (tag(at)) {
      case FT_CURVE_TAG_ON:
        out.push_back(point_vertex(kVertexLine, points[at]));
        continue;
      case FT_CURVE_TAG_CONIC: {
        // Consecutive control points have an implied on-curve point half way
        // between them.
        FT_Vector control = points[at];
        for (;;) {
          if (at == limit) {
            // The curve closes the contour.
            out.push_back(curve_vertex(control, start));
            return true;
          }
          ++at;
          if (tag(at) == FT_CURVE_TAG_ON) {
            out.push_back(curve_vertex(control, points[at]));
            break;
          }
          if (tag(at) != FT_CURVE_TAG_CONIC) return false;
          out.push_back(curve_vertex(control, middle(control, points[at])));
          control = points[at];
        }
        continue;
      }
      default: {
        if (at + 1 > limit || tag(at + 1) != FT_CURVE_TAG_CUBIC) return false;
        at += 2;
        FontVertex v = point_vertex(kVertexCubic, at <= limit ? points[at] : start);
        v.cx = to_i16(points[at - 2].x);
        v.cy = to_i16(points[at - 2].y);
        v.cx1 = to_i16(points[at - 1].x);
        v.cy1 = to_i16(points[at - 1].y);
        out.push_back(v);
        if (at > limit) return true;
        continue;
      }
    }
  }
  // Closed with a line back to the start.
  out.push_back(point_vertex(kVertexLine, start));
  return true;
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

std::optional<GlyphBox> TrueTypeFont::glyph_box(std::uint32_t glyph) const {
  if (!load_outline(glyph)) return std::nullopt;
  return outline_box(face_->glyph->outline);
}

GlyphOutline TrueTypeFont::glyph_outline(std::uint32_t glyph) const {
  GlyphOutline out;
  if (!load_outline(glyph)) return out;
  const FT_Outline& ft_outline = face_->glyph->outline;
  out.box = outline_box(ft_outline);
  if (!outline_vertices(ft_outline, out.vertices)) out.vertices.clear();
  return out;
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
  // A move per contour and at most one step per point.
  out.reserve(out.size() + static_cast<std::size_t>(std::max(0, int{outline.n_points})) +
              static_cast<std::size_t>(std::max(0, int{outline.n_contours})));
  int last = -1;
  for (int n = 0; n < outline.n_contours; ++n) {
    const int first = last + 1;
    last = outline.contours[n];
    if (last < first || last >= outline.n_points) return false;
    if (!contour_vertices(outline, first, last, out)) return false;
  }
  return true;
}

}  // namespace torvane
