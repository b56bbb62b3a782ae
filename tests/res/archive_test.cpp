#include "res/archive.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/bytes.h"
#include "support/game_folder.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using test::ByteWriter;
using test::TempDir;

// An index with the given (name, offset) records and a data file of data_len bytes.
std::string write_raw_archive(const TempDir& dir, const std::vector<std::pair<std::string, std::uint32_t>>& records,
                              std::size_t data_len, std::size_t index_bytes_cut = 0) {
  ByteWriter w;
  w.u16(static_cast<std::uint16_t>(records.size()));
  for (const auto& [name, offset] : records) w.fixed(name, 16).u32(0xDEADBEEF).u32(offset);
  auto bytes = w.bytes();
  bytes.resize(bytes.size() - index_bytes_cut);
  test::write_file(dir.sub("a.IND"), bytes);
  std::vector<std::uint8_t> data(data_len);
  for (std::size_t i = 0; i < data_len; ++i) data[i] = static_cast<std::uint8_t>(i);
  test::write_file(dir.sub("a.IMG"), data);
  return dir.path();
}

TEST(Archive, SizesComeFromTheNextHigherOffsetAndTheDataLength) {
  TempDir dir;
  write_raw_archive(dir, {{"A", 0}, {"B", 100}, {"C", 100}, {"D", 50}, {"E", 500}}, 400);
  Archive a;
  ASSERT_TRUE(a.open(dir.path(), "a"));
  std::vector<std::uint32_t> sizes;
  for (const auto& e : a.entries) sizes.push_back(e.size);
  EXPECT_EQ(sizes, (std::vector<std::uint32_t>{50, 300, 300, 50, 0}));
  auto b = a.read("b");
  ASSERT_TRUE(b);
  ASSERT_EQ(b->size(), 300u);
  EXPECT_EQ((*b)[0], 100);
  auto e = a.read("E");
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->empty());
}

TEST(Archive, NamesEndAtTheFirstZeroAndMatchIgnoringAsciiCase) {
  TempDir dir;
  ByteWriter w;
  w.u16(3);
  w.raw(std::string("abc\0xyz", 7)).zeros(9).u32(0).u32(0);
  w.raw("SIXTEENCHARSLONG").u32(0).u32(1);
  w.raw("caf\xE9").zeros(12).u32(0).u32(2);
  w.raw("trailing bytes are ignored");
  test::write_file(dir.sub("MenuData/MenuRcs.ind"), w.bytes());
  test::write_file(dir.sub("MenuData/MenuRcs.img"), {1, 2, 3});
  Archive a;
  ASSERT_TRUE(a.open(dir.path(), "menudata/MENURCS"));
  ASSERT_EQ(a.entries.size(), 3u);
  EXPECT_EQ(a.entries[0].name, "abc");
  EXPECT_EQ(a.entries[1].name, "SIXTEENCHARSLONG");
  EXPECT_EQ(a.entries[2].name, "caf\u00E9");
  EXPECT_TRUE(a.read("ABC"));
  EXPECT_TRUE(a.read("sixteencharslong"));
  EXPECT_TRUE(a.read("CAF\u00E9"));
  EXPECT_FALSE(a.read("CAF\u00C9"));
  EXPECT_FALSE(a.read("abcx"));
}

TEST(Archive, OpenFailures) {
  struct Case {
    const char* what;
    std::size_t records;
    std::size_t cut;
    bool with_img;
    bool expect;
  } cases[] = {
      {"empty index of two bytes", 0, 0, true, true},
      {"index one byte short of its count", 3, 1, true, false},
      {"index of one byte", 0, 1, true, false},
      {"no data file", 1, 0, false, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::vector<std::pair<std::string, std::uint32_t>> records;
    for (std::size_t i = 0; i < c.records; ++i) records.push_back({"n" + std::to_string(i), 0});
    write_raw_archive(dir, records, 10, c.cut);
    if (!c.with_img) std::filesystem::remove(dir.sub("a.IMG"));
    Archive a;
    EXPECT_EQ(a.open(dir.path(), "a"), c.expect) << c.what;
  }
}

TEST(Archive, MissingIndexFails) {
  TempDir dir;
  test::write_file(dir.sub("a.IMG"), {1});
  Archive a;
  EXPECT_FALSE(a.open(dir.path(), "a"));
}

TEST(Archive, FirstOfTwoEqualNamesWins) {
  TempDir dir;
  test::write_archive(dir.sub("x"), {{"same", {1}}, {"SAME", {2, 2}}});
  Archive a;
  ASSERT_TRUE(a.open(dir.path(), "x"));
  auto bytes = a.read("Same");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, std::vector<std::uint8_t>{1});
}

TEST(Archive, EntryCutShortByTheDataFileReadsAsNone) {
  TempDir dir;
  write_raw_archive(dir, {{"a", 0}, {"b", 8}}, 16);
  Archive a;
  ASSERT_TRUE(a.open(dir.path(), "a"));
  // The data file shrinks after opening: the entry can no longer be read whole.
  test::write_file(dir.sub("a.IMG"), std::vector<std::uint8_t>(10));
  EXPECT_FALSE(a.read("b"));
  EXPECT_TRUE(a.read("a"));
}

TEST(FileSource, ArchiveFirstThenTheFolderIgnoringCase) {
  TempDir dir;
  test::write_archive(dir.sub("x"), {{"both.txt", {1}}, {"archive.txt", {2}}});
  test::write_file(dir.sub("Both.TXT"), {3});
  test::write_file(dir.sub("Folder.Txt"), {4});
  auto archive = std::make_shared<Archive>();
  ASSERT_TRUE(archive->open(dir.path(), "x"));
  using Found = std::optional<std::vector<std::uint8_t>>;
  struct Case {
    const char* what;
    FileSource source;
    const char* name;
    Found bytes;
  };
  const Case cases[] = {
      {"the archive hides the folder", {archive, dir.path()}, "BOTH.txt", Found{{1}}},
      {"the folder after the archive", {archive, dir.path()}, "folder.TXT", Found{{4}}},
      {"in neither", {archive, dir.path()}, "other.txt", std::nullopt},
      {"no archive", {nullptr, dir.path()}, "both.txt", Found{{3}}},
      {"no folder", {archive, ""}, "folder.txt", std::nullopt},
      {"no folder, in the archive", {archive, ""}, "Archive.txt", Found{{2}}},
      {"nothing", {}, "both.txt", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.source.read(c.name), c.bytes) << c.what;
}

}  // namespace
}  // namespace torvane
