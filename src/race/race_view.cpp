#include "race/race_view.h"

#include <SDL.h>
#include <fmt/core.h>

#include <cmath>
#include <cstdio>

#include "engine/collision.h"
#include "engine/mesh.h"
#include "engine/render.h"
#include "engine/texture.h"
#include "game/track.h"
#include "platform/gl.h"
#include "platform/sys.h"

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

namespace {

// The first frame of an anim with its mesh, or none when the anim is
// missing, has no frames or its mesh does not load.
struct FirstFrame {
  SharedMesh mesh;
  const StageAnimFrame* frame = nullptr;
};

FirstFrame first_frame(MeshCache& meshes, const StageAnim* anim) {
  if (!anim || anim->frames.empty()) return {};
  const StageAnimFrame& frame = anim->frames.front();
  SharedMesh mesh = meshes.get(frame.mesh);
  if (!mesh) return {};
  return {std::move(mesh), &frame};
}

void draw_first_frame(TextureCache& textures, const FirstFrame& f) {
  draw_mesh(textures, *f.mesh, textures.get(f.frame->texture));
}

}  // namespace

void draw_race_view_frame(const RaceViewScene& scene, const RaceViewCamera& camera, std::int32_t width,
                          std::int32_t height) {
  const Stage& stage = *scene.stage;
  TextureCache& textures = *scene.textures;
  const float aspect =
      width > 0 && height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 4.0f / 3.0f;
  const auto projection = race_view_projection(aspect);
  gl.glMatrixMode(GL_PROJECTION);
  gl.glLoadMatrixf(projection.data());
  gl.glEnable(GL_DEPTH_TEST);
  gl.glDepthFunc(GL_LEQUAL);
  gl.glDisable(GL_CULL_FACE);
  gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  const Point3& eye = camera.eye;
  gl_look_at(eye.x, eye.y, eye.z, camera.target.x, camera.target.y, camera.target.z);

  // The sky moves with the eye and lies behind everything.
  if (FirstFrame sky = first_frame(*scene.meshes, scene.sky); sky.mesh) {
    gl.glPushMatrix();
    gl.glTranslatef(eye.x, eye.y, eye.z);
    gl.glDepthMask(GL_FALSE);
    draw_first_frame(textures, sky);
    gl.glDepthMask(GL_TRUE);
    gl.glPopMatrix();
  }

  const std::int32_t n = stage.chunk_count();
  if (n < 1) return;
  for (std::int32_t m = -kRaceViewRoadBehind; m <= kRaceViewRoadAhead; ++m) {
    const auto c = static_cast<std::size_t>(wrap_chunk_index(std::int64_t{camera.chunk} + m, n));
    draw_road_chunk(textures, stage.road_chunks[c], scene.road_textures);
  }

  for (const TrackObject& object : stage.objects) {
    if (!race_view_object_visible(object.chunk, camera.chunk, n)) continue;
    FirstFrame f = first_frame(*scene.meshes, stage.find_anim(object.name));
    if (!f.mesh) continue;
    gl.glPushMatrix();
    gl.glTranslatef(object.position.x, object.position.y, object.position.z);
    const auto turn = placed_object_matrix(object.angles, Point3{});
    gl.glMultMatrixf(turn.data());
    draw_first_frame(textures, f);
    gl.glPopMatrix();
  }
}

std::int32_t run_race_view(const GameFiles& game, const SharedArchive& rcs, std::int32_t stage_number,
                           std::int32_t league) {
  Stage stage;
  if (std::string error = stage.load(game, stage_number, league); !error.empty()) {
    fmt::print(stderr, "race view: {}\n", error);
    return 1;
  }
  std::size_t quads = 0;
  for (const RoadChunk& chunk : stage.road_chunks) {
    for (const auto& slot : chunk.polygons) quads += slot.size();
  }
  fmt::print("race view: stage {} ({}, {}): {} chunks, {} quads, {} objects\n", stage_number, stage.file_name,
             stage.title, stage.chunk_count(), quads, stage.objects.size());
  std::fflush(stdout);

  TextureCache textures(rcs);
  MeshCache meshes(rcs);
  RaceViewScene scene{&stage, &textures, &meshes, {}, stage.find_anim("sky")};
  for (std::size_t k = 0; k < scene.road_textures.size(); ++k) {
    scene.road_textures[k] = textures.get(stage.road_textures[k]);
  }

  const std::int32_t n = stage.chunk_count();
  if (n < 2) return 1;
  const std::vector<Point3> centres = race_view_centres(stage);

  std::uint32_t last = SDL_GetTicks();
  double s = 0.0;
  InputEvent event;
  while (!Platform::quit_requested()) {
    Platform::poll(event);
    if (event.key == 27) break;
    const std::uint32_t now = SDL_GetTicks();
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
