#pragma once
// The TrueType font reader behind the glyph rasteriser and the menu's text:
// FreeType parses the font and gives glyph indexes, metrics and kerning.
// Unscaled outlines are read from the font's 'glyf' table here, exactly as
// FreeType's loader gives them, which takes a good part of the time of a
// glyph; FreeType loads those this reader leaves to it (outlines of other
// kinds, scaled components, damaged tables). Flattening and filling are ours
// (glyphs/rasterizer.h).
//
// Everything is in font units with y upwards.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "res/byte_cursor.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct FT_Outline_;

namespace torvane {

struct GlyfTables;

// Outline vertex types.
inline constexpr std::uint8_t kVertexMove = 1;
inline constexpr std::uint8_t kVertexLine = 2;
inline constexpr std::uint8_t kVertexCurve = 3;  // quadratic
inline constexpr std::uint8_t kVertexCubic = 4;

// One step of a glyph outline: the end point, the first control point of a
// curve and the second one of a cubic curve. Each move starts a new closed
// contour.
struct FontVertex {
  std::uint8_t type = 0;
  std::int16_t x = 0, y = 0;
  std::int16_t cx = 0, cy = 0;
  std::int16_t cx1 = 0, cy1 = 0;
};

struct GlyphBox {
  std::int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct GlyphOutline {
  std::vector<FontVertex> vertices;
  // None for a glyph without outline data (a space).
  std::optional<GlyphBox> box;
};

// Where font `index` starts in the bytes: 0 for a plain TrueType or OpenType
// file, the collection's entry for a font collection; none when the bytes
// carry none of those signatures or the collection has no such font.
std::optional<std::uint32_t> font_offset_for_index(Bytes bytes, std::int32_t index);

// The control box of a FreeType outline: the smallest box holding all its
// points, control points included (FT_Outline_Get_CBox).
GlyphBox outline_box(const FT_Outline_& outline);
// Appends the vertices of a FreeType outline: what FT_Outline_Decompose
// reports, in its order, without a call per segment. False when the outline
// is malformed; the vertices appended so far stay.
bool outline_vertices(const FT_Outline_& outline, std::vector<FontVertex>& out);

// Read-only once opened, but FreeType loads each glyph into the face's one
// slot: use a font from one thread at a time.
class TrueTypeFont {
 public:
  // Parses font 0 of the bytes (kept by the font). None when the bytes are
  // not a TrueType/OpenType font or collection, FreeType cannot parse them,
  // or the font has no horizontal header.
  static std::unique_ptr<TrueTypeFont> open(std::vector<std::uint8_t> bytes);
  ~TrueTypeFont();
  TrueTypeFont(const TrueTypeFont&) = delete;
  TrueTypeFont& operator=(const TrueTypeFont&) = delete;

  // Ascender and descender of the horizontal header ('hhea').
  std::int16_t ascender() const { return ascender_; }
  std::int16_t descender() const { return descender_; }

  // The glyph of a Unicode code point; 0 when the font maps none.
  std::uint32_t glyph_index(std::uint32_t code_point) const;
  // The advance width; 0 for a glyph the font does not have.
  std::int32_t advance_width(std::uint32_t glyph) const;
  // The kerning of a pair of code points from the 'kern' table; 0 without one.
  std::int32_t kerning(std::uint32_t code_point, std::uint32_t next_code_point) const;
  // The outline and its box; no vertices for an empty or unreadable glyph.
  GlyphOutline glyph_outline(std::uint32_t glyph) const;
  // The same into `out`, whose vertex list keeps its room from one glyph to
  // the next: a caller drawing many glyphs needs no allocation per glyph.
  void glyph_outline(std::uint32_t glyph, GlyphOutline& out) const;

 private:
  TrueTypeFont() = default;
  // Loads the glyph's unscaled outline into the face's slot; false when
  // there is none.
  bool load_outline(std::uint32_t glyph) const;

  std::vector<std::uint8_t> bytes_;
  FT_LibraryRec_* library_ = nullptr;
  FT_FaceRec_* face_ = nullptr;
  std::int16_t ascender_ = 0;
  std::int16_t descender_ = 0;
  // TrueType outlines read without FreeType's glyph loader; null when they
  // are left to it.
  std::unique_ptr<GlyfTables> glyf_;
};

}  // namespace torvane
