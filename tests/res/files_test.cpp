#include "res/files.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/bytes.h"
#include "support/device_nodes.h"
#include "support/foreseen_random.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

TEST(Files, ResolvesEachPartIgnoringAsciiCase) {
  test::TempDir dir;
  test::write_text(dir.sub("DATA/MenuData/Menu.EXE"), "x");
  EXPECT_EQ(resolve_path_nocase(dir.path(), "data/menudata/menu.exe"), dir.path() + "/DATA/MenuData/Menu.EXE");
  EXPECT_EQ(resolve_path_nocase(dir.path(), "data\\\\MENUDATA//menu.exe"), dir.path() + "/DATA/MenuData/Menu.EXE");
  EXPECT_EQ(resolve_path_nocase(dir.path(), "data/missing"), "");
  EXPECT_EQ(resolve_path_nocase(dir.path(), "data/menudata/menu.exe/deeper"), "");
}

TEST(Files, EmptyRelativePathGivesTheBaseEvenWhenMissing) {
  EXPECT_EQ(resolve_path_nocase("/no/such/folder", ""), "/no/such/folder");
  EXPECT_EQ(resolve_path_nocase("/no/such/folder", "//"), "/no/such/folder");
}

TEST(Files, ReadFileNocase) {
  test::TempDir dir;
  test::write_text(dir.sub("Spel.Dat"), "abc");
  auto file = read_file_nocase(dir.path(), "SPEL.DAT", 3);
  ASSERT_TRUE(file);
  EXPECT_EQ(file.bytes.size(), 3u);
  EXPECT_FALSE(read_file_nocase(dir.path(), "other", 3));
  EXPECT_EQ(read_file_nocase(dir.path(), "other", 3).error, "No such file or directory");
  std::filesystem::create_directories(dir.sub("folder"));
  EXPECT_FALSE(read_file_nocase(dir.path(), "FOLDER", 3));
  EXPECT_EQ(read_file_nocase(dir.path(), "SPEL.DAT", 2).error, "too large: 3 bytes");
}

// A whole file is read only up to its reader's limit: a larger one is
// refused before a byte of it is read (a sparse file of 64 GiB takes no room
// on the disk), and one that goes on past the limit (like /proc/self/pagemap,
// which tells no size) stops there. Every failure says why.
TEST(Files, WholeFileReadsStopAtTheirLimit) {
  test::TempDir dir;
  test::write_text(dir.sub("ten"), "0123456789");
  std::filesystem::create_directory(dir.sub("folder"));
  test::write_text(dir.sub("sparse"), "");
  std::filesystem::resize_file(dir.sub("sparse"), std::uint64_t{64} << 30);
  constexpr std::uint64_t kMiB = 1 << 20;
  struct Case {
    const char* what;
    std::string path;
    std::uint64_t limit;
    std::string error;  // empty: read whole
  };
  const Case cases[] = {
      {"at the limit", dir.sub("ten"), 10, ""},
      {"one byte over", dir.sub("ten"), 9, "too large: 10 bytes"},
      {"sparse, 64 GiB", dir.sub("sparse"), kMiB, "too large: 68719476736 bytes"},
      {"endless", "/proc/self/pagemap", kMiB, "too large: more than 1048576 bytes"},
      {"an I/O error", "/proc/self/mem", kMiB, "Input/output error"},
      {"missing", dir.sub("missing"), 10, "No such file or directory"},
      {"a folder", dir.sub("folder"), 10, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FileRead file = read_whole_file(c.path, c.limit);
    EXPECT_EQ(file.error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.end()), "0123456789");
    } else {
      EXPECT_TRUE(file.bytes.empty());
    }
  }
  // An empty file, where no byte is allowed.
  test::write_text(dir.sub("empty"), "");
  const FileRead empty = read_whole_file(dir.sub("empty"), 0);
  EXPECT_TRUE(empty);
  EXPECT_TRUE(empty.bytes.empty());
}

