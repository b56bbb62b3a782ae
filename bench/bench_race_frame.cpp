// Cost of one race frame on the demo race folder: twenty racers with the
// police and the traffic of the folder. BM_RaceFrame times the simulation
// alone (steps and per-frame work, no drawing); BM_RaceDrawnFrame a whole
// frame drawn at 800x600 through the OpenGL of SDL's offscreen driver
// (Mesa's software renderer here).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "platform/gl.h"
#include "race/race_state.h"
#include "support/demo_race.h"
#include "support/platform_session.h"
#include "support/race_fixture.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

constexpr std::size_t kRacers = 20;

// The demo race with its five racers copied up to twenty, on the grid, the
// computer driving every one of them.
std::unique_ptr<RaceState> twenty_racer_race(test::TempDir& dir) {
  ::setenv("QX_SOUND", "0", 1);  // no mixing on the audio thread meanwhile
  test::GameFolder folder(dir.path());
  test::add_demo_race(folder, {.engine_sounds = false});
  folder.write();
  auto race = std::make_unique<RaceState>();
  if (!test::set_up_race(*race, folder.game_dir()).empty()) std::abort();
  std::vector<CarState> others(race->cars.begin() + static_cast<std::ptrdiff_t>(race->racers), race->cars.end());
  race->cars.resize(race->racers);
  while (race->cars.size() < kRacers) race->cars.push_back(race->cars[1 + race->cars.size() % 4]);
  race->racers = kRacers;
  place_grid(race->cars, race->racers, race->stage, race->world, race->waypoints, race->config.laps, std::nullopt);
  race->cars.insert(race->cars.end(), others.begin(), others.end());
  race->autopilot = true;
  // Past the countdown, so that everyone drives.
  race->frame_time = 0.016f;
  for (int i = 0; i < 250; ++i) {
    advance_race_status(*race);
    simulate_frame(*race);
  }
  return race;
}

void BM_RaceFrame(benchmark::State& state) {
  test::TempDir dir;
  auto race = twenty_racer_race(dir);
  race->frame_time = static_cast<float>(state.range(0)) / 1000.0f;
  for (auto _ : state) {
    advance_race_status(*race);
    simulate_frame(*race);
    benchmark::DoNotOptimize(race->cars[0].position);
  }
  state.counters["cars"] = static_cast<double>(race->cars.size());
  state.counters["race_clock_s"] = race->clock;
}
// Frame times of 16 ms (two steps or one) and of the 100 ms cap (ten steps).
BENCHMARK(BM_RaceFrame)->Arg(16)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_RaceDrawnFrame(benchmark::State& state) {
  test::PlatformSession session;
  if (!session.ok()) {
    state.SkipWithError("no OpenGL window");
    return;
  }
  test::TempDir dir;
  auto race = twenty_racer_race(dir);
  race->frame_time = 0.016f;
  for (auto _ : state) {
    advance_race_status(*race);
    simulate_frame(*race);
    place_camera(*race);
    const Platform::GlFrame frame = Platform::begin_gl_frame();
    draw_world_passes(*race, frame.width, frame.height);
    draw_race_hud(*race);
    std::uint32_t pixel = 0;  // reading back waits for the picture to be done
    gl.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    benchmark::DoNotOptimize(pixel);
    Platform::end_gl_frame();
  }
  state.counters["cars"] = static_cast<double>(race->cars.size());
}
BENCHMARK(BM_RaceDrawnFrame)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
}  // namespace torvane
