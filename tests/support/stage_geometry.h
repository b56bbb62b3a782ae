#pragma once
// Synthetic road geometry: a straight strip, a closed ring and roads along
// a centre line of straights and arcs, each chunk a flat road quad (slot 0)
// between two walls (slot 1) whose faces look towards the road. No test framework here, so benchmarks can use it too.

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

// A centre line drawn like a turtle from (0, 0, 0) heading +z (heading h
// faces (sin h, cos h)): straights and arcs, with a point at least every
// `step` units. A positive arc turns right (from +z towards +x).
struct CentreLine {
  std::vector<Point3> points{Point3{}};
  std::vector<float> headings{0.0f};  // radians, one per point

  CentreLine& straight(float length, float step = 100.0f);
  CentreLine& arc(float degrees, float radius, float step = 80.0f);
  // Turns on the spot, a point at least every `step` degrees: a sharp
  // corner, whose road (road_around_corners) is round on the outside.
  CentreLine& corner(float degrees, float step = 30.0f);
  // Puts the last point on the first, for a line that ends where it began.
  CentreLine& close();

  // How far along the line, from its first point, lies the point of the
  // line nearest to `p` in the ground plane.
  float distance_along(const Point3& p) const;
  // The same over the part of the line within `window` of `near` along it,
  // for a point that has moved on from `near`: where the line runs back
  // beside itself, the part nearer to `near` wins.
  float distance_along(const Point3& p, float near, float window) const;
  float length() const;
  // The point `distance` along the line (0 .. length()) and the direction
  // the line runs there, as a heading.
  Point3 point_at(float distance) const;
  float heading_at(float distance) const;
};

// Chunk i runs from point i to point i + 1 of the line, `width` wide, with
// walls on both sides; `end_walls` also closes the road across its first
// and last point (a road that does not end where it began).
std::vector<RoadChunk> road_along(const CentreLine& line, float width, float wall_height, bool end_walls = false);

// road_along for lines with sharp corners or bends tighter than half the
// width, closed at both ends: a wall stands only where it keeps at least
// width / 2 - 5 from the centre line, so that none cuts across the road
// where the legs of a corner meet, and every chunk has a floor under the
// whole road.
std::vector<RoadChunk> road_around_corners(const CentreLine& line, float width, float wall_height);

// Waypoints along the line every `spacing` units, at the distances anchor +
// k spacing that lie on it, each pointing at the next and the last at none.
std::vector<Waypoint> waypoints_along(const CentreLine& line, float spacing, float anchor);

// One waypoint per chunk at its centre, each pointing at the next; the last
// points at the first when `closed`, else at none (-1).
std::vector<Waypoint> chunk_waypoints(const std::vector<RoadChunk>& chunks, bool closed);

}  // namespace torvane::test
