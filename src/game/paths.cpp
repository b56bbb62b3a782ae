/*
 * Reads track paths from a ".pth" file and evaluates them. read_paths parses each path's chunk
 * range, kind, duration and control points. sample gives a position and heading on a Catmull-Rom
 * curve through the points, and in_trigger_window tests whether a chunk lies within the path's
 * range on the chunk ring.
 */
#include "game/paths.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "res/files.h"

namespace torvane {

std::vector<TrackPath> read_paths(Bytes bytes) {
  std::vector<TrackPath> paths;
  // Needs at least 8 bytes: 4 that are skipped, then the path count.
  if (bytes.size() <= 7) return paths;
  ByteCursor cursor(bytes, 4);
  const std::int32_t count = cursor.i32le();
  for (std::int32_t read = 0; read < count && cursor.has(kPathHeaderBytes); ++read) {
    TrackPath path;
    path.start_chunk = cursor.i32le();
    path.end_chunk = cursor.i32le();
    path.kind = cursor.i32le();
    path.word3 = cursor.i32le();
    const float seconds = static_cast<float>(cursor.i32le()) / 1000.0f;
    // The duration comes in milliseconds and is at least 0.1 s: 50 gives 0.1 and 2500 gives 2.5.
    path.duration = seconds > 0.1f ? seconds : 0.1f;
    const std::int32_t point_count = cursor.i32le();
    const std::uint64_t wanted = point_count > 0 ? static_cast<std::uint64_t>(point_count) : 0;
    // The reservation is capped by the bytes left, so a huge point count cannot allocate beyond
    // what the file holds.
    path.points.reserve(std::min<std::uint64_t>(wanted, cursor.remaining() / kPathPointBytes));
    bool cut = false;
    for (std::uint64_t i = 0; i < wanted; ++i) {
      if (!cursor.has(kPathPointBytes)) {
        cut = true;
        break;
      }
      // Each point is 4 skipped bytes followed by the x, y and z floats.
      cursor.skip(4);
      Point3 p;
      p.x = cursor.f32le();
      p.y = cursor.f32le();
      p.z = cursor.f32le();
      path.points.push_back(p);
    }
    paths.push_back(std::move(path));
    // A path cut short is kept with the points that were read, and reading stops there.
    if (cut) break;
  }
  return paths;
}

std::vector<TrackPath> load_paths(const GameFiles& game, std::string_view name, std::string& unreadable) {
  const std::string file_name = std::string(name) + ".pth";
  const FileRead file = read_file_nocase(game, file_name, kMaxStageFileBytes);
  unreadable = unread_message(file_name, file.error);
  if (!file) return {};
  return read_paths(file.bytes);
}

Point3 TrackPath::catmull_rom(float t) const {
  const std::int64_t n = static_cast<std::int64_t>(points.size());
  if (n == 0) return {};
  if (n == 1) return points[0];
  t = t > 0.0f ? std::min(t, 1.0f) : 0.0f;  // NaN too
  const float f = static_cast<float>(n - 1) * t;
  // Example: with 5 points, t 0.6 gives f 2.4, segment 2 and u 0.4. t 1 stays on the last segment
  // with u 1. Neighbours past either end repeat the end point.
  const std::int64_t i = std::min<std::int64_t>(static_cast<std::int64_t>(f), n - 2);
  const float u = f - static_cast<float>(i);
  auto at = [&](std::int64_t k) -> const Point3& {
    return points[static_cast<std::size_t>(std::clamp<std::int64_t>(k, 0, n - 1))];
  };
  const Point3& p0 = at(i - 1);
  const Point3& p1 = at(i);
  const Point3& p2 = at(i + 1);
  const Point3& p3 = at(i + 2);
  const float u2 = u * u;
  const float u3 = u2 * u;
  const float h00 = 2 * u3 - 3 * u2 + 1;
  const float h01 = 3 * u2 - 2 * u3;
  const float h10 = u3 - 2 * u2 + u;
  const float h11 = u3 - u2;
  auto mix = [&](float a0, float a1, float a2, float a3) {
    return h00 * a1 + h01 * a2 + h10 * (a2 - a0) * 0.5f + h11 * (a3 - a1) * 0.5f;
  };
  return {mix(p0.x, p1.x, p2.x, p3.x), mix(p0.y, p1.y, p2.y, p3.y), mix(p0.z, p1.z, p2.z, p3.z)};
}

PathSample TrackPath::sample(float t) const {
  PathSample s;
  if (points.empty()) return s;
  if (points.size() == 1) {
    s.position = points[0];
    return s;
  }
  s.position = catmull_rom(t);
  // The heading comes from the chord over the next 0.01 of t, with t capped at 0.99 so the chord
  // stays on the curve. With almost no horizontal motion the heading keeps its default.
  const float t0 = std::min(t, 0.99f);
  const Point3 a = catmull_rom(t0);
  const Point3 b = catmull_rom(t0 + 0.01f);
  const float dx = b.x - a.x;
  const float dz = b.z - a.z;
  if (std::fabs(dx) + std::fabs(dz) > 0.0001f) s.heading = std::atan2(dx, dz);
  return s;
}

bool TrackPath::in_trigger_window(std::int32_t c, std::int32_t n) const {
  if (c < 0 || n <= 0) return false;
  std::int32_t w = wrap_chunk_index(static_cast<std::int64_t>(end_chunk) - start_chunk, n);
  // A range of 0 or 1 chunks still covers the start chunk and the one after it.
  if (w < 2) w = 1;
  const std::int32_t r = wrap_chunk_index(static_cast<std::int64_t>(c) - start_chunk, n);
  return r <= w;
}

}  // namespace torvane
