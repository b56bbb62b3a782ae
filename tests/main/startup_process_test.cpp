// The start-up as a user meets it: the binary, its messages and exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "main/startup.h"
#include "support/bytes.h"
#include "support/demo_menu.h"
#include "support/demo_folder.h"
#include "support/image_tools.h"
#include "support/iso_builder.h"
#include "support/game_folder.h"
#include "support/menu_process.h"
#include "support/process.h"
#include "support/device_nodes.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using test::GameFolder;
using test::ProcessOptions;
using test::run_process;
using test::TempDir;

// The menu without its pictures and font: enough to start it.
const test::SyntheticMenuOptions kLightMenu{.font = false, .pictures = false};

ProcessOptions in(const TempDir& dir, std::vector<std::string> args) {
  ProcessOptions o;
  o.cwd = dir.sub("cwd");
  fs::create_directories(o.cwd);
  o.args = std::move(args);
  return o;
}

// A script that ends the run at once, so an entry point that loops returns.
std::string quit_script(const TempDir& dir) {
  test::write_text(dir.sub("quit.txt"), "quit\n");
  return dir.sub("quit.txt");
}

TEST(StartupProcess, UsageForBadCommandLines) {
  for (const auto& args : std::vector<std::vector<std::string>>{{""}, {"--bogus"}, {"--data"}}) {
    TempDir dir;
    auto r = run_process(in(dir, args));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, usage_text() + "\n");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 14);
  }
}

TEST(StartupProcess, NoGameFilesInAnExplicitPath) {
  TempDir dir;
  auto r = run_process(in(dir, {"/nonexistent"}));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "No Torvane game files (spel.dat) in /nonexistent.\n");
}

TEST(StartupProcess, NothingToFind) {
  TempDir dir;
  // The binary alone in a folder of its own, run from an empty folder.
  fs::create_directories(dir.sub("prog"));
  fs::copy_file(TORVANE_BINARY, dir.sub("prog/torvane"));
  auto o = in(dir, {});
  o.binary = dir.sub("prog/torvane");
  auto r = run_process(o);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "Can't find the Torvane game files.\n\n"
            "Put torvane next to the Torvane CD image (.bin or .iso) or a copy of the CD's files, insert the CD, "
            "or drag the CD image onto torvane.\n\n"
            "From a command line: torvane --data <CD image or folder>\n");
}

TEST(StartupProcess, FindsTheGameNextToTheProgram) {
  TempDir dir;
  fs::create_directories(dir.sub("prog"));
  fs::copy_file(TORVANE_BINARY, dir.sub("prog/torvane"));
  GameFolder game(dir.sub("prog/Torvane CD"), {.data_subfolder = "Data"});
  test::add_synthetic_menu(game, kLightMenu);
  game.write();
  auto o = in(dir, {"--script", quit_script(dir)});
  o.binary = dir.sub("prog/torvane");
  auto r = run_process(o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(StartupProcess, MissingArchives) {
  TempDir dir;
  GameFolder no_menu(dir.sub("a"), {.data_subfolder = "DATA", .spel_dat = "SPEL.DAT", .with_menu_archive = false});
  no_menu.write();
  auto r = run_process(in(dir, {dir.sub("a")}));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Cannot read the menu's archive (MenuData/MenuRcs.IND/.IMG) in " + dir.sub("a/DATA") +
                       ": MenuData/MenuRcs.IMG: No such file or directory.\n");

  GameFolder no_rcs(dir.sub("b"), {.with_race_archive = false});
  no_rcs.write();
  r = run_process(in(dir, {"--data", dir.sub("b")}));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Cannot read the race's archive (rcs.IND/.IMG) in " + dir.sub("b") +
                       ": rcs.IMG: No such file or directory.\n"),
            std::string::npos)
      << r.err;
}

