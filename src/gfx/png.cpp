/*
 * Builds a complete PNG file in memory from 32-bit pixel words and writes it out. encode_png lays
 * out filtered rows, wraps them in uncompressed deflate blocks inside a zlib stream, then emits
 * the IHDR, IDAT and IEND chunks through write_png_chunk, which checksums each chunk with crc32.
 * write_png adds only the file write.
 */
#include "gfx/png.h"

#include <fmt/core.h>

#include <array>
#include <limits>

#include "res/byte_cursor.h"
#include "res/files.h"

namespace torvane {

namespace {

// The largest length a stored deflate block's 16-bit length field can hold.
constexpr std::size_t kMaxStoredBlock = 65535;

// The standard CRC-32 table, built once on first use.
const std::array<std::uint32_t, 256>& crc_table() {
  // Function-local static, so C++ builds it once, thread-safely, on the first call.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

std::uint32_t crc_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  const auto& table = crc_table();
  for (std::uint8_t b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc;
}

void put_u16le(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

// A chunk's CRC starts from all ones and is inverted at the end.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) { return crc_update(0xFFFFFFFFu, bytes) ^ 0xFFFFFFFFu; }

std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t kMod = 65521;
  std::uint32_t a = 1, b = 0;
  // 5552 bytes is the longest run whose sums cannot overflow 32 bits.
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t end = std::min(bytes.size(), i + 5552);
    for (; i < end; ++i) {
      a += bytes[i];
      b += a;
    }
    a %= kMod;
    b %= kMod;
  }
  // b goes in the high 16 bits and a in the low 16 bits.
  return (b << 16) | a;
}

void write_png_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data) {
  put_u32be(out, static_cast<std::uint32_t>(data.size()));
  std::size_t type_at = out.size();
  // Type names shorter than four letters are padded with spaces.
  for (std::size_t i = 0; i < 4; ++i) out.push_back(i < type.size() ? static_cast<std::uint8_t>(type[i]) : ' ');
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the type and data but not the length field.
  std::span<const std::uint8_t> covered(out.data() + type_at, out.size() - type_at);
  put_u32be(out, crc32(covered));
}

std::vector<std::uint8_t> encode_png(std::span<const std::uint32_t> pixels, std::int32_t width,
                                     std::int32_t height) {
  // A 0 width or height is accepted when the pixel span is also empty.
  if (width < 0 || height < 0) return {};
  auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
  auto count = checked_mul(w, h);
  if (!count || *count != pixels.size()) return {};
  // Raw size h * (4w + 1), plus 5 bytes per stored block, the zlib header and
  // checksum; it must fit one IDAT chunk length.
  auto raw_size = checked_mul(h, 4 * w + 1);
  if (!raw_size) return {};
  // For 800x600: raw is 600 * 3201 = 1920600 bytes, which takes 30 blocks, so the zlib stream is
  // 1920600 + 150 + 6 = 1920756 bytes. An empty raw still takes one block, because the do-while
  // below always emits one.
  std::uint64_t blocks = *raw_size == 0 ? 1 : (*raw_size + kMaxStoredBlock - 1) / kMaxStoredBlock;
  auto zlib_size = checked_add(*raw_size, blocks * 5 + 6);
  // PNG chunk lengths must not exceed 2^31 - 1.
  if (!zlib_size || *zlib_size > std::numeric_limits<std::int32_t>::max()) return {};

  std::vector<std::uint8_t> raw;
  raw.reserve(*raw_size);
  for (std::uint64_t y = 0; y < h; ++y) {
    // Each row begins with filter type 0, meaning no filtering.
    raw.push_back(0);
    for (std::uint64_t x = 0; x < w; ++x) {
      std::uint32_t p = pixels[y * w + x];
      // The low byte comes first, giving PNG's R, G, B, A byte order.
      raw.push_back(static_cast<std::uint8_t>(p));
      raw.push_back(static_cast<std::uint8_t>(p >> 8));
      raw.push_back(static_cast<std::uint8_t>(p >> 16));
      raw.push_back(static_cast<std::uint8_t>(p >> 24));
    }
  }

  std::vector<std::uint8_t> zlib;
  zlib.reserve(*zlib_size);
  zlib.push_back(0x78);
  zlib.push_back(0x01);
  std::size_t at = 0;
  do {
    std::size_t n = std::min(kMaxStoredBlock, raw.size() - at);
    bool last = at + n == raw.size();
    // Bit 0 marks the final block; the zero block-type bits select a stored block.
    zlib.push_back(last ? 1 : 0);
    put_u16le(zlib, static_cast<std::uint16_t>(n));
    // A stored block repeats its length as the ones' complement.
    put_u16le(zlib, static_cast<std::uint16_t>(~n));
    zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  put_u32be(zlib, adler32(raw));

  std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> ihdr;
  put_u32be(ihdr, static_cast<std::uint32_t>(width));
  put_u32be(ihdr, static_cast<std::uint32_t>(height));
  // Bit depth 8 and colour type 6 (RGBA), with no interlace.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  write_png_chunk(file, "IHDR", ihdr);
  write_png_chunk(file, "IDAT", zlib);
  write_png_chunk(file, "IEND", {});
  return file;
}

WriteResult write_png(const std::string& path, std::span<const std::uint32_t> pixels, std::int32_t width,
                      std::int32_t height) {
  std::vector<std::uint8_t> file = encode_png(pixels, width, height);
  // An empty result from encode_png means its size checks failed.
  if (file.empty()) return {fmt::format("a picture of {}x{} pixels does not fit a PNG file", width, height)};
  return write_file_atomic(path, file);
}

}  // namespace torvane
