#pragma once
// Writes ".pth" track path files.

#include <cstdint>
#include <vector>

#include "game/paths.h"

namespace torvane::test {

// The paths with their counts; durations are written in whole milliseconds.
std::vector<std::uint8_t> pth_bytes(const std::vector<TrackPath>& paths);

}  // namespace torvane::test
