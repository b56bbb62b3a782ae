// The ".dmp" waypoint reader on arbitrary bytes: as many records as the
// count word asks for and the file holds whole, read back byte for byte by
// the fixtures' writer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/track.h"
#include "support/stage_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto waypoints = torvane::read_waypoints(torvane::Bytes(data, size));
  std::int32_t count = 0;
  if (size >= 4) std::memcpy(&count, data, 4);
  const std::size_t whole = size < 4 ? 0 : (size - 4) / torvane::kWaypointBytes;
  const std::size_t expected = count <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(count), whole);
  if (waypoints.size() != expected) __builtin_trap();
  // Written again: the count of the records read, then their bytes as they
  // were in the input.
  const std::vector<std::uint8_t> written = torvane::test::dmp_bytes(waypoints);
  const std::size_t body = waypoints.size() * torvane::kWaypointBytes;
  if (written.size() != 4 + body) __builtin_trap();
  std::int32_t written_count = 0;
  std::memcpy(&written_count, written.data(), 4);
  if (static_cast<std::size_t>(written_count) != waypoints.size()) __builtin_trap();
  if (body > 0 && std::memcmp(written.data() + 4, data + 4, body) != 0) __builtin_trap();
  return 0;
}
