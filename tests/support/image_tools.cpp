/*
 * Turns a picture file into canvas-style pixel words using two ImageMagick tools in a temporary
 * folder. identify reports the size and convert writes raw 8-bit RGBA bytes, which are then packed
 * four to a word.
 */
#include "support/image_tools.h"

#include <sstream>

#include "support/bytes.h"
#include "support/temp_dir.h"

namespace torvane::test {

std::optional<DecodedImage> decode_with_imagemagick(const std::string& path) {
  TempDir tmp;
  ProcessResult size = run_tool({"identify", "-format", "%w %h", path}, tmp.path());
  if (size.exit_code != 0) return std::nullopt;
  DecodedImage image;
  // If the size text does not parse, a dimension stays 0 and the byte count check below decides.
  std::istringstream(size.out) >> image.width >> image.height;
  std::string raw = tmp.sub("out.rgba");
  if (run_tool({"convert", path, "-depth", "8", "rgba:" + raw}, tmp.path()).exit_code != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes = read_file(raw);
  std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  // Any disagreement between the reported size and the raw byte count gives none.
  if (bytes.size() != count * 4) return std::nullopt;
  image.pixels.resize(count);
  for (std::size_t i = 0; i < count; ++i)
    image.pixels[i] = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                      static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
  return image;
}

}  // namespace torvane::test
