// The race view as a user meets it: `torvane --race-view` on synthetic game
// folders, its lines, exit codes and the picture it draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/demo_folder.h"
#include "support/image_tools.h"
#include "support/process.h"
#include "support/script_pace.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using test::DemoOptions;
using test::GameFolder;
using test::ProcessOptions;
using test::ProcessResult;
using test::TempDir;

struct ViewRun {
  ProcessResult result;
  std::string shot;  // the glshot file
};

// Runs `torvane --race-view <stage>` on a game folder, from a working folder
// of its own under `dir`, with an optional script.
ViewRun run_view(const TempDir& dir, const std::string& name, const std::string& game, std::int32_t stage,
                 const std::string& script = "", const std::string& video = "offscreen") {
  ProcessOptions o;
  o.cwd = dir.sub(name);
  fs::create_directories(o.cwd);
  o.args = {"--data", game, "--race-view", std::to_string(stage)};
  if (!script.empty()) {
    test::write_text(o.cwd + "/script.txt", script);
    o.args.insert(o.args.end(), {"--script", o.cwd + "/script.txt"});
  }
  o.env["SDL_VIDEODRIVER"] = video;
  return {test::run_process(o), o.cwd + "/v.png"};
}

bool near_colour(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

std::size_t asphalt_pixels(const test::DecodedImage& image) {
  std::size_t n = 0;
  for (std::uint32_t p : image.pixels) n += near_colour(p, test::kDemoAsphalt, 6);
  return n;
}

constexpr const char* kShotScript = "wait 1500\nglshot v.png\nwait 300\nkey escape\n";

TEST(RaceViewProcess, FliesAlongTheRingWithoutThePointerAndDrawsTheTexturedRoad) {
  TempDir dir;
  GameFolder with(dir.sub("with"));
  auto demo = test::add_demo_stage(with);
  with.write();
  GameFolder without(dir.sub("without"));
  test::add_demo_stage(without, {.road_textures = false});
  without.write();

  // The script asks the platform whether the mouse pointer shows.
  const std::string script = std::string("pointer\n") + kShotScript;
  ViewRun textured = run_view(dir, "run1", with.game_dir(), 0, script);
  ViewRun bare = run_view(dir, "run2", without.game_dir(), 0, script);

  EXPECT_EQ(demo.stage_line, "race view: stage 0 (Ring00, Test Ring): 48 chunks, 144 quads, 11 objects\n");
  for (const ViewRun* run : {&textured, &bare}) {
    EXPECT_FALSE(run->result.timed_out);
    EXPECT_EQ(run->result.exit_code, 0) << run->result.err;
    EXPECT_EQ(run->result.out, demo.stage_line + "pointer hidden\n");
    EXPECT_EQ(test::run_tool({"pngcheck", run->shot}).exit_code, 0) << run->shot;
  }
  auto image = test::decode_with_imagemagick(textured.shot);
  auto untextured = test::decode_with_imagemagick(bare.shot);
  ASSERT_TRUE(image && untextured);
  EXPECT_EQ(image->width, 800);
  EXPECT_EQ(image->height, 600);
  std::size_t other = 0;
  for (std::uint32_t p : image->pixels) other += p != image->pixels.front();
  EXPECT_GT(other, image->pixels.size() / 10) << "the frame is nearly one colour";
  // The road under the camera shows its asphalt; without the texture it
  // draws in its white vertex colours.
  EXPECT_GT(asphalt_pixels(*image), image->pixels.size() / 20);
  EXPECT_EQ(asphalt_pixels(*untextured), 0u);
}

TEST(RaceViewProcess, StagesThatCannotBeFlown) {
  TempDir dir;
  GameFolder game(dir.sub("game"));
  auto demo = test::add_demo_stage(game);
  auto tiny = test::add_strip_stage(game, 3, {.chunks = 1, .start_chunk = 0, .finish_chunk = 0});
  game.set_ini_value(test::kVlugoIniFile, "MAPS", "5", "0,Nowhere,Road,Wall,Grass,Kerb,,,Lost,0,0,0,0,0,0");
  game.write();
  struct Case {
    std::int32_t stage;
    std::string stage_line;
    std::string failure;
  } cases[] = {
      {7, "", "Vlugo.ini [MAPS] has no stage 7"},
      {5, "", "cannot read Nowhere.rmp: No such file or directory"},
      {3, "race view: stage 3 (Strip03, Test Strip): 1 chunks, 3 quads, 0 objects\n", "the stage has no road"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    // A scripted run: the message box the player would see is on standard
    // output.
    auto run = run_view(dir, "run" + std::to_string(c.stage), game.game_dir(), c.stage, "quit\n");
    const std::string box = "The race view cannot start: " + c.failure + ".\n";
    EXPECT_EQ(run.result.exit_code, 1);
    EXPECT_EQ(run.result.out, c.stage_line + "message box: " + box);
    EXPECT_EQ(run.result.err, "race view: " + c.failure + "\n" + box);
  }
  EXPECT_EQ(tiny.stage.road_chunks.size(), 1u);
}

TEST(RaceViewProcess, EndsWithoutOpenGlOnEscAndWhenTheWindowCloses) {
  TempDir dir;
  GameFolder game(dir.sub("game"));
  auto demo = test::add_demo_stage(game);
  game.write();
  struct Case {
    const char* name;
    std::string video;
    std::string script;
  } cases[] = {
      {"dummy", "dummy", ""},
      {"esc", "offscreen", "glshot v.png\nkey escape\n"},
      {"close", "offscreen", "wait 300\nquit\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = run_view(dir, c.name, game.game_dir(), 0, c.script, c.video);
    EXPECT_FALSE(run.result.timed_out);
    EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_EQ(run.result.out, demo.stage_line);
    // Esc is read before the first frame is drawn, so no picture is taken.
    // (The other runs ask for none.)
    EXPECT_FALSE(fs::exists(run.shot));
  }
}

// The view draws without pause. The driver must not be left to queue frame
// after frame: a long flight needs no more memory than its first frame.
TEST(RaceViewProcess, MemoryStaysFlatOnALongFlight) {
  TempDir dir;
  GameFolder game(dir.sub("game"));
  test::add_demo_stage(game);
  game.write();
  auto fly = [&](const std::string& name, const std::string& script) {
    ProcessOptions o;
    o.cwd = dir.sub(name);
    fs::create_directories(o.cwd);
    test::write_text(o.cwd + "/script.txt", script);
    o.args = {"--data", game.game_dir(), "--race-view", "0", "--script", o.cwd + "/script.txt"};
    // The sanitizer's quarantine keeps up to 256 MB of freed blocks, which
    // would hide the program's own growth; the variable means nothing to a
    // build without it.
    o.env["ASAN_OPTIONS"] = "detect_leaks=0:quarantine_size_mb=0";
    return test::run_process(o);
  };
  // The window closes at once: the view draws its first frame only.
  const ProcessResult first_frame = fly("first", "quit\n");
  // Eight seconds of frames, however slow they are.
  const ProcessResult long_flight = fly("long", test::clock_wait(8000) + "quit\n");
  for (const ProcessResult* run : {&first_frame, &long_flight}) {
    EXPECT_FALSE(run->timed_out);
    EXPECT_EQ(run->exit_code, 0) << run->err;
    ASSERT_GT(run->peak_rss_kb, 0);
  }
  EXPECT_LE(long_flight.peak_rss_kb, first_frame.peak_rss_kb * 5 / 4)
      << first_frame.peak_rss_kb << " KiB for the first frame, " << long_flight.peak_rss_kb << " KiB after 8 s";
  EXPECT_LT(long_flight.peak_rss_kb, 400 * 1024);
}

TEST(RaceViewProcess, FolderToolWritesAFolderTheViewFlies) {
  TempDir dir;
  const std::string tool = fs::path(TORVANE_BINARY).parent_path() / "make_game_folder";
  ProcessOptions o;
  o.binary = tool;
  o.cwd = dir.path();
  o.args = {dir.sub("demo"), "--chunks", "30"};
  auto made = test::run_process(o);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  // Trees, rocks and the objects of the demo race on the ring; the sprint
  // and the chase's loop, which --chunks leaves as they are.
  const std::string lines[] = {
      "race view: stage 0 (Ring00, Test Ring): 30 chunks, 90 quads, 26 objects\n",
      "race view: stage 1 (Town01, Old Town): 31 chunks, 95 quads, 18 objects\n",
      "race view: stage 2 (Chase02, The Chase): 39 chunks, 117 quads, 23 objects\n",
  };
  EXPECT_EQ(made.out, dir.sub("demo") + ": " + lines[0] + dir.sub("demo") + ": " + lines[1] + dir.sub("demo") + ": " +
                          lines[2]);
  for (std::int32_t stage = 0; stage < 3; ++stage) {
    auto run = run_view(dir, "run" + std::to_string(stage), dir.sub("demo"), stage, "", "dummy");
    EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_EQ(run.result.out, lines[stage]);
  }

  o.args = {"--chunks", "x", dir.sub("other")};
  auto bad = test::run_process(o);
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("usage: make_game_folder"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.sub("other")));
}

}  // namespace
}  // namespace torvane
