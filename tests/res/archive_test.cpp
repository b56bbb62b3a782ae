/*
 * Tests Archive, which opens an index file (.IND) with its data file (.IMG) and reads entries by
 * name, and FileSource, which looks a name up in an archive first and then in a folder. The index
 * holds a 16-bit entry count, then records of a 16-byte name, a second 32-bit field and a 32-bit
 * data offset. Entry sizes are worked out from the offsets. open() returns an ArchiveOpenResult
 * that is true only when its error text is empty; otherwise the text names the file and the
 * reason. read() returns an optional buffer.
 */
#include "res/archive.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "support/bytes.h"
#include "support/game_folder.h"
#include "support/device_nodes.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using test::ByteWriter;
using test::TempDir;

// An index with the given (name, offset) records and a data file of data_len bytes.
std::string write_raw_archive(const TempDir& dir, const std::vector<std::pair<std::string, std::uint32_t>>& records,
                              std::size_t data_len, std::size_t index_bytes_cut = 0) {
  // The count comes first. Each record then holds 16 name bytes, an arbitrary 32-bit value and the
  // 32-bit offset. index_bytes_cut trims the end to make an index that is cut short.
  ByteWriter w;
  w.u16(static_cast<std::uint16_t>(records.size()));
  for (const auto& [name, offset] : records) w.fixed(name, 16).u32(0xDEADBEEF).u32(offset);
  auto bytes = w.bytes();
  bytes.resize(bytes.size() - index_bytes_cut);
  test::write_file(dir.sub("a.IND"), bytes);
  std::vector<std::uint8_t> data(data_len);
  // Each data byte holds its own position modulo 256, so a read's first byte shows its offset.
  for (std::size_t i = 0; i < data_len; ++i) data[i] = static_cast<std::uint8_t>(i);
  test::write_file(dir.sub("a.IMG"), data);
  return dir.path();
}

TEST(Archive, SizesComeFromTheNextHigherOffsetAndTheDataLength) {
  TempDir dir;
  // Each size runs to the next higher offset, not to the next record. D at 50 ends at 100 (50
  // bytes); B and C at 100 both end at E's 400 (300 bytes). E at 400 ends at the data length 400,
  // giving 0.
  write_raw_archive(dir, {{"A", 0}, {"B", 100}, {"C", 100}, {"D", 50}, {"E", 400}}, 400);
  Archive a;
  ASSERT_TRUE(a.open(dir.path(), "a"));
  std::vector<std::uint32_t> sizes;
  for (const auto& e : a.entries) sizes.push_back(e.size);
  EXPECT_EQ(sizes, (std::vector<std::uint32_t>{50, 300, 300, 50, 0}));
  // Lookup ignores case, and b's first byte is 100, its offset.
  auto b = a.read("b");
  ASSERT_TRUE(b);
  ASSERT_EQ(b->size(), 300u);
  EXPECT_EQ((*b)[0], 100);
  // An entry of size 0 reads as an empty buffer, not as none.
  auto e = a.read("E");
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->empty());
}

TEST(Archive, NamesEndAtTheFirstZeroAndMatchIgnoringAsciiCase) {
  TempDir dir;
  ByteWriter w;
  w.u16(3);
  // The name stops at the first zero byte, so abc is kept and xyz dropped.
  w.raw(std::string("abc\0xyz", 7)).zeros(9).u32(0).u32(0);
  // A name filling all 16 bytes needs no terminating zero.
  w.raw("SIXTEENCHARSLONG").u32(0).u32(1);
  w.raw("caf\xE9").zeros(12).u32(0).u32(2);
  // Bytes after the counted records are ignored.
  w.raw("trailing bytes are ignored");
  test::write_file(dir.sub("MenuData/MenuRcs.ind"), w.bytes());
  test::write_file(dir.sub("MenuData/MenuRcs.img"), {1, 2, 3});
  Archive a;
  // The folder and base name match files whose case differs, and the extensions match in either
  // case.
  ASSERT_TRUE(a.open(dir.path(), "menudata/MENURCS"));
  ASSERT_EQ(a.entries.size(), 3u);
  EXPECT_EQ(a.entries[0].name, "abc");
  EXPECT_EQ(a.entries[1].name, "SIXTEENCHARSLONG");
  EXPECT_EQ(a.entries[2].name, "caf\u00E9");
  EXPECT_TRUE(a.read("ABC"));
  EXPECT_TRUE(a.read("sixteencharslong"));
  EXPECT_TRUE(a.read("CAF\u00E9"));
  // Case folding covers ASCII only, so É does not find é. abcx fails because names must match
  // whole.
  EXPECT_FALSE(a.read("CAF\u00C9"));
  EXPECT_FALSE(a.read("abcx"));
}

