// The player's files through the whole program: a damaged, missing or
// changed "static.ini" costs no progress and no stored choice, failed saves
// are shown, the --save folder, temporary files of killed saves, player
// files that cannot be read, a session that changes nothing writes nothing,
// and Cancel in the player dialog undoes only the dialog's own steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "menu/savegame.h"
#include "plix/inifile.h"
#include "support/bytes.h"
#include "support/menu_process.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using test::MenuProcess;

const std::string kQuit = "wait 300\nquit\n";

using test::click_line;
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

// A save folder where nothing can be written, as on a full disk, or a user
// "menu.ini" that cannot be replaced: every failed save is shown, naming
// its file, and the files stay as they were.
TEST(PlayerFilesProcess, FailedSavesAreShownAndTheFilesKept) {
  struct Case {
    const char* what;
    bool full_disk;
    bool user_ini_folder;  // a folder in place of the user's "menu.ini"
    bool player_file_fails;
    bool user_ini_fails;
  };
  const Case cases[] = {
      {"full disk", true, false, true, true},
      {"menu.ini a folder", false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WithAnn m;
    if (c.user_ini_folder) {
      fs::remove(m.user_ini);
      fs::create_directory(m.user_ini);
    }
    std::string script = kQuit;
    if (c.full_disk) {
      m.file_size_limit = 0;
      // Something to save in both files: she chooses the easy level, and
      // her slot is not yet recorded (she is current as the first player).
      test::write_text(m.user_ini, "[GENERAL]\r\n");
      script = kChooseEasy;
    }
    const auto before = test::read_file(m.save);
    const auto user_before = c.user_ini_folder ? std::vector<std::uint8_t>{} : test::read_file(m.user_ini);
    // The end of the menu saves the player and her slot.
    auto r = m.run({}, script);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string lines;
    if (c.player_file_fails) lines += "menu: cannot save " + m.save + "\n";
    if (c.user_ini_fails) lines += "menu: cannot save " + m.user_ini + "\n";
    EXPECT_TRUE(contains(r.out, "message box: " + lines)) << r.out;
    EXPECT_TRUE(contains(r.err, lines)) << r.err;
    EXPECT_EQ(test::read_file(m.save), before);
    if (!c.user_ini_folder) { EXPECT_EQ(test::read_file(m.user_ini), user_before); }
    EXPECT_EQ(m.saved_files(), (std::vector<std::string>{"SaveGame0.KVT", "menu.ini"}));
  }

  // A new player on a full disk: the player is told, and no file is left.
  MenuProcess first({.pictures = false});
  first.file_size_limit = 0;
  auto r = first.run({}, "wait 300\ntext Ann\nkey enter\nwait 200\nquit\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "message box: menu: cannot save " + save_game_path(first.game.save_dir, 0) + "\n"))
      << r.out;
  EXPECT_TRUE(first.saved_files().empty());
}

TEST(PlayerFilesProcess, TheSaveFolderIsMadeOrRefused) {
  // A folder that is not there yet is made, with its parents.
  MenuProcess m({.pictures = false});
  const std::string nested = m.file("saves/of/today");
  auto r = m.run({"--save", nested}, "wait 300\ntext Ann\nkey enter\nwait 200\nquit\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(contains(r.out, "message box:")) << r.out;
  auto name = SaveGame::read_name(save_game_path(nested, 0));
  ASSERT_TRUE(name);
  EXPECT_EQ(name->first, "Ann");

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

TEST(PlayerFilesProcess, TemporaryFilesOfKilledSavesGoAtStart) {
  WithAnn m;
  // Left by processes that are gone (above the largest pid Linux hands out).
  const std::vector<std::string> stale{"SaveGame0.KVT.tmp4999999", "SaveGame7.KVT.tmp4999998",
                                       "menu.ini.tmp4999997"};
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
  };
  const Case cases[] = {
      {"one byte short", 142 + 17 * test::kSyntheticTourChars - 1},
      {"ten bytes", 10},
      {"a folder", 0},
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
    EXPECT_TRUE(contains(r.out, "message box: menu: cannot read the player file " + m.save +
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

}  // namespace
}  // namespace torvane
