// The whole program started on a CD image: unpacked once into the user data
// folder, then run from there.

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "res/files.h"
#include "support/bytes.h"
#include "support/demo_menu.h"
#include "support/game_folder.h"
#include "support/iso_builder.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using test::IsoImage;
using test::iso_record;
using test::ucs2be;

// A game folder inside the image's Data folder, with some extra files.
void write_game_tree(const std::string& root) {
  test::GameFolder game(root, {.data_subfolder = "Data"});
  game.add_menu_entry("main.pcx", std::vector<std::uint8_t>(5000, 7));
  game.add_rcs_entry("car.mesh", std::vector<std::uint8_t>(3000, 9));
  game.add_text("Language.ini", "[texts]\n1=Start\n");
  game.add_text("README", "no extension\n");
  game.add_text("Stages/Stage1/Road.rmp", "road");
  // The menu without its pictures and font: enough to start it.
  test::add_synthetic_menu(game, {.font = false, .pictures = false});
  game.write();
  test::write_text(root + "/AUTORUN.INF", "[autorun]\n");
}

// How start runs torvane: with a test script that ends the menu at once.
test::ProcessOptions start_options(const std::string& cwd, const std::vector<std::string>& args) {
  static test::TempDir scripts;
  std::string quit = scripts.sub("quit.txt");
  test::write_text(quit, "quit\n");
  test::ProcessOptions options;
  options.cwd = cwd;
  options.args = args;
  options.args.insert(options.args.end(), {"--script", quit});
  return options;
}

// Runs torvane with a test script that ends the menu at once.
test::ProcessResult start(const std::string& cwd, const std::vector<std::string>& args,
                          std::optional<std::uint64_t> file_size_limit = std::nullopt) {
  test::ProcessOptions options = start_options(cwd, args);
  options.file_size_limit = file_size_limit;
  return test::run_process(options);
}

std::size_t file_count(const test::TreeSnapshot& tree) {
  return static_cast<std::size_t>(
      std::count_if(tree.begin(), tree.end(), [](const auto& entry) { return entry.second.has_value(); }));
}

// What the working folder holds besides the image: only what the test
// environment makes.
std::vector<std::string> cwd_entries(const std::string& cwd) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(cwd)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

struct ImageKind {
  const char* file;
  bool joliet;   // xorriso with Joliet, else genisoimage with primary names only
  int raw_mode;  // 0: plain 2048-byte sectors
  const char* data_folder;
};

class DiscStart : public ::testing::TestWithParam<ImageKind> {};

TEST_P(DiscStart, UnpacksOnceAndRunsFromTheDiscFolder) {
  const ImageKind& kind = GetParam();
  test::TempDir work;
  write_game_tree(work.sub("tree"));
  std::string iso = work.sub("made.iso");
  ASSERT_EQ(kind.joliet ? test::make_xorriso_image(work.sub("tree"), iso)
                        : test::make_genisoimage(work.sub("tree"), iso, false),
            "");
  ASSERT_EQ(test::osirrox_extract(iso, kind.data_folder, work.sub("expected")), "");
  test::TreeSnapshot expected = test::read_tree(work.sub("expected"));
  ASSERT_GE(file_count(expected), 8u);

  test::TempDir cwd;
  auto image = test::read_file(iso);
  test::write_file(cwd.sub(kind.file), kind.raw_mode ? test::to_raw_sectors(image, kind.raw_mode) : image);
  auto first = start(cwd.path(), {kind.file});
  std::string disc = test::user_data_dir(cwd.path()) + "disc";
  EXPECT_FALSE(first.timed_out);
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_NE(first.err.find(fmt::format("unpacking {} into {} (once)\nunpacked {} files\n", kind.file, disc,
                                       file_count(expected))),
            std::string::npos)
      << first.err;
  EXPECT_EQ(test::read_tree(disc), expected);
  EXPECT_FALSE(fs::exists(disc + ".unpacking"));
  if (!kind.joliet) {
    EXPECT_TRUE(fs::exists(disc + "/README"));
  }

  // The second start finds the unpacked files and never looks for the image.
  fs::remove(cwd.sub(kind.file));
  auto second = start(cwd.path(), {kind.file});
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(second.err.find("unpack"), std::string::npos) << second.err;
  EXPECT_EQ(cwd_entries(cwd.path()), (std::vector<std::string>{"home", "xdg"}));
}

INSTANTIATE_TEST_SUITE_P(Images, DiscStart,
                         ::testing::Values(ImageKind{"x.iso", true, 0, "/Data"}, ImageKind{"x.bin", true, 1, "/Data"},
                                           ImageKind{"x.bin", true, 2, "/Data"},
                                           ImageKind{"X.IMG", false, 0, "/DATA"}),
                         [](const auto& info) {
                           return std::string(info.param.joliet ? "joliet" : "primary") + "_mode" +
                                  std::to_string(info.param.raw_mode);
                         });

