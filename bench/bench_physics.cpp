// Physics steps on the ring: the time of one 0.01 s step of every car, for
// one car and for a race's 20 cars (5 racers and 15 traffic cars, all driven
// by their AI).
#include <benchmark/benchmark.h>

#include "support/engine_harness.h"

namespace {

using torvane::CarControls;
using torvane::test::EngineHarness;

// A ring with `racers` AI racers on the grid and `traffic` slower AI cars
// spread around it, run for a few seconds so that every car is moving.
EngineHarness ring_with_cars(int racers, int traffic) {
  EngineHarness h = EngineHarness::ring();
  const auto config = torvane::test::harness_car_config();
  for (int i = 0; i < racers; ++i) {
    std::size_t k = h.add_car(config, h.start_chunk - i, i % 2 ? 30.0f : -30.0f, true);
    h.cars[k].ai.skill = 1.0f;
  }
  const std::int32_t n = h.stage.chunk_count();
  for (int i = 0; i < traffic; ++i) {
    std::size_t k = h.add_car(config, h.start_chunk + 3 + i * (n - 6) / std::max(traffic, 1), 0.0f, true);
    h.cars[k].is_traffic = true;
    h.cars[k].ai.skill = 0.4f;
  }
  for (int step = 0; step < 300; ++step) h.step();
  return h;
}

void physics_step(benchmark::State& state, int racers, int traffic) {
  EngineHarness h = ring_with_cars(racers, traffic);
  for (auto _ : state) {
    h.step();
    benchmark::DoNotOptimize(h.cars.front().position);
  }
  state.counters["cars"] = static_cast<double>(h.cars.size());
}

void BM_PhysicsStep1Car(benchmark::State& state) { physics_step(state, 1, 0); }
void BM_PhysicsStep20Cars(benchmark::State& state) { physics_step(state, 5, 15); }

BENCHMARK(BM_PhysicsStep1Car)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsStep20Cars)->Unit(benchmark::kMicrosecond);

}  // namespace
