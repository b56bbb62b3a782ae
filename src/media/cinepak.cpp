#include "media/cinepak.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "res/numbers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torvane {

namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;

std::uint32_t u24be(ByteCursor& c) {
  const std::uint32_t hi = c.u8();
  return hi << 16 | c.u16be();
}

// The data of one chunk, taken from the frame once its size is checked;
// every read below checks what is left first.
struct ChunkData {
  const std::uint8_t* at;
  const std::uint8_t* end;

  explicit ChunkData(Bytes data) : at(data.data()), end(data.data() + data.size()) {}
  std::size_t left() const { return static_cast<std::size_t>(end - at); }
  std::uint32_t take_u32be() {
    const std::uint32_t v = std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
    at += 4;
    return v;
  }
};

// Flag bits, most significant first, from 32-bit words taken from the data
// when the previous one is used up.
struct Flags {
  std::uint32_t bits = 0;  // the unread bits of the word, from the top down
  int left = 0;            // how many there are

  bool refill(ChunkData& data) {
    if (data.left() < 4) return false;
    bits = data.take_u32be();
    left = 32;
    return true;
  }
  // The next flag into `bit`; false when it needs a word and none is left.
  bool next(ChunkData& data, bool& bit) {
    if (left == 0 && !refill(data)) return false;
    bit = (bits & 0x80000000u) != 0;
    bits <<= 1;
    --left;
    return true;
  }
  // Passes over n flags, n < left.
  void drop(int n) {
    bits <<= n;
    left -= n;
  }
};

// What an entry's U and V add to each of its lumas for red, green and blue.
struct ChromaShare {
  std::int32_t red;
  std::int32_t green;
  std::int32_t blue;
};

ChromaShare chroma_share(const std::uint8_t* data, bool grey) {
  const std::int32_t u = grey ? 0 : static_cast<std::int8_t>(data[4]);
  const std::int32_t v = grey ? 0 : static_cast<std::int8_t>(data[5]);
  return {2 * v, -(u / 2) - v, 2 * u};
}

void update_codebook(std::uint8_t id, ChunkData data, CinepakCodebooks& set) {
  auto& book = (id & 0x02) ? set.v1 : set.v4;
  const bool grey = (id & 0x04) != 0;
  const std::size_t entry_size = grey ? 4 : 6;
  if ((id & 0x01) == 0) {
    const std::size_t count = std::min<std::size_t>(book.size(), data.left() / entry_size);
    for (std::size_t i = 0; i < count; ++i, data.at += entry_size) book[i] = cinepak_entry(data.at, grey);
    return;
  }
  Flags flags;
  for (auto& e : book) {
    bool set_entry = false;
    if (!flags.next(data, set_entry)) return;
    if (!set_entry) continue;
    if (data.left() < entry_size) return;
    e = cinepak_entry(data.at, grey);
    data.at += entry_size;
  }
}

// Rows of 8 and 16 bytes: two pixels of an entry, and a row of a V1 block.
void put_pair(std::uint32_t* out, const std::uint32_t* pixels) { std::memcpy(out, pixels, 8); }
void put_row(std::uint32_t* out, std::uint32_t left, std::uint32_t right) {
  const std::uint32_t row[4] = {left, left, right, right};
  std::memcpy(out, row, 16);
}

struct Picture {
  std::uint32_t* pixels;
  std::size_t stride;
  std::int32_t width;
  std::int32_t height;
};

// The block being decoded: its top left pixel, walking the strip's rows of
// blocks left to right, top to bottom.
struct BlockAt {
  const Picture& pic;
  std::int32_t x;
  std::int32_t y;
  std::size_t row;  // where pixel (0, y) is

  BlockAt(const Picture& p, std::int32_t top) : pic(p), x(0), y(top), row(static_cast<std::size_t>(top) * p.stride) {}

  // Moves on by n blocks.
  void skip(std::int32_t n) {
    x += 4 * n;
    while (x >= pic.width) {
      x -= (pic.width + 3) / 4 * 4;
      y += 4;
      row += 4 * pic.stride;
    }
  }
  std::uint32_t* top_left() const { return pic.pixels + row + static_cast<std::size_t>(x); }
  // False for a block that the right or bottom edge cuts.
  bool whole() const { return x + 4 <= pic.width && y + 4 <= pic.height; }

