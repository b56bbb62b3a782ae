#pragma once
// The Cinepak video codec of the character films.

#include <array>
#include <cstdint>
#include <vector>

#include "res/byte_cursor.h"

namespace torvane {

// One Cinepak codebook entry as the four pixels its lumas and shared chroma
// make (Y0 top left, Y1 top right, Y2 bottom left, Y3 bottom right); the
// entry's Y, U and V are needed for nothing else. Y, U and V all 0 make
// opaque black.
struct CinepakEntry {
  std::array<std::uint32_t, 4> pixels{0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
};

// The codebooks of one strip index; a new set is all zero.
struct CinepakCodebooks {
  std::array<CinepakEntry, 256> v4{};
  std::array<CinepakEntry, 256> v1{};
};

// The entry that the four lumas at `data`, followed by U and V unless `grey`
// (then both 0), make: red = Y + 2V, green = Y - (U / 2, rounded towards
// zero) - V, blue = Y + 2U, each clamped to 0..255, alpha 0xFF. With SSE2
// where the target has it (every x86-64); cinepak_entry_plain is the same
// in plain C++, which other targets use.
CinepakEntry cinepak_entry(const std::uint8_t* data, bool grey);
CinepakEntry cinepak_entry_plain(const std::uint8_t* data, bool grey);

// Decodes one Cinepak frame onto `pixels` (width x height words), keeping the
// codebooks from frame to frame. Chunks of 9 bytes or less change nothing.
void decode_cinepak(Bytes frame, std::vector<CinepakCodebooks>& codebooks, std::vector<std::uint32_t>& pixels,
                    std::int32_t width, std::int32_t height);

}  // namespace torvane
