#pragma once
// The AVI container of the character films: where the frame chunks lie and
// the frame rate.

#include <cstdint>
#include <vector>

#include "res/byte_cursor.h"

namespace torvane {

// Where one frame chunk's data lie in the AVI file.
struct FilmChunk {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// Reads a RIFF "AVI " file: appends its frame chunks ("##db" and "##dc") in
// file order and takes the frame rate from "avih" into `fps` when it gives
// one. False, with nothing changed, when the file is no AVI file.
bool read_avi_frames(Bytes file, std::vector<FilmChunk>& frames, float& fps);

}  // namespace torvane
