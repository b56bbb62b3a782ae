/*
 * Assembles sfnt font files from a FontSpec. Each table is built in its own ByteWriter and kept as
 * a tag and bytes pair; the pairs are sorted by tag and written behind a table directory with
 * checksums and 4-byte-aligned offsets. Outlines go into 'glyf' and 'loca' through glyph_bytes or,
 * for a cubic spec, into 'CFF ' charstrings through cff_table. points_box supplies the bounding
 * boxes used by head, hhea, hmtx and the glyph records. The small_* functions build the fixture
 * specs that tests hand to truetype_bytes.
 */
#include "support/font_writer.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <utility>

#include "support/bytes.h"

namespace torvane::test {
namespace {

using Table = std::pair<std::string, std::vector<std::uint8_t>>;

// Search range, entry selector and range shift of a binary-searched array.
void search_fields(ByteWriter& w, std::uint16_t count, std::uint16_t unit) {
  // power is the largest power of two not above count: 9 cmap segments of 2 bytes give the fields
  // 16, 3 and 2.
  const std::uint16_t power = count == 0 ? 1 : static_cast<std::uint16_t>(std::bit_floor(count));
  w.u16be(static_cast<std::uint16_t>(power * unit));
  w.u16be(static_cast<std::uint16_t>(std::countr_zero(power)));
  w.u16be(static_cast<std::uint16_t>((count - power) * unit));
}

// Keeps the low 16 bits in two's complement, so -1 is written as 0xFFFF.
void i16be(ByteWriter& w, std::int32_t v) { w.u16be(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))); }

