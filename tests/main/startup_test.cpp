/*
 * Checks the startup path. run_guarded turns anything the game throws into an error box and exit
 * code 1. The command-line parser and its usage text are tested, along with the choice of entry
 * point from the parsed options and the search for game data as disc images or unpacked folders.
 * parse_command_line returns an empty optional for malformed arguments. Numbers it can read but
 * not use come back in the options with a refused message. set_unattended makes the box print to
 * standard output, where the test can capture it.
 */
#include "main/startup.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <new>
#include <system_error>

#include "platform/sys.h"
#include "support/bytes.h"
#include "support/game_folder.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

// Whatever escapes the game ends it through the error box, with its reason
// and exit code 1; a normal end keeps its code.
TEST(RunGuarded, WhatEscapesTheGameIsShownAndEndsItWithCode1) {
  // what labels the trace, game is what run_guarded runs, exit_code is its expected result, and
  // told is the expected standard-error text, empty when nothing is reported.
  struct Case {
    const char* what;
    std::function<int()> game;
    int exit_code;
    std::string told;
  };
  const Case cases[] = {
      {"a normal end", [] { return 3; }, 3, ""},
      {"memory running out", []() -> int { throw std::bad_alloc(); }, 1,
       "Torvane cannot go on: not enough memory.\n"},
      {"a failure of the system",
       []() -> int { throw std::system_error(EIO, std::generic_category(), "reading rcs.IMG"); }, 1,
       "Torvane cannot go on: reading rcs.IMG: Input/output error.\n"},
      {"anything else", []() -> int { throw 42; }, 1, "Torvane cannot go on: an unknown failure.\n"},
  };
  // Unattended, the box is said on standard output.
  set_unattended(true);
  // Both streams are captured before each run, so the same reason is compared on standard error
  // and, prefixed by "message box: ", on standard output; a normal end leaves both empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_guarded(c.game), c.exit_code);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.told);
    EXPECT_EQ(out, c.told.empty() ? "" : "message box: " + c.told);
  }
  // Unattended mode is switched back off so it does not carry over into the other tests.
  set_unattended(false);
}

TEST(CommandLine, TheUsageNamesTheQuickRaceScreenshotAndEveryKindOfCdImage) {
  const std::string& usage = usage_text();
  EXPECT_NE(usage.find("  --screenshot <file>  "), std::string::npos);
  EXPECT_NE(usage.find("quick:<file> the quick-race screen"), std::string::npos);
  // Both where --data is told and where the search is.
  std::size_t places = 0;
  // Each search starts one byte past the last hit, so every occurrence is counted; exactly two are
  // expected.
  for (std::size_t at = usage.find(".bin/.iso/.img"); at != std::string::npos; at = usage.find(".bin/.iso/.img", at + 1))
    ++places;
  EXPECT_EQ(places, 2u);
}

TEST(CommandLine, OptionsAndDataPath) {
  // "--save" takes the next word as its value even though it looks like an option, so save_dir is
  // "--race". The bare "disc.iso" then becomes the data path over the environment's one. The
  // second --race with "x" replaces the first.
  auto o = parse_command_line({"--save", "--race", "disc.iso", "--scale", "3", "--race", "x", "--league", "2"},
                              std::string("/from/env"));
  ASSERT_TRUE(o);
  EXPECT_EQ(o->save_dir, "--race");
  EXPECT_EQ(o->data_path, "disc.iso");
  EXPECT_EQ(o->scale, 3);
  EXPECT_EQ(o->race_stage, 0);  // a value without digits reads as 0
  EXPECT_EQ(o->league, 2);

  // The last path given wins, whether bare or after --data: "a", then "b", then "c".
  auto later = parse_command_line({"a", "--data", "b", "c"}, std::nullopt);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->data_path, "c");
  // With no path on the command line, the environment's value is the data path.
  auto env = parse_command_line({}, std::string("/env"));
  ASSERT_TRUE(env);
  EXPECT_EQ(env->data_path, "/env");
}

TEST(CommandLine, BadArgumentsGiveTheUsage) {
  // An empty word, unknown long and short options, and an option missing its value each make
  // parsing fail; the failing case is labelled by its last argument.
  for (const auto& args : std::vector<std::vector<std::string>>{{""}, {"--bogus"}, {"-x"}, {"--data"}, {"a", "--race"}}) {
    EXPECT_FALSE(parse_command_line(args, std::nullopt)) << (args.empty() ? "" : args.back());
  }
}

