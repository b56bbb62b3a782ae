// Whose the saved files are: a save replaces a player file or the user's
// "menu.ini" with a new file that keeps the old one's owner and group, or,
// where the player may not give a file away, leaves it and says why.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "menu/savegame.h"
#include "support/bytes.h"
#include "support/demo_menu.h"
#include "support/menu_process.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using test::click_line;

constexpr uid_t kOtherUser = 12345;
constexpr gid_t kOtherGroup = 12345;

// Ann, current as the first player, chooses the easy level and opens the
// players dialog: her file and her slot in "menu.ini" are saved then, and
// at the end.
struct AnnSaves : test::MenuProcess {
  std::string save = save_game_path(game.save_dir, 0);
  std::string user_ini = game.save_dir + "/menu.ini";
  std::string script = "wait 300\n" + click_line("TfrmMainScreen", "btnNext") +
                       click_line("TfrmDifficulty", "optEasy") + click_line("TfrmDifficulty", "btnPrevious") +
                       click_line("TfrmMainScreen", "btnPlayer") + "wait 200\nquit\n";
  AnnSaves() : MenuProcess({.pictures = false}) {
    game.add_player(0, "Ann");
    test::write_text(user_ini, "[GENERAL]\r\n");
    for (const std::string& path : {save, user_ini}) {
      EXPECT_EQ(::chown(path.c_str(), kOtherUser, kOtherGroup), 0) << path;
      EXPECT_EQ(::chmod(path.c_str(), 0666), 0) << path;
    }
  }
};

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(SaveOwnerProcess, RootSavingAnotherUsersFilesLeavesThemTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  AnnSaves m;
  const auto r = m.run({}, m.script);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  SaveGame back;
  ASSERT_TRUE(back.load(m.save, test::kSyntheticTourChars));
  EXPECT_EQ(back.difficulty, 0);
  EXPECT_EQ(test::read_text(m.user_ini), "[GENERAL]\r\nCURRENTPLAYER=0\r\n");
  for (const std::string& path : {m.save, m.user_ini}) {
    SCOPED_TRACE(path);
    const struct stat st = stat_of(path);
    EXPECT_EQ(st.st_uid, kOtherUser);
    EXPECT_EQ(st.st_gid, kOtherGroup);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
  }
}

// A player who may write another user's files in a folder of her own cannot
// give a new file to that user: the files are kept as they are, and she is
// told why.
TEST(SaveOwnerProcess, AFileWhoseOwnerCannotBeKeptIsKeptAndTold) {
  if (::geteuid() != 0) GTEST_SKIP() << "the files of another user are made by root, and the game runs without it";
  AnnSaves m;
  fs::permissions(m.game.tmp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(m.game.save_dir, fs::perms::all);
  const auto ann = test::read_file(m.save);
  const auto user_before = test::read_file(m.user_ini);
  test::ProcessOptions o = m.options({}, m.script);
  o.without_root = true;
  const auto r = test::run_process(o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string lines;
  for (const std::string& path : {m.save, m.user_ini}) {
    lines += "menu: cannot save " + path + ": its owner, user 12345, cannot be kept: Operation not permitted\n";
  }
  EXPECT_EQ(r.out, "message box: " + lines);
  EXPECT_EQ(test::read_file(m.save), ann);
  EXPECT_EQ(test::read_file(m.user_ini), user_before);
  for (const std::string& path : {m.save, m.user_ini}) EXPECT_EQ(stat_of(path).st_uid, kOtherUser) << path;
  EXPECT_EQ(m.saved_files(), (std::vector<std::string>{"SaveGame0.KVT", "menu.ini"}));
}

}  // namespace
}  // namespace torvane