struct Box {
  std::int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The box of a glyph's points, those of its components moved by their
// offsets; none for a glyph without points.
std::optional<Box> points_box(const FontSpec& spec, const FontGlyphSpec& g, int depth = 0) {
  std::optional<Box> b;
  const auto add = [&](std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    // The box starts inverted at the first point, so the first min and max take that point's
    // values.
    if (!b) b = Box{32767, 32767, -32768, -32768};
    b->x0 = static_cast<std::int16_t>(std::min<std::int32_t>(b->x0, x0));
    b->y0 = static_cast<std::int16_t>(std::min<std::int32_t>(b->y0, y0));
    b->x1 = static_cast<std::int16_t>(std::max<std::int32_t>(b->x1, x1));
    b->y1 = static_cast<std::int16_t>(std::max<std::int32_t>(b->y1, y1));
  };
  for (const auto& contour : g.contours) {
    for (const FontPointSpec& p : contour) add(p.x, p.y, p.x, p.y);
  }
  for (const FontComponentSpec& c : g.components) {
    // Components naming a glyph past the end are ignored, and recursion stops past depth 8, so a
    // glyph that lists itself still ends.
    if (c.glyph >= spec.glyphs.size() || depth > 8) continue;
    if (const auto part = points_box(spec, spec.glyphs[c.glyph], depth + 1)) {
      add(part->x0 + c.dx, part->y0 + c.dy, part->x1 + c.dx, part->y1 + c.dy);
    }
  }
  return b;
}

// A glyph with no points, even through its components, gets the zero box.
Box box_of(const FontSpec& spec, const FontGlyphSpec& g) { return points_box(spec, g).value_or(Box{}); }

std::vector<std::uint8_t> composite_bytes(const FontGlyphSpec& g, const Box& b) {
  constexpr std::uint16_t kArgsAreWords = 0x0001, kArgsAreOffsets = 0x0002, kMoreComponents = 0x0020,
                          kUseMyMetrics = 0x0200;
  ByteWriter w;
  // A contour count of -1 marks a composite glyph.
  i16be(w, -1);
  i16be(w, b.x0), i16be(w, b.y0), i16be(w, b.x1), i16be(w, b.y1);
  for (std::size_t i = 0; i < g.components.size(); ++i) {
    const FontComponentSpec& c = g.components[i];
    // Each component stores signed 16-bit x and y offsets; all but the last set the
    // more-components flag, and no instructions follow.
    std::uint16_t flags = kArgsAreWords | kArgsAreOffsets;
    if (i + 1 < g.components.size()) flags |= kMoreComponents;
    if (c.use_my_metrics) flags |= kUseMyMetrics;
    w.u16be(flags).u16be(c.glyph);
    i16be(w, c.dx), i16be(w, c.dy);
  }
  while (w.size() % 4 != 0) w.u8(0);
  return w.bytes();
}

std::vector<std::uint8_t> glyph_bytes(const FontSpec& spec, const FontGlyphSpec& g) {
  ByteWriter w;
  // Components take precedence over contours; a glyph with neither has no bytes, which makes its
  // two 'loca' entries equal.
  if (!g.components.empty()) return composite_bytes(g, box_of(spec, g));
  if (g.contours.empty()) return {};
  const Box b = box_of(spec, g);
  i16be(w, static_cast<std::int32_t>(g.contours.size()));
  i16be(w, b.x0), i16be(w, b.y0), i16be(w, b.x1), i16be(w, b.y1);
  std::uint16_t end = 0;
  for (const auto& contour : g.contours) {
    end = static_cast<std::uint16_t>(end + contour.size());
    // endPtsOfContours are running point totals minus one: contours of 4 and 4 points end at 3 and
    // 7.
    w.u16be(static_cast<std::uint16_t>(end - 1));
  }
  w.u16be(0);  // no instructions
  for (const auto& contour : g.contours) {
    // Flag 1 alone marks an on-curve point; with no short-vector or same bits, every coordinate is
    // a full 16-bit delta, one flag per point and no repeats.
    for (const FontPointSpec& p : contour) w.u8(p.on_curve ? 1 : 0);  // 16-bit deltas follow
  }
  std::int32_t last = 0;
  for (const auto& contour : g.contours) {
    // Each x is a delta from the previous point across all contours, starting at 0; std::exchange
    // returns the old value as it stores the new: x values 50, 50, 450 become 50, 0, 400.
    for (const FontPointSpec& p : contour) i16be(w, p.x - std::exchange(last, p.x));
  }
  // y deltas restart from 0 in their own array.
  last = 0;
  for (const auto& contour : g.contours) {
    for (const FontPointSpec& p : contour) i16be(w, p.y - std::exchange(last, p.y));
  }
  while (w.size() % 4 != 0) w.u8(0);
  // The padding keeps the record a multiple of 4 bytes, so the halved offsets in the short 'loca'
  // stay exact.
  return w.bytes();
}

// A number of a Type 2 charstring.
void charstring_number(ByteWriter& w, std::int32_t v) {
  // One byte v + 139 covers -107 to 107; two-byte forms cover ±108 to ±1131; anything else takes
  // operator 28 and a 16-bit value.
  if (v >= -107 && v <= 107) {
    w.u8(static_cast<std::uint8_t>(v + 139));
  } else if (v >= 108 && v <= 1131) {
    // 500 leaves 392 after subtracting 108, so its bytes are 248 and 136.
    w.u8(static_cast<std::uint8_t>(247 + ((v - 108) >> 8))).u8(static_cast<std::uint8_t>((v - 108) & 0xFF));
  } else if (v >= -1131 && v <= -108) {
    w.u8(static_cast<std::uint8_t>(251 + ((-v - 108) >> 8))).u8(static_cast<std::uint8_t>((-v - 108) & 0xFF));
  } else {
    w.u8(28);
    i16be(w, v);
  }
}

// The Type 2 charstring of a glyph: its advance (the nominal width is 0),
// then per contour a move to its first point, lines to points on the curve
// and a cubic curve for two points off it, ended by the next on-curve point
// or the contour's start.
std::vector<std::uint8_t> charstring(const FontGlyphSpec& g) {
  constexpr std::uint8_t kRlineto = 5, kRrcurveto = 8, kEndchar = 14, kRmoveto = 21;
  ByteWriter w;
  // With nominalWidthX 0, the leading number is the advance itself.
  charstring_number(w, g.advance);
  std::int32_t x = 0, y = 0;
  // x and y follow the current point across contours, so each contour's moveto is relative to
  // where the previous one ended.
  const auto to = [&](const FontPointSpec& p) {
    charstring_number(w, p.x - x);
    charstring_number(w, p.y - y);
    x = p.x, y = p.y;
  };
  for (const auto& contour : g.contours) {
    to(contour[0]);
    w.u8(kRmoveto);
    for (std::size_t i = 1; i < contour.size();) {
      if (contour[i].on_curve) {
        to(contour[i++]);
        w.u8(kRlineto);
        continue;
      }
      // An off-curve point and the one after it are the two controls; the next point, or the
      // contour's first at the end, is the curve's end; i skips all three.
      to(contour[i]);
      to(contour[i + 1]);
      to(i + 2 < contour.size() ? contour[i + 2] : contour[0]);
      w.u8(kRrcurveto);
      i += 3;
    }
  }
  // Contours are left open, as CFF closes each back to its moveto point.
  return w.u8(kEndchar).bytes();
}

// A CFF INDEX of the items with offsets of `offset_size` bytes.
void cff_index(ByteWriter& w, const std::vector<std::vector<std::uint8_t>>& items, std::uint8_t offset_size) {
  // An empty INDEX is its 2-byte count alone, with no offset size or offsets.
  w.u16be(static_cast<std::uint16_t>(items.size()));
  if (items.empty()) return;
  w.u8(offset_size);
  // count + 1 offsets, starting at 1, each big-endian in offset_size bytes: items of 3 and 5 bytes
  // give 1, 4 and 9.
  std::uint32_t offset = 1;
  for (std::size_t i = 0; i <= items.size(); ++i) {
    for (int b = offset_size - 1; b >= 0; --b) w.u8(static_cast<std::uint8_t>(offset >> (8 * b)));
    if (i < items.size()) offset += static_cast<std::uint32_t>(items[i].size());
  }
  for (const auto& item : items) w.raw(item);
}

// The 'CFF ' table: one font whose charstrings follow the glyph order, the
// default charset and matrix (1000 units per em), a Private DICT of widths 0.
std::vector<std::uint8_t> cff_table(const FontSpec& spec) {
  constexpr std::uint8_t kCharStrings = 17, kPrivate = 18, kDefaultWidth = 20, kNominalWidth = 21, kInt32 = 29;
  std::vector<std::vector<std::uint8_t>> charstrings;
  for (const FontGlyphSpec& g : spec.glyphs) charstrings.push_back(charstring(g));
  ByteWriter strings;
  cff_index(strings, charstrings, 4);
  // 139 encodes 0 in a DICT, setting defaultWidthX and nominalWidthX to 0.
  const std::vector<std::uint8_t> private_dict{139, kDefaultWidth, 139, kNominalWidth};

  // Header, Name INDEX, Top DICT INDEX (one DICT of 17 bytes), String and
  // Global Subr INDEXes (empty), then the charstrings.
  const std::vector<std::uint8_t> name{'S', 'm', 'a', 'l', 'l'};
  // 4 header bytes, Name INDEX 5 + 5, Top DICT INDEX 5 + 17, two empty INDEXes of 2 each: the
  // charstrings start at byte 38.
  const std::uint32_t charstrings_at = 4 + (5 + 5) + (5 + 17) + 2 + 2;
  const std::uint32_t private_at = charstrings_at + static_cast<std::uint32_t>(strings.size());
  ByteWriter top;
  // Operator 29 takes 4-byte operands, so the Top DICT stays 17 bytes whatever the offsets: 6 for
  // CharStrings, 11 for Private's size and offset.
  top.u8(kInt32).u32be(charstrings_at).u8(kCharStrings);
  top.u8(kInt32).u32be(static_cast<std::uint32_t>(private_dict.size())).u8(kInt32).u32be(private_at).u8(kPrivate);
  ByteWriter w;
  // Header: version 1.0, header size 4, absolute offset size 4.
  w.u8(1).u8(0).u8(4).u8(4);
  cff_index(w, {name}, 1);
  cff_index(w, {top.bytes()}, 1);
  cff_index(w, {}, 1);
  cff_index(w, {}, 1);
  w.raw(strings.bytes()).raw(private_dict);
  return w.bytes();
}

std::uint32_t checksum(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t sum = 0;
  // Adds big-endian 32-bit words with wraparound, a short tail counted as if zero-padded: bytes 01
  // 02 add 0x01020000.
  for (std::size_t i = 0; i < bytes.size(); ++i) sum += static_cast<std::uint32_t>(bytes[i]) << (24 - 8 * (i % 4));
  return sum;
}

}  // namespace