// An archive's data file that cannot serve its index stops the start as a
// missing one does, saying which file and why: no menu without its pictures
// and no race without its textures and sounds. A data file grown (sparse)
// to 4 GiB gives its last entry gigabytes, and one of 64 GiB lies past what
// 32-bit offsets reach: both are refused unread.
TEST(StartupProcess, AnArchiveWhoseDataCannotBeReadStopsTheStart) {
  enum class Damage { Missing, Pipe, LinkToDevice, CutShort, Unreadable, GrownTo4GiB, GrownTo64GiB };
  struct Case {
    const char* what;
    bool race;
    Damage damage;
    const char* told;  // after "{archive} in {game folder}: {data file}: "
  };
  const Case cases[] = {
      {"menu, missing", false, Damage::Missing, "No such file or directory."},
      {"menu, a named pipe", false, Damage::Pipe, "not a regular file."},
      {"menu, a link to a device", false, Damage::LinkToDevice, "not a regular file."},
      {"menu, cut short", false, Damage::CutShort, "32 bytes, shorter than its index says (an entry begins at byte "},
      {"menu, grown to 4 GiB", false, Damage::GrownTo4GiB, "the entry b.bin is too large: "},
      {"menu, grown to 64 GiB", false, Damage::GrownTo64GiB,
       "too large: 68719476736 bytes; an archive's data file holds at most 4294967295 bytes."},
      {"race, missing", true, Damage::Missing, "No such file or directory."},
      {"race, a named pipe", true, Damage::Pipe, "not a regular file."},
      {"race, a link to a device", true, Damage::LinkToDevice, "not a regular file."},
      {"race, cut short", true, Damage::CutShort, "32 bytes, shorter than its index says (an entry begins at byte "},
      {"race, grown to 4 GiB", true, Damage::GrownTo4GiB, "the entry "},
      {"race, grown to 64 GiB", true, Damage::GrownTo64GiB,
       "too large: 68719476736 bytes; an archive's data file holds at most 4294967295 bytes."},
      // Root reads every file: the run goes without root.
      {"race, cannot be opened", true, Damage::Unreadable, "Permission denied."},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    GameFolder game(dir.sub("g"));
    test::add_synthetic_menu(game, kLightMenu);
    game.add_menu_entry("a.bin", std::vector<std::uint8_t>(64, 1));
    game.add_menu_entry("b.bin", std::vector<std::uint8_t>(64, 2));
    test::add_demo_stage(game);
    game.write();
    const std::string data_file = c.race ? "rcs.IMG" : "MenuData/MenuRcs.IMG";
    const std::string data = game.game_dir() + "/" + data_file;
    if (c.damage == Damage::CutShort) fs::resize_file(data, 32);
    if (c.damage == Damage::GrownTo4GiB) fs::resize_file(data, 0xFFFFFFFFu);
    if (c.damage == Damage::GrownTo64GiB) fs::resize_file(data, std::uint64_t{64} << 30);
    const bool grown = c.damage == Damage::GrownTo4GiB || c.damage == Damage::GrownTo64GiB;
    if (c.damage == Damage::Unreadable) {
      fs::permissions(data, fs::perms::none);
      fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    }
    if (c.damage != Damage::CutShort && c.damage != Damage::Unreadable && !grown) fs::remove(data);
    if (c.damage == Damage::Pipe) {
      ASSERT_EQ(::mkfifo(data.c_str(), 0644), 0);
    }
    if (c.damage == Damage::LinkToDevice) {
      if (std::string why = test::make_char_device(dir.sub("zero"), test::CharDevice::Zero); !why.empty()) {
        skipped += std::string(c.what) + ": " + why + "\n";
        continue;
      }
      fs::create_symlink(dir.sub("zero"), data);
    }
    std::vector<std::string> args{"--data", game.game_dir(), "--script", quit_script(dir)};
    if (c.race) args.insert(args.end(), {"--race", "0"});
    ProcessOptions o = in(dir, args);
    o.without_root = c.damage == Damage::Unreadable;
    o.timeout = std::chrono::minutes(2);
    const auto started = std::chrono::steady_clock::now();
    const auto r = run_process(o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1);
    if (grown) {
      // Nothing of the gigabytes is read.
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
      EXPECT_LT(r.peak_rss_kb, 1024 * 1024);
    }
    const std::string said = std::string(c.race ? "Cannot read the race's archive (rcs.IND/.IMG)"
                                                : "Cannot read the menu's archive (MenuData/MenuRcs.IND/.IMG)") +
                             " in " + game.game_dir() + ": " + data_file + ": " + c.told;
    EXPECT_EQ(r.err.substr(0, said.size()), said);
    EXPECT_TRUE(r.err.ends_with(".\n")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "message box: " + r.err);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST(StartupProcess, AScriptedRunNeverWaitsOnAMessageBox) {
  // A scripted run has nobody to close a box: the message is written where a
  // script can read it, and the run ends.
  TempDir dir;
  GameFolder no_rcs(dir.sub("b"), {.with_race_archive = false});
  no_rcs.write();
  auto r = run_process(in(dir, {"--data", dir.sub("b"), "--script", quit_script(dir)}));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "message box: Cannot read the race's archive (rcs.IND/.IMG) in " + dir.sub("b") +
                       ": rcs.IMG: No such file or directory.\n");
}

TEST(StartupProcess, OpenGlPathWithAllEntryPoints) {
  TempDir dir;
  GameFolder game(dir.sub("g"));
  test::add_synthetic_menu(game, kLightMenu);
  game.write();
  auto o = in(dir, {"--script", quit_script(dir)});
  o.env["QX_DATA"] = dir.sub("g");
  auto r = run_process(o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find("OpenGL"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("no OpenGL"), std::string::npos) << r.err;
}

TEST(StartupProcess, RendererPathWithoutOpenGl) {
  TempDir dir;
  GameFolder game(dir.sub("g"));
  test::add_synthetic_menu(game, kLightMenu);
  game.write();
  auto o = in(dir, {dir.sub("g"), "--script", quit_script(dir)});
  o.env["SDL_VIDEODRIVER"] = "dummy";
  auto r = run_process(o);
  // The dummy driver cannot even create an OpenGL window, so the OpenGL path
  // ends before a context exists (silently) and the renderer path opens.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find("SDL_Create"), std::string::npos) << r.err;
}

TEST(StartupProcess, TheWindowIs800x600BelowScale2AndNeverLargerThanTheDisplay) {
  // The offscreen display is 1024x768: only scale 1 fits. The race view's
  // GL screenshot has the window's size. A negative --race gives way to the
  // race view.
  TempDir dir;
  GameFolder game(dir.sub("g"));
  test::add_demo_stage(game);
  game.write();
  test::write_text(dir.sub("view.txt"), "wait 1500\nglshot v.png\nwait 300\nkey escape\n");
  struct Case {
    std::vector<std::string> args;
    const char* said;  // on standard error
  };
  const Case cases[] = {
      {{"--scale", "1"}, ""},
      {{"--scale", "0"}, ""},
      {{"--scale", "x", "--race", "-1"}, ""},
      {{"--scale", "2"}, "a window at scale 2 does not fit the display (1024x768); using scale 1\n"},
      {{"--scale", "2000000000"}, "a window at scale 2000000000 does not fit the display (1024x768); using scale 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    auto o = in(dir, {"--data", dir.sub("g"), "--script", dir.sub("view.txt"), "--race-view", "0"});
    o.args.insert(o.args.end(), c.args.begin(), c.args.end());
    fs::remove(o.cwd + "/v.png");
    auto r = run_process(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, c.said);
    const auto shot = test::decode_with_imagemagick(o.cwd + "/v.png");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 800);
    EXPECT_EQ(shot->height, 600);
  }
}

TEST(StartupProcess, HelpShowsTheUsageAndBadValuesAreRefused) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out, err;
  };
  const std::string usage = usage_text() + "\n";
  const Case cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"--data", "/nonexistent", "--help"}, 0, usage, ""},
      {{"--bogus", "--help"}, 1, "", usage},
      {{"--scale", "4294967298"}, 1, "", "--scale 4294967298: the number is too large.\n"},
      {{"--race", "-5"}, 1, "", "--race -5: the stage is a number from 0 up.\n"},
      {{"--race", "-1"}, 1, "", "--race -1: the stage is a number from 0 up.\n"},
      {{"--race-view", "-1"}, 1, "", "--race-view -1: the stage is a number from 0 up.\n"},
      {{"--race", "12345678901234567890"}, 1, "", "--race 12345678901234567890: the stage is a number from 0 up.\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    auto r = run_process(in(dir, c.args));
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args.front();
    EXPECT_EQ(r.out, c.out) << c.args.front();
    EXPECT_EQ(r.err, c.err) << c.args.front();
  }
  // A scripted run says a box was shown.
  TempDir dir;
  auto r = run_process(in(dir, {"--script", quit_script(dir), "--race", "-5"}));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "message box: --race -5: the stage is a number from 0 up.\n");
}

