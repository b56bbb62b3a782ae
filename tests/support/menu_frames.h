#pragma once
// The menu after its set-up in a headless run, inside the test process: a
// test feeds each frame its input (a key, a click on a point or on a widget
// of the synthetic menu) and looks at the menu state afterwards.

#include <cstdint>
#include <memory>
#include <vector>

#include "menu/actions.h"
#include "menu/menu_app.h"
#include "support/menu_game.h"
#include "support/platform_session.h"

namespace torvane::test {

struct MenuFrames {
  PlatformSession platform;
  MenuGame game;
  std::unique_ptr<MenuApp> app;
  InputEvent input;
  std::uint32_t last_tick = 0;

  explicit MenuFrames(const SyntheticMenuOptions& options = {}, WindowConfig window = {.headless = true});

  // One frame with this key.
  void frame(std::int32_t key = 0);
  // One frame that takes `ms` milliseconds of menu time (the menu counts at
  // most 100 a frame).
  void frame_after(std::uint32_t ms);
  // One frame with a click at the point, or at the centre of a widget of a
  // form class of the synthetic menu.
  void click(std::int32_t x, std::int32_t y);
  void click(const char* cls, const char* widget);
  // Queues the actions and runs the queue.
  void run(std::vector<Action> actions);
};

}  // namespace torvane::test
