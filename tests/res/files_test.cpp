#include "res/files.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace torvane
