#include "support/menu_game.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "menu/menu_loop.h"
#include "menu/savegame.h"

namespace torvane::test {

MenuGame::MenuGame(const SyntheticMenuOptions& options, const GameFolderOptions& folder_options)
    : folder(tmp.sub("game"), folder_options) {
  add_synthetic_menu(folder, options);
  folder.write();
  std::filesystem::create_directories(save_dir);
}

std::unique_ptr<MenuApp> MenuGame::make_app() const {
  std::string error;
  std::unique_ptr<MenuApp> app = make_menu_app(game_dir(), std::make_shared<Archive>(), save_dir, error);
  EXPECT_TRUE(app) << error;
  return app;
}

void MenuGame::add_player(std::int32_t slot, const std::string& name) const {
  SaveGame player;
  player.name = name;
  player.progress.resize(kSyntheticTourChars);
  ASSERT_TRUE(player.write(save_game_path(save_dir, slot)));
}

MenuSession::MenuSession(const SyntheticMenuOptions& options) : game(options) {
  EXPECT_TRUE(app && set_up_menu_loop(*app, true));
  last_tick = SDL_GetTicks();
}

void MenuSession::frame(std::int32_t key) {
  input.key = key;
  menu_frame(*app, input, last_tick);
  input = InputEvent{.mouse_x = input.mouse_x, .mouse_y = input.mouse_y};
}

void MenuSession::frame_after(std::uint32_t ms) {
  last_tick = SDL_GetTicks() - ms;
  frame();
}

void MenuSession::click(std::int32_t x, std::int32_t y) {
  input.mouse_x = x;
  input.mouse_y = y;
  input.button_pressed = input.button_released = true;
  frame();
}

void MenuSession::click(const char* cls, const char* widget) {
  const CanvasPoint p = synthetic_centre(cls, widget);
  click(p.x, p.y);
}

}  // namespace torvane::test
