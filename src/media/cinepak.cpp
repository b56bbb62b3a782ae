#include "media/cinepak.h"

#include <algorithm>

namespace torvane {

namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;

std::uint32_t u24be(ByteCursor& c) {
  const std::uint32_t hi = c.u8();
  return hi << 16 | c.u16be();
}

std::uint32_t clamp_byte(std::int32_t v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); }

std::uint32_t cinepak_colour(std::uint8_t y, std::int8_t u, std::int8_t v) {
  const std::int32_t r = y + 2 * v;
  const std::int32_t g = y - u / 2 - v;
  const std::int32_t b = y + 2 * u;
  return clamp_byte(r) | clamp_byte(g) << 8 | clamp_byte(b) << 16 | kBlack;
}

// Reads 32-bit flag words most significant bit first.
struct FlagReader {
  ByteCursor& data;
  std::uint32_t word = 0;
  std::uint32_t mask = 0;

  // The next flag; false in `ok` when no whole word was left.
  bool next(bool& ok) {
    if (mask == 0) {
      if (!data.has(4)) {
        ok = false;
        return false;
      }
      word = data.u32be();
      mask = 0x80000000u;
    }
    const bool bit = (word & mask) != 0;
    mask >>= 1;
    return bit;
  }
};

void update_codebook(std::uint8_t id, ByteCursor& data, CinepakCodebooks& set) {
  auto& book = (id & 0x02) ? set.v1 : set.v4;
  const bool grey = (id & 0x04) != 0;
  const std::uint64_t entry_size = grey ? 4 : 6;
  auto read_entry = [&](CinepakEntry& e) {
    const Bytes b = data.bytes(entry_size);
    std::copy_n(b.begin(), 4, e.y.begin());
    e.u = grey ? 0 : static_cast<std::int8_t>(b[4]);
    e.v = grey ? 0 : static_cast<std::int8_t>(b[5]);
    for (std::size_t i = 0; i < 4; ++i) e.pixels[i] = cinepak_colour(e.y[i], e.u, e.v);
  };
  if ((id & 0x01) == 0) {
    for (auto& e : book) {
      if (!data.has(entry_size)) return;
      read_entry(e);
    }
    return;
  }
  FlagReader flags{data};
  for (auto& e : book) {
    bool ok = true;
    const bool set_entry = flags.next(ok);
    if (!ok) return;
    if (!set_entry) continue;
    if (!data.has(entry_size)) return;
    read_entry(e);
  }
}

struct Picture {
  std::uint32_t* pixels;
  std::int32_t width;
  std::int32_t height;

  std::uint32_t* row(std::int32_t y) const {
    return pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
  }
  // A 4x4 block made of four 2x2 squares, top left, top right, bottom left,
  // bottom right; square q takes colour[corner[q]] at corner (c & 1, c >> 1)
  // of its own. Pixels outside the picture are left alone.
  template <class Colour>
  void block(std::int32_t x, std::int32_t y, Colour&& colour) const {
    if (x + 4 <= width && y + 4 <= height) {
      for (int r = 0; r < 4; ++r) {
        std::uint32_t* out = row(y + r) + x;
        for (int c = 0; c < 4; ++c) out[c] = colour(((r >> 1) << 1) | (c >> 1), ((r & 1) << 1) | (c & 1));
      }
      return;
    }
    for (int r = 0; r < 4 && y + r < height; ++r) {
      std::uint32_t* out = row(y + r) + x;
      for (int c = 0; c < 4 && x + c < width; ++c) out[c] = colour(((r >> 1) << 1) | (c >> 1), ((r & 1) << 1) | (c & 1));
    }
  }
};

void decode_vectors(std::uint8_t id, ByteCursor& data, const CinepakCodebooks& set, const Picture& pic,
                    std::int32_t top, std::int32_t bottom) {
  FlagReader flags{data};
  for (std::int32_t y = top; y < bottom; y += 4) {
    for (std::int32_t x = 0; x < pic.width; x += 4) {
      bool ok = true;
      if (id == 0x31 && !flags.next(ok)) {
        if (!ok) return;
        continue;
      }
      const bool v4 = id != 0x32 && flags.next(ok);
      if (!ok) return;
      if (v4) {
        if (!data.has(4)) return;
        const Bytes index = data.bytes(4);
        const CinepakEntry* e[4] = {&set.v4[index[0]], &set.v4[index[1]], &set.v4[index[2]], &set.v4[index[3]]};
        // Each quarter is one entry, its four lumas on the four pixels.
        pic.block(x, y, [&](int quarter, int corner) { return e[quarter]->pixels[static_cast<std::size_t>(corner)]; });
      } else {
        if (!data.has(1)) return;
        const CinepakEntry& e = set.v1[data.u8()];
        // Each quarter is one luma of the entry.
        pic.block(x, y, [&](int quarter, int) { return e.pixels[static_cast<std::size_t>(quarter)]; });
      }
    }
  }
}

}  // namespace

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

  const Picture pic{pixels.data(), width, height};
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
      ByteCursor ch(frame, cpos);
      const std::uint8_t id = ch.u8();
      const std::uint64_t chunk_size = std::max<std::uint32_t>(u24be(ch), 4);
      const std::uint64_t chunk_end = std::min(cpos + chunk_size, strip_end);
      ByteCursor body = ByteCursor(frame.first(chunk_end), cpos + 4);
      if (id >= 0x20 && id <= 0x27) {
        update_codebook(id, body, codebooks[i]);
      } else if (id >= 0x30 && id <= 0x32) {
        decode_vectors(id, body, codebooks[i], pic, strip_top, rows_end);
        break;
      }
      cpos = chunk_end;
    }
    pos = strip_end;
    strip_top = strip_bottom;
  }
}

}  // namespace torvane
