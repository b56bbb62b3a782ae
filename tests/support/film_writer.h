#pragma once
// Builds AVI files and Cinepak frames in code.

#include <cstdint>
#include <string>
#include <vector>

namespace torvane::test {

// One RIFF chunk; a "LIST" carries its list type and children instead of data.
struct AviChunk {
  std::string id;
  std::vector<std::uint8_t> data;
  std::string list_type;
  std::vector<AviChunk> children;
};

AviChunk avi_chunk(const std::string& id, std::vector<std::uint8_t> data);
AviChunk avi_list(const std::string& type, std::vector<AviChunk> children);
// An "avih" chunk whose frame time is `us_per_frame` microseconds.
AviChunk avi_header(std::uint32_t us_per_frame);
// "RIFF", the size, "AVI " and the chunks (odd chunks padded).
std::vector<std::uint8_t> riff_avi(const std::vector<AviChunk>& chunks);
// An AVI with the header and the frames as "00dc" chunks in a "movi" list.
std::vector<std::uint8_t> simple_avi(const std::vector<std::vector<std::uint8_t>>& frames,
                                     std::uint32_t us_per_frame = 100000);

// Cinepak chunk inside a strip: id and data (the 4-byte header is added).
struct CinepakChunkSpec {
  std::uint8_t id = 0;
  std::vector<std::uint8_t> data;
};

struct CinepakStripSpec {
  std::uint16_t height = 0;
  std::vector<CinepakChunkSpec> chunks;
};

std::vector<std::uint8_t> cinepak_frame(std::uint8_t flags, std::uint16_t width, std::uint16_t height,
                                        const std::vector<CinepakStripSpec>& strips);

struct CinepakEntrySpec {
  std::uint8_t y0 = 0, y1 = 0, y2 = 0, y3 = 0;
  std::int8_t u = 0, v = 0;
};

// The data of a full codebook update: 6-byte entries, or 4-byte ones (lumas
// only) when `grey`.
std::vector<std::uint8_t> codebook_data(const std::vector<CinepakEntrySpec>& entries, bool grey = false);

// Vector chunk data: flag bits packed into big-endian 32-bit words that are
// placed where the decoder reads them, between the index bytes.
class VectorWriter {
 public:
  VectorWriter& flag(bool bit);
  VectorWriter& index(std::uint8_t i);
  // A coded V4 block (flag 1 then four indices) and a V1 block (flag 0 then
  // one index), as key-frame chunks (0x30) code them.
  VectorWriter& v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
  VectorWriter& v1(std::uint8_t i);
  const std::vector<std::uint8_t>& bytes() const { return out_; }

 private:
  std::vector<std::uint8_t> out_;
  std::size_t word_at_ = 0;
  int used_ = 32;
};

// A synthetic key frame for benchmarks: full V4 and V1
// codebooks and every block coded, strips of 40 rows.
std::vector<std::uint8_t> synthetic_cinepak_frame(std::uint16_t width, std::uint16_t height, std::uint32_t seed);

}  // namespace torvane::test
