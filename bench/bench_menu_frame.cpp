// One menu frame as the menu loop paints it before presenting: the main
// screen of the synthetic menu (background, buttons, pictures and labels in
// the program's font) with the close dialog open over it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "menu/actions.h"
#include "menu/menu_app.h"
#include "menu/menu_draw.h"
#include "menu/menu_loop.h"
#include "platform/sys.h"
#include "support/demo_menu.h"
#include "support/temp_dir.h"

namespace {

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
  app.dialogs.clear();
  torvane::open_dialog(app, torvane::kCloseDialogSlot, false);
  for (auto _ : state) {
    torvane::draw_menu_frame(app, 0, false, false);
    benchmark::DoNotOptimize(app.canvas->pixels.data());
  }
  app.dialogs.clear();
}

void BM_MenuFrameWithDialog(benchmark::State& state) { draw_frames_with_dialog(state, *fixture().app); }
BENCHMARK(BM_MenuFrameWithDialog)->Unit(benchmark::kMicrosecond);

void BM_MenuScreenFrame(benchmark::State& state) {
  torvane::MenuApp& app = *fixture().app;
  app.dialogs.clear();
  for (auto _ : state) {
    torvane::draw_menu_frame(app, 0, false, true);
    benchmark::DoNotOptimize(app.canvas->pixels.data());
  }
}
BENCHMARK(BM_MenuScreenFrame)->Unit(benchmark::kMicrosecond);

// The same frame with the dialog but without any text: the share of the
// labels' glyphs.
void BM_MenuFrameWithoutText(benchmark::State& state) {
  torvane::MenuApp& app = *fixture().app;
  const torvane::MenuFont font = app.res.font;
  app.res.font = {};
  draw_frames_with_dialog(state, app);
  app.res.font = font;
}
BENCHMARK(BM_MenuFrameWithoutText)->Unit(benchmark::kMicrosecond);

}  // namespace