  // A block at an edge: pixels outside the picture are left alone.
  template <class Pixel>
  void clipped(Pixel&& pixel) const {
    std::uint32_t* out = top_left();
    for (int r = 0; r < 4 && y + r < pic.height; ++r, out += pic.stride) {
      for (int c = 0; c < 4 && x + c < pic.width; ++c) out[c] = pixel(r, c);
    }
  }

  // A V4 block: each 2x2 quarter is one entry, its four pixels in place.
  void v4(const CinepakEntry& a, const CinepakEntry& b, const CinepakEntry& c, const CinepakEntry& d) const {
    if (!whole()) {
      const CinepakEntry* quarter[4] = {&a, &b, &c, &d};
      clipped([&](int r, int col) {
        return quarter[(r >> 1) * 2 + (col >> 1)]->pixels[static_cast<std::size_t>((r & 1) * 2 + (col & 1))];
      });
      return;
    }
    const std::size_t stride = pic.stride;
    std::uint32_t* out = top_left();
    put_pair(out, &a.pixels[0]);
    put_pair(out + 2, &b.pixels[0]);
    put_pair(out + stride, &a.pixels[2]);
    put_pair(out + stride + 2, &b.pixels[2]);
    out += 2 * stride;
    put_pair(out, &c.pixels[0]);
    put_pair(out + 2, &d.pixels[0]);
    put_pair(out + stride, &c.pixels[2]);
    put_pair(out + stride + 2, &d.pixels[2]);
  }
  // A V1 block: each 2x2 quarter is one pixel of the entry.
  void v1(const CinepakEntry& e) const {
    if (!whole()) {
      clipped([&](int r, int col) { return e.pixels[static_cast<std::size_t>((r >> 1) * 2 + (col >> 1))]; });
      return;
    }
    const std::size_t stride = pic.stride;
    std::uint32_t* out = top_left();
    put_row(out, e.pixels[0], e.pixels[1]);
    put_row(out + stride, e.pixels[0], e.pixels[1]);
    put_row(out + 2 * stride, e.pixels[2], e.pixels[3]);
    put_row(out + 3 * stride, e.pixels[2], e.pixels[3]);
  }
};

// One coded block: a V4 block when `v4`, else a V1 block. False when its
// indices are not all there.
[[gnu::always_inline]] inline bool decode_block(bool v4, ChunkData& data, const CinepakCodebooks& set,
                                                const BlockAt& at) {
  if (v4) {
    if (data.left() < 4) return false;
    const std::uint8_t* i = data.at;
    at.v4(set.v4[i[0]], set.v4[i[1]], set.v4[i[2]], set.v4[i[3]]);
    data.at += 4;
    return true;
  }
  if (data.left() < 1) return false;
  at.v1(set.v1[*data.at++]);
  return true;
}

// Chunk 0x30 (every block coded, a flag choosing V4 or V1) and 0x32 (every
// block V1, no flags) over the rows [top, bottom).
template <bool kV1Only>
void decode_coded_blocks(ChunkData data, const CinepakCodebooks& set, const Picture& pic, std::int32_t top,
                         std::int32_t bottom) {
  Flags flags;
  for (BlockAt at(pic, top); at.y < bottom; at.skip(1)) {
    bool v4 = false;
    if (!kV1Only && !flags.next(data, v4)) return;
    if (!decode_block(v4, data, set, at)) return;
  }
}

// Chunk 0x31: a flag per block, 0 leaving it as it is, 1 coding it as in
// 0x30. Runs of unchanged blocks are passed over a flag word at a time.
void decode_inter_blocks(ChunkData data, const CinepakCodebooks& set, const Picture& pic, std::int32_t top,
                         std::int32_t bottom) {
  Flags flags;
  BlockAt at(pic, top);
  while (at.y < bottom) {
    if (flags.left == 0 && !flags.refill(data)) return;
    if (flags.bits == 0) {
      // The rest of the word: all unchanged.
      at.skip(flags.left);
      flags.left = 0;
      continue;
    }
    const int unchanged = std::countl_zero(flags.bits);
    flags.drop(unchanged);
    at.skip(unchanged);
    if (at.y >= bottom) return;
    bool v4 = false;
    flags.drop(1);
    if (!flags.next(data, v4) || !decode_block(v4, data, set, at)) return;
    at.skip(1);
  }
}

}  // namespace

