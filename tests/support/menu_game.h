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
  // The player's save file as it is (its progress resized to the tour's
  // characters).
  void add_player(std::int32_t slot, SaveGame player) const;
};

// The name stored in a player file; the test fails when it holds none.
std::string stored_name(const std::string& path);

}  // namespace torvane::test
