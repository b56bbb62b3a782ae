// The cost of one 1024-frame audio callback mixing 32 looping voices with
// pitch and pan.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/mixer.h"

namespace {

void BM_MixCallback32Voices(benchmark::State& state) {
  torvane::Mixer mixer;
  for (int v = 0; v < 32; ++v) {
    auto sound = std::make_shared<torvane::Sound>();
    sound->rate = 22050;
    // Each voice is 100 samples longer than the one before, so the loops wrap at different points.
    sound->samples.resize(22050 + v * 100);
    for (std::size_t i = 0; i < sound->samples.size(); ++i) {
      sound->samples[i] = 0.5f * std::sin(static_cast<float>(i) * 0.05f * static_cast<float>(v + 1));
    }
    // Across the 32 voices, the last two arguments run from 0.5 to 0.96875 and from -1 to 0.9375.
    mixer.start_voice(sound, 0.1f, true, 0.5f + static_cast<float>(v) / 32.0f, static_cast<float>(v) / 16.0f - 1.0f);
  }
  // Stereo output: two floats per frame.
  std::vector<float> out(2 * 1024);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    mixer.mix(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  // All voices loop, so if any is missing at the end, the timings are flagged.
  if (mixer.voices.size() != 32) state.SkipWithError("voices ended");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1024);
}

BENCHMARK(BM_MixCallback32Voices)->Unit(benchmark::kMicrosecond);

}  // namespace