// An archive the game cannot use is refused when it is opened, with the file
// and the reason: an index cut short, or a data file that is missing, not a
// regular file (entries read from a pipe or a device would wait or be
// wrong), shorter than the offsets its index gives, longer than 32-bit
// offsets and sizes reach, or giving an entry more bytes than any of the
// game's files holds (sparse files: nothing is read).
TEST(Archive, OpenFailuresSayWhichFileAndWhy) {
  namespace fs = std::filesystem;
  enum class Data { File, None, Folder, Pipe, LinkToPipe, LinkToDevice };
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::uint32_t>> records;
    std::size_t cut;  // bytes cut off the index's end
    Data data;        // a.IMG; a file of 10 bytes
    const char* error;
    std::uint64_t index_size = 0;  // the index made (sparse) this large; 0: as written
    std::uint64_t data_size = 0;   // the data file made (sparse) this large; 0: as written
  };
  // The limits, as the messages show: an index at kMaxArchiveIndexBytes opens and one byte more
  // fails. The data file holds at most 4294967295 bytes, and an entry at most 1073741824, since
  // one byte more reports 1073741825.
  const Case cases[] = {
      {"empty index of two bytes", {}, 0, Data::File, ""},
      {"index one byte short of its count", {{"n0", 0}, {"n1", 0}, {"n2", 0}}, 1, Data::File,
       "a.IND: shorter than its count of entries says"},
      {"index of one byte", {}, 1, Data::File, "a.IND: shorter than its count of entries says"},
      {"an empty entry at the data's end", {{"n0", 0}, {"n1", 10}}, 0, Data::File, ""},
      {"an entry past the data's end", {{"n0", 0}, {"n1", 11}, {"n2", 4}}, 0, Data::File,
       "a.IMG: 10 bytes, shorter than its index says (an entry begins at byte 11)"},
      {"the largest offset", {{"n0", 0xFFFFFFFF}}, 0, Data::File,
       "a.IMG: 10 bytes, shorter than its index says (an entry begins at byte 4294967295)"},
      {"no data file", {{"n0", 0}}, 0, Data::None, "a.IMG: No such file or directory"},
      {"a folder for the data file", {{"n0", 0}}, 0, Data::Folder, "a.IMG: Is a directory"},
      {"a named pipe for the data file", {{"n0", 0}}, 0, Data::Pipe, "a.IMG: not a regular file"},
      {"a link to a named pipe", {{"n0", 0}}, 0, Data::LinkToPipe, "a.IMG: not a regular file"},
      {"a link to a device", {}, 0, Data::LinkToDevice, "a.IMG: not a regular file"},
      {"an index larger than 65535 records take", {{"n0", 0}}, 0, Data::File, "a.IND: too large: 2097153 bytes",
       kMaxArchiveIndexBytes + 1},
      {"an index as large as may be", {{"n0", 0}}, 0, Data::File, "", kMaxArchiveIndexBytes},
      {"a data file as long as offsets reach", {{"n0", 0}, {"n1", 8}}, 0, Data::File,
       "a.IMG: the entry n1 is too large: 4294967287 bytes", 0, kMaxArchiveDataBytes},
      {"a data file longer than offsets reach", {{"n0", 0}}, 0, Data::File,
       "a.IMG: too large: 4294967296 bytes; an archive's data file holds at most 4294967295 bytes", 0,
       kMaxArchiveDataBytes + 1},
      {"a data file of 64 GiB", {{"n0", 0}}, 0, Data::File,
       "a.IMG: too large: 68719476736 bytes; an archive's data file holds at most 4294967295 bytes", 0,
       std::uint64_t{64} << 30},
      {"an entry as large as may be", {{"n0", 0}, {"n1", 10}}, 0, Data::File, "", 0, kMaxArchiveEntryBytes + 10},
      {"an entry a byte larger", {{"n0", 0}, {"n1", 9}}, 0, Data::File, "a.IMG: the entry n1 is too large: 1073741825 bytes",
       0, kMaxArchiveEntryBytes + 10},
  };
  std::string skipped;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // Every case writes 10 data bytes. An offset above 10 overruns them, while an entry starting
    // at 10 is an empty one at the end.
    write_raw_archive(dir, c.records, 10, c.cut);
    // Growing a file with resize_file leaves it sparse, so the large cases take no disk space.
    if (c.index_size != 0) fs::resize_file(dir.sub("a.IND"), c.index_size);
    const std::string data = dir.sub("a.IMG");
    if (c.data_size != 0) fs::resize_file(data, c.data_size);
    // Each case other than a plain file replaces a.IMG with nothing, a folder, a pipe or a link.
    if (c.data != Data::File) fs::remove(data);
    if (c.data == Data::Folder) fs::create_directory(data);
    if (c.data == Data::Pipe) {
      ASSERT_EQ(::mkfifo(data.c_str(), 0644), 0);
    }
    if (c.data == Data::LinkToPipe) {
      ASSERT_EQ(::mkfifo(dir.sub("pipe").c_str(), 0644), 0);
      fs::create_symlink("pipe", data);
    }
    if (c.data == Data::LinkToDevice) {
      // When the device node cannot be made, the case is recorded and skipped, and the skip is
      // reported only after the other cases have run.
      if (std::string why = test::make_char_device(dir.sub("zero"), test::CharDevice::Zero); !why.empty()) {
        skipped += std::string(c.what) + ": " + why + "\n";
        continue;
      }
      fs::create_symlink("zero", data);
    }
    Archive a;
    const ArchiveOpenResult opened = a.open(dir.path(), "a");
    EXPECT_EQ(opened.error, c.error);
    // The result converts to true exactly when the error text is empty.
    EXPECT_EQ(static_cast<bool>(opened), *c.error == '\0');
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST(Archive, MissingIndexFails) {
  TempDir dir;
  test::write_file(dir.sub("a.IMG"), {1});
  Archive a;
  EXPECT_FALSE(a.open(dir.path(), "a"));
  // The error names the index file and the system's reason.
  EXPECT_EQ(a.open(dir.path(), "a").error, "a.IND: No such file or directory");
}

