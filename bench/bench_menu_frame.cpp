// One menu frame as the menu loop paints it before presenting: the main
// screen of the synthetic menu (background, buttons, pictures and labels in
// the program's font) with the close dialog open over it; and the tour's
// final screen while its 320x240 character film plays.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "menu/actions.h"
#include "menu/menu_app.h"
#include "menu/menu_draw.h"
#include "menu/menu_loop.h"
#include "menu/tour_results.h"
#include "platform/platform_state.h"
#include "support/demo_menu.h"
#include "support/film_writer.h"
#include "support/temp_dir.h"

namespace {

constexpr std::uint32_t kFilmFrames = 10;

struct MenuFixture {
  torvane::test::TempDir tmp;
  std::unique_ptr<torvane::MenuApp> app;

  MenuFixture() {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
      torvane::PlatformAccess p;
      p->headless = true;  // nothing is presented
    }
    torvane::test::GameFolder folder(tmp.sub("game"));
    torvane::test::add_synthetic_menu(folder);
    // The film of the tour's default character: key frames with full
    // codebooks and every block coded, 15 a second.
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::uint32_t i = 0; i < kFilmFrames; ++i) {
      frames.push_back(torvane::test::synthetic_cinepak_frame(320, 240, 11 + i));
    }
    folder.add_file("MenuData/CH00.avi", torvane::test::simple_avi(frames, 66667));
    folder.write();
    std::string error;
    app = torvane::make_menu_app(folder.game_dir(), std::make_shared<torvane::Archive>(), tmp.sub("save"), error);
    if (!app || !torvane::set_up_menu_loop(*app, true)) {
      std::fprintf(stderr, "bench_menu_frame: the synthetic menu does not start: %s", error.c_str());
      std::exit(1);
    }
  }
};

MenuFixture& fixture() {
  static MenuFixture f;
  return f;
}

// The main screen with the close dialog over it.
void draw_frames_with_dialog(benchmark::State& state, torvane::MenuApp& app) {
  app.view.dialogs.clear();
  torvane::open_dialog(app.view, torvane::slot_number(torvane::FormSlot::CloseDialog), false);
  for (auto _ : state) {
    torvane::draw_menu_frame(torvane::menu_frame_parts(app), 0, false, false);
    benchmark::DoNotOptimize(app.canvas->pixels.data());
  }
  app.view.dialogs.clear();
}

void BM_MenuFrameWithDialog(benchmark::State& state) { draw_frames_with_dialog(state, *fixture().app); }
BENCHMARK(BM_MenuFrameWithDialog)->Unit(benchmark::kMicrosecond);

void BM_MenuScreenFrame(benchmark::State& state) {
  torvane::MenuApp& app = *fixture().app;
  app.view.dialogs.clear();
  for (auto _ : state) {
    torvane::draw_menu_frame(torvane::menu_frame_parts(app), 0, false, true);
    benchmark::DoNotOptimize(app.canvas->pixels.data());
  }
}
BENCHMARK(BM_MenuScreenFrame)->Unit(benchmark::kMicrosecond);

// The same frame with the dialog but without any text: the share of the
// labels' glyphs.
void BM_MenuFrameWithoutText(benchmark::State& state) {
  torvane::MenuApp& app = *fixture().app;
  const torvane::MenuFont font = app.data.res.font;
  app.data.res.font = {};
  draw_frames_with_dialog(state, app);
  app.data.res.font = font;
}
BENCHMARK(BM_MenuFrameWithoutText)->Unit(benchmark::kMicrosecond);

// The tour's final screen with its film playing: each frame decodes the
// film's next frame into its overlay and paints the screen with the helper.
void BM_MenuFrameWithFilm(benchmark::State& state) {
  torvane::MenuApp& app = *fixture().app;
  app.view.dialogs.clear();
  app.selection.tour_finished = 1;
  torvane::act_result_next(torvane::navigation_parts(app), app.media);
  if (!app.media.film_open || !app.media.film_overlay || app.media.film.width != 320) {
    state.SkipWithError("the film did not open");
    return;
  }
  std::uint32_t k = 0;
  for (auto _ : state) {
    // The middle of the next frame's time; after the last frame the film
    // starts again.
    const std::uint32_t frame = k++ % kFilmFrames;
    const auto now = app.media.film_start_tick +
                     static_cast<std::uint32_t>((static_cast<float>(frame) + 0.5f) * 1000.0f / app.media.film.fps);
    torvane::show_film_frame(app.media, app.view, now);
    torvane::draw_menu_frame(torvane::menu_frame_parts(app), torvane::slot_number(torvane::FormSlot::WinFinal), false,
                             true);
    benchmark::DoNotOptimize(app.canvas->pixels.data());
  }
  app.view.screen = torvane::kMainScreen;
}
BENCHMARK(BM_MenuFrameWithFilm)->Unit(benchmark::kMicrosecond);

}  // namespace
