// The road reader on arbitrary ".rmp" and ".pmp" bytes, and the collision
// world built from whatever it read.
#include <cstdint>
#include <vector>

#include "engine/collision.h"
#include "engine/road.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes say where the .rmp ends and the .pmp begins.
  std::size_t split = (static_cast<std::size_t>(data[0]) | (static_cast<std::size_t>(data[1]) << 8)) % (size - 1);
  torvane::Bytes rest(data + 2, size - 2);
  std::vector<torvane::RoadChunk> chunks;
  std::string error = torvane::read_road_files(rest.first(split), rest.subspan(split), "fuzz", chunks);
  if (!error.empty() || chunks.empty()) return 0;
  torvane::CollisionWorld world;
  world.build(chunks);
  const torvane::Point3& c = chunks[0].centre;
  std::int32_t chunk = world.nearest_chunk(c.x, c.z, -1);
  (void)world.floor_height(c.x, c.z, c.y + 10.0f, chunk);
  float x = c.x, z = c.z;
  (void)world.push_out_of_walls(x, z, 10.0f, c.y, c.y + 10.0f, chunk);
  return 0;
}