std::vector<std::uint8_t> truetype_bytes(const FontSpec& spec) {
  const auto glyph_count = static_cast<std::uint16_t>(spec.glyphs.size());
  std::vector<Table> tables;

  ByteWriter glyf, loca;
  std::uint16_t max_points = 0, max_contours = 0, max_advance = 0, max_components = 0;
  Box all{32767, 32767, -32768, -32768};
  for (const FontGlyphSpec& g : spec.glyphs) {
    // Short 'loca' offsets are halved; a cubic font still fills loca, but that table is never
    // written.
    loca.u16be(static_cast<std::uint16_t>(glyf.size() / 2));
    if (!spec.cubic) glyf.raw(glyph_bytes(spec, g));
    std::size_t points = 0;
    for (const auto& contour : g.contours) points += contour.size();
    max_points = std::max(max_points, static_cast<std::uint16_t>(points));
    max_contours = std::max(max_contours, static_cast<std::uint16_t>(g.contours.size()));
    max_advance = std::max(max_advance, g.advance);
    max_components = std::max(max_components, static_cast<std::uint16_t>(g.components.size()));
    // all unions only glyphs with points; if none has any, it stays inverted and is reset to zero
    // below.
    if (const auto b = points_box(spec, g)) {
      all = {std::min(all.x0, b->x0), std::min(all.y0, b->y0), std::max(all.x1, b->x1), std::max(all.y1, b->y1)};
    }
  }
  loca.u16be(static_cast<std::uint16_t>(glyf.size() / 2));
  if (all.x0 > all.x1) all = Box{};

  ByteWriter head;
  head.u32be(0x00010000u).u32be(0x00010000u).u32be(0).u32be(0x5F0F3CF5u).u16be(0x000B).u16be(spec.units_per_em);
  head.zeros(16);  // created, modified
  i16be(head, all.x0), i16be(head, all.y0), i16be(head, all.x1), i16be(head, all.y1);
  head.u16be(0).u16be(8).u16be(2).u16be(0).u16be(0);  // style, smallest size, direction, short loca, format
  tables.emplace_back("head", head.bytes());

  ByteWriter hhea;
  hhea.u32be(0x00010000u);
  i16be(hhea, spec.ascender), i16be(hhea, spec.descender), i16be(hhea, 0);
  hhea.u16be(max_advance);
  i16be(hhea, all.x0), i16be(hhea, 0), i16be(hhea, all.x1);
  // Caret rise 1 and run 0, then numberOfHMetrics equal to the glyph count, so every glyph has a
  // full 'hmtx' record; this field lands at offset 34, where raw_advance reads it.
  hhea.u16be(1).u16be(0).u16be(0).zeros(8).u16be(0).u16be(glyph_count);
  tables.emplace_back("hhea", hhea.bytes());

  ByteWriter maxp;
  if (spec.cubic) {
    maxp.u32be(0x00005000u).u16be(glyph_count);  // version 0.5: the glyph count alone
  } else {
    // Version 1.0: glyph count, largest point and contour counts of simple glyphs, no composite
    // point or contour counts, two zones.
    maxp.u32be(0x00010000u).u16be(glyph_count).u16be(max_points).u16be(max_contours).u16be(0).u16be(0).u16be(2);
    // Twilight points, storage, definitions, stack and instructions; then the
    // components of a composite and their depth (counted generously).
    maxp.zeros(12).u16be(max_components).u16be(max_components > 0 ? 8 : 0);
  }
  tables.emplace_back("maxp", maxp.bytes());

  // One segment per character, then the closing 0xFFFF segment.
  ByteWriter sub;
  const auto segments = static_cast<std::uint16_t>(spec.characters.size() + 1);
  // The format 4 length is 16 bytes of header and pad plus 8 per segment for the four arrays.
  sub.u16be(4).u16be(static_cast<std::uint16_t>(16 + 8 * segments)).u16be(0).u16be(static_cast<std::uint16_t>(2 * segments));
  search_fields(sub, segments, 2);
  // std::map keeps codes ascending, as the segment search needs; each segment starts and ends at
  // its own code.
  for (const auto& [code, glyph] : spec.characters) sub.u16be(static_cast<std::uint16_t>(code));
  // The 0 after the closing end code is the reserved pad.
  sub.u16be(0xFFFF).u16be(0);
  for (const auto& [code, glyph] : spec.characters) sub.u16be(static_cast<std::uint16_t>(code));
  sub.u16be(0xFFFF);
  // idDelta is added to the code modulo 65536: 'A' (65) to glyph 1 stores 0xFFC0, and 65 + 0xFFC0
  // wraps to 1.
  for (const auto& [code, glyph] : spec.characters) sub.u16be(static_cast<std::uint16_t>(glyph - code));
  // The closing segment's delta 1 sends 0xFFFF to glyph 0.
  sub.u16be(1);
  // Every idRangeOffset is 0, so only the deltas map codes.
  sub.zeros(2 * static_cast<std::size_t>(segments));
  ByteWriter cmap;
  // One encoding record, platform 3 encoding 1, whose subtable starts at offset 12, right after
  // the record.
  cmap.u16be(0).u16be(1).u16be(3).u16be(1).u32be(12).raw(sub.bytes());
  tables.emplace_back("cmap", cmap.bytes());

  ByteWriter hmtx;
  for (const FontGlyphSpec& g : spec.glyphs) {
    hmtx.u16be(g.advance);
    // The left side bearing is the glyph's box x0, components included.
    i16be(hmtx, box_of(spec, g).x0);
  }
  tables.emplace_back("hmtx", hmtx.bytes());
  if (spec.cubic) {
    tables.emplace_back("CFF ", cff_table(spec));
  } else {
    tables.emplace_back("loca", loca.bytes());
    tables.emplace_back("glyf", glyf.bytes());
  }

  if (!spec.kerning.empty()) {
    const auto pairs = static_cast<std::uint16_t>(spec.kerning.size());
    ByteWriter kern;
    // Version 0, one subtable: version 0, length of 14 header bytes plus 6 per pair, coverage 1,
    // then the pair count.
    kern.u16be(0).u16be(1).u16be(0).u16be(static_cast<std::uint16_t>(14 + 6 * pairs)).u16be(1).u16be(pairs);
    search_fields(kern, pairs, 6);
    auto sorted = spec.kerning;
    // Tuples sort by left then right glyph, the order a binary search over the pairs needs.
    std::sort(sorted.begin(), sorted.end());
    for (const auto& [left, right, value] : sorted) {
      kern.u16be(left).u16be(right);
      i16be(kern, value);
    }
    tables.emplace_back("kern", kern.bytes());
  }

  // Pairs compare tag first, so the directory is in ascending tag order, with "CFF " before the
  // lower-case tags.
  std::sort(tables.begin(), tables.end());
  const auto count = static_cast<std::uint16_t>(tables.size());
  ByteWriter out;
  out.u32be(spec.cubic ? 0x4F54544Fu : 0x00010000u).u16be(count);  // "OTTO" for CFF outlines
  search_fields(out, count, 16);
  // Data begins after the 12-byte header and 16 bytes per record: with 8 tables, at 140.
  std::uint32_t offset = 12 + 16u * count;
  for (auto& [tag, bytes] : tables) {
    out.raw(std::string_view(tag)).u32be(checksum(bytes)).u32be(offset).u32be(static_cast<std::uint32_t>(bytes.size()));
    // Offsets advance by sizes rounded up to 4, matching the padding written below.
    offset += static_cast<std::uint32_t>((bytes.size() + 3) / 4 * 4);
  }
  for (auto& [tag, bytes] : tables) {
    out.raw(bytes);
    while (out.size() % 4 != 0) out.u8(0);
  }
  return out.bytes();
}

