#pragma once
// The torvane binary on the synthetic game with the synthetic menu: runs
// with a save folder and a test script, the PNG pictures a script's "shot"
// wrote, and where to click the synthetic menu's widgets.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/image_tools.h"
#include "support/menu_game.h"
#include "support/process.h"

namespace torvane::test {

struct MenuProcess {
  MenuGame game;

  explicit MenuProcess(const SyntheticMenuOptions& options = {}, const GameFolderOptions& folder = {})
      : game(options, folder) {}

  // The largest file a run may write (a full disk); none for no limit.
  std::optional<std::uint64_t> file_size_limit;
  // How the save folder is mounted for a run: as it is, read-only (a bind
  // of itself), or as a full tmpfs holding its files, which are copied back
  // after the run. The tests may run as root: permissions would not stop it.
  enum class SaveMount { AsItIs, ReadOnly, Full };
  SaveMount save_mount = SaveMount::AsItIs;

  std::string file(const std::string& name) const { return game.tmp.sub(name); }

  // torvane on the game with the save folder, the extra arguments and, when
  // given, the test script.
  ProcessResult run(std::vector<std::string> args, const std::string& script = {},
                    std::map<std::string, std::optional<std::string>> env = {}) const;
  // How run starts it, with the script in the file `script_file` of the
  // temporary folder (the save folder as it is).
  ProcessOptions options(std::vector<std::string> args, const std::string& script = {},
                         const std::string& script_file = "script.txt") const;

  // A picture the run wrote (800x600; the test fails otherwise).
  DecodedImage picture(const std::string& name) const;

  // The names in the save folder, sorted.
  std::vector<std::string> saved_files() const;
};

// A pixel of a picture of the synthetic menu, as the menu decodes it (the
// test fails without the picture).
std::uint32_t picture_pixel(const MenuProcess& m, const char* picture, std::int32_t x = 0, std::int32_t y = 0);

// The pixel of an 800x600 picture.
std::uint32_t pixel_at(const DecodedImage& image, std::int32_t x, std::int32_t y);

// The script line "click x y" at the centre of a widget of a form class.
std::string click_line(const char* cls, const char* widget);

}  // namespace torvane::test
