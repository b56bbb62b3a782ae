#pragma once
// A stage's road: a ring of chunks read from "{}.rmp" (the textured polygons
// of every chunk) and "{}.pmp" (centre, type words and integer lists).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/maths.h"
#include "res/byte_cursor.h"
#include "res/files.h"

namespace torvane {

struct RoadVertex {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float u = 0.0f;
  float v = 0.0f;
  // 0xAABBGGRR; the alpha byte is always 0xFF.
  std::uint32_t colour = 0xFFFFFFFFu;
};

// One quadrilateral drawn as two triangles: corners 0, 1, 2 and 3, 4, 5.
struct RoadPolygon {
  std::array<RoadVertex, 4> vertices{};
  std::array<std::uint8_t, 6> corners{0, 1, 2, 0, 2, 3};
};

inline constexpr std::size_t kRoadSlots = 4;

struct RoadChunk {
  // The three integer lists of the .pmp file, in file order.
  std::array<std::vector<std::int32_t>, 3> lists;
  // Polygons per road texture slot 0..3.
  std::array<std::vector<RoadPolygon>, kRoadSlots> polygons;
  // Stored centre from the .pmp file.
  Point3 centre;
  // Type words: 13 start chunk, 14 finish chunk, 45 and above road events.
  std::int32_t type1 = 0;
  std::int32_t type2 = 0;
};

// The largest binary file of a stage or a car read whole (road, waypoints,
// placed objects, paths, "Bonus.dso", "VDYNS.DAT"): the game's stages take
// a few megabytes each.
inline constexpr std::uint64_t kMaxStageFileBytes = std::uint64_t{64} << 20;

// Reads "{base}.rmp" and "{base}.pmp" from the game folder into `chunks`.
// Returns the error text, empty on success.
std::string load_road_files(const GameFiles& game, std::string_view base, std::vector<RoadChunk>& chunks);

// The same from the two files' bytes; `base` only names the stage in messages.
std::string read_road_files(Bytes rmp, Bytes pmp, std::string_view base, std::vector<RoadChunk>& chunks);

}  // namespace torvane
