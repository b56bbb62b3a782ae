// The save folder where others may reach it: links another user put at the
// names of temporary files, new files in another user's folder, a folder
// that cannot be locked against a second game, and devices by a player
// file's name.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "menu/savegame.h"
#include "support/bytes.h"
#include "support/demo_menu.h"
#include "support/device_nodes.h"
#include "support/menu_process.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using test::click_line;
using test::MenuProcess;
using test::ProcessOptions;

constexpr uid_t kOtherUser = 12345;
constexpr gid_t kOtherGroup = 12345;

struct stat lstat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Lets the user nobody reach the test's folder and the game in it.
void open_to_nobody(const MenuProcess& m) {
  fs::permissions(m.game.tmp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
}

// Ann, current as the first player, chooses the easy level and opens the
// players dialog: her file and "menu.ini" are saved then, and at the end.
const std::string kAnnSaves = "wait 300\n" + click_line("TfrmMainScreen", "btnNext") +
                              click_line("TfrmDifficulty", "optEasy") + click_line("TfrmDifficulty", "btnPrevious") +
                              click_line("TfrmMainScreen", "btnPlayer") + "wait 200\nquit\n";

// Root saves into a folder of another user, who has put links at the names
// the game's temporary files would have: by the game's own process id (as
// for a game that is pid 1 of its namespace, or any whose id is guessed) and
// by that of a process that is gone, which the clean-up at the start looks
// at. No save follows them: the file outside the folder keeps its bytes and
// owner, no file is made where a link leads, the links stay as they are, and
// the saved files are regular files in the folder.
TEST(SaveFolderProcess, ALinkAtATemporaryNameTakesNoSaveOutOfTheFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root saves into a folder of another user that it cannot write";
  MenuProcess m({.pictures = false});
  m.game.add_player(0, "Ann");
  const std::string& folder = m.game.save_dir;
  const std::string save = save_game_path(folder, 0), user_ini = folder + "/menu.ini";
  for (const std::string& path : {folder, save}) ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherGroup), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  // Outside the save folder: a file of root's, and a name with no file.
  const std::string outside = m.file("outside");
  fs::create_directory(outside);
  const std::string precious = outside + "/precious", made = outside + "/made";
  test::write_text(precious, "precious");
  ASSERT_EQ(::chmod(precious.c_str(), 0600), 0);

  struct Planted {
    std::string name;
    std::string to;
  };
  // Above the largest process id Linux hands out: a gone process.
  std::vector<Planted> planted{{"menu.ini.tmp4999999", precious},
                               {"SaveGame0.KVT.tmp4999999.0123456789abcdef", precious}};
  const auto plant = [&](const Planted& p) {
    const std::string at = folder + "/" + p.name;
    fs::create_symlink(p.to, at);
    EXPECT_EQ(::lchown(at.c_str(), kOtherUser, kOtherGroup), 0) << at;
  };
  for (const Planted& p : planted) plant(p);
  ProcessOptions o = m.options({}, kAnnSaves);
  // The game's own id, as soon as it runs: long before its first save.
  o.on_start = [&](int pid) {
    for (Planted p : {Planted{"SaveGame0.KVT.tmp" + std::to_string(pid), precious},
                      Planted{"menu.ini.tmp" + std::to_string(pid), made}}) {
      plant(p);
      planted.push_back(p);
    }
  };
  const auto r = test::run_process(o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");

  EXPECT_EQ(test::read_text(precious), "precious");
  const struct stat kept = lstat_of(precious);
  EXPECT_EQ(kept.st_uid, 0u);
  EXPECT_EQ(kept.st_mode & 07777, 0600u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
  std::vector<std::string> names{"SaveGame0.KVT", "menu.ini"};
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.name);
    const std::string at = folder + "/" + p.name;
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(at)));
    EXPECT_EQ(fs::read_symlink(at), p.to);
    names.push_back(p.name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(m.saved_files(), names);

  for (const std::string& path : {save, user_ini}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(S_ISREG(lstat_of(path).st_mode));
    EXPECT_EQ(lstat_of(path).st_uid, kOtherUser);
  }
  EXPECT_EQ(test::read_text(user_ini), "[GENERAL]\r\nCURRENTPLAYER=0\r\n");
  SaveGame back;
  ASSERT_TRUE(back.load(save, test::kSyntheticTourChars));
  EXPECT_EQ(back.name, "Ann");
  EXPECT_EQ(back.difficulty, 0);
}

