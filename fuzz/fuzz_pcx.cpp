/*
 * Decodes arbitrary bytes as PCX; any image decoded must have width times height pixels and
 * indices and a 768-entry palette.
 */
#include <cstdint>

#include "res/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto img = torvane::decode_pcx(torvane::Bytes(data, size));
  if (img) {
    const std::size_t n = std::size_t{img->width} * img->height;
    if (img->pixels.size() != n || img->indices.size() != n || img->palette.size() != 768) __builtin_trap();
  }
  return 0;
}