// Two first starts on one image at once, each with a save folder of its
// own: the second waits while the first unpacks (the first is stopped
// half-way until the second has come to the unpack) and then runs from the
// first's files. Neither fails, and the disc folder holds the image's Data
// folder.
TEST(DiscStart, TwoFirstStartsOnOneImageAtOnceBothRun) {
  test::TempDir work;
  write_game_tree(work.sub("tree"));
  // Enough files that the unpack can be caught half-way.
  for (int i = 0; i < 100; ++i) {
    test::write_file(work.sub(fmt::format("tree/Data/Fill/f{:03}.bin", i)), std::vector<std::uint8_t>(100000, 7));
  }
  const test::TreeSnapshot expected = test::read_tree(work.sub("tree/Data"));
  test::TempDir cwd;
  test::write_file(cwd.sub("x.iso"), test::build_iso(test::iso_tree_of(work.sub("tree"))));
  const std::string disc = test::user_data_dir(cwd.path()) + "disc";

  std::atomic<int> first_pid{0};
  test::ProcessOptions first_options = start_options(cwd.path(), {"x.iso", "--save", cwd.sub("save1")});
  first_options.on_start = [&](int pid) { first_pid = pid; };
  test::ProcessResult first;
  std::atomic<bool> first_done{false};
  std::thread first_run([&] {
    first = test::run_process(first_options);
    first_done = true;
  });
  // Stopped once its unpack has begun.
  const auto half_way = [&] {
    std::error_code ec;
    return fs::exists(disc + ".unpacking/Fill/f000.bin", ec);
  };
  while (!first_done && !half_way()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  const bool stopped = !first_done && ::kill(first_pid, SIGSTOP) == 0;
  const bool caught = stopped && fs::exists(disc + ".unpacking") && !fs::exists(disc + "/spel.dat");

  test::ProcessOptions second_options = start_options(cwd.path(), {"x.iso", "--save", cwd.sub("save2")});
  second_options.err = {test::ProcessOptions::Stream::Kind::File, work.sub("second.err")};
  test::ProcessResult second;
  std::atomic<bool> second_done{false};
  std::thread second_run([&] {
    second = test::run_process(second_options);
    second_done = true;
  });
  // The first goes on once the second waits for it (or, unpacking on its
  // own, is done).
  const auto second_said = [&](const std::string& what) {
    std::error_code ec;
    return fs::exists(work.sub("second.err"), ec) &&
           test::read_text(work.sub("second.err")).find(what) != std::string::npos;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (caught && !second_done && !second_said("waiting for another start") && !second_said("unpacked") &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (stopped) ::kill(first_pid, SIGCONT);
  first_run.join();
  second_run.join();

  ASSERT_TRUE(caught) << "the first start was not caught while it unpacked";
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(second.exit_code, 0) << test::read_text(work.sub("second.err"));
  EXPECT_TRUE(second_said("waiting for another start that unpacks into " + disc + "\n"));
  EXPECT_FALSE(second_said("unpacked"));
  EXPECT_EQ(test::read_tree(disc), expected);
  EXPECT_FALSE(fs::exists(disc + ".unpacking"));
}

struct FailingStart {
  const char* what;
  std::function<std::vector<std::uint8_t>()> image;  // none: no image file at all
  // "{image}" and "{disc}" stand for the paths, "{size}" for the image's size
  const char* message;
  bool pipe = false;          // a named pipe by the image's name
  std::uint64_t grow_to = 0;  // the image made (sparse) this large
  std::optional<std::uint64_t> file_size_limit;  // the largest file the start may write
};

// An image whose Data folder holds spel.dat and one file record "rcs.IMG" of
// `size` bytes from sector 100 on, where its bytes lie once the image is
// grown.
std::vector<std::uint8_t> image_with_rcs_of(std::uint32_t size) {
  return test::iso_with_data([size](IsoImage& image) {
    auto records = test::add_iso_records(image, {test::iso_file("spel.dat", "s")}, true);
    records.push_back(iso_record(100, size, false, ucs2be("rcs.IMG")));
    return records;
  });
}

TEST(DiscStartFailure, ShowsTheMessageAndLeavesNoDiscFolder) {
  FailingStart cases[] = {
      {"missing image", nullptr, "cannot open {image}: No such file or directory"},
      {"a named pipe", nullptr, "cannot open {image}: not a regular file", true},
      {"not an ISO 9660 image", [] { return std::vector<std::uint8_t>(40 * 2048, 0x41); },
       "{image}: not an ISO 9660 CD image"},
      {"no Data folder", [] { return test::build_iso({test::iso_dir("Other", {test::iso_file("spel.dat", "s")})}); },
       "{image}: no Data folder (is this the Torvane CD?)"},
      {"file beyond the image",
       [] {
         return test::iso_with_data([](IsoImage& image) {
           auto records = test::add_iso_records(image, {test::iso_file("spel.dat", "s")}, true);
           records.push_back(iso_record(9000, 100, false, ucs2be("far.dat")));
           return records;
         });
       },
       "cannot unpack far.dat into {disc}: it lies past the end of the image"},
      {"forty file records sharing one 256 KB extent, past the image's size",
       [] {
         return test::iso_with_data([](IsoImage& image) {
           auto records = test::add_iso_records(image, {test::iso_file("spel.dat", "s")}, true);
           const std::uint32_t shared = image.add(std::vector<std::uint8_t>(256 * 1024, 1));
           for (int i = 0; i < 40; ++i) {
             records.push_back(iso_record(shared, 256 * 1024, false, ucs2be(fmt::format("copy{:02}", i))));
           }
           return records;
         });
       },
       "cannot unpack copy01 into {disc}: the files come to more than the image's own {size} bytes"},
      // A start never writes gigabytes: no file larger than the game reads,
      // nor more than a CD holds, the image grown to 64 GiB (on the disk it
      // is as small as it was).
      {"a file larger than the game reads", [] { return image_with_rcs_of(0xFFFFFFFFu); },
       "cannot unpack rcs.IMG into {disc}: too large: 4294967295 bytes; the game reads no file larger than "
       "1073741824 bytes",
       false, std::uint64_t{64} << 30},
      {"a file of 1 GiB, more than a CD holds", [] { return image_with_rcs_of(1u << 30); },
       "cannot unpack rcs.IMG into {disc}: the files come to more than a CD holds (921600000 bytes)", false,
       std::uint64_t{64} << 30},
      {"a file larger than the start may write (ulimit -f)",
       [] {
         return test::iso_with_data([](IsoImage& image) {
           return test::add_iso_records(
               image, {test::iso_file("spel.dat", "s"), test::iso_file("big.bin", std::string(200000, 'b'))}, true);
         });
       },
       "cannot unpack big.bin into {disc}: File too large", false, 0, 100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir cwd;
    if (c.image) test::write_file(cwd.sub("x.iso"), c.image());
    if (c.grow_to != 0) fs::resize_file(cwd.sub("x.iso"), c.grow_to);
    if (c.pipe) {
      ASSERT_EQ(::mkfifo(cwd.sub("x.iso").c_str(), 0644), 0);
    }
    const auto started = std::chrono::steady_clock::now();
    auto result = start(cwd.path(), {"x.iso"}, c.file_size_limit);
    std::string disc = test::user_data_dir(cwd.path()) + "disc";
    std::string message = c.message;
    const std::string size = c.image ? std::to_string(fs::file_size(cwd.sub("x.iso"))) : "";
    for (auto [key, value] :
         {std::pair<std::string, std::string>{"{image}", "x.iso"}, {"{disc}", disc}, {"{size}", size}}) {
      if (auto at = message.find(key); at != std::string::npos) message.replace(at, key.size(), value);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find(message + "\n"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(disc));
    EXPECT_FALSE(fs::exists(disc + ".unpacking"));
  }
}

// Without a user data folder to be had (and --save for the players), the
// image found beside the start is unpacked into ".disc" there, once: the
// next start looks there first.
TEST(DiscStart, WithoutAUserDataFolderTheImageIsUnpackedOnceIntoTheCurrentFolder) {
  test::TempDir work;
  write_game_tree(work.sub("tree"));
  ASSERT_EQ(test::make_xorriso_image(work.sub("tree"), work.sub("made.iso")), "");
  test::TempDir cwd;
  fs::copy_file(work.sub("made.iso"), cwd.sub("x.iso"));
  test::write_text(cwd.sub("plain"), "not a folder");
  test::write_text(work.sub("quit.txt"), "quit\n");
  test::ProcessOptions o;
  o.cwd = cwd.path();
  o.args = {"--save", work.sub("saves"), "--script", work.sub("quit.txt")};
  o.env["XDG_DATA_HOME"] = cwd.sub("plain");
  o.env["HOME"] = std::nullopt;
  auto first = test::run_process(o);
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_NE(first.err.find("into " + cwd.sub(".disc") + " (once)\n"), std::string::npos) << first.err;
  EXPECT_FALSE(resolve_path_nocase(cwd.sub(".disc"), "spel.dat").empty());

  fs::remove(cwd.sub("x.iso"));
  auto second = test::run_process(o);
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(second.err.find("unpack"), std::string::npos) << second.err;
}

// An earlier unpacked image is looked for where unpacking puts it: ".disc"
// in the current folder is looked at before the program's folder only when
// there is no user data folder to be had (none is set, or the player may not
// make it: run without root, who could); with one (not made yet: the run has
// --save) the game next to the program comes first.
TEST(DiscStart, TheCurrentFoldersDiscFolderIsLookedAtFirstOnlyWithoutAUserDataFolder) {
  enum class UserData { Made, NotSet, NotMadeByThePlayer };
  struct Case {
    const char* what;
    UserData user_data;
  };
  for (const Case& c : {Case{"a user data folder", UserData::Made}, Case{"none", UserData::NotSet},
                        Case{"one the player may not make", UserData::NotMadeByThePlayer}}) {
    SCOPED_TRACE(c.what);
    test::TempDir work;
    fs::create_directories(work.sub("prog"));
    fs::copy_file(TORVANE_BINARY, work.sub("prog/torvane"));
    test::GameFolder beside(work.sub("prog/Torvane CD"), {.data_subfolder = "Data"});
    test::add_synthetic_menu(beside, {.font = false, .pictures = false});
    beside.write();
    // Told apart by its missing race archive.
    test::TempDir cwd;
    test::GameFolder(cwd.sub(".disc"), {.with_race_archive = false}).write();
    test::write_text(cwd.sub("plain"), "not a folder");
    test::write_text(work.sub("quit.txt"), "quit\n");
    test::ProcessOptions o;
    o.binary = work.sub("prog/torvane");
    o.cwd = cwd.path();
    o.args = {"--save", work.sub("saves"), "--script", work.sub("quit.txt")};
    if (c.user_data == UserData::NotSet) {
      o.env["XDG_DATA_HOME"] = cwd.sub("plain");
      o.env["HOME"] = std::nullopt;
    }
    if (c.user_data == UserData::NotMadeByThePlayer) {
      // A home folder in which the player may make nothing.
      fs::create_directories(work.sub("home"));
      o.env["XDG_DATA_HOME"] = std::nullopt;
      o.env["HOME"] = work.sub("home");
      o.without_root = true;
      const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec;
      for (const std::string& folder : {work.path(), cwd.path()}) fs::permissions(folder, open);
      fs::permissions(work.sub("home"), open & ~fs::perms::owner_write);
      fs::create_directories(work.sub("saves"));
      fs::permissions(work.sub("saves"), fs::perms::all);
    }
    const auto r = test::run_process(o);
    if (c.user_data == UserData::Made) {
      EXPECT_EQ(r.exit_code, 0) << r.out;
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out, "message box: Cannot read the race's archive (rcs.IND/.IMG) in " + cwd.sub(".disc") +
                           ": rcs.IMG: No such file or directory.\n");
    }
  }
}

// ".." with a NUL, "a/b", and a folder pointing back at the root, next to a
// complete game: the game runs, and nothing lands outside the disc folder.
TEST(DiscStartHostile, WritesNothingOutsideTheDiscFolder) {
  test::TempDir work;
  write_game_tree(work.sub("tree"));
  auto game = test::iso_tree_of(work.sub("tree/Data"));
  test::TempDir cwd;
  test::write_file(cwd.sub("x.iso"), test::iso_with_data([&](IsoImage& image) {
                     auto records = test::add_iso_records(image, game, true);
                     std::uint32_t at = image.add(test::read_file(work.sub("tree/AUTORUN.INF")));
                     records.push_back(iso_record(at, 5, false, ucs2be(std::string("..\0", 3))));
                     records.push_back(iso_record(at, 5, false, ucs2be("../escaped")));
                     records.push_back(iso_record(at, 5, false, ucs2be("a/b")));
                     records.push_back(iso_record(test::kIsoRootSector, 2048, true, ucs2be("up")));
                     return records;
                   }));
  auto result = start(cwd.path(), {"x.iso"});
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
  std::string disc = test::user_data_dir(cwd.path()) + "disc";
  EXPECT_EQ(test::read_tree(disc), test::read_tree(work.sub("tree/Data")));
  EXPECT_EQ(cwd_entries(cwd.path()), (std::vector<std::string>{"home", "x.iso", "xdg"}));
  EXPECT_EQ(cwd_entries(test::user_data_dir(cwd.path())), std::vector<std::string>{"disc"});
}

}  // namespace
}  // namespace torvane
