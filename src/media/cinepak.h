#pragma once
// The Cinepak video codec of the character films.

#include <array>
#include <cstdint>
#include <vector>

#include "res/byte_cursor.h"

namespace torvane {

// One Cinepak codebook entry: four lumas and the shared chroma, and the four
// pixels they make (kept in step with them by the decoder).
struct CinepakEntry {
  std::array<std::uint8_t, 4> y{};
  std::int8_t u = 0;
  std::int8_t v = 0;
  // Y, U and V all 0 make opaque black.
  std::array<std::uint32_t, 4> pixels{0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
};

// The codebooks of one strip index; a new set is all zero.
struct CinepakCodebooks {
  std::array<CinepakEntry, 256> v4{};
  std::array<CinepakEntry, 256> v1{};
};

// Decodes one Cinepak frame onto `pixels` (width x height words), keeping the
// codebooks from frame to frame. Chunks of 9 bytes or less change nothing.
void decode_cinepak(Bytes frame, std::vector<CinepakCodebooks>& codebooks, std::vector<std::uint32_t>& pixels,
                    std::int32_t width, std::int32_t height);

}  // namespace torvane
