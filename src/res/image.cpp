/*
 * Turns PCX, TGA and BMP file bytes into Image values of packed RGBA words, and caches decoded
 * pictures by lower-cased name. decode_image picks one of the three decoders by the last four
 * characters of the name. ImageCache::get reads the file through a FileSource, decodes it and
 * stores the result, null on any failure, so a cache reads and decodes each name at most once.
 * Before allocating, every decoder checks both sides against kMaxImageSide and weighs the size the
 * header asks for against what the input could supply. When any check fails it returns nullopt
 * rather than a partial picture.
 */
#include "res/image.h"

#include <algorithm>
#include <cstring>

#include "res/files.h"
#include "res/text.h"

namespace torvane {

namespace {

// Full alpha byte, ORed onto colours from formats that carry no transparency.
constexpr std::uint32_t kOpaque = 0xFF000000u;

// Each channel is expected in 0..255; a larger value would spill into the next channel's bits.
std::uint32_t rgb_word(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | g << 8 | b << 16; }

// Taken as signed 64-bit so that zero or negative extents worked out from header fields are
// refused as well.
bool side_ok(std::int64_t side) { return side >= 1 && side <= kMaxImageSide; }

// A run-length packet writes at most 63 bytes from 2 input bytes; a header
// asking for more than this per input byte cannot be backed by the file.
constexpr std::uint64_t kPcxMaxExpansion = 32;
constexpr std::size_t kPcxHeader = 128;
constexpr std::size_t kPaletteSize = 768;

}  // namespace

std::optional<Image> decode_pcx(Bytes b) {
  // The file must be longer than header plus palette. Byte 3 (bits per pixel) must be 8 and byte
  // 65 (planes) must be 1, matching the 8-bit single-plane form; byte 0 must be 10.
  if (b.size() <= kPcxHeader + kPaletteSize || b[0] != 10 || b[3] != 8 || b[65] != 1) return std::nullopt;
  // Header extents are inclusive bounds, min at 4 and 6, max at 8 and 10: min 0 and max 319 give
  // 320. A max below its min gives a side under 1, which is refused below.
  const std::int64_t width = std::int64_t{u16le_at(b, 8)} - u16le_at(b, 4) + 1;
  const std::int64_t height = std::int64_t{u16le_at(b, 10)} - u16le_at(b, 6) + 1;
  const std::uint64_t bytes_per_line = u16le_at(b, 66);
  // Rows are read for x below width from lines of bytes_per_line bytes, so a line must hold at
  // least width bytes.
  if (!side_ok(width) || !side_ok(height) || static_cast<std::uint64_t>(width) > bytes_per_line) {
    return std::nullopt;
  }
  const std::uint64_t buffer_size = static_cast<std::uint64_t>(height) * bytes_per_line;
  // Caps the buffer against the input that could fill it: a 1000-byte file allows at most (1000 -
  // 128) * 32 = 27904 bytes.
  if (buffer_size > (b.size() - kPcxHeader) * kPcxMaxExpansion) return std::nullopt;

  // Scan lines; whatever the input does not cover stays zero.
  std::vector<std::uint8_t> buffer(buffer_size, 0);
  // Byte 2 is the encoding. Only 1 enables run-length packets; any other value copies bytes one
  // for one.
  const bool rle = b[2] == 1;
  std::size_t pos = kPcxHeader;
  std::uint64_t out = 0;
  while (out < buffer_size && pos < b.size()) {
    const std::uint8_t v = b[pos];
    // A byte with both top bits set is a run of the following byte, its count in the low six bits:
    // C5 7A writes 7A five times. Such a byte as the very last input byte is stored as a literal.
    if (rle && v >= 192 && pos + 1 < b.size()) {
      // The run is clipped at the buffer end. A count of 0 (byte C0) writes nothing but still
      // consumes both bytes.
      const std::uint64_t count = std::min<std::uint64_t>(v & 0x3F, buffer_size - out);
      std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(out), count, b[pos + 1]);
      out += count;
      pos += 2;
    } else {
      buffer[out++] = v;
      ++pos;
    }
  }

