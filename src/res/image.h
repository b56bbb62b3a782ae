#pragma once
// Decoded pictures (PCX, TGA, BMP) and the menu's picture cache.
//
// Pixels are 32-bit words, red in bits 0-7, green 8-15, blue 16-23 and alpha
// 24-31, row by row from the top-left corner.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "res/archive.h"
#include "res/byte_cursor.h"

namespace torvane {

// Pictures wider or higher than this are refused, whatever their header says.
inline constexpr std::uint32_t kMaxImageSide = 16384;

struct Image {
  std::vector<std::uint32_t> pixels;
  // PCX only: the palette index of every pixel, and 256 RGB palette entries.
  std::vector<std::uint8_t> indices;
  std::vector<std::uint8_t> palette;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

using SharedImage = std::shared_ptr<const Image>;

// 8-bit single-plane PCX, raw or run-length encoded, with its palette.
std::optional<Image> decode_pcx(Bytes bytes);
// TGA types 1, 2, 3 and their run-length forms 9, 10, 11.
std::optional<Image> decode_tga(Bytes bytes);
// Uncompressed (or bit-field) BMP of 8, 24 or 32 bits per pixel.
std::optional<Image> decode_bmp(Bytes bytes);
// Picks the decoder by the name's extension (".tga", ".pcx", ".bmp", ASCII
// case ignored); none for any other name.
std::optional<Image> decode_image(std::string_view name, Bytes bytes);
// One TGA colour value of 15, 16, 24 or 32 bits; 0 when the bytes are short.
std::uint32_t tga_pixel(Bytes bytes, std::uint32_t bits);

// The menu's pictures by lower-cased name; failures are remembered as null.
struct ImageCache {
  std::map<std::string, SharedImage> images;

  // The picture of that name, read from `from` the first time it is asked
  // for.
  SharedImage get(const FileSource& from, std::string_view name);
};

}  // namespace torvane
