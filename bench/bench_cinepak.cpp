// Decoding the frames of a 320x240 Cinepak film: key frames with full
// codebooks and every block coded. With TORVANE_BENCH_AVI naming AVI files
// (separated by ":"), each of them is decoded whole per iteration as well
// (bench/compare.sh times ffmpeg on the same files).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "menu_runtime/film.h"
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
  for (auto _ : state) {
    film.decode_frame(0);  // back to the start: black, then frame 0
    benchmark::DoNotOptimize(film.decode_frame(9)->pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_DecodeCinepakFilm)->Unit(benchmark::kMillisecond);

// Every frame of a film from the first on, one call a frame, as the menu
// shows it going forward.
void decode_film_file(benchmark::State& state, const std::string& path) {
  torvane::FilmPlayer film;
  if (!film.open(path)) return state.SkipWithError("film did not open");
  const auto frames = static_cast<std::uint32_t>(film.frames.size());
  for (auto _ : state) {
    // Frame 0 goes back to the start: black, then frame 0.
    for (std::uint32_t n = 0; n < frames; ++n) benchmark::DoNotOptimize(film.decode_frame(n)->pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * frames);
}

const bool kFilesRegistered = [] {
  const char* list = std::getenv("TORVANE_BENCH_AVI");
  std::istringstream paths(list != nullptr ? list : "");
  for (std::string path; std::getline(paths, path, ':');) {
    if (path.empty()) continue;
    benchmark::RegisterBenchmark(("BM_DecodeFilmFile/" + path).c_str(), decode_film_file, path)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
