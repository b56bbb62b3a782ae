// The collision queries one car makes per physics step on the synthetic
// ring: the nearest chunk, a wall push-out at each axle and the floor height
// under each of the four wheels.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "engine/collision.h"
#include "support/stage_geometry.h"

namespace {

using torvane::CollisionWorld;

void BM_CarStepQueries(benchmark::State& state) {
  torvane::test::RingOptions ring;
  CollisionWorld world;
  world.build(torvane::test::ring_road(ring));
  // The car circles close to the outer wall, so the axles touch it.
  const float radius = ring.radius + ring.width / 2.0f - 9.0f;
  const float step = 0.0005f;  // radians per physics step
  float angle = 0.0f;
  std::int32_t chunk = 0;
  std::int64_t hits = 0;
  for (auto _ : state) {
    float x = radius * std::sin(angle), z = radius * std::cos(angle);
    float h = angle + std::numbers::pi_v<float> / 2.0f;  // heading along the ring
    chunk = world.nearest_chunk(x, z, chunk);
    for (float axle : {14.0f, -12.0f}) {
      float px = x + axle * std::sin(h), pz = z + axle * std::cos(h);
      auto push = world.push_out_of_walls(px, pz, 10.0f, 4.0f, 12.0f, chunk);
      hits += push.hit ? 1 : 0;
    }
    for (float side : {-8.0f, 8.0f}) {
      for (float forward : {14.0f, -12.0f}) {
        auto hit = world.floor_height(x + side * std::cos(h) + forward * std::sin(h),
                                      z - side * std::sin(h) + forward * std::cos(h), 5.0f, chunk);
        benchmark::DoNotOptimize(hit);
      }
    }
    angle += step;
  }
  state.counters["wall_hits_per_step"] =
      benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CarStepQueries);

}  // namespace
