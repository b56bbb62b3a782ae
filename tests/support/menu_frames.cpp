/*
 * Drives the menu loop one frame at a time inside the test. Each call sets fields of `input`, runs
 * menu_frame with `last_tick`, then clears everything but the mouse position.
 */
#include "support/menu_frames.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "menu/menu_loop.h"

namespace torvane::test {

MenuFrames::MenuFrames(const SyntheticMenuOptions& options, WindowConfig window)
    : platform(window), game(options), app(game.make_app()) {
  EXPECT_TRUE(app && set_up_menu_loop(*app, true));
  last_tick = SDL_GetTicks();
}

void MenuFrames::frame(std::int32_t key) {
  input.key = key;
  menu_frame(*app, input, last_tick);
  // Only the pointer position carries over, so a key or click reaches one frame only.
  input = InputEvent{.mouse_x = input.mouse_x, .mouse_y = input.mouse_y};
}

void MenuFrames::frame_after(std::uint32_t ms) {
  // Moving `last_tick` back by ms makes the next frame see that much time elapsed.
  last_tick = SDL_GetTicks() - ms;
  frame();
}

void MenuFrames::click(std::int32_t x, std::int32_t y) {
  input.mouse_x = x;
  input.mouse_y = y;
  input.button_pressed = input.button_released = true;
  frame();
}

void MenuFrames::click(const char* cls, const char* widget) {
  const CanvasPoint p = synthetic_centre(cls, widget);
  click(p.x, p.y);
}

void MenuFrames::run(std::vector<Action> actions) {
  for (Action& a : actions) app->actions->push(std::move(a));
  process_menu_actions(*app);
}

}  // namespace torvane::test
