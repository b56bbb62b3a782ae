// The player's files through the whole program: a damaged, missing or
// changed "static.ini" costs no progress and no stored choice, failed saves
// are shown, the --save folder, temporary files of killed saves, player
// files that cannot be read, a session that changes nothing writes nothing
// (also to a user "menu.ini" with other line ends or a byte-order mark),
// and Cancel in the player dialog undoes only the dialog's own steps.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <thread>

#include "menu/savegame.h"
#include "plix/inifile.h"
#include "support/bytes.h"
#include "support/menu_process.h"
#include "support/device_nodes.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using test::MenuProcess;
using test::ProcessOptions;
using test::run_process;

const std::string kQuit = "wait 300\nquit\n";

using test::click_line;
using test::stored_name;
using namespace std::chrono_literals;

std::string static_ini_path(const MenuProcess& m) { return m.game.game_dir() + "/MenuData/static.ini"; }

// Replaces one line of the synthetic "static.ini" (the test fails without
// it).
void replace_static_line(const MenuProcess& m, const std::string& line, const std::string& by) {
  std::string text = test::read_text(static_ini_path(m));
  const auto at = text.find(line);
  ASSERT_NE(at, std::string::npos) << line;
  text.replace(at, line.size(), by);
  test::write_text(static_ini_path(m), text);
}

// The script that chooses the easy level: a change for the end to save.
const std::string kChooseEasy =
    "wait 300\n" + click_line("TfrmMainScreen", "btnNext") + click_line("TfrmDifficulty", "optEasy") + "quit\n";

// The players dialog opened, then the end: two saves of the current player.
const std::string kPlayersThenQuit = click_line("TfrmMainScreen", "btnPlayer") + "wait 200\nquit\n";
const std::string kOpenPlayers = "wait 300\n" + kPlayersThenQuit;

// The easy level chosen first: a change for both saves to write.
const std::string kChooseEasyAndOpenPlayers = "wait 300\n" + click_line("TfrmMainScreen", "btnNext") +
                                              click_line("TfrmDifficulty", "optEasy") +
                                              click_line("TfrmDifficulty", "btnPrevious") + kPlayersThenQuit;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A player well into the tour, current in the user's "menu.ini".
SaveGame touring_player() {
  SaveGame p;
  p.name = "Ann";
  p.progress = {TourProgress{3, 4200, 60, {1, 0, 1, 0, 0}}, TourProgress{1, 900, 20, {0, 1, 0, 0, 0}},
                TourProgress{5, 12000, 100, {1, 1, 1, 1, 0}}};
  p.difficulty = 2;
  p.saved_tour_char = 2;
  p.saved_tour_track = 4;
  p.saved_quick_char = 1;
  p.saved_quick_track = 2;
  p.unlocked = 1;
  return p;
}

struct WithAnn : MenuProcess {
  std::string save = save_game_path(game.save_dir, 0);
  std::string user_ini = game.save_dir + "/menu.ini";
  explicit WithAnn(const test::SyntheticMenuOptions& options = {.pictures = false}) : MenuProcess(options) {
    game.add_player(0, touring_player());
    test::write_text(user_ini, "[GENERAL]\r\nCURRENTPLAYER=0\r\n");
  }
};