FontSpec small_font() {
  FontSpec s;
  FontGlyphSpec notdef;
  notdef.contours = {{{50, 0}, {50, 700}, {450, 700}, {450, 0}}};
  notdef.advance = 500;
  FontGlyphSpec a;
  // The last point is off the curve, so the side from (600, 0) back to (0, 0) is a quadratic curve
  // with control (300, 150).
  a.contours = {{{0, 0}, {300, 700}, {600, 0}, {300, 150, false}}};
  a.advance = 620;
  FontGlyphSpec square;
  square.contours = {{{50, 0}, {50, 500}, {500, 500}, {500, 0}}, {{150, 100}, {400, 100}, {400, 400}, {150, 400}}};
  square.advance = 560;
  FontGlyphSpec space;
  space.advance = 300;
  s.glyphs = {notdef, a, square, space};
  s.characters = {{' ', 3}, {'A', 1}, {'M', 2}, {'e', 2}, {'g', 2}, {'n', 2}, {'u', 2}, {0xE9, 2}};
  s.kerning = {{1, 2, -40}};
  return s;
}

FontSpec small_composite_font() {
  FontSpec s = small_font();
  FontGlyphSpec accent;
  accent.contours = {{{0, 0}, {120, 160}, {200, 100}, {60, 0, false}}};
  accent.advance = 200;
  FontGlyphSpec e_acute;
  // Only the component flag carries use_my_metrics; 'hmtx' still records the default 600 for this
  // glyph.
  e_acute.components = {{.glyph = 2, .use_my_metrics = true}, {.glyph = 4, .dx = 220, .dy = 560}};
  FontGlyphSpec at;
  // "@" nests composite glyph 5, so its box is found two levels deep.
  at.components = {{.glyph = 5, .dx = 40}, {.glyph = 1, .dx = -300, .dy = -120}};
  at.advance = 900;
  s.glyphs.push_back(accent);
  s.glyphs.push_back(e_acute);
  s.glyphs.push_back(at);
  // Changing the map points é at the composite and adds "@"; other characters keep their glyphs.
  s.characters[0xE9] = 5;
  s.characters['@'] = 6;
  return s;
}

