// The race's picture as a user sees it: `torvane --race` on the race
// fixture with car models, a GL screenshot during the countdown.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/bytes.h"
#include "support/image_tools.h"
#include "support/process.h"
#include "support/race_fixture.h"
#include "support/script_pace.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

TEST(RaceDrawProcess, TheCountdownShowsTheRoadAndThePlayersCar) {
  test::TempDir dir;
  test::GameFolder folder(dir.sub("game"));
  test::RaceFixtureOptions fixture;
  fixture.car_models = true;
  test::add_race_files(folder, fixture);
  folder.write();

  test::ProcessOptions o;
  o.cwd = dir.sub("cwd");
  fs::create_directories(o.cwd);
  // The shot in one of the first frames after the loading screens.
  test::write_text(dir.sub("script.txt"),
                   test::past_race_loading() + "glshot r.png\nwait 300\nkey escape\nwait 100\nkey y\n");
  o.args = {"--data", folder.game_dir(), "--script", dir.sub("script.txt"), "--race", "0"};
  o.env["SDL_VIDEODRIVER"] = "offscreen";
  o.env["QX_RIVALS"] = "1";
  const test::ProcessResult r = test::run_process(o);
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  const auto shot = test::decode_with_imagemagick(o.cwd + "/r.png");
  ASSERT_TRUE(shot.has_value());
  std::set<std::uint32_t> colours;
  std::size_t red = 0;
  for (std::uint32_t p : shot->pixels) {
    colours.insert(p & 0xFFFFFFu);
    const std::uint32_t r8 = p & 0xFF, g8 = (p >> 8) & 0xFF, b8 = (p >> 16) & 0xFF;
    red += r8 > 150 && g8 < 60 && b8 < 60;
  }
  EXPECT_GT(colours.size(), 1u);
  // The player's red car stands in front of the chase camera.
  EXPECT_GT(red, shot->pixels.size() / 100) << red;
}

}  // namespace
}  // namespace torvane
