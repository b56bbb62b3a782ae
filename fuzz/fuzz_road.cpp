// The road reader on arbitrary ".rmp" and ".pmp" bytes, what it promises
// of the chunks it read, and the collision world built from them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/collision.h"
#include "engine/road.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // Byte 0 and 1 say where the .rmp ends and the .pmp begins; bit 0 of byte 2
  // copies the .rmp chunk count into the .pmp, so most inputs get past the
  // count check.
  std::size_t split = (static_cast<std::size_t>(data[0]) | (static_cast<std::size_t>(data[1]) << 8)) % (size - 2);
  bool same_count = (data[2] & 1) != 0;
  std::vector<std::uint8_t> rmp(data + 3, data + 3 + split);
  std::vector<std::uint8_t> pmp(data + 3 + split, data + size);
  if (same_count && rmp.size() >= 8 && pmp.size() >= 4) {
    std::int32_t version;
    std::memcpy(&version, rmp.data(), 4);
    std::size_t at = version < 0 ? 8 : 4;
    if (rmp.size() >= at + 4) std::copy_n(rmp.begin() + static_cast<std::ptrdiff_t>(at), 4, pmp.begin());
  }
  std::vector<torvane::RoadChunk> chunks;
  std::string error = torvane::read_road_files(rmp, pmp, "fuzz", chunks);
  if (!error.empty() || chunks.empty()) return 0;

  // What loaded fits in the files: the chunk count that both give, whole
  // polygons and list entries; colours are opaque and corners name one of
  // the four vertices.
  std::int32_t version = 0, count = 0;
  std::memcpy(&version, rmp.data(), 4);
  const std::size_t header = version < 0 ? 8 : 4;
  std::memcpy(&count, rmp.data() + header, 4);
  if (static_cast<std::size_t>(count) != chunks.size()) __builtin_trap();
  const std::uint64_t polygon_bytes = version == -1 ? 4 * 6 * 4 + 6 * 4 : 4 * 5 * 4 + 6 * 4;
  std::uint64_t rmp_used = header + 4, pmp_used = 4;
  for (const auto& chunk : chunks) {
    rmp_used += 4 * 4;
    pmp_used += 5 * 4 + 3 * 4;
    for (const auto& list : chunk.lists) pmp_used += 4 * list.size();
    for (const auto& slot : chunk.polygons) {
      rmp_used += polygon_bytes * slot.size();
      for (const auto& polygon : slot) {
        for (const auto& v : polygon.vertices) {
          if ((v.colour >> 24) != 0xFF) __builtin_trap();
        }
        for (std::uint8_t corner : polygon.corners) {
          if (corner > 3) __builtin_trap();
        }
      }
    }
  }
  if (rmp_used > rmp.size() || pmp_used > pmp.size()) __builtin_trap();
  torvane::CollisionWorld world;
  world.build(chunks);
  const torvane::Point3& c = chunks[0].centre;
  std::int32_t chunk = world.nearest_chunk(c.x, c.z, -1);
  (void)world.floor_height(c.x, c.z, c.y + 10.0f, chunk);
  float x = c.x, z = c.z;
  (void)world.push_out_of_walls(x, z, 10.0f, c.y, c.y + 10.0f, chunk);
  return 0;
}
