// The whole program driven by a test script, and the --screenshot run:
// their pictures, and the script or picture that cannot be read or written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "support/bytes.h"
#include "support/demo_folder.h"
#include "support/demo_menu.h"
#include "support/game_folder.h"
#include "support/image_tools.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

// Checks that the file is an 800x600 8-bit RGBA PNG that pngcheck accepts,
// holding the menu's main screen (its background at the top left).
void expect_menu_png(const std::string& path) {
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  test::ProcessResult check = test::run_tool({"pngcheck", "-v", path});
  EXPECT_EQ(check.exit_code, 0) << check.out;
  std::vector<std::uint8_t> bytes = test::read_file(path);
  ASSERT_GT(bytes.size(), 26u);
  EXPECT_EQ(bytes[24], 8);  // bit depth
  EXPECT_EQ(bytes[25], 6);  // RGBA
  auto image = test::decode_with_imagemagick(path);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 800);
  EXPECT_EQ(image->height, 600);
  ASSERT_EQ(image->pixels.size(), 800u * 600u);
  EXPECT_EQ(image->pixels[0], test::kSyntheticScreenColour);
}

class ScriptRun : public ::testing::TestWithParam<const char*> {};

TEST_P(ScriptRun, ClicksTypesTakesAShotAndQuits) {
  test::TempDir tmp;
  test::GameFolder game(tmp.sub("game"));
  test::add_synthetic_menu(game);
  game.write();
  test::write_text(tmp.sub("script.txt"), "wait 200\nclick 400 300\nkey enter\ntext hello\nshot a.png\nquit\n");
  test::ProcessOptions options;
  options.cwd = tmp.path();
  options.args = {"--data", game.game_dir(), "--script", "script.txt"};
  options.env["SDL_VIDEODRIVER"] = GetParam();
  test::ProcessResult run = test::run_process(options);
  // The script's quit ends the run: one that does not end by itself runs
  // into the process's time limit.
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  expect_menu_png(tmp.sub("a.png"));
}

INSTANTIATE_TEST_SUITE_P(VideoDrivers, ScriptRun, ::testing::Values("offscreen", "dummy"));

TEST(ScreenshotRun, WritesThePictureWithoutAWindowAndRunsNoScript) {
  test::TempDir tmp;
  test::GameFolder game(tmp.sub("game"));
  test::add_synthetic_menu(game);
  game.write();
  test::write_text(tmp.sub("script.txt"), "shot b.png\nquit\n");
  test::ProcessOptions options;
  options.cwd = tmp.path();
  options.args = {"--data", game.game_dir(), "--screenshot", "s.png", "--script", "script.txt"};
  // No video driver by that name: opening a window would fail.
  options.env["SDL_VIDEODRIVER"] = "none-such";
  test::ProcessResult run = test::run_process(options);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  expect_menu_png(tmp.sub("s.png"));
  EXPECT_FALSE(std::filesystem::exists(tmp.sub("b.png")));
}

// Occurrences of the text in the output.
std::size_t count_of(const std::string& output, const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + text.size())) ++n;
  return n;
}

// A picture that cannot be written is told with its file and the reason,
// and the run ends with exit code 1: a --screenshot run at once, a scripted
// run when it ends (its script goes on, and its later pictures are written).
TEST(ScreenshotRun, APictureThatCannotBeWrittenIsToldAndFailsTheRun) {
  test::TempDir tmp;
  test::GameFolder game(tmp.sub("game"));
  test::add_synthetic_menu(game, {.font = false, .pictures = false});
  test::add_demo_stage(game);
  game.write();
  const std::string missing = tmp.sub("missing/s.png"), fifo = tmp.sub("fifo"), folder = tmp.sub("folder"),
                    full = tmp.sub("full/s.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(folder);
  std::filesystem::create_directory(tmp.sub("full"));
  struct Case {
    std::vector<std::string> args;
    std::string script;  // none: a --screenshot run
    std::string file;
    std::string reason;
    std::string written;  // a later picture of the script
  };
  const Case cases[] = {
      {{"--screenshot", missing}, "", missing, "No such file or directory", ""},
      {{"--screenshot", "quick:" + fifo}, "", fifo, "not a regular file", ""},
      {{"--screenshot", folder}, "", folder, "Is a directory", ""},
      {{"--screenshot", full}, "", full, "No space left on device", ""},
      {{}, "wait 200\nshot " + folder + "\nshot a.png\nquit\n", folder, "Is a directory", "a.png"},
      {{"--race-view", "0"}, "wait 1500\nglshot " + full + "\nwait 300\nglshot v.png\nwait 300\nkey escape\n", full,
       "No space left on device", "v.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script.empty() ? c.args.back() : c.script);
    test::ProcessOptions options;
    options.cwd = tmp.path();
    options.args = {"--data", game.game_dir()};
    options.args.insert(options.args.end(), c.args.begin(), c.args.end());
    if (!c.script.empty()) {
      test::write_text(tmp.sub("script.txt"), c.script);
      options.args.insert(options.args.end(), {"--script", "script.txt"});
    }
    // A disk that is full: a tmpfs of 64 KiB, smaller than any picture.
    if (c.file == full) options.mounts = "mount -t tmpfs -o size=64k tmpfs " + tmp.sub("full");
    test::ProcessResult run = test::run_process(options);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    if (c.script.empty()) {
      const std::string told = "Cannot write the screenshot " + c.file + ": " + c.reason + ".";
      EXPECT_EQ(run.out, "message box: " + told + "\n");
      EXPECT_EQ(count_of(run.err, told + "\n"), 1u) << run.err;
    } else {
      EXPECT_EQ(count_of(run.err, "script: cannot write the screenshot " + c.file + ": " + c.reason + "\n"), 1u)
          << run.err;
      EXPECT_TRUE(std::filesystem::exists(tmp.sub(c.written))) << c.written;
    }
    EXPECT_FALSE(std::filesystem::is_regular_file(c.file));
  }
}

// A script that cannot be read ends the start, as a refused option does:
// the game would otherwise run without input, and never end.
TEST(ScriptStart, AScriptThatCannotBeReadEndsTheStart) {
  test::TempDir tmp;
  test::GameFolder game(tmp.sub("game"));
  test::add_synthetic_menu(game, {.font = false, .pictures = false});
  game.write();
  const std::string fifo = tmp.sub("fifo"), large = tmp.sub("large.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  test::write_text(large, "quit\n");
  std::filesystem::resize_file(large, (std::uint64_t{16} << 20) + 1);
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {tmp.sub("none.txt"), "No such file or directory"},
      {fifo, "not a regular file"},
      {large, "too large: 16777217 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    test::ProcessOptions options;
    options.cwd = tmp.path();
    options.args = {"--data", game.game_dir(), "--script", c.path};
    // The start ends before the game does anything: a run that goes on
    // runs into this limit.
    options.timeout = std::chrono::seconds(60);
    test::ProcessResult run = test::run_process(options);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 1);
    const std::string told = "Cannot read the test script " + c.path + ": " + c.reason + ".";
    EXPECT_EQ(run.err, told + "\n");
    EXPECT_EQ(run.out, "message box: " + told + "\n");
  }
}

}  // namespace
}  // namespace torvane
