// The ".dmp" waypoint reader on arbitrary bytes.
#include <cstdint>

#include "game/track.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto waypoints = torvane::read_waypoints(torvane::Bytes(data, size));
  if (!waypoints.empty() && size < 4 + waypoints.size() * torvane::kWaypointBytes) __builtin_trap();
  return 0;
}
