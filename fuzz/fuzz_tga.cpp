/*
 * Decodes arbitrary bytes as a ".tga" file and traps when pixel count differs from width times
 * height.
 */
#include <cstdint>

#include "res/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto img = torvane::decode_image("x.tga", torvane::Bytes(data, size));
  if (img && img->pixels.size() != std::size_t{img->width} * img->height) __builtin_trap();
  return 0;
}
