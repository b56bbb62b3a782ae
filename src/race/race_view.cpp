/*
 * Runs the stage fly-through: run_race_view loads the stage, builds texture and mesh caches over
 * the archive, then loops polling input, advancing a fractional chunk position by the elapsed
 * ticks, turning it into a camera and drawing one frame. The road is treated as a ring: the
 * position, the look-ahead target and object visibility all use wrapped chunk indices, so the
 * flight circles without end. The helpers keep no state between frames; only the position and the
 * last tick time carry over.
 */
#include "race/race_view.h"

#include <cmath>

#include "engine/collision.h"
#include "engine/mesh.h"
#include "engine/render.h"
#include "engine/texture.h"
#include "game/track.h"
#include "platform/gl.h"
#include "platform/sys.h"
#include "race/world_draw.h"
#include "res/output.h"

namespace torvane {

namespace {

// The eye sits 30 above the interpolated road centre and looks at a point 20 above the centre four
// chunks ahead.
constexpr float kEyeHeight = 30.0f;
constexpr float kTargetHeight = 20.0f;
constexpr std::int32_t kTargetAhead = 4;
constexpr double kNear = 4.0;
constexpr double kFar = 30000.0;
// 1 / tan(30 degrees): a vertical field of view of 60 degrees.
constexpr float kFocal = 1.7320509f;

}  // namespace

// The whole part of s picks chunk i and the fraction u blends toward chunk j. Example: n 10, s
// 8.25 gives i 8, j 9, target chunk 2 and u 0.25.
RaceViewCamera race_view_camera(std::span<const Point3> centres, double s) {
  const auto n = static_cast<std::int64_t>(centres.size());
  const double whole = std::floor(s);
  const float u = static_cast<float>(s - whole);
  const std::int32_t i = wrap_chunk_index(static_cast<std::int64_t>(whole), n);
  // The last chunk's next is chunk 0, closing the ring.
  const std::int32_t j = i + 1 == n ? 0 : i + 1;
  const std::int32_t k = wrap_chunk_index(std::int64_t{i} + kTargetAhead, n);
  const Point3& a = centres[static_cast<std::size_t>(i)];
  const Point3& b = centres[static_cast<std::size_t>(j)];
  const Point3& t = centres[static_cast<std::size_t>(k)];
  RaceViewCamera camera;
  camera.chunk = i;
  // Only the eye is interpolated; the target steps to a new centre whenever i changes.
  camera.eye = {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u + kEyeHeight, a.z + (b.z - a.z) * u};
  camera.target = {t.x, t.y + kTargetHeight, t.z};
  return camera;
}

double advance_flight(double s, std::uint32_t elapsed_ms, std::int32_t n) {
  // 1000 ms adds 6 chunks; fmod can leave a negative value, which is lifted by n. Example: n 10, s
  // 7, 1000 ms gives 13, then 3.
  s += elapsed_ms * kRaceViewChunksPerMs;
  s = std::fmod(s, static_cast<double>(n));
  return s < 0.0 ? s + n : s;
}

GlMatrix race_view_projection(float aspect) {
  return perspective_projection(kFocal, aspect, kNear, kFar);
}

bool race_view_object_visible(std::int64_t c, std::int32_t i, std::int32_t n) {
  // d is how far chunk c lies ahead of the camera around the ring. Example: n 100, i 98: c 2 gives
  // d 4 and is drawn, c 95 gives d 97 (3 behind) and is drawn too.
  const std::int32_t d = wrap_chunk_index(c - i, n);
  return d <= kRaceViewObjectsAhead || d >= n - kRaceViewObjectsBehind;
}

std::vector<Point3> race_view_centres(const Stage& stage) {
  std::vector<Point3> centres;
  centres.reserve(stage.road_chunks.size());
  for (std::int32_t c = 0; c < stage.chunk_count(); ++c) centres.push_back(stage.chunk_centre(c));
  return centres;
}

void draw_race_view_frame(const RaceViewScene& scene, const RaceViewCamera& camera, std::int32_t width,
                          std::int32_t height) {
  const Stage& stage = *scene.stage;
  TextureCache& textures = *scene.textures;
  // The sky is drawn before the road check, so a stage without chunks still shows it.
  begin_world_frame(race_view_projection(viewport_aspect(width, height)), camera.eye, camera.target);
  draw_sky(textures, *scene.meshes, scene.sky, camera.eye);

  const std::int32_t n = stage.chunk_count();
  if (n < 1) return;
  draw_road_window(textures, stage, scene.road_textures, camera.chunk, -kRaceViewRoadBehind, kRaceViewRoadAhead);

  for (const TrackObject& object : stage.objects) {
    // Only each object's first animation frame is drawn; objects without an animation, without
    // frames or whose mesh does not load are skipped.
    if (!race_view_object_visible(object.chunk, camera.chunk, n)) continue;
    const StageAnim* anim = stage.find_anim(object.name);
    if (!anim || anim->frames.empty()) continue;
    const StageAnimFrame& frame = anim->frames.front();
    if (SharedMesh mesh = scene.meshes->get(frame.mesh)) {
      draw_placed_object(textures, object, *mesh, textures.get(frame.texture));
    }
  }
}

namespace {

// The error is logged, copied into `failure` when one is given, and 1 is returned.
std::int32_t fail_race_view(std::string error, std::string* failure) {
  print_err("race view: {}\n", error);
  if (failure) *failure = std::move(error);
  return 1;
}

}  // namespace

std::int32_t run_race_view(const GameFiles& game, const SharedArchive& rcs, std::int32_t stage_number,
                           std::int32_t league, std::string* failure) {
  const PointerHidden pointer;
  Stage stage;
  if (std::string error = stage.load(game, stage_number, league); !error.empty()) {
    return fail_race_view(std::move(error), failure);
  }
  // Unreadable stage files are reported but do not stop the view.
  for (const std::string& message : stage.unreadable_files) {
    print_err("race view: {}; the race view goes on without it\n", message);
  }
  // The quad count is used only for the summary line.
  std::size_t quads = 0;
  for (const RoadChunk& chunk : stage.road_chunks) {
    for (const auto& slot : chunk.polygons) quads += slot.size();
  }
  print_out("race view: stage {} ({}, {}): {} chunks, {} quads, {} objects\n", stage_number, stage.file_name,
            stage.title, stage.chunk_count(), quads, stage.objects.size());

  TextureCache textures(rcs);
  MeshCache meshes(rcs);
  // The sky animation is looked up by the name "sky" and may be null.
  RaceViewScene scene{&stage, &textures, &meshes, {}, stage.find_anim("sky")};
  for (std::size_t k = 0; k < scene.road_textures.size(); ++k) {
    scene.road_textures[k] = textures.get(stage.road_textures[k]);
  }

  const std::int32_t n = stage.chunk_count();
  // The camera blends between a chunk and the next, so at least two chunks are required.
  if (n < 2) return fail_race_view("the stage has no road", failure);
  const std::vector<Point3> centres = race_view_centres(stage);

  // Elapsed time is now - last in unsigned 32-bit ticks, so the difference stays correct across a
  // wrap of the tick counter.
  std::uint32_t last = Platform::ticks();
  double s = 0.0;
  InputEvent event;
  while (!Platform::quit_requested()) {
    Platform::poll(event);
    // Key 27 (Esc) and a failed GL frame both leave the loop with result 0.
    if (event.key == 27) break;
    const std::uint32_t now = Platform::ticks();
    s = advance_flight(s, now - last, n);
    const RaceViewCamera camera = race_view_camera(centres, s);
    const Platform::GlFrame frame = Platform::begin_gl_frame();
    if (!frame.ok) break;
    draw_race_view_frame(scene, camera, frame.width, frame.height);
    Platform::end_gl_frame();
    last = now;
  }
  return 0;
}

}  // namespace torvane