TEST(CommandLine, HelpEndsTheReadingAtOnce) {
  // Once --help is read nothing after it is parsed, so the following "--bogus" is not an error.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"--race", "2", "--help", "--bogus"}}) {
    auto o = parse_command_line(args, std::nullopt);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->help);
  }
  // As an option's value it is only that value.
  auto o = parse_command_line({"--save", "--help"}, std::nullopt);
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->help);
  EXPECT_EQ(o->save_dir, "--help");
}

// Refusals are not parse failures: the options still come back, carrying the message. --scale
// accepts any number that fits in 32 bits, even 0, negatives or no digits. 4294967297, which is
// 2^32 + 1, is "too large". A stage must be 0 to 2147483647. A negative or 32-bit-overflowing one
// is refused, unless the other stage option holds a usable one. A value too large for 32 bits is
// refused even then.
TEST(CommandLine, NumbersBeyond32BitsAndStagesThatNameNoneAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* refused;  // empty when accepted
  };
  const Case cases[] = {
      {{"--scale", "1"}, ""},
      // Below 2 the window is 800x600.
      {{"--scale", "0"}, ""},
      {{"--scale", "-3"}, ""},
      {{"--scale", "x"}, ""},
      {{"--scale", "2147483647"}, ""},
      {{"--scale", "4294967297"}, "--scale 4294967297: the number is too large."},
      {{"--scale", "-4294967297"}, "--scale -4294967297: the number is too large."},
      {{"--scale", "4294967297", "--scale", "2"}, ""},  // the later value counts
      {{"--race", "0"}, ""},
      {{"--race", "x"}, ""},  // no digits: stage 0
      {{"--race", "2147483647"}, ""},
      {{"--race", "-5"}, "--race -5: the stage is a number from 0 up."},
      // -1 is what stands for no race asked: given alone, it is refused too.
      {{"--race", "-1"}, "--race -1: the stage is a number from 0 up."},
      {{"--race-view", "0"}, ""},
      {{"--race-view", "-1"}, "--race-view -1: the stage is a number from 0 up."},
      // Beside a stage the other option names, a negative one gives way.
      {{"--race", "-1", "--race-view", "0"}, ""},
      {{"--race-view", "0", "--race", "-5"}, ""},
      {{"--race", "3", "--race-view", "-1"}, ""},
      {{"--race", "-1", "--race-view", "-2"}, "--race -1: the stage is a number from 0 up."},
      {{"--race-view", "2147483648"}, "--race-view 2147483648: the stage is a number from 0 up."},
      {{"--race", "2147483648"}, "--race 2147483648: the stage is a number from 0 up."},
      {{"--race", "4294967296", "--race-view", "1"}, "--race 4294967296: the stage is a number from 0 up."},
      {{"--race", "12345678901234567890"}, "--race 12345678901234567890: the stage is a number from 0 up."},
      {{"--race", "-12345678901234567890"}, "--race -12345678901234567890: the stage is a number from 0 up."},
      // An empty folder is the user data folder.
      {{"--save", ""}, ""},
      {{"--save", "saves", "--save", ""}, ""},
  };
  // Every case must still parse; only the refused text differs, and an empty one means accepted.
  for (const Case& c : cases) {
    auto o = parse_command_line(c.args, std::nullopt);
    ASSERT_TRUE(o) << c.args.back();
    EXPECT_EQ(o->refused, c.refused) << c.args.front() << " " << c.args.back();
  }
  // A later empty --save replaces "saves", leaving save_dir empty.
  auto empty_save = parse_command_line({"--save", "saves", "--save", ""}, std::nullopt);
  ASSERT_TRUE(empty_save);
  EXPECT_EQ(empty_save->save_dir, "");
}

// A usable --race stage picks Race, even beside a --race-view and even when read from "x" as 0.
// RaceView is picked only when --race is -1 and the view stage is usable. Anything else, including
// a negative view stage, gives Menu.
TEST(CommandLine, EntryPointChoice) {
  struct Case {
    std::vector<std::string> args;
    EntryPoint expect;
  } cases[] = {
      {{"--race", "3", "--race-view", "1"}, EntryPoint::Race},
      {{"--race", "-1", "--race-view", "2"}, EntryPoint::RaceView},
      {{"--race", "x"}, EntryPoint::Race},
      {{"--race-view", "-5"}, EntryPoint::Menu},
      {{}, EntryPoint::Menu},
  };
  for (const auto& c : cases) {
    auto o = parse_command_line(c.args, std::nullopt);
    ASSERT_TRUE(o);
    EXPECT_EQ(choose_entry(*o), c.expect);
  }
}