// The first player made in a save folder: in another user's folder, by a
// game that may give files away (root), the new player file and "menu.ini"
// are that user's, so that the folder's owner can save and delete them. In
// a folder of its own nothing changes, and a game that may not give a file
// away (a user in a folder another user lets her write) saves it as her
// own, without a word.
TEST(SaveFolderProcess, ANewFileInAnotherUsersFolderIsThatUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "the folders of other users are made by root";
  struct Case {
    const char* what;
    bool root;
    uid_t folder_user;
    gid_t folder_group;
    uid_t file_user;
    gid_t file_group;
  };
  const Case cases[] = {
      {"root in another user's folder", true, kOtherUser, kOtherGroup, kOtherUser, kOtherGroup},
      {"root in a folder of its own, of another group", true, 0, kOtherGroup, 0, ::getegid()},
      {"a user in another user's folder open to her", false, kOtherUser, kOtherGroup, test::kNobody, test::kNobody},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MenuProcess m({.pictures = false});
    const std::string& folder = m.game.save_dir;
    ASSERT_EQ(::chown(folder.c_str(), c.folder_user, c.folder_group), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    open_to_nobody(m);
    ProcessOptions o = m.options({}, "wait 300\ntext Ann\nkey enter\nwait 200\nquit\n");
    o.without_root = !c.root;
    const auto r = test::run_process(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(m.saved_files(), (std::vector<std::string>{"SaveGame0.KVT", "menu.ini"}));
    EXPECT_EQ(test::stored_name(save_game_path(folder, 0)), "Ann");
    for (const char* name : {"SaveGame0.KVT", "menu.ini"}) {
      SCOPED_TRACE(name);
      const struct stat st = lstat_of(folder + "/" + name);
      EXPECT_EQ(st.st_uid, c.file_user);
      EXPECT_EQ(st.st_gid, c.file_group);
    }
  }
}

// A save folder that may be written but not listed (mode 0300) cannot be
// opened to lock it against a second game: two games started on it are
// both refused, with the reason, and neither writes there. Run without
// root, for whom the folder's mode would not hold.
TEST(SaveFolderProcess, ASaveFolderThatCannotBeLockedIsRefusedWithTheReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "the folder is given to the user nobody by root";
  MenuProcess m({.pictures = false});
  m.game.add_player(0, "Ann");
  const std::string& folder = m.game.save_dir;
  const auto ann = test::read_file(save_game_path(folder, 0));
  for (const std::string& path : {folder, save_game_path(folder, 0)}) {
    ASSERT_EQ(::chown(path.c_str(), test::kNobody, test::kNobody), 0);
  }
  ASSERT_EQ(::chmod(folder.c_str(), 0300), 0);
  open_to_nobody(m);
  const auto game = [&](const std::string& script_file) {
    ProcessOptions o = m.options({}, "wait 300\n" + click_line("TfrmMainScreen", "btnNext") +
                                         click_line("TfrmDifficulty", "optEasy") + "wait 3000\nquit\n",
                                 script_file);
    o.without_root = true;
    return o;
  };
  test::ProcessResult first;
  std::thread running([&] { first = test::run_process(game("first.txt")); });
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  test::ProcessResult second = test::run_process(game("second.txt"));
  running.join();
  const std::string refused =
      "Cannot lock the save folder " + folder + " against a second game: Permission denied.\n";
  for (const test::ProcessResult* r : {&first, &second}) {
    EXPECT_EQ(r->exit_code, 1) << r->err;
    EXPECT_EQ(r->out, "message box: " + refused);
  }
  EXPECT_EQ(m.saved_files(), std::vector<std::string>{"SaveGame0.KVT"});
  EXPECT_EQ(test::read_file(save_game_path(folder, 0)), ann);
}

// A device by a player file's name, or at the end of its link, is never
// opened (opening some devices does something: a tape rewinds, a modem
// dials); the player is told it is no file. The test's own device node is
// watched for opens while the game looks at every player and saves.
TEST(SaveFolderProcess, ADeviceByAPlayerFilesNameIsNeverOpened) {
  MenuProcess m({.pictures = false});
  m.game.add_player(0, "Ann");
  const std::string& folder = m.game.save_dir;
  const std::string device = m.file("null"), direct = save_game_path(folder, 3);
  for (const std::string& path : {device, direct}) {
    if (std::string why = test::make_char_device(path, test::CharDevice::Null); !why.empty()) GTEST_SKIP() << why;
  }
  fs::create_symlink(device, save_game_path(folder, 2));
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (const std::string& path : {device, direct}) ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_OPEN), 0);
  const auto r = m.run({}, kAnnSaves);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (std::int32_t slot : {2, 3}) {
    const std::string told =
        "menu: cannot read the player file " + save_game_path(folder, slot) + ": not a regular file; it is kept as it is";
    EXPECT_NE(r.out.find(told), std::string::npos) << r.out;
  }
  alignas(inotify_event) char events[4096];
  const ssize_t got = ::read(watch, events, sizeof events);
  EXPECT_EQ(got, -1) << "the device was opened";
  ::close(watch);
  EXPECT_TRUE(fs::is_character_file(direct));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(save_game_path(folder, 2))));
}

}  // namespace
}  // namespace torvane