FontSpec small_cubic_font() {
  FontSpec s = small_font();
  s.cubic = true;
  // "A": a triangle whose right side bulges out.
  s.glyphs[1].contours = {{{0, 0}, {300, 700}, {450, 650, false}, {700, 300, false}, {600, 0}}};
  // A disc of radius 250 around (275, 250), k = 250 x 0.5523, with a square
  // hole wound the other way.
  const std::int16_t k = 138;
  // Each on-curve point is followed by two controls; the last curve ends at contour[0] through the
  // wrap in charstring.
  s.glyphs[2].contours = {{{525, 250},
                           {525, static_cast<std::int16_t>(250 + k), false},
                           {static_cast<std::int16_t>(275 + k), 500, false},
                           {275, 500},
                           {static_cast<std::int16_t>(275 - k), 500, false},
                           {25, static_cast<std::int16_t>(250 + k), false},
                           {25, 250},
                           {25, static_cast<std::int16_t>(250 - k), false},
                           {static_cast<std::int16_t>(275 - k), 0, false},
                           {275, 0},
                           {static_cast<std::int16_t>(275 + k), 0, false},
                           {525, static_cast<std::int16_t>(250 - k), false}},
                          {{175, 150}, {175, 350}, {375, 350}, {375, 150}}};
  return s;
}

}  // namespace torvane::test
