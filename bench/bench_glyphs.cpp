// Rasterising a line of menu text into the 800x600 canvas with the menu's
// TrueType font (DejaVu Sans from fonts-dejavu-core), and measuring it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "gfx/canvas.h"
#include "menu/canvas.h"

namespace {

const torvane::MenuFont& font() {
  static const torvane::MenuFont f = [] {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    torvane::MenuFont loaded;
    if (!loaded.load(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}))) {
      std::fputs("bench_glyphs: DejaVuSans.ttf (fonts-dejavu-core) is missing\n", stderr);
    }
    return loaded;
  }();
  return f;
}

constexpr const char* kLine = "Choose your car and press Next to start the race - AVATAR Wy 1234";

void BM_DrawTextLine(benchmark::State& state) {
  const float px = static_cast<float>(state.range(0));
  torvane::Canvas canvas;
  for (auto _ : state) {
    torvane::draw_text(canvas, font(), 20, 100, kLine, px, 0xFFFFFFu);
    benchmark::DoNotOptimize(canvas.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::char_traits<char>::length(kLine)));
}
BENCHMARK(BM_DrawTextLine)->Arg(13)->Arg(20)->Arg(40);

void BM_TextWidth(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(font().text_width(kLine, 20.0f));
}
BENCHMARK(BM_TextWidth);

}  // namespace
