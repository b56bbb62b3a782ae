#pragma once
// Fixed routes through a stage's scenery (trains, helicopters, side-road
// cars, police that join the race), read from the stage's "{}.pth" file. A
// vehicle runs along the points as a uniform Catmull-Rom curve in a fixed
// time, started when the player enters a stretch of road chunks.
//
// ".pth" file (little-endian): 4 unread bytes, path count (i32), then the
// paths one after another. Path: start chunk, end chunk, kind, a fourth word
// (i32 each), duration in milliseconds (i32), point count (i32), then 16
// bytes per point: 4 unread bytes and x, y, z (f32).

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/road.h"
#include "res/byte_cursor.h"
#include "res/files.h"

namespace torvane {

inline constexpr std::size_t kPathHeaderBytes = 24;
inline constexpr std::size_t kPathPointBytes = 16;

struct PathSample {
  Point3 position;
  float heading = 0.0f;  // 0 faces +z, positive turns towards +x
};

struct TrackPath {
  std::vector<Point3> points;
  std::int32_t start_chunk = 0;
  std::int32_t end_chunk = 0;
  std::int32_t kind = 0;  // 3..7 scenery vehicles, 13..18 police
  std::int32_t word3 = 0;
  float duration = 0.1f;  // seconds from the first point to the last, at least 0.1

  // The point of the curve at t (clamped to 0..1); needs a point.
  Point3 catmull_rom(float t) const;
  // Position and heading at t; the origin and heading 0 without points.
  PathSample sample(float t) const;
  // Whether the player's chunk c lies in this path's trigger window on a
  // ring of n chunks (n above 0); a negative chunk is outside.
  bool in_trigger_window(std::int32_t c, std::int32_t n) const;
};

// The paths of a ".pth" file's bytes, in file order; a short or cut file
// gives the paths read before the cut.
std::vector<TrackPath> read_paths(Bytes bytes);

// The paths of "{name}.pth" in the game folder; none when it is missing, and
// none when it cannot be read, `unreadable` then saying "cannot read
// {name}.pth: {reason}".
std::vector<TrackPath> load_paths(const GameFiles& game, std::string_view name, std::string& unreadable);

}  // namespace torvane
