#pragma once
// A synthetic game with the synthetic menu in a temporary folder, the menu
// state built from it, and players' save files for the menu to find.

#include <memory>
#include <string>

#include "menu/menu_app.h"
#include "support/demo_menu.h"
#include "support/game_folder.h"
#include "support/platform_session.h"
#include "support/temp_dir.h"

namespace torvane::test {

struct MenuGame {
  TempDir tmp;
  GameFolder folder;
  std::string save_dir = tmp.sub("save");

  // Writes the game folder (with the menu) and an empty save folder.
  explicit MenuGame(const SyntheticMenuOptions& options = {}, const GameFolderOptions& folder_options = {});

  std::string game_dir() const { return folder.game_dir(); }
  // The menu state as run_menu builds it; the test fails without one.
  std::unique_ptr<MenuApp> make_app() const;
  // A player's save file in the save folder, named `name`.
  void add_player(std::int32_t slot, const std::string& name) const;
};

// The menu after its set-up in a headless run, driven frame by frame in the
// test process: each frame gets the input the test gives.
struct MenuSession {
  PlatformSession platform{{.headless = true}};
  MenuGame game;
  std::unique_ptr<MenuApp> app = game.make_app();
  InputEvent input;
  std::uint32_t last_tick = 0;

  explicit MenuSession(const SyntheticMenuOptions& options = {});
  // One frame with this key.
  void frame(std::int32_t key = 0);
  // One frame that takes `ms` milliseconds of menu time (the menu counts at
  // most 100 a frame).
  void frame_after(std::uint32_t ms);
  // One frame with a click at the point, or at the centre of a widget.
  void click(std::int32_t x, std::int32_t y);
  void click(const char* cls, const char* widget);
};

}  // namespace torvane::test