TEST(Startup, DiscImageNames) {
  EXPECT_TRUE(is_disc_image("x.iso"));
  EXPECT_TRUE(is_disc_image("/a/B.BIN"));
  EXPECT_TRUE(is_disc_image(".Img"));
  EXPECT_FALSE(is_disc_image("iso"));
  EXPECT_FALSE(is_disc_image("x.cue"));
  EXPECT_FALSE(is_disc_image("x\xC3\xA9iso"));  // the last four bytes start inside a character
}

// Each name gets its own fresh folder, so exactly one image exists. The disc folder points at a
// path that is never created.
TEST(Startup, FindsDiscImagesOfEitherCase) {
  for (const char* name : {"game.iso", "GAME.ISO", "game.bin", "GAME.BIN", "game.img", "GAME.IMG"}) {
    test::TempDir dir;
    test::write_text(dir.sub(name), "x");
    SearchPlaces places;
    places.disc_folder = dir.sub("xdg/disc");
    places.roots = {dir.path()};
    EXPECT_EQ(search_game_files(places), dir.sub(name)) << name;
  }
}

// find_game_dir matches spel.dat in any case and returns the path as spelled on disk:
// cd/DATA/SPEL.DAT gives cd + "/DATA", flat/Spel.dat gives flat itself, and a missing folder gives
// "".
TEST(Startup, GameDirIsTheFolderOrItsDataSubfolderAsSpelled) {
  test::TempDir dir;
  test::write_text(dir.sub("cd/DATA/SPEL.DAT"), "x");
  EXPECT_EQ(find_game_dir(dir.sub("cd")), dir.sub("cd") + "/DATA");
  test::write_text(dir.sub("flat/Spel.dat"), "x");
  EXPECT_EQ(find_game_dir(dir.sub("flat")), dir.sub("flat"));
  EXPECT_EQ(find_game_dir(dir.sub("nothing")), "");
}

// Each step adds a candidate that must outrank everything found so far, so the result changes each
// time. From lowest to highest: a media folder with its Data subfolder, images in a root, a game
// subfolder of a root (capitalised names first), the root itself, the earlier root, and the
// unpacked disc folder.
TEST(Startup, SearchOrder) {
  test::TempDir dir;
  auto game = [&](const std::string& rel) { test::write_text(dir.sub(rel + "/spel.dat"), "x"); };
  auto file = [&](const std::string& rel) { test::write_text(dir.sub(rel), "x"); };
  SearchPlaces places;
  places.disc_folder = dir.sub("xdg/disc");
  places.roots = {dir.sub("prog"), dir.sub("cwd")};
  places.media_folders = {dir.sub("media/cdrom")};
  // Both roots exist but are empty at first, so the search must return "" before anything is
  // written.
  fs::create_directories(dir.sub("prog"));
  fs::create_directories(dir.sub("cwd"));

  EXPECT_EQ(search_game_files(places), "");
  game("media/cdrom/Data");
  EXPECT_EQ(search_game_files(places), dir.sub("media/cdrom"));
  file("cwd/z.iso");
  EXPECT_EQ(search_game_files(places), dir.sub("cwd/z.iso"));
  file("cwd/b.BIN");
  EXPECT_EQ(search_game_files(places), dir.sub("cwd/b.BIN"));
  game("cwd/sub");
  EXPECT_EQ(search_game_files(places), dir.sub("cwd/sub"));  // folders before images
  game("cwd/Sub2");
  EXPECT_EQ(search_game_files(places), dir.sub("cwd/Sub2"));  // capitals first
  game("cwd");
  EXPECT_EQ(search_game_files(places), dir.sub("cwd"));  // the root itself first
  file("prog/cd.img");
  EXPECT_EQ(search_game_files(places), dir.sub("prog/cd.img"));  // the program's folder first
  game("xdg/disc");
  EXPECT_EQ(search_game_files(places), dir.sub("xdg/disc"));  // an unpacked disc first of all
}

}  // namespace
}  // namespace torvane
