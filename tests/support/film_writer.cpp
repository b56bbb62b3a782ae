/*
 * Serialises RIFF/AVI containers and Cinepak frames into byte vectors. AVI sizes are little-endian
 * and Cinepak fields big-endian, so each format has its own put helpers. write_chunk recurses
 * through LIST children and riff_avi wraps the top-level chunks. cinepak_frame frames strips of
 * chunks, with codebook_data and VectorWriter building the chunk data. synthetic_cinepak_frame
 * ties these together with a seeded generator, so the same seed gives the same frame.
 */
#include "support/film_writer.h"

#include <algorithm>

namespace torvane::test {

namespace {

void put_u16le(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32le(std::vector<std::uint8_t>& b, std::uint32_t v) {
  put_u16le(b, v & 0xFFFF);
  put_u16le(b, v >> 16);
}
void put_u16be(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void put_u24be(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 16));
  put_u16be(b, v & 0xFFFF);
}
void put_id(std::vector<std::uint8_t>& b, const std::string& id) {
  // Ids shorter than four characters are padded with spaces, and longer ones are cut to four.
  for (std::size_t i = 0; i < 4; ++i) b.push_back(i < id.size() ? static_cast<std::uint8_t>(id[i]) : ' ');
}

void write_chunk(std::vector<std::uint8_t>& out, const AviChunk& chunk) {
  put_id(out, chunk.id);
  std::vector<std::uint8_t> body;
  // A LIST body starts with its four-byte list type, then each child chunk, written recursively
  // with its own header and padding.
  if (chunk.id == "LIST") {
    put_id(body, chunk.list_type);
    for (const auto& child : chunk.children) write_chunk(body, child);
  } else {
    body = chunk.data;
  }
  // The size counts only the body, not the pad byte added for an odd size, so a 3-byte body gives
  // size 3 and takes 4 bytes.
  put_u32le(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() & 1) out.push_back(0);
}

}  // namespace

AviChunk avi_chunk(const std::string& id, std::vector<std::uint8_t> data) { return {id, std::move(data), {}, {}}; }

AviChunk avi_list(const std::string& type, std::vector<AviChunk> children) {
  return {"LIST", {}, type, std::move(children)};
}

AviChunk avi_header(std::uint32_t us_per_frame) {
  std::vector<std::uint8_t> data;
  put_u32le(data, us_per_frame);
  // The frame time fills the first field; the rest of the 56 bytes stays zero.
  data.resize(56, 0);
  return avi_chunk("avih", data);
}

std::vector<std::uint8_t> riff_avi(const std::vector<AviChunk>& chunks) {
  std::vector<std::uint8_t> body;
  put_id(body, "AVI ");
  for (const auto& chunk : chunks) write_chunk(body, chunk);
  std::vector<std::uint8_t> out;
  put_id(out, "RIFF");
  put_u32le(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<std::uint8_t> simple_avi(const std::vector<std::vector<std::uint8_t>>& frames, std::uint32_t us_per_frame) {
  std::vector<AviChunk> movi;
  for (const auto& frame : frames) movi.push_back(avi_chunk("00dc", frame));
  return riff_avi({avi_list("hdrl", {avi_header(us_per_frame)}), avi_list("movi", std::move(movi))});
}

std::vector<std::uint8_t> cinepak_frame(std::uint8_t flags, std::uint16_t width, std::uint16_t height,
                                        const std::vector<CinepakStripSpec>& strips) {
  std::vector<std::uint8_t> out;
  out.push_back(flags);
  // A placeholder for the 24-bit frame size, patched at the end once the whole frame is built.
  put_u24be(out, 0);
  put_u16be(out, width);
  put_u16be(out, height);
  put_u16be(out, static_cast<std::uint32_t>(strips.size()));
  for (const auto& strip : strips) {
    std::vector<std::uint8_t> body;
    for (const auto& chunk : strip.chunks) {
      body.push_back(chunk.id);
      // Each chunk's size includes its 4-byte header: 10 data bytes give 14.
      put_u24be(body, static_cast<std::uint32_t>(chunk.data.size() + 4));
      body.insert(body.end(), chunk.data.begin(), chunk.data.end());
    }
    out.push_back(0x10);
    // The strip size adds the 12-byte strip header to the size of its chunks.
    put_u24be(out, static_cast<std::uint32_t>(body.size() + 12));
    // Top y 0: the strip follows the one before, as ffmpeg writes them.
    put_u16be(out, 0);
    put_u16be(out, 0);
    put_u16be(out, strip.height);
    put_u16be(out, width);
    out.insert(out.end(), body.begin(), body.end());
  }
  const std::uint32_t size = static_cast<std::uint32_t>(out.size());
  out[1] = static_cast<std::uint8_t>(size >> 16);
  out[2] = static_cast<std::uint8_t>(size >> 8);
  out[3] = static_cast<std::uint8_t>(size);
  return out;
}

std::vector<std::uint8_t> codebook_data(const std::vector<CinepakEntrySpec>& entries, bool grey) {
  std::vector<std::uint8_t> out;
  for (const auto& e : entries) {
    out.insert(out.end(), {e.y0, e.y1, e.y2, e.y3});
    if (!grey) {
      out.push_back(static_cast<std::uint8_t>(e.u));
      out.push_back(static_cast<std::uint8_t>(e.v));
    }
  }
  return out;
}

VectorWriter& VectorWriter::flag(bool bit) {
  // used_ starts at 32, so the first flag reserves a zero word at the current end. After 32 flags,
  // the next one opens a new word after any index bytes written since.
  if (used_ == 32) {
    word_at_ = out_.size();
    out_.insert(out_.end(), 4, 0);
    used_ = 0;
  }
  // Bits fill each word from its top bit: the tenth flag (used_ 9) sets 0x40 in the word's second
  // byte.
  if (bit) out_[word_at_ + static_cast<std::size_t>(used_ / 8)] |= static_cast<std::uint8_t>(0x80 >> (used_ % 8));
  ++used_;
  return *this;
}

VectorWriter& VectorWriter::index(std::uint8_t i) {
  out_.push_back(i);
  return *this;
}

VectorWriter& VectorWriter::v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return flag(true).index(a).index(b).index(c).index(d);
}

VectorWriter& VectorWriter::v1(std::uint8_t i) { return flag(false).index(i); }

std::vector<std::uint8_t> synthetic_cinepak_frame(std::uint16_t width, std::uint16_t height, std::uint32_t seed) {
  auto next = [&seed] {
    // A linear congruential step; each value returned is bits 16 to 23 of the new seed.
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(seed >> 16);
  };
  std::vector<CinepakEntrySpec> entries(256);
  for (auto& e : entries) {
    e = {next(), next(), next(), next(), static_cast<std::int8_t>(next()), static_cast<std::int8_t>(next())};
  }
  const std::vector<std::uint8_t> book = codebook_data(entries);
  std::vector<CinepakStripSpec> strips;
  for (std::uint32_t top = 0; top < height; top += 40) {
    // Strips are 40 rows, the last one shorter: a height of 100 gives 40, 40 and 20.
    const auto rows = static_cast<std::uint16_t>(std::min<std::uint32_t>(40, height - top));
    VectorWriter vectors;
    for (std::uint32_t y = 0; y < rows; y += 4) {
      for (std::uint32_t x = 0; x < width; x += 4) {
        // Each 4x4 block picks V4 or V1 from the low bit of the next value.
        if (next() & 1) {
          vectors.v4(next(), next(), next(), next());
        } else {
          vectors.v1(next());
        }
      }
    }
    // The same 256-entry codebook fills both codebook chunks.
    strips.push_back({rows, {{0x20, book}, {0x22, book}, {0x30, vectors.bytes()}}});
  }
  return cinepak_frame(0, width, height, strips);
}

}  // namespace torvane::test
