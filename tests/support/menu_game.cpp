/*
 * Sets up a game folder with the synthetic menu, builds menu state from it, and writes player
 * saves. The members share the one temporary folder `tmp`.
 */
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
  // An empty Archive is passed along with the game and save folders.
  std::unique_ptr<MenuApp> app = make_menu_app(game_dir(), std::make_shared<Archive>(), save_dir, error);
  EXPECT_TRUE(app) << error;
  return app;
}

void MenuGame::add_player(std::int32_t slot, const std::string& name) const {
  SaveGame player;
  player.name = name;
  add_player(slot, player);
}

void MenuGame::add_player(std::int32_t slot, SaveGame player) const {
  // ASSERT_TRUE returns from this function on failure, failing the test.
  player.progress.resize(kSyntheticTourChars);
  ASSERT_TRUE(player.write(save_game_path(save_dir, slot)));
}

std::string stored_name(const std::string& path) {
  const auto stored = SaveGame::read_name(path);
  EXPECT_TRUE(stored) << path;
  // Yields an empty name after recording the failure, so callers still get a value.
  return stored ? stored->first : std::string();
}

}  // namespace torvane::test
