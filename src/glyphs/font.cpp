#include "glyphs/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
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

// FT_Outline_Decompose's callbacks append to a vertex list.
FontVertex point_vertex(std::uint8_t type, const FT_Vector* to) {
  FontVertex v;
  v.type = type;
  v.x = to_i16(to->x);
  v.y = to_i16(to->y);
  return v;
}

int move_to(const FT_Vector* to, void* user) {
  static_cast<std::vector<FontVertex>*>(user)->push_back(point_vertex(kVertexMove, to));
  return 0;
}

int line_to(const FT_Vector* to, void* user) {
  static_cast<std::vector<FontVertex>*>(user)->push_back(point_vertex(kVertexLine, to));
  return 0;
}

int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
  FontVertex v = point_vertex(kVertexCurve, to);
  v.cx = to_i16(control->x);
  v.cy = to_i16(control->y);
  static_cast<std::vector<FontVertex>*>(user)->push_back(v);
  return 0;
}

int cubic_to(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
  FontVertex v = point_vertex(kVertexCubic, to);
  v.cx = to_i16(control1->x);
  v.cy = to_i16(control1->y);
  v.cx1 = to_i16(control2->x);
  v.cy1 = to_i16(control2->y);
  static_cast<std::vector<FontVertex>*>(user)->push_back(v);
  return 0;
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
  FT_BBox cbox;
  FT_Outline_Get_CBox(&face_->glyph->outline, &cbox);
  return GlyphBox{to_i16(cbox.xMin), to_i16(cbox.yMin), to_i16(cbox.xMax), to_i16(cbox.yMax)};
}

GlyphOutline TrueTypeFont::glyph_outline(std::uint32_t glyph) const {
  GlyphOutline out;
  if (!load_outline(glyph)) return out;
  FT_BBox cbox;
  FT_Outline_Get_CBox(&face_->glyph->outline, &cbox);
  out.box = GlyphBox{to_i16(cbox.xMin), to_i16(cbox.yMin), to_i16(cbox.xMax), to_i16(cbox.yMax)};
  static const FT_Outline_Funcs funcs{move_to, line_to, conic_to, cubic_to, 0, 0};
  const FT_Outline& ft_outline = face_->glyph->outline;
  // A move per contour and at most one step per point.
  out.vertices.reserve(static_cast<std::size_t>(ft_outline.n_points) + static_cast<std::size_t>(ft_outline.n_contours));
  if (FT_Outline_Decompose(&face_->glyph->outline, &funcs, &out.vertices) != 0) out.vertices.clear();
  return out;
}

}  // namespace torvane
