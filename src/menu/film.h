#pragma once
// The menu's films: the character films (AVI files with Cinepak video, shown
// frame by frame inside a screen) and the intro film (an MPEG-1 system
// stream played over the whole canvas with its sound).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/canvas.h"
#include "res/byte_cursor.h"
#include "res/image.h"

namespace torvane {

// Films wider or higher than this are refused.
inline constexpr std::int32_t kMaxFilmSide = 4096;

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

// Where one frame chunk's data lie in the AVI file.
struct FilmChunk {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

struct FilmPlayer {
  std::vector<std::uint8_t> bytes;
  std::vector<FilmChunk> frames;
  std::vector<CinepakCodebooks> codebooks;
  std::vector<std::uint32_t> pixels;  // canvas layout, alpha 0xFF
  std::uint32_t next_frame = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  float fps = 15.0f;

  // Reads the AVI file; true when its first frame gives a picture size. An
  // unreadable file leaves the film as it was.
  bool open(const std::string& path);
  // The same on the file's bytes.
  bool open_bytes(std::vector<std::uint8_t> file);
  // Decodes up to frame n (the last frame when n lies beyond it; from frame
  // 0 on a black picture when n lies before the last decoded frame) and
  // copies the picture into `image`.
  void decode_frame(std::uint32_t n, Image& image);
};

// Decodes one Cinepak frame onto `pixels` (width x height words), keeping the
// codebooks from frame to frame. Chunks of 9 bytes or less change nothing.
void decode_cinepak(Bytes frame, std::vector<CinepakCodebooks>& codebooks, std::vector<std::uint32_t>& pixels,
                    std::int32_t width, std::int32_t height);

// Plays the MPEG-1 film at `path` over the whole canvas with its sound until
// it ends, a key is pressed, the left button is released or the window
// closes. False when the file cannot be opened or has no picture size.
bool play_film(const std::string& path, const SharedCanvas& canvas);

}  // namespace torvane
