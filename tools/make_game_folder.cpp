// Writes a synthetic game folder to look at the program without the CD: the
// menu (its program, pictures, INI files and helper character; with --films
// also the intro film and a character film, made by ffmpeg) whose quick race
// and tour offer three tracks, and their stages with textures, a sky and
// placed objects: the ring of stage 0 (--chunks and --no-road-textures shape
// it) with a whole race on it, the old town's sprint of stage 1 and the
// chase's loop of stage 2.
//
//   make_game_folder <folder> [--chunks N] [--no-road-textures] [--films]
//
// Then: torvane --data <folder> (the menu), or with --race N or --race-view N

#include <fmt/core.h>

#include <charconv>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/demo_menu.h"
#include "support/demo_race.h"
#include "support/demo_stages.h"

int main(int argc, char** argv) {
  using namespace torvane::test;
  std::string folder;
  DemoOptions options;
  bool films = false;
  bool usage = false;
  for (int a = 1; a < argc && !usage; ++a) {
    std::string_view arg = argv[a];
    if (arg == "--no-road-textures") {
      options.road_textures = false;
    } else if (arg == "--films") {
      films = true;
    } else if (arg == "--chunks" && a + 1 < argc) {
      std::string_view value = argv[++a];
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), options.chunks);
      usage = ec != std::errc() || end != value.data() + value.size() || options.chunks < 1 || options.chunks > 10000;
    } else if (!arg.starts_with("-") && folder.empty()) {
      folder = arg;
    } else {
      usage = true;
    }
  }
  if (usage || folder.empty()) {
    fmt::print(stderr, "usage: make_game_folder <folder> [--chunks N] [--no-road-textures] [--films]\n");
    return 1;
  }
  GameFolder game(folder);
  std::vector<DemoStage> stages{add_demo_race(game, {.demo = options}).demo};
  for (DemoStage& more : add_demo_stages(game)) stages.push_back(std::move(more));
  try {
    add_synthetic_menu(game, {.intro_film = films, .character_film = films});
  } catch (const std::exception& e) {
    fmt::print(stderr, "make_game_folder: {}\n", e.what());
    return 1;
  }
  set_demo_tables(game);
  game.write();
  for (const DemoStage& stage : stages) fmt::print("{}: {}", game.game_dir(), stage.stage_line);
  return 0;
}
