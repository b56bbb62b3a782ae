#include "race/race_view.h"

namespace torvane {

std::int32_t run_race_view(const GameFiles&, const SharedArchive&, std::int32_t, std::int32_t) { return 0; }

}  // namespace torvane
