/*
 * Builds ACS character files in memory for tests. acs_bytes writes a header of zero placeholders,
 * the character information block, each picture, the image list, each animation and the animation
 * list. It records offsets as it goes and patches them into the header at the end. Pictures are
 * written bottom-up with 4-byte row padding and can be compressed by acs_compress, which finds
 * back references greedily and emits them through AcsBitWriter's least-significant-first bit
 * stream.
 */
#include "support/acs_writer.h"

#include <algorithm>

#include "support/bytes.h"

namespace torvane::test {

namespace {

// Writes the length in characters, then each byte zero-extended to a 16-bit unit, then a 16-bit
// terminator; an empty string is only its zero length, with no terminator.
void acs_string(ByteWriter& w, const std::string& text) {
  w.u32(static_cast<std::uint32_t>(text.size()));
  if (text.empty()) return;
  for (char ch : text) w.u16(static_cast<std::uint8_t>(ch));
  w.u16(0);
}

void picture_bytes(ByteWriter& w, const AcsPictureSpec& p) {
  std::vector<std::uint8_t> data = p.data;
  if (data.empty()) {
    // Rows are padded to a multiple of 4: width 3 gives 4, width 5 gives 8.
    const std::size_t stride = (p.width + 3u) & ~3u;
    // Counts r down from height - 1 to 0, so the bottom row is written first.
    for (std::size_t r = p.height; r-- > 0;) {
      std::vector<std::uint8_t> row(stride, 0);
      std::copy_n(p.indices.begin() + static_cast<std::ptrdiff_t>(r * p.width), p.width, row.begin());
      data.insert(data.end(), row.begin(), row.end());
    }
    // Only data built here is compressed; data given in the spec is written as it is, under the
    // spec's flag.
    if (p.compressed) data = acs_compress(data);
  }
  w.u8(0).u16(p.width).u16(p.height).u8(p.compressed ? 1 : 0).u32(static_cast<std::uint32_t>(data.size())).raw(data);
  w.u32(0).u32(0);  // region information, not read
}

void animation_bytes(ByteWriter& w, const AcsAnimationSpec& a) {
  acs_string(w, a.name);
  w.u8(0);
  acs_string(w, "");
  w.u16(static_cast<std::uint16_t>(a.frames.size()));
  for (const auto& f : a.frames) {
    w.u16(static_cast<std::uint16_t>(f.images.size()));
    // Each image reference is its index followed by two fixed 16-bit values.
    for (std::uint32_t i : f.images) w.u32(i).u16(0xFFFF).u16(7);
    w.u16(0).u16(f.duration).u16(0xFFFF);
    w.u8(static_cast<std::uint8_t>(f.branches.size()));
    for (const auto& [frame, probability] : f.branches) w.u16(frame).u16(probability);
    w.u8(static_cast<std::uint8_t>(f.overlays.size()));
    for (bool region : f.overlays) {
      // The region flag byte decides whether a 4-byte length and three data bytes follow.
      w.u8(1).u8(0).u16(0).u8(0).u8(region ? 1 : 0).u16(0).u16(0).u16(4).u16(4);
      if (region) w.u32(3).u8(9).u8(9).u8(9);
    }
  }
}

}  // namespace

std::vector<std::uint8_t> acs_bytes(const AcsCharacterSpec& spec) {
  ByteWriter w;
  // Offsets 4, 8, 12 and 20 are filled by put_u32 once the positions of the blocks are known.
  w.u32(0xABCDABC3u).zeros(24).zeros(8);  // header with the audio list locator

  const std::size_t info = w.size();
  w.u16(0x0200).u16(0x0002).u32(0).u32(0).zeros(16);
  w.u16(spec.width).u16(spec.height).u8(spec.transparent);
  // 0x20 announces the voice block and 0x200 the balloon block written below.
  w.u32((spec.voice ? 0x20u : 0u) | (spec.balloon ? 0x200u : 0u)).u32(0x00020001);
  if (spec.voice) {
    // Two identifiers, speed, pitch, the extra-data flag; then the language
    // (4 bytes), the dialect, 4 bytes (gender, age) and the style.
    w.zeros(32).u32(100).u16(50).u8(spec.voice_extra ? 1 : 0);
    if (spec.voice_extra) {
      w.u32(0x0409);
      acs_string(w, "dialect");
      w.u16(1).u16(30);
      acs_string(w, "style");
    }
  }
  if (spec.balloon) {
    w.u8(2).u8(32).u32(0).u32(0xFFFFFF).u32(0);
    acs_string(w, "Arial");
    w.i32(-13).i32(400).u8(0).u8(0);
  }
  w.u32(static_cast<std::uint32_t>(spec.palette.size()));
  // Palette entries are written blue, green, red, plus a fourth byte.
  for (const auto& [r, g, b] : spec.palette) w.u8(b).u8(g).u8(r).u8(0x77);
  const std::size_t info_size = w.size() - info;

  std::vector<std::uint32_t> picture_at;
  for (const auto& p : spec.pictures) {
    picture_at.push_back(static_cast<std::uint32_t>(w.size()));
    picture_bytes(w, p);
  }
  const std::size_t images = w.size();
  w.u32(static_cast<std::uint32_t>(spec.pictures.size()));
  for (std::uint32_t at : picture_at) w.u32(at).u32(0).u32(0);

  std::vector<std::uint32_t> animation_at;
  for (const auto& a : spec.animations) {
    animation_at.push_back(static_cast<std::uint32_t>(w.size()));
    animation_bytes(w, a);
  }
  const std::size_t animations = w.size();
  w.u32(static_cast<std::uint32_t>(spec.animations.size()));
  for (std::size_t i = 0; i < spec.animations.size(); ++i) {
    acs_string(w, spec.animations[i].name);
    w.u32(animation_at[i]).u32(0);
  }

  w.put_u32(4, static_cast<std::uint32_t>(info)).put_u32(8, static_cast<std::uint32_t>(info_size));
  w.put_u32(12, static_cast<std::uint32_t>(animations)).put_u32(20, static_cast<std::uint32_t>(images));
  return w.bytes();
}

// Bits go least significant first into the lowest free bit of the last byte. used_ starts at 8, so
// the first bit opens a new byte after the leading 0: bits(0b101, 3) on a fresh writer gives
// {0x00, 0x05}.
AcsBitWriter& AcsBitWriter::bits(std::uint32_t value, int n) {
  for (int i = 0; i < n; ++i) {
    if (used_ == 8) {
      out_.push_back(0);
      used_ = 0;
    }
    if ((value >> i) & 1u) out_.back() |= static_cast<std::uint8_t>(1u << used_);
    ++used_;
  }
  return *this;
}

AcsBitWriter& AcsBitWriter::copy(std::uint32_t distance, std::uint32_t length) {
  struct Class {
    std::uint32_t prefix;
    int prefix_bits;
    int bits;
    std::uint32_t bias;
  };
  // A class is used when distance minus its bias fits its bit count; the unsigned subtraction
  // wraps for smaller distances, and the 20-bit class takes whatever is left. For distance 100, 99
  // does not fit in 6 bits, but 35 fits in 9.
  static constexpr Class kClasses[] = {{0b1, 2, 6, 1}, {0b01, 3, 9, 65}, {0b011, 4, 12, 577}, {0b111, 4, 20, 4673}};
  for (const Class& c : kClasses) {
    if (distance - c.bias >= (1u << c.bits) && c.bits != 20) continue;
    // Flag 1, then the class bits: 0 | 1 0 | 1 1 0 | 1 1 1.
    bits(1, 1);
    if (c.bits == 6) bits(0, 1);
    if (c.bits == 9) bits(1, 1).bits(0, 1);
    if (c.bits == 12) bits(1, 1).bits(1, 1).bits(0, 1);
    if (c.bits == 20) bits(1, 1).bits(1, 1).bits(1, 1);
    bits(distance - c.bias, c.bits);
    // The length code is n ones, a closing zero unless n is 11, then rest + 1 - 2^n in n bits.
    // Length 5 in the 6-bit class gives rest 3 and n 2, so the bits are 1 1 0 0 0.
    const std::uint32_t rest = length - 2 - (c.bits == 20 ? 1 : 0);
    int n = 0;
    while (n < 11 && rest + 1 >= (2u << n)) ++n;
    bits((1u << n) - 1, n);
    if (n < 11) bits(0, 1);
    bits(rest + 1 - (1u << n), n);
    return *this;
  }
  return *this;
}

// Flag 1, class bits 1 1 1 and a 20-bit offset of all ones.
AcsBitWriter& AcsBitWriter::end() { return bits(1, 1).bits(0b111, 3).bits(0xFFFFF, 20); }

std::vector<std::uint8_t> AcsBitWriter::bytes() const { return out_; }

std::vector<std::uint8_t> acs_compress(const std::vector<std::uint8_t>& data) {
  AcsBitWriter w;
  constexpr std::size_t kWindow = 4096;
  constexpr std::size_t kMaxLength = 4095;
  for (std::size_t pos = 0; pos < data.size();) {
    std::size_t best = 0, best_distance = 0;
    // Tries every distance back to 4096 and keeps the longest match, taking the shortest distance
    // on ties; a match may overlap the position being coded. Since a distance here is at most
    // 4096, the class with bias 577 holds every match, so the 20-bit class is never chosen.
    for (std::size_t d = 1; d <= std::min(pos, kWindow); ++d) {
      std::size_t n = 0;
      while (pos + n < data.size() && n < kMaxLength && data[pos - d + n] == data[pos + n]) ++n;
      if (n > best) best = n, best_distance = d;
    }
    // copy needs a length of 2 or more, so shorter matches go out as literals.
    if (best >= 2) {
      w.copy(static_cast<std::uint32_t>(best_distance), static_cast<std::uint32_t>(best));
      pos += best;
    } else {
      w.literal(data[pos++]);
    }
  }
  return w.end().bytes();
}

AcsCharacterSpec small_acs_character() {
  // Frame specs read {images, duration, branches, overlays}. "Showing" shows picture 0 for 50 with
  // two overlays, one with region data; it then shows picture 1 for 120 with a branch to frame 0
  // at probability 30.
  AcsCharacterSpec s;
  s.width = 5;
  s.height = 3;
  s.transparent = 0;
  s.palette = {{1, 2, 3}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  s.pictures.push_back({3, 2, {1, 2, 3, 3, 2, 1}, false, {}});
  s.pictures.push_back({5, 3, {0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 0}, true, {}});
  s.animations.push_back({"Showing", {{{0}, 50, {}, {true, false}}, {{1}, 120, {{0, 30}}, {}}}});
  s.animations.push_back({"IdlingLevel1", {{{1, 0}, 100, {}, {}}}});
  return s;
}

}  // namespace torvane::test
