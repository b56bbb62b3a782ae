// Simulation cost of one race frame (steps and per-frame work, no drawing)
// with five racers on a ring.

#include <benchmark/benchmark.h>

#include "race/race_state.h"
#include "support/stage_geometry.h"

namespace torvane {
namespace {

void prepare_ring_race(RaceState& race) {
  race.stage.road_chunks = test::ring_road({});
  race.stage.waypoints = test::chunk_waypoints(race.stage.road_chunks, true);
  for (std::int32_t i = 0; i < 5; ++i) {
    CarState car;
    car.is_player = i == 0;
    car.car_index = i;
    car.ai.skill = car.base_skill = i == 0 ? 1.0f : 0.93f;
    race.cars.push_back(car);
  }
  race.racers = race.cars.size();
  race.config.autopilot = true;
  prepare_race(race);
}

void BM_RaceFrame(benchmark::State& state) {
  RaceState race;
  prepare_ring_race(race);
  race.frame_time = static_cast<float>(state.range(0)) / 1000.0f;
  for (auto _ : state) {
    simulate_frame(race);
    benchmark::DoNotOptimize(race.cars[0].position);
  }
  state.counters["race_clock_s"] = race.clock;
}
// Frame times of 16 ms (two steps or one) and of the 100 ms cap (ten steps).
BENCHMARK(BM_RaceFrame)->Arg(16)->Arg(100);

}  // namespace
}  // namespace torvane
