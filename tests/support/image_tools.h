#pragma once
// Runs the Debian tools that check and decode pictures the program writes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"

namespace torvane::test {

// Runs a tool found on PATH (argv[0] is its name) in `cwd` (a fresh
// temporary folder when empty), with the test environment of run_process.
ProcessResult run_tool(const std::vector<std::string>& argv, const std::string& cwd = "");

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