TEST(Archive, FirstOfTwoEqualNamesWins) {
  TempDir dir;
  test::write_archive(dir.sub("x"), {{"same", {1}}, {"SAME", {2, 2}}});
  Archive a;
  ASSERT_TRUE(a.open(dir.path(), "x"));
  // Both names match Same ignoring case, and the first record wins.
  auto bytes = a.read("Same");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes->begin(), bytes->end()), std::vector<std::uint8_t>{1});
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

// A file of the folder larger than the reader's limit is not read; an
// archive's entry is read as its index gives it.
TEST(FileSource, ArchiveFirstThenTheFolderIgnoringCase) {
  TempDir dir;
  const std::vector<std::uint8_t> seventeen(17, 5);
  test::write_archive(dir.sub("x"), {{"both.txt", {1}}, {"archive.txt", {2}}, {"long.txt", seventeen}});
  test::write_file(dir.sub("Both.TXT"), {3});
  test::write_file(dir.sub("Folder.Txt"), {4});
  test::write_file(dir.sub("big.txt"), seventeen);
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
      {"a file over the limit", {archive, dir.path()}, "big.txt", std::nullopt},
      {"an entry over the limit", {archive, dir.path()}, "long.txt", seventeen},
  };
  for (const Case& c : cases) {
    // 16 is the byte limit for files read from the folder. Archive entries are returned whatever
    // their size, as the 17-byte long.txt shows.
    const std::optional<ByteBuffer> read = c.source.read(c.name, 16);
    // Copied into a plain vector so the optional can be compared with EXPECT_EQ.
    const Found found = read ? Found(std::in_place, read->begin(), read->end()) : std::nullopt;
    EXPECT_EQ(found, c.bytes) << c.what;
  }
}

}  // namespace
}  // namespace torvane