  Image img;
  img.width = static_cast<std::uint32_t>(width);
  img.height = static_cast<std::uint32_t>(height);
  img.palette.assign(kPaletteSize, 0);
  // The palette comes from the last 768 bytes only when the byte just before them is 12; otherwise
  // every entry stays black.
  if (b[b.size() - kPaletteSize - 1] == 12) {
    std::copy(b.end() - kPaletteSize, b.end(), img.palette.begin());
  }
  // Both sides are at most kMaxImageSide here, so the product fits.
  const std::size_t count = static_cast<std::size_t>(width * height);
  img.indices.resize(count);
  img.pixels.resize(count);
  std::size_t k = 0;
  for (std::uint64_t y = 0; y < img.height; ++y) {
    // Stepping by bytes_per_line skips the padding bytes past width in each line.
    const std::uint8_t* row = buffer.data() + y * bytes_per_line;
    for (std::uint64_t x = 0; x < img.width; ++x, ++k) {
      const std::uint8_t index = row[x];
      // The largest index, 255, reaches byte 765, so all three channels lie inside the 768-byte
      // palette.
      const std::uint8_t* rgb = img.palette.data() + index * 3;
      img.indices[k] = index;
      img.pixels[k] = rgb_word(rgb[0], rgb[1], rgb[2]) | kOpaque;
    }
  }
  return img;
}

// At 15 or 16 bits the value is a little-endian word with 5 bits per channel: blue lowest, then
// green, then red at bits 10-14. Other depths are B, G, R bytes, plus A at 32 bits.
std::uint32_t tga_pixel(Bytes v, std::uint32_t bits) {
  if (bits == 15 || bits == 16) {
    if (v.size() < 2) return 0;
    const std::uint32_t w = u16le_at(v, 0);
    // Scales 5-bit channels to 0..255: 31 gives 255 and 16 gives 16 * 255 / 31 = 131.
    const std::uint32_t r = ((w >> 10) & 31) * 255 / 31;
    const std::uint32_t g = ((w >> 5) & 31) * 255 / 31;
    const std::uint32_t bl = (w & 31) * 255 / 31;
    // At 16 bits, the top bit sets alpha to 255 or 0; 15-bit values are always opaque.
    const std::uint32_t a = (bits == 15 || (w & 0x8000)) ? 255 : 0;
    return rgb_word(r, g, bl) | a << 24;
  }
  // Any depth other than 15 and 16 is read as 24-bit, with 32 adding the alpha byte.
  if (v.size() < (bits == 32 ? 4u : 3u)) return 0;
  const std::uint32_t a = bits == 32 ? v[3] : 255;
  return rgb_word(v[2], v[1], v[0]) | a << 24;
}

