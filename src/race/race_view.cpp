#include "race/race_view.h"

#include <cmath>

#include "game/track.h"

namespace torvane {

namespace {

constexpr float kEyeHeight = 30.0f;
constexpr float kTargetHeight = 20.0f;
constexpr std::int32_t kTargetAhead = 4;
constexpr double kNear = 4.0;
constexpr double kFar = 30000.0;
// 1 / tan(30 degrees): a vertical field of view of 60 degrees.
constexpr float kFocal = 1.7320509f;

}  // namespace

RaceViewCamera race_view_camera(std::span<const Point3> centres, double s) {
  const auto n = static_cast<std::int64_t>(centres.size());
  const double whole = std::floor(s);
  const float u = static_cast<float>(s - whole);
  const std::int32_t i = wrap_chunk_index(static_cast<std::int64_t>(whole), n);
  const std::int32_t j = i + 1 == n ? 0 : i + 1;
  const std::int32_t k = wrap_chunk_index(std::int64_t{i} + kTargetAhead, n);
  const Point3& a = centres[static_cast<std::size_t>(i)];
  const Point3& b = centres[static_cast<std::size_t>(j)];
  const Point3& t = centres[static_cast<std::size_t>(k)];
  RaceViewCamera camera;
  camera.chunk = i;
  camera.eye = {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u + kEyeHeight, a.z + (b.z - a.z) * u};
  camera.target = {t.x, t.y + kTargetHeight, t.z};
  return camera;
}

double advance_flight(double s, std::uint32_t elapsed_ms, std::int32_t n) {
  s += elapsed_ms * kRaceViewChunksPerMs;
  s = std::fmod(s, static_cast<double>(n));
  return s < 0.0 ? s + n : s;
}

std::array<float, 16> race_view_projection(float aspect) {
  std::array<float, 16> m{};
  m[0] = kFocal / aspect;
  m[5] = kFocal;
  m[10] = static_cast<float>((kFar + kNear) / (kNear - kFar));
  m[11] = -1.0f;
  m[14] = static_cast<float>(2.0 * kFar * kNear / (kNear - kFar));
  return m;
}

bool race_view_object_visible(std::int64_t c, std::int32_t i, std::int32_t n) {
  const std::int32_t d = wrap_chunk_index(c - i, n);
  return d <= kRaceViewObjectsAhead || d >= n - kRaceViewObjectsBehind;
}

std::vector<Point3> race_view_centres(const Stage& stage) {
  std::vector<Point3> centres;
  centres.reserve(stage.road_chunks.size());
  for (std::int32_t c = 0; c < stage.chunk_count(); ++c) centres.push_back(stage.chunk_centre(c));
  return centres;
}

std::int32_t run_race_view(const GameFiles&, const SharedArchive&, std::int32_t, std::int32_t) { return 0; }

}  // namespace torvane
