#include "race/race.h"

namespace torvane {

std::int32_t run_race(const GameFiles&, const SharedArchive&, const RaceSettings&, RaceResult*) { return 0; }

}  // namespace torvane
