#pragma once
// Synthetic road geometry: a straight strip and a closed ring of chunks, each
// a flat road quad (slot 0) between two walls (slot 1) whose faces look
// towards the road. No test framework here, so benchmarks can use it too.

#include <cstdint>
#include <vector>

#include "engine/road.h"
#include "game/track.h"

namespace torvane::test {

inline constexpr std::int32_t kStartChunkType = 13;
inline constexpr std::int32_t kFinishChunkType = 14;

struct StripOptions {
  std::int32_t chunks = 40;
  float chunk_length = 100.0f;  // along +z
  float width = 140.0f;         // centred on x = 0
  float wall_height = 30.0f;    // 0: no walls
  std::int32_t start_chunk = 4;
  std::int32_t finish_chunk = 34;
};

struct RingOptions {
  std::int32_t chunks = 48;
  float radius = 800.0f;  // of the centre line, around the origin
  float width = 140.0f;
  float wall_height = 30.0f;  // 0: no walls
  std::int32_t start_chunk = 2;
};

// Chunk i of the strip runs from z = i * length to (i + 1) * length, heading 0.
std::vector<RoadChunk> strip_road(const StripOptions& options);
// Chunk i of the ring runs from angle 2 pi i / n to 2 pi (i + 1) / n, where
// angle a is the point (r sin a, 0, r cos a).
std::vector<RoadChunk> ring_road(const RingOptions& options);

// One waypoint per chunk at its centre, each pointing at the next; the last
// points at the first when `closed`, else at none (-1).
std::vector<Waypoint> chunk_waypoints(const std::vector<RoadChunk>& chunks, bool closed);

}  // namespace torvane::test