// A file that grows after it was opened is read on to its new end, across
// any number of reads, but never past the limit.
TEST(Files, AFileThatGrowsWhileReadStopsAtTheLimit) {
  test::TempDir dir;
  const std::string path = dir.sub("growing");
  std::vector<std::uint8_t> bytes{'a', 'b', 'c', 'd'};
  test::write_file(path, bytes);
  const ReadableFile file(path);
  ASSERT_TRUE(file);
  ASSERT_EQ(file.size(), 4u);
  // Past the first read's room, in bytes that tell their place.
  for (std::size_t i = bytes.size(); i < 300000; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7 + i / 251));
  test::write_file(path, bytes);
  const FileRead whole = file.read_all(bytes.size());
  ASSERT_TRUE(whole) << whole.error;
  EXPECT_TRUE(std::equal(whole.bytes.begin(), whole.bytes.end(), bytes.begin(), bytes.end()));
  EXPECT_EQ(file.read_all(bytes.size() - 1).error, "too large: more than 299999 bytes");
  EXPECT_EQ(file.read_all(10).error, "too large: more than 10 bytes");
}

TEST(Files, AtomicWriteReplacesAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  std::string path = dir.sub("menu.ini");
  test::write_text(path, "old");
  ASSERT_TRUE(write_file_atomic(path, {'n', 'e', 'w'}));
  EXPECT_EQ(test::read_text(path), "new");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);
  // A folder that does not exist: the write fails, says why, and nothing is
  // created.
  EXPECT_EQ(write_file_atomic(dir.sub("no/such/menu.ini"), {'x'}).error, "No such file or directory");
}

// The temporary file is a new one of the writer's own: a link at the name
// earlier versions used ("{name}.tmp{pid}") is neither followed nor moved,
// and the file it leads to keeps its bytes.
TEST(Files, AtomicWriteNeverWritesThroughWhatIsAtATemporaryName) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  fs::create_directories(dir.sub("saves"));
  test::write_text(dir.sub("precious"), "precious");
  const std::string planted = dir.sub("saves/menu.ini.tmp" + std::to_string(::getpid()));
  fs::create_symlink(dir.sub("precious"), planted);
  for (const std::string content : {"new", "again"}) {
    ASSERT_TRUE(write_file_atomic(dir.sub("saves/menu.ini"), {content.begin(), content.end()}));
    EXPECT_EQ(test::read_text(dir.sub("saves/menu.ini")), content);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.sub("saves/menu.ini"))));
  }
  EXPECT_EQ(test::read_text(dir.sub("precious")), "precious");
  EXPECT_EQ(fs::read_symlink(planted), dir.sub("precious"));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.sub("saves"))) ++files;
  EXPECT_EQ(files, 2u);
}

// A file already by the temporary name a write draws (here a hard link to
// a file of someone else's) is never opened: another name is drawn, and
// when every name drawn is taken the write fails and says why. The file at
// the taken name keeps its bytes, and the target is replaced only whole.
TEST(Files, AtomicWriteNeverOpensAFileAlreadyAtTheNameItDraws) {
  namespace fs = std::filesystem;
  constexpr std::uint64_t kTaken = 0x0123456789abcdef, kFree = 0xfedcba9876543210;
  struct Case {
    const char* what;
    std::vector<std::uint64_t> draws;  // the last one drawn again and again
    std::string error;                 // empty: written
  };
  const Case cases[] = {
      {"the next name free", {kTaken, kFree}, ""},
      {"every name taken", {kTaken}, "File exists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    fs::create_directories(dir.sub("saves"));
    test::write_text(dir.sub("precious"), "precious");
    test::write_text(dir.sub("saves/menu.ini"), "old");
    const std::string taken_name = "menu.ini.tmp" + std::to_string(::getpid()) + ".0123456789abcdef";
    fs::create_hard_link(dir.sub("precious"), dir.sub("saves/" + taken_name));
    WriteResult written;
    std::size_t drawn = 0;
    {
      const test::ForeseenRandom random(c.draws);
      written = write_file_atomic(dir.sub("saves/menu.ini"), {'n', 'e', 'w'});
      drawn = random.drawn();
    }
    EXPECT_EQ(written.error, c.error);
    EXPECT_GE(drawn, 2u);
    EXPECT_EQ(test::read_text(dir.sub("saves/menu.ini")), c.error.empty() ? "new" : "old");
    EXPECT_EQ(test::read_text(dir.sub("precious")), "precious");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.sub("saves"))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"menu.ini", taken_name}));
  }
}

