/*
 * Serialises track paths: a zero word and the path count, then for each path its chunk range,
 * kind, word3, duration in milliseconds, point count, and each point as a zero word followed by
 * three floats.
 */
#include "support/path_writer.h"

#include <cmath>

#include "support/bytes.h"

namespace torvane::test {

std::vector<std::uint8_t> pth_bytes(const std::vector<TrackPath>& paths) {
  ByteWriter w;
  w.u32(0).i32(static_cast<std::int32_t>(paths.size()));
  for (const TrackPath& path : paths) {
    w.i32(path.start_chunk).i32(path.end_chunk).i32(path.kind).i32(path.word3);
    // Seconds become rounded whole milliseconds. For example, 0.25 gives 250.
    w.i32(static_cast<std::int32_t>(std::lround(path.duration * 1000.0f)));
    w.i32(static_cast<std::int32_t>(path.points.size()));
    for (const Point3& p : path.points) w.u32(0).f32(p.x).f32(p.y).f32(p.z);
  }
  return std::move(w.bytes());
}

}  // namespace torvane::test
