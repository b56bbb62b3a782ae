// Loose objects on the strip: one 0.01 s step with every prop asleep (a
// flag test each), the first step of 50 of them sliding into the others,
// and the contact test of 20 cars against all of them.
#include <benchmark/benchmark.h>

#include <memory>

#include "game/loose_objects.h"
#include "support/engine_harness.h"

namespace {

using torvane::LooseObjects;
using torvane::test::EngineHarness;

constexpr int kProps = 400;

// Cones in rows across the strip, ten per chunk.
struct Props {
  EngineHarness h = EngineHarness::strip();
  torvane::MeshCache meshes{nullptr};
  torvane::TextureCache textures{nullptr};
  LooseObjects loose;

  Props() {
    auto cone = std::make_shared<torvane::Mesh>();
    for (float x : {-5.0f, 5.0f}) {
      for (float y : {0.0f, 6.0f}) cone->vertices.push_back({.x = x, .y = y, .z = x});
    }
    cone->indices = {0, 1, 2};
    meshes.meshes["cone.msh"] = cone;
    h.stage.anims["cone"].frames = {{"cone.msh", ""}};
    for (int i = 0; i < kProps; ++i) {
      torvane::TrackObject o;
      o.name = "cone";
      o.kind = 2;
      o.position = {-45.0f + 10.0f * static_cast<float>(i % 10), 0.0f, 10.0f * static_cast<float>(i / 10)};
      o.chunk = i / 100;
      h.stage.objects.push_back(o);
    }
    loose.init(h.stage, meshes, textures, torvane::BonusEntries{});
  }
  void step() { loose.step(0.01f, h.world, h.stage); }
};

void BM_LooseStepAllAsleep(benchmark::State& state) {
  Props p;
  for (auto _ : state) {
    p.step();
    benchmark::DoNotOptimize(p.loose.objects.front().position);
  }
}

void BM_LooseStepFiftySliding(benchmark::State& state) {
  Props p;
  const auto resting = p.loose.objects;
  for (auto _ : state) {
    state.PauseTiming();
    p.loose.objects = resting;
    for (int i = 0; i < 50; ++i) {
      auto& o = p.loose.objects[static_cast<std::size_t>(i)];
      o.awake = true;
      o.velocity = {0.5f, 0.0f, 3.0f};
    }
    state.ResumeTiming();
    p.step();
    benchmark::DoNotOptimize(p.loose.objects.front().position);
  }
}

void BM_LooseCollide20Cars(benchmark::State& state) {
  Props p;
  for (int i = 0; i < 20; ++i) {
    p.h.add_car(torvane::test::harness_car_config(), 2 + i, 0.0f);
  }
  for (auto _ : state) {
    for (auto& car : p.h.cars) benchmark::DoNotOptimize(p.loose.collide_car(car));
  }
}

BENCHMARK(BM_LooseStepAllAsleep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LooseStepFiftySliding)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LooseCollide20Cars)->Unit(benchmark::kMicrosecond);

}  // namespace