namespace {

// Depths allowed for true-colour pixels and colour-map entries.
bool is_colour_bits(std::uint32_t bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// Fills `raw` (its final size already set) from run-length packets of
// `pixel_size`-byte values starting at `pos`. False when the input ends first.
bool unpack_tga_rle(Bytes b, std::size_t pos, std::size_t pixel_size, std::vector<std::uint8_t>& raw) {
  std::size_t out = 0;
  while (out < raw.size()) {
    if (pos >= b.size()) return false;
    // The low seven bits hold the count minus one, so 0x00 means 1 pixel and 0x7F means 128. The
    // top bit chooses one repeated value over count literal values.
    const std::uint8_t header = b[pos++];
    const std::size_t count = (header & 0x7Fu) + 1;
    if (header & 0x80) {
      // A run needs one whole pixel in the input, even when raw has fewer bytes left.
      if (!range_fits(pos, pixel_size, b.size())) return false;
      for (std::size_t k = 0; k < count && out < raw.size(); ++k) {
        // Clipping at raw's end lets a packet that overruns the picture end quietly instead of
        // failing.
        const std::size_t n = std::min(pixel_size, raw.size() - out);
        std::memcpy(raw.data() + out, b.data() + pos, n);
        out += n;
      }
      pos += pixel_size;
    } else {
      const std::size_t n = count * pixel_size;
      // A literal packet needs all of its pixels in the input, although only what raw can still
      // take is copied.
      if (!range_fits(pos, n, b.size())) return false;
      const std::size_t take = std::min(n, raw.size() - out);
      std::memcpy(raw.data() + out, b.data() + pos, take);
      out += take;
      pos += n;
    }
  }
  return true;
}

}  // namespace

std::optional<Image> decode_tga(Bytes b) {
  constexpr std::size_t kHeader = 18;
  if (b.size() < kHeader) return std::nullopt;
  // Bit 3 of the type marks run-length data. Clearing it maps 9, 10 and 11 onto 1, 2 and 3
  // (colour-mapped, true-colour, grey).
  const std::uint32_t type = b[2] & ~8u;
  const bool rle = (b[2] & 8) != 0;
  if (type < 1 || type > 3) return std::nullopt;
  const std::uint32_t map_type = b[1];
  const std::uint32_t map_first = u16le_at(b, 3);
  const std::uint32_t map_length = u16le_at(b, 5);
  const std::uint32_t entry_bits = b[7];
  const std::uint32_t width = u16le_at(b, 12);
  const std::uint32_t height = u16le_at(b, 14);
  const std::uint32_t bits = b[16];
  const std::uint32_t descriptor = b[17];
  if (!side_ok(width) || !side_ok(height)) return std::nullopt;
  // Mapped and grey pictures take 8 or 16 bits. A 16-bit grey value is read from its first byte
  // only.
  const bool bits_ok = type == 2 ? is_colour_bits(bits) : (bits == 8 || bits == 16);
  if (!bits_ok) return std::nullopt;

  // Byte 0 gives the length of the ID field that follows the 18-byte header.
  std::size_t pos = kHeader + b[0];
  std::vector<std::uint32_t> palette;
  if (map_type != 0) {
    if (!is_colour_bits(entry_bits)) return std::nullopt;
    // Entry bytes round up, so 15-bit entries take 2 bytes.
    const std::size_t entry_size = (entry_bits + 7) / 8;
    if (!range_fits(pos, std::uint64_t{map_length} * entry_size, b.size())) return std::nullopt;
    // Slots below map_first stay 0 so that a pixel index reads palette[index] directly. With
    // map_first 16, the file's first entry lands at index 16.
    palette.assign(map_first, 0);
    palette.reserve(map_first + map_length);
    for (std::uint32_t k = 0; k < map_length; ++k, pos += entry_size) {
      palette.push_back(tga_pixel(b.subspan(pos, entry_size), entry_bits));
    }
  }

  const std::size_t pixel_size = (bits + 7) / 8;
  const std::uint64_t count = std::uint64_t{width} * height;
  const std::uint64_t data_size = count * pixel_size;
  std::vector<std::uint8_t> raw;
  const std::uint8_t* value = nullptr;
  if (!rle) {
    if (!range_fits(pos, data_size, b.size())) return std::nullopt;
    value = b.data() + pos;
  } else {
    // One packet byte gives at most 128 pixels: refuse sizes no file could fill.
    if (pos >= b.size() || count > (b.size() - pos) * 128) return std::nullopt;
    raw.resize(data_size);
    if (!unpack_tga_rle(b, pos, pixel_size, raw)) return std::nullopt;
    value = raw.data();
  }

  Image img;
  img.width = width;
  img.height = height;
  img.pixels.resize(count);
  // Bit 5 of the descriptor marks rows stored top first; otherwise the first stored row is the
  // bottom one. Bit 4 marks columns stored right to left.
  const bool top_down = descriptor & 0x20;
  const bool mirrored = descriptor & 0x10;
  for (std::uint32_t r = 0; r < height; ++r) {
    const std::uint32_t row = top_down ? r : height - 1 - r;
    for (std::uint32_t i = 0; i < width; ++i, value += pixel_size) {
      std::uint32_t word;
      if (type == 1) {
        // 16-bit indices are little-endian. An index past the palette gives 0, fully transparent.
        const std::uint32_t index = pixel_size == 1 ? value[0] : static_cast<std::uint32_t>(value[0] | value[1] << 8);
        word = index < palette.size() ? palette[index] : 0;
      } else if (type == 3) {
        word = rgb_word(value[0], value[0], value[0]) | kOpaque;
      } else if (pixel_size >= 3) {
        // 24 and 32 bits, the common case, without the general reader's checks.
        const std::uint32_t a = pixel_size == 4 ? value[3] : 255;
        word = rgb_word(value[2], value[1], value[0]) | a << 24;
      } else {
        word = tga_pixel(Bytes(value, pixel_size), bits);
      }
      const std::uint32_t col = mirrored ? width - 1 - i : i;
      img.pixels[std::size_t{row} * width + col] = word;
    }
  }
  return img;
}

std::optional<Image> decode_bmp(Bytes b) {
  // 54 bytes covers the 14-byte file header plus a 40-byte info header.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
  const std::uint64_t data_offset = u32le_at(b, 10);
  const std::uint64_t info_size = u32le_at(b, 14);
  // Width and height are signed 32-bit fields. A negative height marks rows stored top first; its
  // magnitude is used as the side.
  const std::int64_t width = static_cast<std::int32_t>(u32le_at(b, 18));
  const std::int64_t signed_height = static_cast<std::int32_t>(u32le_at(b, 22));
  const std::uint32_t bits = u16le_at(b, 28);
  const std::uint32_t compression = u32le_at(b, 30);
  const std::uint32_t colours_used = u32le_at(b, 46);
  const std::int64_t height = signed_height < 0 ? -signed_height : signed_height;
  // Only 0 (none) and 3 (bit fields) pass. With bit fields, 32-bit pixels are still read as B, G,
  // R bytes.
  if (compression != 0 && compression != 3) return std::nullopt;
  if (bits != 8 && bits != 24 && bits != 32) return std::nullopt;
  if (!side_ok(width) || !side_ok(height)) return std::nullopt;

  // Rows are padded to 4 bytes: 24 bits at width 5 is 15 bytes, giving a stride of 16.
  const std::uint64_t stride = (bits * static_cast<std::uint64_t>(width) / 8 + 3) / 4 * 4;
  if (!range_fits(data_offset, stride * static_cast<std::uint64_t>(height), b.size())) return std::nullopt;

  std::vector<std::uint32_t> palette;
  if (bits == 8) {
    // The colour table follows the info header, whose size comes from the file, after the 14-byte
    // file header.
    const std::uint64_t start = 14 + info_size;
    // A colours_used of 0 means 256; larger counts are clipped to 256.
    const std::uint64_t wanted = std::min<std::uint64_t>(colours_used == 0 ? 256 : colours_used, 256);
    palette.reserve(256);
    for (std::uint64_t k = 0; k < wanted; ++k) {
      const std::uint64_t at = start + 4 * k;
      // Entries that do not fit in the file are dropped. The resize below pads with 0, so every
      // byte value indexes an entry.
      if (at + 3 >= b.size()) break;
      palette.push_back(rgb_word(b[at + 2], b[at + 1], b[at]) | kOpaque);
    }
    palette.resize(256, 0);
  }

  Image img;
  img.width = static_cast<std::uint32_t>(width);
  img.height = static_cast<std::uint32_t>(height);
  img.pixels.resize(static_cast<std::size_t>(width * height));
  const std::size_t pixel_size = bits / 8;
  for (std::int64_t y = 0; y < height; ++y) {
    // With a positive height, storage is bottom-up, so output row 0 reads the last stored row.
    const std::int64_t stored = signed_height > 0 ? height - 1 - y : y;
    const std::uint8_t* p = b.data() + data_offset + static_cast<std::uint64_t>(stored) * stride;
    std::uint32_t* out = img.pixels.data() + y * width;
    for (std::int64_t x = 0; x < width; ++x, p += pixel_size) {
      // 32-bit pixels ignore their fourth byte and come out opaque.
      out[x] = bits == 8 ? palette[p[0]] : rgb_word(p[2], p[1], p[0]) | kOpaque;
    }
  }
  return img;
}

std::optional<Image> decode_image(std::string_view name, Bytes bytes) {
  if (name.size() < 4) return std::nullopt;
  // Matching is on the lowered last four characters, so "PIC.TGA" selects the TGA decoder.
  const std::string ext = to_ascii_lower(name.substr(name.size() - 4));
  if (ext == ".tga") return decode_tga(bytes);
  if (ext == ".pcx") return decode_pcx(bytes);
  if (ext == ".bmp") return decode_bmp(bytes);
  return std::nullopt;
}

// "Menu.TGA" and "menu.tga" share one entry. On a miss, the file is read with kMaxGameFileBytes as
// its size limit.
SharedImage ImageCache::get(const FileSource& from, std::string_view name) {
  std::string key = to_ascii_lower(name);
  // A cached null also answers here, so a name that failed once is not read again.
  if (auto it = images.find(key); it != images.end()) return it->second;

  const std::optional<ByteBuffer> bytes = from.read(key, kMaxGameFileBytes);

  SharedImage result;
  if (bytes) {
    if (auto img = decode_image(key, *bytes)) {
      if (key.size() > 4 && key.ends_with(".bmp")) {
        for (auto& p : img->pixels) p |= kOpaque;
      }
      result = std::make_shared<const Image>(std::move(*img));
    }
  }
  // Stores the result even when it is null, remembering the failure.
  images.emplace(std::move(key), result);
  return result;
}

}  // namespace torvane