TEST(StartupProcess, ScreenshotModeOpensNoWindow) {
  TempDir dir;
  GameFolder game(dir.sub("g"));
  test::add_synthetic_menu(game, kLightMenu);
  game.write();
  // No video driver at all would fail a windowed start; screenshot mode needs none.
  auto o = in(dir, {dir.sub("g"), "--screenshot", dir.sub("s.png")});
  o.env["SDL_VIDEODRIVER"] = "nonexistent";
  auto r = run_process(o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// Without --save the players go to the user data folder; when there is none
// to be had, the player is told which folder, why, and how to choose one,
// and nothing is written anywhere. --save works all the same.
TEST(StartupProcess, NoSaveFolderThePlayerNeverChose) {
  TempDir dir;
  GameFolder game(dir.sub("g"));
  test::add_synthetic_menu(game, kLightMenu);
  game.write();
  const std::string choose = "\n\nChoose a folder for them with --save FOLDER.\n";
  test::write_text(dir.sub("cwd/plain"), "mine");
  fs::create_directories(dir.sub("cwd/home"));
  struct Case {
    const char* what;
    std::optional<std::string> data_home;  // none: unset, and HOME too
    std::string told;
  };
  const Case cases[] = {
      {"no HOME and no XDG_DATA_HOME", std::nullopt,
       "There is no folder to save the players in: neither HOME nor XDG_DATA_HOME is set." + choose},
      {"XDG_DATA_HOME a file", dir.sub("cwd/plain"),
       "Cannot create the folder " + dir.sub("cwd/plain") + "/Kelvark/Torvane to save the players in: Not a "
       "directory." + choose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto o = in(dir, {dir.sub("g"), "--script", quit_script(dir)});
    o.env["XDG_DATA_HOME"] = c.data_home;
    if (!c.data_home) o.env["HOME"] = std::nullopt;
    const test::TreeSnapshot before = test::read_tree(dir.sub("cwd"));
    auto r = run_process(o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "message box: " + c.told);
    EXPECT_EQ(test::read_tree(dir.sub("cwd")), before);

    o.args.insert(o.args.end(), {"--save", dir.sub("saves")});
    r = run_process(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(test::read_tree(dir.sub("cwd")), before);
  }
}

// The user data folder is below XDG_DATA_HOME only when that is an absolute
// path; an empty or relative one counts as not set: ~/.local/share then,
// where HOME counts likewise only when it is an absolute path. The run goes
// without root, so that a wrong build cannot make a folder at the root of
// the file system.
TEST(StartupProcess, TheUserDataFolderFollowsTheXdgRules) {
  struct Case {
    const char* what;
    std::optional<std::string> data_home;  // relative to the temporary folder when it begins with "/"
    std::optional<std::string> home;       // likewise
    std::string players;  // where the players go, below the temporary folder; empty: nowhere
    std::string told;     // the message box, when there is one
  };
  const std::string choose = "\n\nChoose a folder for them with --save FOLDER.\n";
  const std::string none = "There is no folder to save the players in: ";
  const Case cases[] = {
      {"absolute", "/data", "/cwd/home", "/data/Kelvark/Torvane", ""},
      {"relative", "rel", "/cwd/home", "/cwd/home/.local/share/Kelvark/Torvane", ""},
      {"empty", "", "/cwd/home", "/cwd/home/.local/share/Kelvark/Torvane", ""},
      {"relative without HOME", "rel", std::nullopt, "",
       none + "HOME is not set, and XDG_DATA_HOME (\"rel\") is not an absolute path." + choose},
      {"HOME relative", std::nullopt, "home", "",
       none + "HOME (\"home\") is not an absolute path, and XDG_DATA_HOME is not set." + choose},
      {"HOME empty", std::nullopt, "", "",
       none + "HOME (\"\") is not an absolute path, and XDG_DATA_HOME is not set." + choose},
      {"both relative", "rel", "home", "",
       none + "HOME (\"home\") is not an absolute path, and XDG_DATA_HOME (\"rel\") is not an absolute path." +
           choose},
      {"HOME relative and XDG_DATA_HOME absolute", "/data", "home", "/data/Kelvark/Torvane", ""},
  };
  const auto below = [](const TempDir& dir, const std::optional<std::string>& value) -> std::optional<std::string> {
    return value && value->starts_with("/") ? dir.path() + *value : value;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    GameFolder game(dir.sub("g"));
    test::add_synthetic_menu(game, kLightMenu);
    game.write();
    auto o = in(dir, {dir.sub("g"), "--script", quit_script(dir)});
    for (const char* open : {"cwd", "cwd/home", "data"}) {
      fs::create_directories(dir.sub(open));
      fs::permissions(dir.sub(open), fs::perms::all);
    }
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    o.without_root = true;
    o.env["XDG_DATA_HOME"] = below(dir, c.data_home);
    o.env["HOME"] = below(dir, c.home);
    const auto r = run_process(o);
    EXPECT_EQ(r.exit_code, c.told.empty() ? 0 : 1) << r.err;
    EXPECT_EQ(r.out, c.told.empty() ? "" : "message box: " + c.told);
    if (!c.players.empty()) {
      EXPECT_TRUE(fs::is_directory(dir.path() + c.players));
    }
    // Nothing where a relative path would lead from the current folder.
    if (!c.players.starts_with("/cwd/home/")) {
      EXPECT_FALSE(fs::exists(dir.sub("cwd/home/.local")));
    }
    EXPECT_FALSE(fs::exists(dir.sub("cwd/rel")));
    EXPECT_FALSE(fs::exists(dir.sub("cwd/Kelvark")));
  }
}

// What the program prints goes where the player sent it; when it cannot be
// written there, it is lost and nothing else changes: the run ends with
// the code it would have had, and a message box still shows (the scripted
// run says so on standard output).
TEST(StartupProcess, OutputThatCannotBeWrittenNeverEndsTheGame) {
  using Kind = ProcessOptions::Stream::Kind;
  struct Case {
    const char* what;
    bool help;  // --help, else a start-up failure: no game files where --data says
    Kind out, err;
    int exit_code;
  };
  const Case cases[] = {
      {"--help with standard output closed", true, Kind::Closed, Kind::Read, 0},
      {"--help into a pipe nobody reads", true, Kind::Unread, Kind::Read, 0},
      {"--help into a file beyond the file-size limit", true, Kind::File, Kind::Read, 0},
      {"a failure with standard error closed", false, Kind::Read, Kind::Closed, 1},
      {"a failure into a pipe nobody reads", false, Kind::Read, Kind::Unread, 1},
      {"a failure into a file beyond the file-size limit", false, Kind::Read, Kind::File, 1},
      {"a failure with both closed", false, Kind::Closed, Kind::Closed, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto o = in(dir, c.help ? std::vector<std::string>{"--help"}
                            : std::vector<std::string>{dir.sub("none"), "--script", quit_script(dir)});
    o.out = {c.out, dir.sub("out.txt")};
    o.err = {c.err, dir.sub("err.txt")};
    if (c.out == Kind::File || c.err == Kind::File) o.file_size_limit = 0;
    const auto r = run_process(o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    if (c.out == Kind::Read) {
      EXPECT_EQ(r.out, c.help ? "" : "message box: No Torvane game files (spel.dat) in " + dir.sub("none") + ".\n");
    }
    if (c.err == Kind::Read) {
      EXPECT_EQ(r.err, "");
    }
    for (const char* file : {"out.txt", "err.txt"}) {
      if (fs::exists(dir.sub(file))) {
        EXPECT_EQ(fs::file_size(dir.sub(file)), 0u) << file;
      }
    }
  }
}

// A message in the middle of the menu, and the menu's own lines, into
// streams that cannot take them: the menu goes on to its normal end.
TEST(StartupProcess, TheMenuGoesOnWhenItsOutputCannotBeWritten) {
  using Kind = ProcessOptions::Stream::Kind;
  test::MenuProcess m({.pictures = false});
  m.game.add_player(0, "Ann");
  // Another player's file is a named pipe: the menu tells it in a box.
  const std::string pipe = m.game.save_dir + "/SaveGame2.KVT";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const std::string told =
      "message box: menu: cannot read the player file " + pipe + ": not a regular file; it is kept as it is\n";
  const std::string script =
      "wait 300\npointer\n" + test::click_line("TfrmMainScreen", "btnPlayer") + "wait 200\npointer\nquit\n";
  for (const Kind kind : {Kind::Closed, Kind::Unread}) {
    SCOPED_TRACE(kind == Kind::Closed ? "closed" : "a pipe nobody reads");
    ProcessOptions o = m.options({}, script);
    o.err.kind = kind;
    auto r = run_process(o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find(told), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("pointer shown\n"), std::string::npos) << r.out;

    o.err.kind = Kind::Read;
    o.out.kind = kind;
    r = run_process(o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.err.find("menu: cannot read the player file " + pipe), std::string::npos) << r.err;
  }
}

// Started with standard output and error closed, the program keeps them to
// itself (/dev/null) all its run: no folder, file or socket it opens takes
// their place, where its prints would go into it.
TEST(StartupProcess, ClosedStandardStreamsAreNeverTakenByWhatTheGameOpens) {
  using Kind = ProcessOptions::Stream::Kind;
  test::MenuProcess m({.pictures = false});
  m.game.add_player(0, "Ann");
  ProcessOptions o = m.options({}, "wait 300\n" + test::click_line("TfrmMainScreen", "btnPlayer") + "wait 200\nquit\n");
  o.out.kind = Kind::Closed;
  o.err.kind = Kind::Closed;

  std::mutex mutex;
  std::set<std::string> seen;  // what descriptors 1 and 2 were seen to be
  int samples = 0;             // looks taken while the game runs
  std::atomic<bool> done{false};
  std::thread watcher;
  const std::string save = fs::canonical(m.game.save_dir).string();
  o.on_start = [&](int pid) {
    watcher = std::thread([&, pid] {
      const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
      bool running = false;
      while (!done) {
        std::error_code error;
        // The game runs once it holds the lock on its save folder; before
        // that the system's loader opens its libraries where it may.
        for (auto it = fs::directory_iterator(fds, error); !running && !error && it != fs::directory_iterator();
             it.increment(error)) {
          running = fs::read_symlink(it->path(), error).string() == save;
        }
        if (running) {
          std::lock_guard lock(mutex);
          ++samples;
          for (const char* fd : {"/1", "/2"}) {
            const fs::path target = fs::read_symlink(fds + fd, error);
            if (!error) seen.insert(target.string());
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  };
  const auto r = run_process(o);
  done = true;
  if (watcher.joinable()) watcher.join();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_GT(samples, 0);
  EXPECT_EQ(seen, std::set<std::string>{"/dev/null"});
}

}  // namespace
}  // namespace torvane
