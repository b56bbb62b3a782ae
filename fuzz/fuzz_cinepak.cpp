#include <cstdint>
#include <vector>

#include "media/cinepak.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The picture size comes from the input's header, capped small.
  std::int32_t width = 1, height = 1;
  if (size >= 8) {
    width = 1 + ((data[4] << 8 | data[5]) % 96);
    height = 1 + ((data[6] << 8 | data[7]) % 96);
  }
  std::vector<torvane::CinepakCodebooks> codebooks;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFF000000u);
  // Twice, so that the second frame decodes against the first's codebooks.
  torvane::decode_cinepak(torvane::Bytes(data, size), codebooks, pixels, width, height);
  torvane::decode_cinepak(torvane::Bytes(data, size), codebooks, pixels, width, height);
  for (std::uint32_t p : pixels) {
    if ((p >> 24) != 0xFF) __builtin_trap();
  }
  return 0;
}