TEST(PlayerFilesProcess, TheTourProgressOutlivesAMissingOrDamagedStaticIni) {
  struct Case {
    const char* what;
    std::optional<double> kept;  // the part of the file left; none: no file
    const char* fault;
  };
  const Case cases[] = {
      {"missing", std::nullopt, "MenuData/static.ini is missing"},
      {"empty", 0.0, "MenuData/static.ini is empty"},
      {"cut in half", 0.5, "MenuData/static.ini is damaged: it lists no tour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WithAnn m;
    const std::string static_ini = m.game.game_dir() + "/MenuData/static.ini";
    const auto whole = test::read_file(static_ini);
    const auto before = test::read_file(m.save);
    if (c.kept) {
      const auto size = static_cast<std::size_t>(*c.kept * static_cast<double>(whole.size()));
      test::write_file(static_ini, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
    } else {
      fs::remove(static_ini);
    }
    auto r = m.run({}, kQuit);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, std::string("message box: menu: ") + c.fault +
                                    ": the tour cannot be played; the players' tour progress is kept\n"))
        << r.out;
    EXPECT_EQ(test::read_file(m.save), before);

    // With the file back, she is the current player with all she had: no
    // message, and her file is saved again as it was.
    test::write_file(static_ini, whole);
    r = m.run({}, kQuit);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(contains(r.out, "message box:")) << r.out;
    EXPECT_EQ(test::read_file(m.save), before);
    EXPECT_TRUE(contains(test::read_text(m.user_ini), "CURRENTPLAYER=0\r\n"));
  }
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

// A save folder where nothing can be written (read-only, full, or a file
// size limit), or a user "menu.ini" that cannot be replaced: every failed
// save is shown, naming its file and the system's reason, once, and the
// files stay as they were.
TEST(PlayerFilesProcess, FailedSavesAreToldOnceWithTheirReasonAndTheFilesKept) {
  using Mount = MenuProcess::SaveMount;
  struct Case {
    const char* what;
    Mount mount;
    bool size_limit;
    bool user_ini_folder;  // a folder in place of the user's "menu.ini"
    const char* player_file_reason;  // none: saved
    const char* user_ini_reason;
  };
  const Case cases[] = {
      {"read-only folder", Mount::ReadOnly, false, false, "Read-only file system", "Read-only file system"},
      {"full disk", Mount::Full, false, false, "No space left on device", "No space left on device"},
      {"file size limit", Mount::AsItIs, true, false, "File too large", "File too large"},
      {"menu.ini a folder", Mount::AsItIs, false, true, nullptr, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WithAnn m;
    if (c.user_ini_folder) {
      fs::remove(m.user_ini);
      fs::create_directory(m.user_ini);
    }
    m.save_mount = c.mount;
    if (c.size_limit) m.file_size_limit = 0;
    // Opening the players dialog saves the player and her slot, and so does
    // the end of the menu: the failures are told at the first.
    std::string script = kOpenPlayers;
    if (c.player_file_reason) {
      // Something to save in both files: she chooses the easy level, and
      // her slot is not yet recorded (she is current as the first player).
      test::write_text(m.user_ini, "[GENERAL]\r\n");
      script = kChooseEasyAndOpenPlayers;
    }
    const auto before = test::read_file(m.save);
    const auto user_before = c.user_ini_folder ? std::vector<std::uint8_t>{} : test::read_file(m.user_ini);
    auto r = m.run({}, script);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string lines;
    if (c.player_file_reason) lines += "menu: cannot save " + m.save + ": " + c.player_file_reason + "\n";
    lines += "menu: cannot save " + m.user_ini + ": " + c.user_ini_reason + "\n";
    EXPECT_TRUE(contains(r.out, "message box: " + lines)) << r.out;
    EXPECT_EQ(count(r.out, "message box: "), 1u) << r.out;
    EXPECT_EQ(count(r.err, "menu: cannot save "), c.player_file_reason ? 2u : 1u) << r.err;
    EXPECT_TRUE(contains(r.err, lines)) << r.err;
    EXPECT_EQ(test::read_file(m.save), before);
    if (!c.user_ini_folder) { EXPECT_EQ(test::read_file(m.user_ini), user_before); }
    EXPECT_EQ(m.saved_files(), (std::vector<std::string>{"SaveGame0.KVT", "menu.ini"}));
  }

  // A new player on a full disk: the player is told, and no file is left.
  MenuProcess first({.pictures = false});
  first.save_mount = MenuProcess::SaveMount::Full;
  auto r = first.run({}, "wait 300\ntext Ann\nkey enter\nwait 200\nquit\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "message box: menu: cannot save " + save_game_path(first.game.save_dir, 0) +
                                  ": No space left on device\n"))
      << r.out;
  EXPECT_EQ(count(r.out, "message box: "), 1u) << r.out;
  EXPECT_TRUE(first.saved_files().empty());
}

// What the user set up stays: a linked "menu.ini" is saved through to its
// target and stays a link; a player file made read-only is not replaced,
// and its failed save is told.
TEST(PlayerFilesProcess, ALinkedFileIsSavedThroughAndAReadOnlyOneKept) {
  WithAnn m;
  const std::string target = m.file("elsewhere/menu.ini");
  fs::create_directories(m.file("elsewhere"));
  fs::rename(m.user_ini, target);
  fs::create_symlink("../elsewhere/menu.ini", m.user_ini);
  // Something to save in both: her slot, and the easy level she chooses.
  test::write_text(target, "[GENERAL]\r\n");
  const auto before = test::read_file(m.save);
  fs::permissions(m.save, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto r = m.run({}, kChooseEasyAndOpenPlayers);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(m.user_ini));
  // Saving her slot wrote the target in full.
  EXPECT_EQ(test::read_text(target), "[GENERAL]\r\nCURRENTPLAYER=0\r\n");
  EXPECT_EQ(test::read_file(m.save), before);
  EXPECT_EQ(fs::status(m.save).permissions(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(r.out, "message box: menu: cannot save " + m.save + ": Permission denied\n");
  EXPECT_EQ(m.saved_files(), (std::vector<std::string>{"SaveGame0.KVT", "menu.ini"}));
}

// A save folder that cannot be read is told once, for the folder; not once
// per player slot. The folder can be listed (and so locked), but none of its
// entries reached.
TEST(PlayerFilesProcess, AnUnreadableSaveFolderIsToldOnce) {
  WithAnn m;
  // Root reads every folder: the run goes without root.
  fs::permissions(m.game.tmp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(m.game.save_dir, fs::perms::others_read);
  ProcessOptions o;
  o.cwd = m.game.tmp.path();
  o.args = {"--data", m.game.game_dir(), "--save", m.game.save_dir, "--script", m.file("script.txt")};
  o.without_root = true;
  test::write_text(m.file("script.txt"), kQuit);
  auto r = run_process(o);
  fs::permissions(m.game.save_dir, fs::perms::owner_all);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "message box: menu: cannot read the save folder " + m.game.save_dir + ": Permission denied\n");
  EXPECT_EQ(m.saved_files(), (std::vector<std::string>{"SaveGame0.KVT", "menu.ini"}));
}

TEST(PlayerFilesProcess, TheSaveFolderIsMadeOrRefused) {
  // A folder that is not there yet is made, with its parents; the user data
  // folder is not made, also when the game files are searched for (here in
  // the current folder).
  MenuProcess m({.pictures = false});
  const std::string nested = m.file("saves/of/today");
  auto r = m.run({"--save", nested}, "wait 300\ntext Ann\nkey enter\nwait 200\nquit\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(contains(r.out, "message box:")) << r.out;
  auto name = SaveGame::read_name(save_game_path(nested, 0));
  ASSERT_TRUE(name);
  EXPECT_EQ(name->first, "Ann");
  ProcessOptions searching;
  searching.cwd = m.game.tmp.path();
  test::write_text(m.file("quit.txt"), kQuit);
  searching.args = {"--save", nested, "--script", m.file("quit.txt")};
  r = run_process(searching);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(m.file("xdg"))) << r.err;

  // An empty path is the user data folder.
  r = m.run({"--save", ""}, "wait 300\ntext Cy\nkey enter\nwait 200\nquit\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(contains(r.out, "message box:")) << r.out;
  name = SaveGame::read_name(save_game_path(test::user_data_dir(m.game.tmp.path()), 0));
  ASSERT_TRUE(name);
  EXPECT_EQ(name->first, "Cy");

  // A file where the folder should be, or on its way, ends the start.
  test::write_text(m.file("plain"), "mine");
  struct Case {
    std::string save;
    std::string message;
  };
  const Case cases[] = {
      {m.file("plain"), "The save folder " + m.file("plain") + " is not a folder."},
      {m.file("plain/saves"), "Cannot create the save folder " + m.file("plain/saves") + ": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.save);
    r = m.run({"--save", c.save}, kQuit);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    EXPECT_TRUE(contains(r.out, "message box: " + c.message)) << r.out;
    EXPECT_EQ(test::read_text(m.file("plain")), "mine");
  }
}

// A game started on a save folder that another game uses is refused, before
// it reads or writes anything; the first game's files stay whole. A game
// killed outright leaves the folder free.
// The arguments without "--save" and its folder.
std::vector<std::string> without_save_option(std::vector<std::string> args) {
  const auto at = std::find(args.begin(), args.end(), "--save");
  if (at != args.end() && at + 1 != args.end()) args.erase(at, at + 2);
  return args;
}

// A game running in the background.
struct Background {
  std::thread thread;
  std::atomic<int> pid{0};
  test::ProcessResult result;
};

// Starts a game that runs the script, then writes the picture `shot` and
// waits; returns once the picture is there. `default_save` leaves out
// --save: the game saves into the user data folder.
void start_in_background(const MenuProcess& m, Background& game, const std::string& script, const std::string& shot,
                         bool default_save = false) {
  ProcessOptions o = m.options({}, script + "shot " + shot + "\nwait 600000\n", shot + ".txt");
  if (default_save) o.args = without_save_option(o.args);
  o.on_start = [&game](int pid) { game.pid = pid; };
  game.thread = std::thread([&game, o] { game.result = run_process(o); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!fs::exists(m.file(shot)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(fs::exists(m.file(shot)));
}

TEST(PlayerFilesProcess, OneGameAtATimeOnASaveFolder) {
  MenuProcess m({.pictures = false});
  auto start = [&](Background& game, const std::string& script, const std::string& shot) {
    start_in_background(m, game, script, shot);
  };
  const std::string refused = "Torvane is already running with the save folder " + m.game.save_dir + ".";

  // The first game makes a player and goes on.
  Background first;
  start(first, "wait 300\ntext Ann\nkey enter\nwait 200\n", "first.png");
  const auto ann = test::read_file(save_game_path(m.game.save_dir, 0));
  auto r = m.run({}, "wait 300\ntext Bob\nkey enter\nwait 200\nquit\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "message box: " + refused + "\n");
  EXPECT_TRUE(contains(r.err, refused + "\n")) << r.err;
  // The first ends as when its window is closed, and saves.
  ::kill(first.pid, SIGTERM);
  first.thread.join();
  EXPECT_EQ(first.result.exit_code, 0) << first.result.err;
  EXPECT_EQ(test::read_file(save_game_path(m.game.save_dir, 0)), ann);
  EXPECT_EQ(stored_name(save_game_path(m.game.save_dir, 0)), "Ann");
  EXPECT_TRUE(contains(test::read_text(m.game.save_dir + "/menu.ini"), "CURRENTPLAYER=0\r\n"));
  EXPECT_EQ(m.saved_files(), (std::vector<std::string>{"SaveGame0.KVT", "menu.ini"}));

  // Killed outright, a game leaves the folder to the next one.
  Background killed;
  start(killed, "", "killed.png");
  ::kill(-killed.pid, SIGKILL);
  killed.thread.join();
  r = m.run({}, kQuit);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(contains(r.out, "message box:")) << r.out;
}

TEST(PlayerFilesProcess, TemporaryFilesOfKilledSavesGoAtStart) {
  WithAnn m;
  // Left by processes that are gone (above the largest pid Linux hands out).
  // The first and the last slot's files among them.
  const std::vector<std::string> stale{"SaveGame0.KVT.tmp4999999", "SaveGame7.KVT.tmp4999998",
                                       "SaveGame9.KVT.tmp4999996", "menu.ini.tmp4999997"};
  const std::vector<std::string> others{"SaveGame0.KVT.tmpx", "notes.tmp4999999", "SaveGame0.KVT.old"};
  for (const auto& name : stale) test::write_text(m.game.save_dir + "/" + name, "half");
  for (const auto& name : others) test::write_text(m.game.save_dir + "/" + name, "kept");
  auto r = m.run({}, kQuit);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> expected{"SaveGame0.KVT", "menu.ini"};
  expected.insert(expected.end(), others.begin(), others.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(m.saved_files(), expected);
}

// A player file that cannot be read: the player is told, the file is kept
// as it is, and the player list leaves it out.
TEST(PlayerFilesProcess, APlayerFileThatCannotBeReadIsToldAndKept) {
  struct Case {
    const char* what;
    std::size_t size;  // of Ann's file; 0: a folder in its place
    const char* reason;
  };
  const Case cases[] = {
      {"one byte short", 142 + 17 * test::kSyntheticTourChars - 1, "the file is cut short or added to"},
      {"ten bytes", 10, "the file is too short"},
      {"a folder", 0, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WithAnn m(test::SyntheticMenuOptions{});
    auto damaged = test::read_file(m.save);
    if (c.size == 0) {
      fs::remove(m.save);
      fs::create_directory(m.save);
    } else {
      damaged.resize(c.size);
      test::write_file(m.save, damaged);
    }
    SaveGame bob;
    bob.name = "Bob";
    m.game.add_player(2, bob);
    const std::string script = "wait 300\n" + test::click_line("TfrmMainScreen", "btnPlayer") + "wait 200\n" +
                               "shot players.png\nquit\n";
    auto r = m.run({}, script);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "message box: menu: cannot read the player file " + m.save + ": " + c.reason +
                                    "; it is kept as it is\n"))
        << r.out;
    // Bob plays; Ann's file is as it was.
    EXPECT_TRUE(contains(test::read_text(m.user_ini), "CURRENTPLAYER=2\r\n"));
    if (c.size == 0) {
      EXPECT_TRUE(fs::is_directory(m.save));
    } else {
      EXPECT_EQ(test::read_file(m.save), damaged);
    }
    // The list: Bob, then the new-player button where Ann would be.
    const test::DecodedImage shot = m.picture("players.png");
    const test::CanvasPoint second = test::synthetic_top_left("TfrmPlayer", "btn1");
    EXPECT_EQ(test::pixel_at(shot, second.x + 10, second.y + 10), test::picture_pixel(m, "butp1_up.tga", 10, 10));
  }

  // With no other player the new one takes the next slot.
  WithAnn alone;
  test::write_text(alone.save, "damaged");
  auto r = alone.run({}, "wait 300\ntext Cy\nkey enter\nwait 200\nquit\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(test::read_text(alone.save), "damaged");
  auto name = SaveGame::read_name(save_game_path(alone.game.save_dir, 1));
  ASSERT_TRUE(name);
  EXPECT_EQ(name->first, "Cy");
}

// A player file longer than its format, by bytes that make no whole
// progress record, loads as the format reaches: a first start plays with
// her and asks for no new player, and the file stays as it is.
TEST(PlayerFilesProcess, APlayerFileLongerThanItsFormatLoads) {
  for (std::size_t added : {1u, 20u}) {
    SCOPED_TRACE(added);
    WithAnn m;
    fs::remove(m.user_ini);
    auto longer = test::read_file(m.save);
    longer.resize(longer.size() + added, 0x5A);
    test::write_file(m.save, longer);
    // A new player's name, had the game asked for one.
    auto r = m.run({}, "wait 300\ntext Cy\nkey enter\nwait 200\nquit\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(contains(r.out, "message box:")) << r.out;
    EXPECT_EQ(m.saved_files(), (std::vector<std::string>{"SaveGame0.KVT", "menu.ini"}));
    EXPECT_EQ(test::read_text(m.user_ini), "[GENERAL]\r\nCURRENTPLAYER=0\r\n");
    EXPECT_EQ(test::read_file(m.save), longer);
  }
}

// A player file written while "static.ini" listed fewer tour characters (or
// none, when it was missing) loads once the tour has more of them, and so
// does one written for fewer than the tour has now: the records it lacks are
// a new player's, its own are kept. Unchanged, it is not written at all.
TEST(PlayerFilesProcess, APlayerFileLoadsWhateverTheCountOfItsProgressRecords) {
  struct Case {
    const char* what;
    std::size_t records;  // in Ann's file
    const char* tour_chars;  // [TOURRACE] CHARIX
    std::size_t tour_count;
    bool made_without_static_ini;  // by the game, else written by the test
  };
  const Case cases[] = {
      {"made while static.ini was missing", 0, "0,1,2", 3, true},
      {"one record", 1, "0,1,2", 3, false},
      {"two records", 2, "0,1,2", 3, false},
      {"a fourth tour character", 3, "0,1,2,0", 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MenuProcess m({.pictures = false});
    const std::string ann_path = save_game_path(m.game.save_dir, 0);
    SaveGame ann;
    if (c.made_without_static_ini) {
      const auto whole = test::read_file(static_ini_path(m));
      fs::remove(static_ini_path(m));
      auto r = m.run({}, "wait 300\ntext Ann\nkey enter\nwait 200\nquit\n");
      EXPECT_EQ(r.exit_code, 0) << r.err;
      test::write_file(static_ini_path(m), whole);
      ASSERT_TRUE(ann.decode(test::read_file(ann_path), 0));
    } else {
      ann = touring_player();
      ann.progress.resize(c.records);
      ASSERT_TRUE(ann.write(ann_path));
    }
    const auto before = test::read_file(ann_path);
    ASSERT_EQ(before.size(), save_game_size(c.records));
    replace_static_line(m, "CHARIX=0,1,2\r\nDEFAULTCHAR=0", std::string("CHARIX=") + c.tour_chars + "\r\nDEFAULTCHAR=0");
    // Bob is current; Ann is listed after him and chosen.
    SaveGame bob;
    bob.name = "Bob";
    m.game.add_player(1, bob);
    test::write_text(m.game.save_dir + "/menu.ini", "[GENERAL]\r\nCURRENTPLAYER=1\r\n");
    auto r = m.run({}, "wait 300\n" + click_line("TfrmMainScreen", "btnPlayer") + "wait 200\n" +
                           click_line("TfrmPlayer", "btn1") + click_line("TfrmPlayer", "btnOk1") + "wait 200\nquit\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(contains(r.out, "message box:")) << r.out;
    EXPECT_EQ(test::read_text(m.game.save_dir + "/menu.ini"), "[GENERAL]\r\nCURRENTPLAYER=0\r\n");
    EXPECT_EQ(test::read_file(ann_path), before);

    // A change writes her file in today's format with all she had.
    r = m.run({}, kChooseEasy);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(test::read_file(ann_path).size(), save_game_size(c.tour_count));
    SaveGame back;
    ASSERT_TRUE(back.load(ann_path, c.tour_count));
    SaveGame expected = ann;
    expected.progress.resize(c.tour_count);
    expected.difficulty = 0;
    EXPECT_EQ(back, expected);
  }
}

// A stored choice beyond a list that "static.ini" now gives shorter: the
// menu plays with a valid one and a session that changes nothing leaves
// the player's file and the user's "menu.ini" as they were, to the byte and
// to the second.
TEST(PlayerFilesProcess, AShorterListKeepsTheStoredChoiceAndNothingIsWritten) {
  struct Case {
    const char* what;
    const char* line;  // of the synthetic static.ini, cut to its first entry
    const char* cut;
  };
  const Case cases[] = {
      {"tour characters", "CHARIX=0,1,2\r\nDEFAULTCHAR=0", "CHARIX=0\r\nDEFAULTCHAR=0"},
      {"quick-race characters", "CHARIX=0,1,2\r\nDEFAULTCHAR=1", "CHARIX=0\r\nDEFAULTCHAR=1"},
      {"quick-race tracks", "[QUICKRACE]\r\nTRACKIX=0,1,2", "[QUICKRACE]\r\nTRACKIX=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WithAnn m;
    replace_static_line(m, c.line, c.cut);
    const auto before = test::read_file(m.save);
    const auto user_before = test::read_file(m.user_ini);
    const auto long_ago = fs::file_time_type::clock::now() - 24h;
    for (const std::string& path : {m.save, m.user_ini}) fs::last_write_time(path, long_ago);
    // Opening the player dialog saves the current player, and so does the
    // end.
    auto r = m.run({}, "wait 300\n" + click_line("TfrmMainScreen", "btnPlayer") + "wait 200\n" +
                           click_line("TfrmPlayer", "btnOk1") + "wait 200\nquit\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(contains(r.out, "message box:")) << r.out;
    EXPECT_EQ(test::read_file(m.save), before);
    EXPECT_EQ(test::read_file(m.user_ini), user_before);
    for (const std::string& path : {m.save, m.user_ini}) EXPECT_EQ(fs::last_write_time(path), long_ago) << path;
  }
}

// The user's "menu.ini" as an editor may leave it: LF line ends, no line
// end after its last line, a byte-order mark before its first. Its
// CURRENTPLAYER counts, and it is written only when a line of it changes:
// a session that changes nothing leaves it as it is, also when the user
// made it read-only, and the next change of player writes it (Latin-1, CR
// LF, without the mark) or tells why it cannot.
TEST(PlayerFilesProcess, TheUserMenuIniIsWrittenOnlyWhenALineOfItChanges) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* what;
    std::string text;
    const char* after_switch;  // when Ann is chosen; none: the file is read-only
  };
  const Case cases[] = {
      {"LF line ends", "[GENERAL]\nCURRENTPLAYER=2\n", nullptr},
      {"no last line end", "; players\r\n[GENERAL]\r\nCURRENTPLAYER=2", "; players\r\n[GENERAL]\r\nCURRENTPLAYER=0\r\n"},
      {"byte-order mark", bom + "[GENERAL]\r\nCURRENTPLAYER=2\r\n", nullptr},
      {"byte-order mark and LF", bom + "[GENERAL]\nCURRENTPLAYER=2\n[HIGHSCORES]\n3=59900\n",
       "[GENERAL]\r\nCURRENTPLAYER=0\r\n[HIGHSCORES]\r\n3=59900\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Bob, in slot 2, is current: Ann comes first in the folder.
    WithAnn m;
    SaveGame bob = touring_player();
    bob.name = "Bob";
    m.game.add_player(2, bob);
    const std::string bob_path = save_game_path(m.game.save_dir, 2);
    test::write_text(m.user_ini, c.text);
    const auto read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    if (!c.after_switch) fs::permissions(m.user_ini, read_only);
    const auto long_ago = fs::file_time_type::clock::now() - 24h;
    fs::last_write_time(m.user_ini, long_ago);
    const auto ann = test::read_file(m.save);
    const auto user_before = test::read_file(m.user_ini);

    auto r = m.run({}, kQuit);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(contains(r.out, "message box:")) << r.out;
    EXPECT_EQ(test::read_file(m.user_ini), user_before);
    EXPECT_EQ(fs::last_write_time(m.user_ini), long_ago);

    // Bob's choice is saved in his file; Ann's and the user's are kept.
    r = m.run({}, kChooseEasy);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(contains(r.out, "message box:")) << r.out;
    SaveGame back;
    ASSERT_TRUE(back.load(bob_path, test::kSyntheticTourChars));
    EXPECT_EQ(back.name, "Bob");
    EXPECT_EQ(back.difficulty, 0);
    EXPECT_EQ(test::read_file(m.save), ann);
    EXPECT_EQ(test::read_file(m.user_ini), user_before);
    EXPECT_EQ(fs::last_write_time(m.user_ini), long_ago);

    // Ann, listed after him, is chosen.
    r = m.run({}, "wait 300\n" + click_line("TfrmMainScreen", "btnPlayer") + "wait 200\n" +
                      click_line("TfrmPlayer", "btn1") + click_line("TfrmPlayer", "btnOk1") + "wait 200\nquit\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    if (c.after_switch) {
      EXPECT_FALSE(contains(r.out, "message box:")) << r.out;
      EXPECT_EQ(test::read_text(m.user_ini), c.after_switch);
    } else {
      EXPECT_EQ(r.out, "message box: menu: cannot save " + m.user_ini + ": Permission denied\n");
      EXPECT_EQ(test::read_file(m.user_ini), user_before);
      EXPECT_EQ(fs::status(m.user_ini).permissions(), read_only);
    }
    EXPECT_EQ(test::read_file(m.save), ann);
  }
}

// Cancel in the player dialog takes back the player it made and leaves a
// player file that was copied into the folder while it was open.
TEST(PlayerFilesProcess, CancelInThePlayerDialogKeepsAFileCopiedInMeanwhile) {
  WithAnn m;
  const auto ann = test::read_file(m.save);
  const std::string copied = save_game_path(m.game.save_dir, 4);
  const std::string made = save_game_path(m.game.save_dir, 1);
  SaveGame backup = touring_player();
  backup.name = "Backup";
  const auto backup_bytes = backup.encode();
  // The dialog's picture tells the test it is open; its second picture that
  // the new player is made.
  std::atomic<bool> done{false}, dropped{false}, made_seen{false};
  std::thread copier([&] {
    while (!done && !made_seen) {
      if (!dropped && fs::exists(m.file("open.png"))) {
        test::write_file(copied, backup_bytes);
        dropped = true;
      }
      if (dropped && fs::exists(m.file("made.png"))) made_seen = fs::exists(made);
      std::this_thread::sleep_for(2ms);
    }
  });
  const std::string script = "wait 300\n" + click_line("TfrmMainScreen", "btnPlayer") +
                             "wait 200\nshot open.png\nwait 1500\n" + click_line("TfrmPlayer", "btn1") +
                             "text Cy\nkey enter\nwait 200\nshot made.png\nwait 1500\n" +
                             click_line("TfrmPlayer", "btnCancel") + "wait 200\nquit\n";
  auto r = m.run({}, script);
  done = true;
  copier.join();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(dropped);
  EXPECT_TRUE(made_seen);
  EXPECT_EQ(m.saved_files(), (std::vector<std::string>{"SaveGame0.KVT", "SaveGame4.KVT", "menu.ini"}));
  EXPECT_EQ(test::read_file(copied), backup_bytes);
  EXPECT_EQ(test::read_file(m.save), ann);
  EXPECT_TRUE(contains(test::read_text(m.user_ini), "CURRENTPLAYER=0\r\n"));
}

// Root writes into every folder: a run that is to meet a folder it may not
// write into goes without root. Until then the save folder is open to that
// run, and these files of it are its own (a save never gives another user's
// file away); kClosedFolder closes the folder.
const auto kClosedFolder = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
void open_to_a_run_without_root(const MenuProcess& m, const std::vector<std::string>& files) {
  fs::permissions(m.game.tmp.path(), kClosedFolder | fs::perms::owner_write);
  fs::permissions(m.game.save_dir, fs::perms::all);
  for (const std::string& path : files) {
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(path.c_str(), test::kNobody, test::kNobody), 0) << path;
    }
  }
}

// A Cancel that cannot take back the player it made (the save folder made
// read-only meanwhile) says so with the system's reason, once, and the file
// stays where it is.
TEST(PlayerFilesProcess, ACancelThatCannotRemoveItsPlayerIsTold) {
  WithAnn m;
  const auto ann = test::read_file(m.save);
  const std::string made = save_game_path(m.game.save_dir, 1);
  // The folder and its files are open to the run until the new player is
  // there.
  open_to_a_run_without_root(m, {m.save, m.user_ini});
  std::atomic<bool> done{false}, closed{false};
  std::thread closer([&] {
    while (!done && !closed) {
      if (fs::exists(made)) {
        fs::permissions(m.game.save_dir, kClosedFolder);
        closed = true;
      }
      std::this_thread::sleep_for(2ms);
    }
  });
  ProcessOptions o = m.options({}, "wait 300\n" + click_line("TfrmMainScreen", "btnPlayer") + "wait 200\n" +
                                       click_line("TfrmPlayer", "btn1") + "text Cy\nkey enter\nwait 1500\n" +
                                       click_line("TfrmPlayer", "btnCancel") + "wait 200\nquit\n");
  o.without_root = true;
  auto r = run_process(o);
  done = true;
  closer.join();
  fs::permissions(m.game.save_dir, fs::perms::owner_all);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(closed);
  const std::string line = "menu: cannot save " + made + ": Permission denied\n";
  EXPECT_TRUE(contains(r.out, "message box: " + line)) << r.out;
  EXPECT_EQ(count(r.out, line), 1u) << r.out;
  // Her slot, recorded again, cannot be saved either: told once.
  EXPECT_EQ(count(r.out, "menu: cannot save " + m.user_ini + ": Permission denied\n"), 1u) << r.out;
  ASSERT_TRUE(SaveGame::read_name(made));
  EXPECT_EQ(SaveGame::read_name(made)->first, "Cy");
  EXPECT_EQ(test::read_file(m.save), ann);
}


// WithAnn with Bob in slot 1: a second player, so that Ann can be deleted.
struct WithAnnAndBob : WithAnn {
  explicit WithAnnAndBob(const test::SyntheticMenuOptions& options = {.pictures = false}) : WithAnn(options) {
    SaveGame bob;
    bob.name = "Bob";
    game.add_player(1, bob);
  }
};

// A named pipe or a device where a player file, the user's "menu.ini" or a
// game file should be never holds the game (reading it would wait for a
// writer for ever, with the save folder locked), nor does a file larger than
// its kind ever is (a sparse one of 64 GiB, refused unread), one that never
// ends (a link to /proc/self/pagemap) or one whose read fails (a link to
// the loopback's link speed, which no read can give): each is told like any
// file that cannot be read, once, with its reason, and stays as it is.
// Neither linked file can be written by anyone, root included.
TEST(PlayerFilesProcess, AFileThatCannotBeReadNeverHoldsTheGame) {
  enum class Where { SaveFolder, GameFolder };
  // A named pipe, a link to a device of the test's own, a link to a file of
  // the system that can only be read, or a sparse file of 64 GiB.
  enum class Make { Pipe, Device, Link, Sparse };
  constexpr std::uint64_t kSparseSize = std::uint64_t{64} << 30;
  // A regular file that opens, whose every read fails ("Invalid argument").
  constexpr const char* kUnreadable = "/sys/class/net/lo/speed";
  struct Case {
    const char* what;
    Where where;
    const char* name;
    Make make;
    const char* told;               // after the folder's path: {} for the file's path
    const char* link_to = nullptr;  // for Make::Link
  };
  const Case cases[] = {
      {"a pipe for another player's file", Where::SaveFolder, "SaveGame2.KVT", Make::Pipe,
       "menu: cannot read the player file {}: not a regular file; it is kept as it is"},
      {"a pipe for the current player's file", Where::SaveFolder, "SaveGame0.KVT", Make::Pipe,
       "menu: cannot read the player file {}: not a regular file; it is kept as it is"},
      {"a link to a device for a player's file", Where::SaveFolder, "SaveGame2.KVT", Make::Device,
       "menu: cannot read the player file {}: not a regular file; it is kept as it is"},
      {"a pipe for menu.ini", Where::SaveFolder, "menu.ini", Make::Pipe, "menu: cannot save {}: not a regular file"},
      {"a pipe for static.ini", Where::GameFolder, "MenuData/static.ini", Make::Pipe,
       "menu: cannot read MenuData/static.ini (not a regular file): the tour cannot be played; the players' tour "
       "progress is kept"},
      {"a player file of 64 GiB", Where::SaveFolder, "SaveGame2.KVT", Make::Sparse,
       "menu: cannot read the player file {}: too large: 68719476736 bytes; it is kept as it is"},
      {"the current player's file of 64 GiB", Where::SaveFolder, "SaveGame0.KVT", Make::Sparse,
       "menu: cannot read the player file {}: too large: 68719476736 bytes; it is kept as it is"},
      {"an endless player file", Where::SaveFolder, "SaveGame2.KVT", Make::Link,
       "menu: cannot read the player file {}: too large: more than 1048576 bytes; it is kept as it is",
       "/proc/self/pagemap"},
      {"a player file whose read fails", Where::SaveFolder, "SaveGame2.KVT", Make::Link,
       "menu: cannot read the player file {}: Invalid argument; it is kept as it is", kUnreadable},
      {"a menu.ini of 64 GiB", Where::SaveFolder, "menu.ini", Make::Sparse,
       "menu: cannot save {}: too large: 68719476736 bytes"},
      {"an endless menu.ini", Where::SaveFolder, "menu.ini", Make::Link,
       "menu: cannot save {}: too large: more than 16777216 bytes", "/proc/self/pagemap"},
      {"a static.ini of 64 GiB", Where::GameFolder, "MenuData/static.ini", Make::Sparse,
       "menu: cannot read MenuData/static.ini (too large: 68719476736 bytes): the tour cannot be played; the "
       "players' tour progress is kept"},
      {"a static.ini whose read fails", Where::GameFolder, "MenuData/static.ini", Make::Link,
       "menu: cannot read MenuData/static.ini (Invalid argument): the tour cannot be played; the players' tour "
       "progress is kept",
       kUnreadable},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WithAnnAndBob m;
    const std::string path =
        (c.where == Where::SaveFolder ? m.game.save_dir : m.game.game_dir()) + "/" + c.name;
    if (c.make == Make::Sparse) {
      if (!fs::exists(path)) test::write_text(path, "");
      fs::resize_file(path, kSparseSize);
    } else {
      fs::remove(path);
    }
    if (c.make == Make::Device) {
      const std::string device = m.file("zero");
      if (std::string why = test::make_char_device(device, test::CharDevice::Zero); !why.empty()) {
        skipped += std::string(c.what) + ": " + why + "\n";
        continue;
      }
      fs::create_symlink(device, path);
    } else if (c.make == Make::Link) {
      if (std::string why = test::kernel_file_problem(c.link_to); !why.empty()) {
        skipped += std::string(c.what) + ": " + why + "\n";
        continue;
      }
      fs::create_symlink(c.link_to, path);
    } else if (c.make == Make::Pipe) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    }
    const auto type = fs::symlink_status(path).type();
    // Opening the player dialog saves, and so does the end.
    ProcessOptions o = m.options({}, kOpenPlayers);
    o.timeout = 2min;
    const auto started = std::chrono::steady_clock::now();
    const auto r = run_process(o);
    EXPECT_FALSE(r.timed_out);
    // At once: no file is read further than its kind's bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1min);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string told = c.told;
    if (const auto at = told.find("{}"); at != std::string::npos) told.replace(at, 2, path);
    EXPECT_TRUE(contains(r.out, "message box: " + told + "\n")) << r.out;
    EXPECT_EQ(count(r.out, told), 1u) << r.out;
    EXPECT_EQ(fs::symlink_status(path).type(), type);
    if (c.make == Make::Link) {
      EXPECT_EQ(fs::read_symlink(path), c.link_to);
    }
    if (c.make == Make::Sparse) {
      EXPECT_EQ(fs::file_size(path), kSparseSize);
    }
    // Without Ann's file, Bob plays.
    if (std::string(c.name) == "SaveGame0.KVT") {
      EXPECT_TRUE(contains(test::read_text(m.user_ini), "CURRENTPLAYER=1\r\n"));
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// The script that deletes the current player in the player dialog, then
// writes the picture `shot`.
std::string delete_current_player_script(const std::string& shot) {
  return "wait 300\n" + click_line("TfrmMainScreen", "btnPlayer") + "wait 200\n" +
         click_line("TfrmPlayer", "btnDeletePlayer") + "wait 200\nkey enter\nwait 200\nshot " + shot + "\n";
}

// What a player file is as the user set it up: the link or the file, and
// the file's bytes, mode and owner.
struct FileAsSetUp {
  bool link = false;
  std::string link_text;
  std::vector<std::uint8_t> bytes;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  bool operator==(const FileAsSetUp&) const = default;
};
void PrintTo(const FileAsSetUp& f, std::ostream* out) {
  *out << (f.link ? "link to " + f.link_text + ", " : std::string()) << f.bytes.size() << " bytes, mode " << std::oct
       << f.mode << std::dec << ", owner " << f.owner << ":" << f.group;
}
FileAsSetUp as_set_up(const std::string& path) {
  FileAsSetUp f;
  f.link = fs::is_symlink(path);
  if (f.link) f.link_text = fs::read_symlink(path).string();
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  f.mode = st.st_mode;
  f.owner = st.st_uid;
  f.group = st.st_gid;
  f.bytes = test::read_file(path);
  return f;
}

// Delete then Cancel in the player dialog gives the player file back as the
// user set it up: a link stays a link to the same file, a private or
// read-only file keeps its mode, and a full disk costs nothing. A read-only
// file is not deleted at all, and the player is told why.
TEST(PlayerFilesProcess, DeleteThenCancelGivesThePlayerFileBackAsTheUserSetItUp) {
  using Mount = MenuProcess::SaveMount;
  struct Case {
    const char* what;
    bool link;
    fs::perms perms;
    Mount mount;
    const char* refused;  // the reason the Delete is refused; none: done
  };
  const auto rw = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
  const Case cases[] = {
      {"a link", true, rw, Mount::AsItIs, nullptr},
      {"a private file", false, fs::perms::owner_read | fs::perms::owner_write, Mount::AsItIs, nullptr},
      {"a read-only file", false, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
       Mount::AsItIs, "Permission denied"},
      {"a full disk", false, rw, Mount::Full, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WithAnnAndBob m;
    if (c.link) {
      fs::create_directories(m.file("elsewhere"));
      fs::rename(m.save, m.file("elsewhere/ann.KVT"));
      fs::create_symlink("../elsewhere/ann.KVT", m.save);
    }
    fs::permissions(m.save, c.perms);
    const FileAsSetUp before = as_set_up(m.save);
    m.save_mount = c.mount;
    const auto r = m.run({}, delete_current_player_script("deleted.png") + click_line("TfrmPlayer", "btnCancel") +
                                 "wait 200\nquit\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(fs::exists(m.file("deleted.png")));
    if (c.refused) {
      EXPECT_EQ(r.out, "message box: menu: cannot delete the player file " + m.save + ": " + c.refused + "\n");
    } else {
      EXPECT_FALSE(contains(r.out, "message box:")) << r.out;
    }
    EXPECT_EQ(as_set_up(m.save), before);
    EXPECT_EQ(m.saved_files(), (std::vector<std::string>{"SaveGame0.KVT", "SaveGame1.KVT", "menu.ini"}));
    EXPECT_EQ(test::read_text(m.user_ini), "[GENERAL]\r\nCURRENTPLAYER=0\r\n");
  }
}

// A Delete the system refuses (a read-only save folder) is told once with
// the reason, and the dialog stays true to the folder: the player is still
// listed and still chosen.
TEST(PlayerFilesProcess, ADeleteThatFailsIsTold) {
  WithAnnAndBob m;
  const auto ann = test::read_file(m.save);
  m.save_mount = MenuProcess::SaveMount::ReadOnly;
  const auto r = m.run({}, "wait 300\n" + click_line("TfrmMainScreen", "btnPlayer") + "wait 200\nshot before.png\n" +
                               click_line("TfrmPlayer", "btnDeletePlayer") + "wait 200\nkey enter\nwait 200\n" +
                               "shot after.png\nquit\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "message box: menu: cannot delete the player file " + m.save + ": Read-only file system\n");
  EXPECT_EQ(m.picture("after.png").pixels, m.picture("before.png").pixels);
  EXPECT_EQ(test::read_file(m.save), ann);
}

// What a start tells of the player `name` it brought back from the file
// set aside for slot `from` into slot `into`.
std::string back_notice(const MenuProcess& m, const std::string& name, std::int32_t into, std::int32_t from) {
  return "menu: the player " + name + " is back as " + save_game_path(m.game.save_dir, into) + ", from " +
         set_aside_path(m.game.save_dir, from) + ": the game that deleted it ended before its Players dialog closed\n";
}

// A game killed after a Delete, with the player dialog still open, leaves
// the player for the next start; a Delete kept with OK leaves nothing.
TEST(PlayerFilesProcess, AKillAfterADeleteLeavesThePlayerForTheNextStart) {
  WithAnnAndBob m;
  const auto ann = test::read_file(m.save);
  Background killed;
  start_in_background(m, killed, delete_current_player_script("deleted.png"), "waiting.png");
  EXPECT_FALSE(fs::exists(m.save));
  ::kill(-killed.pid, SIGKILL);
  killed.thread.join();
  auto r = m.run({}, kQuit);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "message box: " + back_notice(m, "Ann", 0, 0)) << r.out;
  EXPECT_EQ(test::read_file(m.save), ann);
  EXPECT_EQ(m.saved_files(), (std::vector<std::string>{"SaveGame0.KVT", "SaveGame1.KVT", "menu.ini"}));

  r = m.run({}, delete_current_player_script("deleted.png") + click_line("TfrmPlayer", "btnOk1") + "wait 200\nquit\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(m.saved_files(), (std::vector<std::string>{"SaveGame1.KVT", "menu.ini"}));
  EXPECT_EQ(test::read_text(m.user_ini), "[GENERAL]\r\nCURRENTPLAYER=1\r\n");
}

// A screenshot run only reads the save folder: the temporary files of a
// game that holds it are left alone.
TEST(PlayerFilesProcess, AScreenshotRunLeavesTheSaveFolderAlone) {
  WithAnn m;
  const std::string stale = m.game.save_dir + "/SaveGame0.KVT.tmp4999999";
  test::write_text(stale, "half");
  auto r = m.run({"--screenshot", m.file("main.png")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(test::read_text(stale), "half");
  r = m.run({}, kQuit);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(stale));
}

// The message that refuses a second game names the save folder as the
// player would write it, also the user data folder that SDL gives with a
// trailing "/".
TEST(PlayerFilesProcess, TheLockNamesTheDefaultSaveFolderAsThePlayerWritesIt) {
  MenuProcess m({.pictures = false});
  Background first;
  start_in_background(m, first, "wait 300\ntext Ann\nkey enter\nwait 200\n", "first.png", true);
  ProcessOptions second = m.options({}, kQuit, "second.txt");
  second.args = without_save_option(second.args);
  const auto r = run_process(second);
  ::kill(first.pid, SIGTERM);
  first.thread.join();
  std::string folder = test::user_data_dir(m.game.tmp.path());
  folder.pop_back();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "message box: Torvane is already running with the save folder " + folder + ".\n");
  EXPECT_EQ(first.result.exit_code, 0) << first.result.err;
}

// Runs `act` on another thread once `path` exists, so that a test can
// change the save folder at a point of a running game's script.
struct WhenThere {
  std::atomic<bool> done{false}, acted{false};
  std::thread thread;
  WhenThere(const std::string& path, std::function<void()> act)
      : thread([this, path, act = std::move(act)] {
          while (!done && !acted) {
            if (fs::exists(path)) {
              act();
              acted = true;
            }
            std::this_thread::sleep_for(2ms);
          }
        }) {}
  ~WhenThere() { stop(); }
  void stop() {
    done = true;
    if (thread.joinable()) thread.join();
  }
};

// Five players, as many as the player dialog shows: Ann (current), Bob, Cy,
// Dee and Eve in slots 0 to 4.
struct WithFivePlayers : WithAnn {
  WithFivePlayers() {
    const char* names[] = {"Bob", "Cy", "Dee", "Eve"};
    for (std::int32_t slot = 1; slot <= 4; ++slot) game.add_player(slot, names[slot - 1]);
  }
  std::string name_in(std::int32_t slot) const { return stored_name(save_game_path(game.save_dir, slot)); }
};

// With five players, Ann deleted, Fay made in her slot and the game
// killed: the next start cannot bring Ann back where the player dialog
// shows her. She stays aside, and the player is told which file she is in
// and how to make room; a Delete of Fay, whose place aside Ann holds, says
// why it cannot be done. Once a player is deleted and the game started
// again, Ann is back in the freed slot, and the player is told.
TEST(PlayerFilesProcess, APlayerSetAsideWithoutRoomIsKeptUntilThereIsRoom) {
  WithFivePlayers m;
  const auto ann = test::read_file(m.save);
  const std::string aside = set_aside_path(m.game.save_dir, 0);
  Background killed;
  start_in_background(m, killed,
                      delete_current_player_script("deleted.png") + click_line("TfrmPlayer", "btn4") +
                          "text Fay\nkey enter\nwait 200\n",
                      "made.png");
  ::kill(-killed.pid, SIGKILL);
  killed.thread.join();
  ASSERT_EQ(m.name_in(0), "Fay");
  ASSERT_EQ(test::read_file(aside), ann);

  // Fay, current, cannot be deleted; Bob can.
  auto r = m.run({}, delete_current_player_script("refused.png") + click_line("TfrmPlayer", "btn1") +
                         click_line("TfrmPlayer", "btnDeletePlayer") + "wait 200\nkey enter\nwait 200\n" +
                         click_line("TfrmPlayer", "btnOk1") + "wait 200\nquit\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "message box: menu: the player Ann in " + aside +
                       " is kept aside: the Players dialog shows 5 players at most; delete one of them there and "
                       "start the game again to bring this one back\n"
                       "message box: menu: cannot delete the player file " + m.save + ": " + aside +
                       " still holds a player deleted before, which a start brings back when the Players dialog has "
                       "room for it; delete another player and start the game again first\n");
  EXPECT_EQ(m.saved_files(), (std::vector<std::string>{"SaveGame0.KVT", "SaveGame0.KVT.deleted", "SaveGame2.KVT",
                                                       "SaveGame3.KVT", "SaveGame4.KVT", "menu.ini"}));

  r = m.run({}, kQuit);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "message box: " + back_notice(m, "Ann", 1, 0));
  EXPECT_EQ(test::read_file(save_game_path(m.game.save_dir, 1)), ann);
  EXPECT_EQ(m.saved_files(), (std::vector<std::string>{"SaveGame0.KVT", "SaveGame1.KVT", "SaveGame2.KVT",
                                                       "SaveGame3.KVT", "SaveGame4.KVT", "menu.ini"}));
  EXPECT_EQ(m.name_in(0), "Fay");
  EXPECT_TRUE(contains(test::read_text(m.user_ini), "CURRENTPLAYER=0\r\n"));
}

// Players set aside for a taken slot (1) and a free one (3): each whose
// own slot is free goes there first, so the player "menu.ini" names (slot
// 3) stays current and slot 1's goes to the next free slot. One message
// tells which players came back, and from where.
TEST(PlayerFilesProcess, SetAsidePlayersGoToTheirOwnFreeSlotsFirstAndAreTold) {
  WithFivePlayers m;
  // Room for both: without Eve, three players stay.
  fs::remove(save_game_path(m.game.save_dir, 4));
  for (std::int32_t slot : {1, 3}) {
    fs::rename(save_game_path(m.game.save_dir, slot), set_aside_path(m.game.save_dir, slot));
  }
  m.game.add_player(1, "Fay");
  test::write_text(m.user_ini, "[GENERAL]\r\nCURRENTPLAYER=3\r\n");
  const auto r = m.run({}, kQuit);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "message box: " + back_notice(m, "Dee", 3, 3) + back_notice(m, "Bob", 4, 1));
  EXPECT_EQ(m.name_in(3), "Dee");
  EXPECT_EQ(m.name_in(4), "Bob");
  EXPECT_EQ(m.name_in(1), "Fay");
  EXPECT_EQ(test::read_text(m.user_ini), "[GENERAL]\r\nCURRENTPLAYER=3\r\n");
}

// Ann is gone for good, without a word: Bob, the first player left (the
// only one, unless `files` lists others), is current.
void expect_only_bob_left_without_a_word(const WithAnnAndBob& m, const test::ProcessResult& r,
                                         const std::vector<std::string>& files = {"SaveGame1.KVT", "menu.ini"}) {
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(contains(r.out, "message box:")) << r.out;
  EXPECT_EQ(m.saved_files(), files);
  EXPECT_EQ(test::read_text(m.user_ini), "[GENERAL]\r\nCURRENTPLAYER=1\r\n");
}

// A Delete kept with the player dialog's OK, or by the end of the menu with
// the dialog open, leaves nothing aside: the player is gone for good, also
// after the dialog was opened and closed again.
TEST(PlayerFilesProcess, ADeleteKeptWithOkOrByTheMenusEndIsForGood) {
  struct Case {
    const char* what;
    std::string after_delete;
  };
  const Case cases[] = {
      {"OK, then the dialog again and OK",
       click_line("TfrmPlayer", "btnOk1") + "wait 200\n" + click_line("TfrmMainScreen", "btnPlayer") + "wait 200\n" +
           click_line("TfrmPlayer", "btnOk1") + "wait 200\nquit\n"},
      {"the window closed with the dialog open", "quit\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WithAnnAndBob m;
    const auto r = m.run({}, delete_current_player_script("deleted.png") + c.after_delete);
    expect_only_bob_left_without_a_word(m, r);
  }
}

// A screenshot run brings back no player set aside: the game that holds
// the folder may be in the middle of a Delete.
TEST(PlayerFilesProcess, AScreenshotRunBringsBackNoPlayerSetAside) {
  WithAnnAndBob m;
  const std::string bob = save_game_path(m.game.save_dir, 1);
  const auto bytes = test::read_file(bob);
  fs::rename(bob, set_aside_path(m.game.save_dir, 1));
  const auto r = m.run({"--screenshot", m.file("main.png")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(m.saved_files(), (std::vector<std::string>{"SaveGame0.KVT", "SaveGame1.KVT.deleted", "menu.ini"}));
  EXPECT_EQ(test::read_file(set_aside_path(m.game.save_dir, 1)), bytes);
}

// A player whose file was removed outside the game while the player dialog
// is open is deleted without a word, and stays deleted: OK keeps it so, and
// Cancel, with nothing to bring back, makes the first player current (Bob,
// not Cy after him).
TEST(PlayerFilesProcess, APlayerWhoseFileIsGoneIsDeletedWithoutAWord) {
  struct Case {
    const char* what;
    const char* button;
  };
  const Case cases[] = {{"kept with OK", "btnOk1"}, {"cancelled", "btnCancel"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WithAnnAndBob m;
    m.game.add_player(2, "Cy");
    WhenThere remover(m.file("open.png"), [&] { fs::remove(m.save); });
    const auto r = m.run({}, "wait 300\n" + click_line("TfrmMainScreen", "btnPlayer") +
                                 "wait 200\nshot open.png\nwait 1500\n" +
                                 click_line("TfrmPlayer", "btnDeletePlayer") + "wait 200\nkey enter\nwait 200\n" +
                                 click_line("TfrmPlayer", c.button) + "wait 200\nquit\n");
    remover.stop();
    EXPECT_TRUE(remover.acted);
    expect_only_bob_left_without_a_word(m, r, {"SaveGame1.KVT", "SaveGame2.KVT", "menu.ini"});
  }
}

// Runs the script without root on the save folder of WithAnnAndBob, whose
// files of Ann and Bob and the user's "menu.ini" are the run's own: the
// folder starts open to the run, or closed to it when `closed` is set, and
// its permissions become `then`, when given, once the file `at` is there.
// The script writes its pictures into "shots", a folder of its own. The
// save folder is open again afterwards. The test fails when the file never
// comes or the game does not end well.
test::ProcessResult run_without_root(const WithAnnAndBob& m, const std::string& script, bool closed,
                                     const std::string& at, std::optional<fs::perms> then) {
  open_to_a_run_without_root(m, {m.save, m.user_ini, save_game_path(m.game.save_dir, 1)});
  if (closed) fs::permissions(m.game.save_dir, kClosedFolder);
  fs::create_directory(m.file("shots"));
  fs::permissions(m.file("shots"), fs::perms::all);
  WhenThere changer(at, [&] {
    if (then) fs::permissions(m.game.save_dir, *then);
  });
  ProcessOptions o = m.options({}, script);
  o.without_root = true;
  const auto r = run_process(o);
  changer.stop();
  fs::permissions(m.game.save_dir, fs::perms::all);
  EXPECT_TRUE(changer.acted);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r;
}

// Cancel that cannot move a deleted player's file back (the save folder
// made read-only meanwhile) says so, naming the file aside and the reason;
// so does OK that cannot remove it. The file stays aside.
TEST(PlayerFilesProcess, ACancelThatCannotBringBackADeletedPlayerSaysSo) {
  struct Case {
    const char* button;
    const char* told;  // {} for the file aside
  };
  const Case cases[] = {
      {"btnCancel", "menu: cannot bring back the deleted player file {} as "},
      {"btnOk1", "menu: cannot delete the player file {}: Permission denied; it comes back at the next start\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    WithAnnAndBob m;
    const auto ann = test::read_file(m.save);
    const std::string aside = set_aside_path(m.game.save_dir, 0);
    // The folder and its files are open to the run until the Delete is done.
    const auto r = run_without_root(m,
                                    delete_current_player_script("shots/deleted.png") + "wait 1500\n" +
                                        click_line("TfrmPlayer", c.button) + "wait 200\nquit\n",
                                    false, aside, kClosedFolder);
    std::string line = c.told;
    line.replace(line.find("{}"), 2, aside);
    if (std::string(c.button) == "btnCancel") line += m.save + ": Permission denied; it is kept as it is\n";
    EXPECT_TRUE(contains(r.out, "message box: " + line)) << r.out;
    EXPECT_EQ(count(r.out, line), 1u) << r.out;
    EXPECT_EQ(test::read_file(aside), ann);
    EXPECT_FALSE(fs::exists(m.save));
  }
}

// With Ann and Bob: the player dialog opened, and Fay made into its third
// button (slot 2).
std::string make_fay_script() {
  return "wait 300\n" + click_line("TfrmMainScreen", "btnPlayer") + "wait 200\n" + click_line("TfrmPlayer", "btn2") +
         "text Fay\nkey enter\nwait 200\n";
}

// What the player is told when Fay's file cannot be written as she is
// made, nor her slot recorded in the user's "menu.ini".
std::string fay_not_saved(const WithAnnAndBob& m) {
  return "message box: menu: cannot save " + save_game_path(m.game.save_dir, 2) +
         ": Permission denied\nmenu: cannot save " + m.user_ini + ": Permission denied\n";
}

// A new player made while the save folder cannot be written is told, shown
// in the player dialog and kept: the next new player takes the next free
// slot, never hers. Once the folder can be written she is saved; while it
// cannot, the player is told again as the dialog closes with OK. Cancel
// takes back the players the dialog made, saved or not.
TEST(PlayerFilesProcess, APlayerTheDialogShowsIsNeverOverwrittenByTheNextOne) {
  const std::string make_fay = make_fay_script() + "shot shots/fay.png\nwait 1500\n";
  const std::string make_gus =
      click_line("TfrmPlayer", "btn3") + "text Gus\nkey enter\nwait 200\nshot shots/gus.png\n";
  enum class Folder { WritableBeforeGus, WritableAfterOk, NeverWritable };
  struct Case {
    const char* what;
    Folder folder;
    const char* button;  // closes the dialog
  };
  const Case cases[] = {
      {"the folder writable before Gus", Folder::WritableBeforeGus, "btnOk1"},
      {"the folder writable after OK", Folder::WritableAfterOk, "btnOk1"},
      {"cancelled", Folder::NeverWritable, "btnCancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WithAnnAndBob m(test::SyntheticMenuOptions{});
    const std::string fay = save_game_path(m.game.save_dir, 2);
    const std::string gus = save_game_path(m.game.save_dir, 3);
    const std::string open_at = c.folder == Folder::WritableBeforeGus ? "shots/fay.png" : "shots/closed.png";
    const auto r = run_without_root(m,
                                    make_fay + make_gus + click_line("TfrmPlayer", c.button) +
                                        "wait 200\nshot shots/closed.png\nwait 1500\nquit\n",
                                    true, m.file(open_at),
                                    c.folder == Folder::NeverWritable ? std::nullopt : std::optional(fs::perms::all));
    std::string told = fay_not_saved(m);
    if (c.folder != Folder::WritableBeforeGus) {
      // Gus's own failure.
      told += "message box: menu: cannot save " + gus + ": Permission denied\n";
      // The dialog showed Fay after Gus was made: the new-player button
      // comes after her.
      const test::DecodedImage shot = m.picture("shots/gus.png");
      const test::CanvasPoint fifth = test::synthetic_top_left("TfrmPlayer", "btn4");
      EXPECT_EQ(test::pixel_at(shot, fifth.x + 10, fifth.y + 10), test::picture_pixel(m, "butp1_up.tga", 10, 10));
    }
    if (c.folder == Folder::WritableAfterOk) {
      // At OK, both again.
      const auto again = [](const std::string& path, const char* name) {
        return "menu: cannot save " + path + ": Permission denied; the player " + name +
               " is kept only while the game runs, and saved as soon as that can be done\n";
      };
      told += "message box: " + again(gus, "Gus") + again(fay, "Fay");
    }
    EXPECT_EQ(r.out, told);
    if (c.folder == Folder::NeverWritable) {
      EXPECT_EQ(m.saved_files(), (std::vector<std::string>{"SaveGame0.KVT", "SaveGame1.KVT", "menu.ini"}));
      EXPECT_EQ(test::read_text(m.user_ini), "[GENERAL]\r\nCURRENTPLAYER=0\r\n");
    } else {
      EXPECT_EQ(stored_name(fay), "Fay");
      EXPECT_EQ(stored_name(gus), "Gus");
      EXPECT_EQ(test::read_text(m.user_ini), "[GENERAL]\r\nCURRENTPLAYER=3\r\n");
    }
  }
}

// A new player made while the save folder cannot be written is kept when
// another player is chosen in the player dialog: once the folder can be
// written, OK saves her; while it cannot, OK tells again that she is kept
// only while the game runs.
TEST(PlayerFilesProcess, APlayerKeptUnsavedOutlivesChoosingAnother) {
  struct Case {
    const char* what;
    bool writable;  // the folder made writable once Bob is chosen
  };
  const Case cases[] = {{"the folder writable before OK", true}, {"the folder never writable", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WithAnnAndBob m;
    const std::string fay = save_game_path(m.game.save_dir, 2);
    // Once Fay is made the dialog shows her first, Ann and Bob after her.
    const auto r = run_without_root(m,
                                    make_fay_script() + click_line("TfrmPlayer", "btn2") +
                                        "wait 200\nshot shots/bob.png\nwait 1500\n" +
                                        click_line("TfrmPlayer", "btnOk1") + "wait 200\nquit\n",
                                    true, m.file("shots/bob.png"),
                                    c.writable ? std::optional(fs::perms::all) : std::nullopt);
    std::string told = fay_not_saved(m);
    if (c.writable) {
      EXPECT_EQ(stored_name(fay), "Fay");
      EXPECT_EQ(test::read_text(m.user_ini), "[GENERAL]\r\nCURRENTPLAYER=1\r\n");
    } else {
      told += "message box: menu: cannot save " + fay +
              ": Permission denied; the player Fay is kept only while the game runs, and saved as soon as that can "
              "be done\n";
      EXPECT_FALSE(fs::exists(fay));
    }
    EXPECT_EQ(r.out, told);
  }
}

// OK in the player dialog records the player it leaves current: a game
// killed after it starts again with that player, not with the one current
// when the dialog opened, nor with a player kept aside that the start
// brings back into the slot of the player deleted.
TEST(PlayerFilesProcess, TheCurrentPlayerTheDialogLeavesOutlivesAKill) {
  struct Case {
    const char* what;
    std::int32_t current;  // when the dialog opens
    bool gil_kept_aside;   // for want of room, in the file aside for Cy's slot
    std::string in_dialog;
    std::int32_t left;
  };
  const Case cases[] = {
      {"Eve deleted", 4, true, click_line("TfrmPlayer", "btnDeletePlayer") + "wait 200\nkey enter\nwait 200\n", 0},
      {"Bob chosen", 0, false, click_line("TfrmPlayer", "btn1"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WithFivePlayers m;
    test::write_text(m.user_ini, "[GENERAL]\r\nCURRENTPLAYER=" + std::to_string(c.current) + "\r\n");
    if (c.gil_kept_aside) {
      m.game.add_player(5, "Gil");
      fs::rename(save_game_path(m.game.save_dir, 5), set_aside_path(m.game.save_dir, 2));
    }
    Background killed;
    start_in_background(m, killed,
                        "wait 300\n" + click_line("TfrmMainScreen", "btnPlayer") + "wait 200\n" + c.in_dialog +
                            click_line("TfrmPlayer", "btnOk1") + "wait 200\n",
                        "ok.png");
    ::kill(-killed.pid, SIGKILL);
    killed.thread.join();
    const std::string recorded = "[GENERAL]\r\nCURRENTPLAYER=" + std::to_string(c.left) + "\r\n";
    EXPECT_EQ(test::read_text(m.user_ini), recorded);
    const auto r = m.run({}, kQuit);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(test::read_text(m.user_ini), recorded);
    if (c.gil_kept_aside) {
      EXPECT_EQ(r.out, "message box: " + back_notice(m, "Gil", 4, 2));
      EXPECT_EQ(m.name_in(4), "Gil");
    }
  }
}

// Cancel after a Delete moves back only the file that the Delete set
// aside, and never over a file in the player's slot: another player's file
// put by the set-aside name, or a player file or a folder put in the slot,
// stays as it is, and the player is told, with both names.
TEST(PlayerFilesProcess, CancelBringsBackOnlyTheFileItSetAsideAndReplacesNothing) {
  enum class Put { ByTheSetAsideName, PlayerFileInTheSlot, FolderInTheSlot };
  struct Case {
    const char* what;
    Put put;
    const char* reason;
  };
  const Case cases[] = {
      {"another player's file by the set-aside name", Put::ByTheSetAsideName, "another file took its place"},
      {"a player file in the slot", Put::PlayerFileInTheSlot, "File exists"},
      {"a folder in the slot", Put::FolderInTheSlot, "File exists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WithAnnAndBob m;
    const auto ann = test::read_file(m.save);
    const std::string aside = set_aside_path(m.game.save_dir, 0);
    SaveGame zed = touring_player();
    zed.name = "Zed";
    const auto zed_bytes = zed.encode();
    WhenThere putter(m.file("deleted.png"), [&] {
      switch (c.put) {
        case Put::ByTheSetAsideName:
          test::write_file(m.file("zed.KVT"), zed_bytes);
          fs::rename(m.file("zed.KVT"), aside);
          break;
        case Put::PlayerFileInTheSlot:
          test::write_file(m.save, zed_bytes);
          break;
        case Put::FolderInTheSlot:
          fs::create_directory(m.save);
          break;
      }
    });
    const auto r = m.run({}, delete_current_player_script("deleted.png") + "wait 1500\n" +
                                 click_line("TfrmPlayer", "btnCancel") + "wait 200\nquit\n");
    putter.stop();
    EXPECT_TRUE(putter.acted);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string line = "menu: cannot bring back the deleted player file " + aside + " as " + m.save + ": " +
                             c.reason + "; it is kept as it is\n";
    EXPECT_TRUE(contains(r.out, "message box: " + line)) << r.out;
    EXPECT_EQ(count(r.out, "message box:"), 1u) << r.out;
    switch (c.put) {
      case Put::ByTheSetAsideName:
        EXPECT_EQ(test::read_file(aside), zed_bytes);
        EXPECT_FALSE(fs::exists(m.save));
        break;
      case Put::PlayerFileInTheSlot:
        EXPECT_EQ(test::read_file(aside), ann);
        EXPECT_EQ(test::read_file(m.save), zed_bytes);
        break;
      case Put::FolderInTheSlot:
        EXPECT_EQ(test::read_file(aside), ann);
        EXPECT_TRUE(fs::is_directory(m.save));
        break;
    }
  }
}

// A Delete kept (with OK, or by the menu's end with the dialog open) whose
// set-aside file was removed outside the game meanwhile says nothing: a
// file already gone is gone.
TEST(PlayerFilesProcess, ASetAsideFileAlreadyGoneIsGoneWithoutAWord) {
  struct Case {
    const char* what;
    std::string after_delete;
  };
  const Case cases[] = {
      {"OK", click_line("TfrmPlayer", "btnOk1") + "wait 200\nquit\n"},
      {"the window closed with the dialog open", "quit\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WithAnnAndBob m;
    const std::string aside = set_aside_path(m.game.save_dir, 0);
    WhenThere remover(m.file("deleted.png"), [&] { fs::remove(aside); });
    const auto r = m.run({}, delete_current_player_script("deleted.png") + "wait 1500\n" + c.after_delete);
    remover.stop();
    EXPECT_TRUE(remover.acted);
    expect_only_bob_left_without_a_word(m, r);
  }
}

// Only a regular file is a player: a folder put by the current player's
// name while the player dialog is open is not set aside by her Delete (her
// file is gone already), nor is a folder by a set-aside name brought back
// at the start. Each stays as it is, and only the folder in a player's
// place is told, as a file that cannot be read.
TEST(PlayerFilesProcess, OnlyARegularFileIsAPlayer) {
  WithAnnAndBob m;
  WhenThere replacer(m.file("open.png"), [&] {
    fs::remove(m.save);
    fs::create_directory(m.save);
  });
  auto r = m.run({}, "wait 300\n" + click_line("TfrmMainScreen", "btnPlayer") + "wait 200\nshot open.png\nwait 1500\n" +
                         click_line("TfrmPlayer", "btnDeletePlayer") + "wait 200\nkey enter\nwait 200\n" +
                         click_line("TfrmPlayer", "btnOk1") + "wait 200\nquit\n");
  replacer.stop();
  EXPECT_TRUE(replacer.acted);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(fs::is_directory(m.save));
  EXPECT_EQ(m.saved_files(), (std::vector<std::string>{"SaveGame0.KVT", "SaveGame1.KVT", "menu.ini"}));
  EXPECT_EQ(test::read_text(m.user_ini), "[GENERAL]\r\nCURRENTPLAYER=1\r\n");
  r = m.run({}, kQuit);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "message box: menu: cannot read the player file " + m.save + ": Is a directory; it is kept as it is\n");

  WithAnnAndBob aside_folder;
  const std::string aside = set_aside_path(aside_folder.game.save_dir, 2);
  fs::create_directory(aside);
  r = aside_folder.run({}, kQuit);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(fs::is_directory(aside));
  EXPECT_EQ(aside_folder.saved_files(),
            (std::vector<std::string>{"SaveGame0.KVT", "SaveGame1.KVT", "SaveGame2.KVT.deleted", "menu.ini"}));
}

// A player file the player dialog has no button for (more players in the
// folder than it shows) is told at the start: which player, in which file,
// and how to make room. The current player is always shown, so which are
// left out depends on who is current. Once one is deleted, all are shown
// and nothing is told.
TEST(PlayerFilesProcess, PlayersTheDialogCannotShowAreToldAtTheStart) {
  struct Case {
    const char* what;
    std::int32_t current;
    std::int32_t left_out;
    const char* name;
  };
  const Case cases[] = {
      {"a sixth player copied in", 0, 7, "Gil"},
      {"the sixth player current", 7, 4, "Eve"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WithFivePlayers m;
    m.game.add_player(7, "Gil");
    test::write_text(m.user_ini, "[GENERAL]\r\nCURRENTPLAYER=" + std::to_string(c.current) + "\r\n");
    const std::string told = "message box: menu: the player " + std::string(c.name) + " in " +
                             save_game_path(m.game.save_dir, c.left_out) +
                             " is not shown: the Players dialog shows 5 players at most; delete one of them there "
                             "to make room for this one\n";
    auto r = m.run({}, kQuit);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, told);

    r = m.run({}, delete_current_player_script("deleted.png") + click_line("TfrmPlayer", "btnOk1") +
                      "wait 200\nquit\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, told);
    r = m.run({}, kQuit);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace torvane
