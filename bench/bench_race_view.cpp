// One race-view frame on the demo ring (28 road chunks, the sky and the
// placed objects of the window): through the recording OpenGL table, which
// measures our side of the drawing, and for real in an offscreen OpenGL
// context (Mesa's software renderer), including the buffer swap.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "engine/mesh.h"
#include "engine/texture.h"
#include "game/track.h"
#include "platform/sys.h"
#include "race/race_view.h"
#include "support/demo_folder.h"
#include "support/gl_recorder.h"
#include "support/temp_dir.h"

namespace {

using namespace torvane;

struct DemoWorld {
  test::TempDir dir;
  Stage stage;
  SharedArchive rcs;
  std::vector<Point3> centres;
  bool ok = false;

  DemoWorld() {
    test::GameFolder folder(dir.path());
    test::add_demo_stage(folder);
    folder.write();
    auto archive = std::make_shared<Archive>();
    ok = stage.load(folder.game_dir(), 0, 0).empty() && archive->open(folder.game_dir(), "rcs");
    rcs = archive;
    if (ok) centres = race_view_centres(stage);
  }
};

const DemoWorld& demo() {
  static const DemoWorld world;
  return world;
}

// The scene of the demo world over caches that live as long as it.
struct Scene {
  TextureCache textures;
  MeshCache meshes;
  RaceViewScene view;

  explicit Scene(const DemoWorld& world) : textures(world.rcs), meshes(world.rcs) {
    view = {&world.stage, &textures, &meshes, {}, world.stage.find_anim("sky")};
    for (std::size_t k = 0; k < 4; ++k) view.road_textures[k] = textures.get(world.stage.road_textures[k]);
  }
};

void BM_RaceViewFrameRecorded(benchmark::State& state) {
  const DemoWorld& world = demo();
  if (!world.ok) {
    state.SkipWithError("the demo stage does not load");
    return;
  }
  test::GlRecorder recorder;
  Scene scene(world);
  double s = 0.0;
  std::size_t calls = 0;
  for (auto _ : state) {
    s = advance_flight(s, 16, world.stage.chunk_count());
    draw_race_view_frame(scene.view, race_view_camera(world.centres, s), 800, 600);
    calls = recorder.calls().size();
    recorder.clear();
  }
  state.counters["gl_calls_per_frame"] = static_cast<double>(calls);
}
BENCHMARK(BM_RaceViewFrameRecorded);

void BM_RaceViewFrameOffscreen(benchmark::State& state) {
  const DemoWorld& world = demo();
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (!world.ok || !Platform::init(WindowConfig{}, "Torvane")) {
    state.SkipWithError("no offscreen window");
    return;
  }
  {
    Scene scene(world);
    double s = 0.0;
    for (auto _ : state) {
      s = advance_flight(s, 16, world.stage.chunk_count());
      const auto frame = Platform::begin_gl_frame();
      if (!frame.ok) {
        state.SkipWithError("no OpenGL in the offscreen window");
        break;
      }
      draw_race_view_frame(scene.view, race_view_camera(world.centres, s), frame.width, frame.height);
      Platform::end_gl_frame();
    }
  }
  Platform::shutdown();
}
BENCHMARK(BM_RaceViewFrameOffscreen)->Unit(benchmark::kMillisecond);

}  // namespace
