#pragma once
// The PNG writer: 8-bit RGBA, pixels kept uncompressed in stored deflate
// blocks inside a valid zlib stream.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "res/files.h"

namespace torvane {

// CRC-32 as PNG uses it (polynomial 0xEDB88320, initial and final inversion).
std::uint32_t crc32(std::span<const std::uint8_t> bytes);
// Adler-32 starting from 1.
std::uint32_t adler32(std::span<const std::uint8_t> bytes);

// Appends one chunk: length (big-endian), the four type letters, the data and
// the CRC-32 of type and data.
void write_png_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data);

// The whole PNG file for width x height pixel words (red in the lowest byte,
// alpha in the highest, rows from the top). Empty when the dimensions are
// negative, do not match the pixel count, or the file would not fit in PNG's
// 32-bit chunk lengths.
std::vector<std::uint8_t> encode_png(std::span<const std::uint32_t> pixels, std::int32_t width,
                                     std::int32_t height);

// Writes encode_png's bytes to the path in one operation (write_file_atomic);
// why not when the file could not be written.
WriteResult write_png(const std::string& path, std::span<const std::uint32_t> pixels, std::int32_t width,
                      std::int32_t height);

}  // namespace torvane