// A link is written through to the file it leads to, however it is spelled;
// the link stays a link and the temporary file is made beside the target.
TEST(Files, AtomicWriteGoesThroughSymbolicLinks) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  fs::create_directories(dir.sub("saves"));
  fs::create_directories(dir.sub("elsewhere"));
  test::write_text(dir.sub("elsewhere/menu.ini"), "old");
  struct Case {
    const char* link;
    const char* to;
  };
  const Case cases[] = {
      {"saves/absolute.ini", nullptr},                // to the target's absolute path
      {"saves/relative.ini", "../elsewhere/menu.ini"},  // read from the link's folder
      {"saves/chain.ini", "relative.ini"},            // a link to a link
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    fs::create_symlink(c.to ? c.to : dir.sub("elsewhere/menu.ini"), dir.sub(c.link));
    ASSERT_TRUE(write_file_atomic(dir.sub(c.link), {'n', 'e', 'w'}));
    EXPECT_TRUE(fs::is_symlink(dir.sub(c.link)));
    EXPECT_EQ(test::read_text(dir.sub("elsewhere/menu.ini")), "new");
    test::write_text(dir.sub("elsewhere/menu.ini"), "old");
  }
  // A link to a file not there yet makes that file.
  fs::create_symlink("../elsewhere/new.ini", dir.sub("saves/dangling.ini"));
  ASSERT_TRUE(write_file_atomic(dir.sub("saves/dangling.ini"), {'x'}));
  EXPECT_TRUE(fs::is_symlink(dir.sub("saves/dangling.ini")));
  EXPECT_EQ(test::read_text(dir.sub("elsewhere/new.ini")), "x");
  // Links in a loop are not written.
  fs::create_symlink("loop.b", dir.sub("saves/loop.a"));
  fs::create_symlink("loop.a", dir.sub("saves/loop.b"));
  EXPECT_EQ(write_file_atomic(dir.sub("saves/loop.a"), {'x'}).error, "Too many levels of symbolic links");
  EXPECT_TRUE(fs::is_symlink(dir.sub("saves/loop.a")));

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.sub("elsewhere"))) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"menu.ini", "new.ini"}));
}

// Where another user may have put a link, a write goes nowhere of that
// user's choosing: a link is followed only when it is the writer's own or
// root's, at every step of its chain. Another user's link leaves every file
// as it was and makes none, the write says whose link stopped it, and the
// clean-up of temporary files looks only beside a file a write would reach.
TEST(Files, AtomicWriteFollowsOnlyLinksOfItsOwnUserOrRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root makes links of another user";
  namespace fs = std::filesystem;
  constexpr uid_t kOther = 12345;
  test::TempDir dir;
  const std::string saves = dir.sub("saves"), elsewhere = dir.sub("elsewhere");
  const std::string refused = ", a link of user 12345; a game run by root follows only root's links";
  struct Link {
    const char* name;
    const char* to;
    uid_t owner;
  };
  struct Case {
    const char* what;
    std::vector<Link> chain;  // "a" first, which is written
    const char* reached;      // the file the chain ends at, in "elsewhere"
    std::string error;        // empty: written through
  };
  const Case cases[] = {
      {"root's link", {{"a", "../elsewhere/target", 0}}, "target", ""},
      {"root's link to root's", {{"a", "b", 0}, {"b", "../elsewhere/target", 0}}, "target", ""},
      {"another user's link", {{"a", "../elsewhere/target", kOther}}, "target", "it is" + refused.substr(1)},
      {"another user's link to no file", {{"a", "../elsewhere/none", kOther}}, "none", "it is" + refused.substr(1)},
      {"root's link to another user's",
       {{"a", "b", 0}, {"b", "../elsewhere/target", kOther}},
       "target",
       "it leads to " + dir.sub("saves/b") + refused},
      {"another user's link to root's",
       {{"a", "b", kOther}, {"b", "../elsewhere/target", 0}},
       "target",
       "it is" + refused.substr(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& folder : {saves, elsewhere}) {
      fs::remove_all(folder);
      fs::create_directories(folder);
    }
    test::write_text(elsewhere + "/target", "old");
    // Left by a killed writer beside each file a chain may end at.
    for (const char* name : {"target", "none"}) test::write_text(elsewhere + "/" + name + ".tmp4999999", "half");
    for (const Link& link : c.chain) {
      const std::string at = saves + "/" + link.name;
      fs::create_symlink(link.to, at);
      ASSERT_EQ(::lchown(at.c_str(), link.owner, link.owner), 0);
    }
    const bool follows = c.error.empty();
    const std::string reached = elsewhere + "/" + c.reached;

    EXPECT_EQ(write_file_atomic(saves + "/a", {'n', 'e', 'w'}).error, c.error);
    EXPECT_EQ(remove_stale_temp_files(saves, {"a"}), follows ? 1u : 0u);

    EXPECT_EQ(fs::exists(reached + ".tmp4999999"), !follows);
    EXPECT_EQ(test::read_text(elsewhere + "/target"), follows ? "new" : "old");
    EXPECT_FALSE(fs::exists(elsewhere + "/none"));
    for (const Link& link : c.chain) {
      const std::string at = saves + "/" + link.name;
      ASSERT_TRUE(fs::is_symlink(fs::symlink_status(at))) << at;
      EXPECT_EQ(fs::read_symlink(at), link.to);
    }
    std::size_t in_saves = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(saves)) ++in_saves;
    EXPECT_EQ(in_saves, c.chain.size());
  }
}

