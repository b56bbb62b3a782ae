#pragma once
// The fly-through along a stage's road: a camera glides along the chunk
// centres for ever, drawing the sky, the road and the placed objects, until
// Esc or the window's close button ends it.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/road.h"
#include "res/archive.h"
#include "res/files.h"

namespace torvane {

struct Stage;
struct StageAnim;
struct TextureCache;
struct MeshCache;

// Flight speed: 6 chunks a second.
inline constexpr double kRaceViewChunksPerMs = 0.006;
// Road chunks drawn around the camera's chunk: 3 behind to 24 ahead.
inline constexpr std::int32_t kRaceViewRoadBehind = 3;
inline constexpr std::int32_t kRaceViewRoadAhead = 24;
// Placed objects drawn around the camera's chunk.
inline constexpr std::int32_t kRaceViewObjectsBehind = 3;
inline constexpr std::int32_t kRaceViewObjectsAhead = 25;

struct RaceViewCamera {
  std::int32_t chunk = 0;  // the chunk the camera is over
  Point3 eye;
  Point3 target;
};

// The camera at flight position s (in chunks, 0 or more): between the centres
// of chunk floor(s) and the next, 30 above the road, looking at the point 20
// above the centre four chunks ahead. `centres` must not be empty.
RaceViewCamera race_view_camera(std::span<const Point3> centres, double s);

// The flight position `elapsed_ms` later on a ring of n chunks (n > 0), kept
// within [0, n): the camera only depends on s modulo n, and a small s keeps
// its fraction exact however long the view runs.
double advance_flight(double s, std::uint32_t elapsed_ms, std::int32_t n);

// The perspective projection, column-major: a vertical field of view of 60
// degrees, near plane 4, far plane 30000, for width / height = aspect.
GlMatrix race_view_projection(float aspect);

// Whether a placed object of chunk c is drawn while the camera is over chunk
// i of a ring of n chunks: 25 chunks ahead to 3 behind, around the ring.
bool race_view_object_visible(std::int64_t c, std::int32_t i, std::int32_t n);

// The centre of every road chunk of the stage (at least one chunk).
std::vector<Point3> race_view_centres(const Stage& stage);

// What one frame of the view draws.
struct RaceViewScene {
  const Stage* stage = nullptr;
  TextureCache* textures = nullptr;
  MeshCache* meshes = nullptr;
  std::array<std::uint32_t, 4> road_textures{};
  const StageAnim* sky = nullptr;
};

// Draws one frame in the current viewport of `width` x `height` pixels: the
// projection and view, the sky around the eye, 28 road chunks and the placed
// objects of the window, each turned by its three angles. A stage without
// road draws only the sky.
void draw_race_view_frame(const RaceViewScene& scene, const RaceViewCamera& camera, std::int32_t width,
                          std::int32_t height);

// The view of stage `stage` of league `league`: 0 when the user ended it or
// no OpenGL frame could be begun, 1 when the stage cannot be loaded or its
// road has fewer than 2 chunks. Then the reason goes to standard error and,
// when `failure` is given, into it.
std::int32_t run_race_view(const GameFiles& game, const SharedArchive& rcs, std::int32_t stage, std::int32_t league,
                           std::string* failure = nullptr);

}  // namespace torvane