CinepakEntry cinepak_entry_plain(const std::uint8_t* data, bool grey) {
  const ChromaShare share = chroma_share(data, grey);
  CinepakEntry e;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::int32_t y = data[i];
    e.pixels[i] = std::uint32_t{clamp_byte(y + share.red)} | std::uint32_t{clamp_byte(y + share.green)} << 8 |
                  std::uint32_t{clamp_byte(y + share.blue)} << 16 | kBlack;
  }
  return e;
}

CinepakEntry cinepak_entry(const std::uint8_t* data, bool grey) {
#if defined(__SSE2__)
  const ChromaShare c = chroma_share(data, grey);
  const auto red = static_cast<std::int16_t>(c.red);
  const auto green = static_cast<std::int16_t>(c.green);
  const auto blue = static_cast<std::int16_t>(c.blue);
  // Red, green, blue and alpha of two pixels as 16-bit lanes: luma plus the
  // chroma's share (plus 255 for alpha), which the pack clamps to 0..255.
  const __m128i share = _mm_setr_epi16(red, green, blue, 255, red, green, blue, 255);
  std::uint32_t lumas = 0;
  std::memcpy(&lumas, data, 4);
  const __m128i y = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(lumas)), _mm_setzero_si128());
  const __m128i pairs = _mm_unpacklo_epi16(y, y);  // Y0 Y0 Y1 Y1 Y2 Y2 Y3 Y3
  const __m128i first = _mm_add_epi16(_mm_unpacklo_epi32(pairs, pairs), share);
  const __m128i second = _mm_add_epi16(_mm_unpackhi_epi32(pairs, pairs), share);
  CinepakEntry e;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(e.pixels.data()), _mm_packus_epi16(first, second));
  return e;
#else
  return cinepak_entry_plain(data, grey);
#endif
}

void decode_cinepak(Bytes frame, std::vector<CinepakCodebooks>& codebooks, std::vector<std::uint32_t>& pixels,
                    std::int32_t width, std::int32_t height) {
  if (frame.size() <= 9 || width <= 0 || height <= 0 ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return;
  }
  ByteCursor header(frame);
  const std::uint8_t flags = header.u8();
  header.skip(7);
  const std::uint32_t strips = header.u16be();
  // Strips beyond those whose headers fit are never reached.
  const std::uint64_t reachable = std::min<std::uint64_t>(strips, (frame.size() - 10) / 12);
  if (codebooks.size() < reachable) codebooks.resize(reachable);

  const Picture pic{pixels.data(), static_cast<std::size_t>(width), width, height};
  std::uint64_t pos = 10;
  std::int32_t strip_top = 0;
  for (std::uint32_t i = 0; i < reachable && frame.size() - pos >= 12; ++i) {
    ByteCursor sh(frame, pos);
    sh.skip(1);
    const std::uint64_t strip_size = std::max<std::uint32_t>(u24be(sh), 12);
    sh.skip(4);
    const std::uint32_t strip_height = sh.u16be();
    const std::uint64_t strip_end = std::min<std::uint64_t>(pos + strip_size, frame.size());
    const std::int32_t strip_bottom = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{strip_top} + strip_height, std::int64_t{1} << 30));
    const std::int32_t rows_end = std::min(strip_bottom, height);
    if ((flags & 0x01) == 0 && i > 0) codebooks[i] = codebooks[i - 1];

    std::uint64_t cpos = pos + 12;
    while (strip_end >= cpos && strip_end - cpos >= 4) {
      ByteCursor ch(frame.first(strip_end), cpos);
      const std::uint8_t id = ch.u8();
      const std::uint64_t chunk_size = std::max<std::uint32_t>(u24be(ch), 4);
      const std::uint64_t chunk_end = std::min(cpos + chunk_size, strip_end);
      const ChunkData body(ch.bytes(chunk_end - ch.pos()));
      if (id >= 0x20 && id <= 0x27) {
        update_codebook(id, body, codebooks[i]);
      } else if (id >= 0x30 && id <= 0x32) {
        if (id == 0x30) decode_coded_blocks<false>(body, codebooks[i], pic, strip_top, rows_end);
        if (id == 0x31) decode_inter_blocks(body, codebooks[i], pic, strip_top, rows_end);
        if (id == 0x32) decode_coded_blocks<true>(body, codebooks[i], pic, strip_top, rows_end);
        break;
      }
      cpos = chunk_end;
    }
    pos = strip_end;
    strip_top = strip_bottom;
  }
}

}  // namespace torvane
