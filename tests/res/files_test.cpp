#include "res/files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "support/bytes.h"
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
  auto bytes = read_file_nocase(dir.path(), "SPEL.DAT");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 3u);
  EXPECT_FALSE(read_file_nocase(dir.path(), "other"));
  std::filesystem::create_directories(dir.sub("folder"));
  EXPECT_FALSE(read_file_nocase(dir.path(), "FOLDER"));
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
  // A folder that does not exist: the write fails and nothing is created.
  EXPECT_FALSE(write_file_atomic(dir.sub("no/such/menu.ini"), {'x'}));
}

// Only the temporary files of the named files whose writer is gone go; the
// files themselves, a running writer's, and everything else stay.
TEST(Files, StaleTemporaryFilesOfTheNamedFilesAreRemoved) {
  test::TempDir dir;
  const std::string ours = std::to_string(::getpid());
  // Above the largest pid Linux hands out: no such process.
  const char* const gone = "4999999";
  const std::vector<std::string> stale{std::string("menu.ini.tmp") + gone, std::string("Save1.KVT.tmp") + gone,
                                       "Save1.KVT.tmp99999999999"};
  const std::vector<std::string> kept{"menu.ini",         "Save1.KVT",        "menu.ini.tmp" + ours,
                                      "menu.ini.tmp",     "menu.ini.tmp12x",  std::string("other.ini.tmp") + gone,
                                      "menu.ini.tmp-1",   "Xmenu.ini.tmp1",   std::string("Save1.KVT.tmp") + gone + ".bak"};
  for (const auto& name : stale) test::write_text(dir.sub(name), "x");
  for (const auto& name : kept) test::write_text(dir.sub(name), "x");
  // A folder by such a name is not one of our files.
  std::filesystem::create_directory(dir.sub(std::string("Save1.KVT.tmp") + "4999998"));

  EXPECT_EQ(remove_stale_temp_files(dir.path(), {"menu.ini", "Save1.KVT"}), stale.size());
  for (const auto& name : stale) EXPECT_FALSE(std::filesystem::exists(dir.sub(name))) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(dir.sub(name))) << name;
  EXPECT_TRUE(std::filesystem::is_directory(dir.sub("Save1.KVT.tmp4999998")));
  EXPECT_EQ(remove_stale_temp_files(dir.sub("missing"), {"menu.ini"}), 0u);
}

}  // namespace
}  // namespace torvane
