// scripts/demo, which `scripts/run --demo` starts the game with: the demo
// folder is written beside the one in place and put in its place only when
// it changed and no game started by the script plays on it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/bytes.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct FileStamp {
  ino_t inode = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const FileStamp& s) {
    return out << "inode " << s.inode << ", mtime " << s.mtime_ns << " ns";
  }
};

FileStamp stamp(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

struct DemoScript {
  test::TempDir dir;
  std::string folder = dir.sub("demo");
  std::string spel = folder + "/spel.dat";
  const std::string in_use = "scripts/demo: a game is running on " + folder + ": it stays as it is\n";

  // The script with the debug build's programs, torvane's options after
  // the folder (the menu's save folder is the run's user data folder).
  test::ProcessOptions options(std::vector<std::string> game_options) const {
    test::ProcessOptions o;
    o.binary = TORVANE_SOURCE_DIR "/scripts/demo";
    o.cwd = dir.path();
    o.args = {fs::path(TORVANE_BINARY).parent_path().string(), folder};
    o.args.insert(o.args.end(), game_options.begin(), game_options.end());
    return o;
  }
  test::ProcessResult run(std::vector<std::string> game_options) const {
    return test::run_process(options(std::move(game_options)));
  }

  // Only the folder, the lock and the files of the test: nothing left
  // beside the folder.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      if (name.starts_with("demo")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST(DemoScriptProcess, TheFolderIsReplacedOnlyWhenItChangedAndNoGameRunsOnIt) {
  DemoScript d;
  const std::vector<std::string> kept{"demo", "demo.lock"};

  // A game started by the script, on a folder made for it, runs until the
  // test ends it.
  std::atomic<int> pid{0};
  test::ProcessResult game;
  test::write_text(d.dir.sub("script.txt"), "wait 300\nshot up.png\nwait 600000\n");
  test::ProcessOptions o = d.options({"--script", "script.txt"});
  o.on_start = [&pid](int started) { pid = started; };
  std::thread thread([&game, o] { game = test::run_process(o); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (!fs::exists(d.dir.sub("up.png")) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(fs::exists(d.dir.sub("up.png"))) << game.err;
  const FileStamp first = stamp(d.spel);

  // While it runs, a folder that differs from the one made now (a file more)
  // stays as it is, and says so; the second game is refused by the first's
  // lock on the save folder.
  test::write_text(d.folder + "/extra.txt", "mine");
  test::ProcessResult r = d.run({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(contains(r.err, d.in_use)) << r.err;
  EXPECT_TRUE(contains(r.err, "Torvane is already running with the save folder")) << r.err;
  EXPECT_EQ(stamp(d.spel), first);
  EXPECT_TRUE(fs::exists(d.folder + "/extra.txt"));
  EXPECT_EQ(d.entries(), kept);

  // The game ends as when its window is closed.
  ::kill(-pid, SIGTERM);
  thread.join();
  EXPECT_FALSE(game.timed_out);
  EXPECT_FALSE(contains(game.err, "scripts/demo:")) << game.err;

  // With no game on it, the changed folder is replaced by the new one.
  r = d.run({"--help"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(contains(r.err, "scripts/demo:")) << r.err;
  EXPECT_TRUE(contains(r.out, "usage: torvane")) << r.out;
  EXPECT_FALSE(fs::exists(d.folder + "/extra.txt"));
  const FileStamp second = stamp(d.spel);
  EXPECT_NE(second.inode, first.inode);
  EXPECT_EQ(d.entries(), kept);

  // An unchanged folder is left as it is.
  r = d.run({"--help"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(contains(r.err, "scripts/demo:")) << r.err;
  EXPECT_EQ(stamp(d.spel), second);
  EXPECT_EQ(d.entries(), kept);
}

}  // namespace
}  // namespace torvane
