#pragma once
// The fly-through along a stage's road.

#include <cstdint>

#include "res/archive.h"
#include "res/files.h"

namespace torvane {

std::int32_t run_race_view(const GameFiles& game, const SharedArchive& rcs, std::int32_t stage, std::int32_t league);

}  // namespace torvane