// The file's own permissions hold, also for root: a file without write
// permission is left as it is, one with it keeps its bits.
TEST(Files, AtomicWriteKeepsTheFilesPermissions) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  const std::string locked = dir.sub("locked.ini"), own = dir.sub("own.ini");
  test::write_text(locked, "old");
  test::write_text(own, "old");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read);
  fs::permissions(own, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(write_file_atomic(locked, {'x'}).error, "Permission denied");
  EXPECT_EQ(test::read_text(locked), "old");
  EXPECT_EQ(fs::status(locked).permissions(), fs::perms::owner_read | fs::perms::group_read);
  ASSERT_TRUE(write_file_atomic(own, {'x'}));
  EXPECT_EQ(test::read_text(own), "x");
  EXPECT_EQ(fs::status(own).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// Root saving another user's file leaves it theirs, with its group and mode
// (set-id bits too), so that its owner can still save it.
TEST(Files, AtomicWriteKeepsTheFilesOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  test::TempDir dir;
  struct Case {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
  };
  const Case cases[] = {
      {"another user's", 12345, 12345, 0640},
      {"another group's, set-id", 0, 23456, 06750},
      {"root's", 0, 0, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.sub(c.name);
    test::write_text(path, "old");
    ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    ASSERT_TRUE(write_file_atomic(path, {'n', 'e', 'w'}));
    EXPECT_EQ(test::read_text(path), "new");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
}

TEST(Files, ReadErrorsSayWhy) {
  test::TempDir dir;
  test::write_text(dir.sub("file"), "x");
  std::filesystem::create_directory(dir.sub("folder"));
  EXPECT_EQ(ReadableFile(dir.sub("file")).error(), "");
  EXPECT_EQ(ReadableFile(dir.sub("missing")).error(), "No such file or directory");
  EXPECT_EQ(ReadableFile(dir.sub("folder")).error(), "Is a directory");
  EXPECT_EQ(ReadableFile(dir.sub("file/below")).error(), "Not a directory");
  EXPECT_EQ(folder_read_error(dir.sub("folder")), "");
  EXPECT_EQ(folder_read_error(dir.sub("file")), "Not a directory");
  EXPECT_EQ(folder_read_error(dir.sub("missing")), "No such file or directory");
}

// A named pipe, a socket or a device by a file's name (or behind a link) is
// never read, which would wait for ever or never end, and never replaced.
// Every one of them is the test's own: a build that replaces them harms
// nothing outside the test's folder.
TEST(Files, OnlyRegularFilesAreReadOrReplaced) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  std::vector<std::string> names{"pipe", "socket", "to_pipe"};
  std::string skipped;
  for (const auto& [device, kind] : {std::pair{"zero", test::CharDevice::Zero}, {"null", test::CharDevice::Null}}) {
    if (std::string why = test::make_char_device(dir.sub(device), kind); !why.empty()) {
      skipped += why + "\n";
      continue;
    }
    fs::create_symlink(device, dir.sub(std::string("to_") + device));
    names.insert(names.end(), {device, std::string("to_") + device});
  }
  ASSERT_EQ(::mkfifo(dir.sub("pipe").c_str(), 0644), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir.sub("socket");
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("pipe", dir.sub("to_pipe"));
  // A read that waits ends the test here instead of hanging it.
  ::alarm(60);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string path = dir.sub(name);
    const auto type = fs::symlink_status(path).type();
    const auto target_type = fs::status(path).type();
    EXPECT_EQ(read_whole_file(path, 1 << 20).error, kNotRegularFile);
    EXPECT_EQ(ReadableFile(path).error(), kNotRegularFile);
    const ReadableFile file(path);
    EXPECT_FALSE(file);
    EXPECT_EQ(file.error(), kNotRegularFile);
    EXPECT_EQ(write_file_atomic(path, {'x'}).error, kNotRegularFile);
    EXPECT_EQ(fs::symlink_status(path).type(), type);
    EXPECT_EQ(fs::status(path).type(), target_type);
  }
  ::alarm(0);
  ::close(sock);
  EXPECT_EQ(fs::status(dir.sub("pipe")).type(), fs::file_type::fifo);
  // Through a link, a file is read.
  test::write_text(dir.sub("file"), "abc");
  fs::create_symlink("file", dir.sub("to_file"));
  const ReadableFile file(dir.sub("to_file"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file.size(), 3u);
  std::uint8_t two[2]{};
  ASSERT_TRUE(file.read_at(1, two));
  EXPECT_EQ(two[0], 'b');
  EXPECT_FALSE(file.read_at(2, two));
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Only the temporary files of the named files whose writer is gone go; the
// files themselves, a running writer's, and everything else stay.
TEST(Files, StaleTemporaryFilesOfTheNamedFilesAreRemoved) {
  test::TempDir dir;
  const std::string ours = std::to_string(::getpid());
  // Above the largest pid Linux hands out: no such process.
  const char* const gone = "4999999";
  const std::string unforeseen = ".0123456789abcdef";
  const std::vector<std::string> stale{std::string("menu.ini.tmp") + gone, std::string("Save1.KVT.tmp") + gone,
                                       "Save1.KVT.tmp99999999999", std::string("menu.ini.tmp") + gone + unforeseen};
  const std::vector<std::string> kept{"menu.ini",
                                      "Save1.KVT",
                                      "menu.ini.tmp" + ours,
                                      "menu.ini.tmp" + ours + unforeseen,
                                      "menu.ini.tmp",
                                      "menu.ini.tmp12x",
                                      std::string("other.ini.tmp") + gone,
                                      "menu.ini.tmp-1",
                                      "Xmenu.ini.tmp1",
                                      std::string("Save1.KVT.tmp") + gone + ".bak",
                                      std::string("Save1.KVT.tmp") + gone + ".0123456789ABCDEF",
                                      "menu.ini.tmp" + unforeseen};
  for (const auto& name : stale) test::write_text(dir.sub(name), "x");
  for (const auto& name : kept) test::write_text(dir.sub(name), "x");
  // A folder by such a name is not one of our files, and a link by such a
  // name is someone else's, also one that leads to a file.
  std::filesystem::create_directory(dir.sub(std::string("Save1.KVT.tmp") + "4999998"));
  const std::vector<std::string> links{"menu.ini.tmp4999997", std::string("Save1.KVT.tmp4999997") + unforeseen};
  for (const auto& name : links) std::filesystem::create_symlink("Save1.KVT", dir.sub(name));

  EXPECT_EQ(remove_stale_temp_files(dir.path(), {"menu.ini", "Save1.KVT"}), stale.size());
  for (const auto& name : stale) EXPECT_FALSE(std::filesystem::exists(dir.sub(name))) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(dir.sub(name))) << name;
  EXPECT_TRUE(std::filesystem::is_directory(dir.sub("Save1.KVT.tmp4999998")));
  for (const auto& name : links) EXPECT_TRUE(std::filesystem::is_symlink(dir.sub(name))) << name;
  EXPECT_EQ(test::read_text(dir.sub("Save1.KVT")), "x");
  EXPECT_EQ(remove_stale_temp_files(dir.sub("missing"), {"menu.ini"}), 0u);
}

// A linked file's temporary files lie beside the file the link leads to.
TEST(Files, StaleTemporaryFilesOfALinkedFileAreRemovedBesideItsTarget) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.sub("saves"));
  test::write_text(dir.sub("target.ini"), "x");
  test::write_text(dir.sub("target.ini.tmp4999999"), "half");
  test::write_text(dir.sub("saves/menu.ini.tmp4999999"), "half");
  std::filesystem::create_symlink("../target.ini", dir.sub("saves/menu.ini"));
  EXPECT_EQ(remove_stale_temp_files(dir.sub("saves"), {"menu.ini"}), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir.sub("target.ini.tmp4999999")));
  EXPECT_TRUE(std::filesystem::exists(dir.sub("target.ini")));
}

}  // namespace
}  // namespace torvane
