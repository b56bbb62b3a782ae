#pragma once
// Decodes the pictures the program writes with ImageMagick.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/tools.h"

namespace torvane::test {

struct DecodedImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Pixel words like the canvas: red in the lowest byte, alpha in the highest.
  std::vector<std::uint32_t> pixels;
};

// Decodes a picture file with ImageMagick (identify for the size, convert to
// 8-bit RGBA). None when either fails or the sizes do not agree.
std::optional<DecodedImage> decode_with_imagemagick(const std::string& path);

}  // namespace torvane::test
