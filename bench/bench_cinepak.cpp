// Decoding the frames of a 320x240 Cinepak film: key frames with full
// codebooks and every block coded.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "menu/film.h"
#include "support/film_writer.h"

namespace {

void BM_DecodeCinepakFilm(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> frames;
  for (std::uint32_t i = 0; i < 10; ++i) frames.push_back(torvane::test::synthetic_cinepak_frame(320, 240, 7 + i));
  torvane::FilmPlayer film;
  if (!film.open_bytes(torvane::test::simple_avi(frames))) {
    state.SkipWithError("film did not open");
    return;
  }
  torvane::Image image;
  for (auto _ : state) {
    film.decode_frame(0, image);  // back to the start: black, then frame 0
    film.decode_frame(9, image);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_DecodeCinepakFilm)->Unit(benchmark::kMillisecond);

}  // namespace
