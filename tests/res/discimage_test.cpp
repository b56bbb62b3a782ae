/*
 * Tests the reader that unpacks an ISO 9660 CD image's Data folder into a disc folder. It covers
 * how primary and Joliet names are decoded and screened, how sectors are read from plain 2048-byte
 * images and from raw 2352-byte sectors, and the bounds put on extents, directory sizes and total
 * bytes written. The fixture writes each image to x.iso, calls unpack_disc_once and captures
 * stderr; an empty message means success. The in-memory tests set image.writer to a DiscWriter
 * that records writes or fails them. The last tests check the reader against images made by
 * xorriso and genisoimage, against osirrox's extraction, and against bchunk.
 */
#include "res/discimage.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <span>

#include "support/bytes.h"
#include "support/process.h"
#include "support/iso_builder.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using test::IsoExtent;
using test::IsoImage;
using test::iso_record;
using test::TreeSnapshot;
using test::ucs2be;
using Records = test::IsoRecords;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Expected trees: a null text is a folder.
TreeSnapshot tree(std::initializer_list<std::pair<std::string, const char*>> entries) {
  TreeSnapshot out;
  for (const auto& [path, text] : entries) {
    if (text) out[path] = bytes_of(text);
    else out[path] = std::nullopt;
  }
  return out;
}

// Joliet names are held in UCS-2 big-endian, so the same text gives different record bytes
// depending on which descriptor the record belongs to.
std::string name_bytes(std::string_view name, bool joliet) { return joliet ? ucs2be(name) : std::string(name); }

// Puts the text into the image as file data and returns a file record, with the directory flag
// false, that points at that data with the text's exact length.
std::vector<std::uint8_t> file_record(IsoImage& image, std::string_view name, std::string_view text,
                                      bool joliet = true) {
  std::uint32_t at = image.add(bytes_of(text));
  return iso_record(at, static_cast<std::uint32_t>(text.size()), false, name_bytes(name, joliet));
}

// message is what unpack_disc_once returns, empty on success; err is everything written to stderr
// during the call.
struct Unpack {
  std::string message;
  std::string err;
};

class DiscUnpackTest : public ::testing::Test {
 protected:
  std::string image_path() const { return dir_.sub("x.iso"); }
  std::string disc() const { return dir_.sub("disc"); }

  Unpack unpack(const std::vector<std::uint8_t>& image) {
    test::write_file(image_path(), image);
    return unpack_path(image_path());
  }
  Unpack unpack_path(const std::string& path) {
    ::testing::internal::CaptureStderr();
    Unpack out;
    out.message = unpack_disc_once(path, disc());
    // Success prints two progress lines here, and HandMadeImages compares them exactly, including
    // the count of files.
    out.err = ::testing::internal::GetCapturedStderr();
    return out;
  }
  // Everything in the test folder besides the image and the disc folder.
  std::vector<std::string> strays() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      std::string name = e.path().filename().string();
      if (name != "x.iso" && name != "disc") out.push_back(name);
    }
    return out;
  }
  // Each placeholder is replaced at its first occurrence only. "{image size}" is taken from the
  // x.iso just written, so the shared-extent case can quote the real size.
  std::string expand(std::string text) const {
    std::error_code ec;
    const std::string size = std::to_string(fs::file_size(image_path(), ec));
    for (auto [key, value] :
         {std::pair<std::string, std::string>{"{image}", image_path()}, {"{disc}", disc()}, {"{image size}", size}}) {
      if (auto at = text.find(key); at != std::string::npos) text.replace(at, key.size(), value);
    }
    return text;
  }

  // Holds x.iso and the disc folder; strays() treats anything else left in it as something the
  // unpack forgot to clean up.
  test::TempDir dir_;
};

// --- names ---

TEST(IsoEntryName, DecodesPrimaryAndJolietNames) {
  struct Case {
    std::string bytes;
    bool joliet;
    std::string expected;
  } cases[] = {
      {"SPEL.DAT;1", false, "SPEL.DAT"},
      {"README.;1", false, "README"},
      {"DOTS..;1", false, "DOTS."},
      {"MENUDATA", false, "MENUDATA"},
      {"A;1;2", false, "A"},
      {"CAF\xC9.TXT;1", false, "CAF\u00C9.TXT"},
      {ucs2be("Long Mixed Case Name.txt"), true, "Long Mixed Case Name.txt"},
      {ucs2be("caf\u00E9;1"), true, "caf\u00E9"},
      {ucs2be("\u0100x\u20AC.dat"), true, "_x_.dat"},
      {ucs2be("readme."), true, "readme"},
      {std::string("\0A\0", 3), true, "A"},  // an odd trailing byte is ignored
      {std::string("\0.\0.\0\0", 6), true, std::string("..\0", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // The extent 30 and size 5 are filler; only the name bytes in the record matter here.
    auto record = iso_record(30, 5, false, c.bytes);
    EXPECT_EQ(iso_entry_name(record, c.joliet), c.expected);
  }
}

TEST(IsoEntryName, NameLongerThanRecordIsCut) {
  // A record has 33 fixed bytes before its name, so cutting it to 36 bytes leaves "ABC". At 20
  // bytes not even the fixed part remains, and the name is empty.
  auto record = iso_record(30, 5, false, "ABCDEFGH");
  record.resize(33 + 3);
  EXPECT_EQ(iso_entry_name(record, false), "ABC");
  record.resize(20);
  EXPECT_EQ(iso_entry_name(record, false), "");
}

// Refused names are those that are empty, "." or "..", contain a path separator, contain a NUL, or
// contain a control character; DEL (0x7F) and the C1 character U+0085 count as control characters.
TEST(IsoEntryName, OnlyPlainNamesAreSafe) {
  for (std::string name : {"spel.dat", "Long Name.txt", "caf\u00E9", "...x", "_"})
    EXPECT_TRUE(is_safe_entry_name(name)) << name;
  for (std::string name : {std::string(), std::string("."), std::string(".."), std::string("a/b"), std::string("a\\b"),
                           std::string("..\0", 3), std::string("a\x01"), std::string("\x7F"), std::string("x\u0085")})
    EXPECT_FALSE(is_safe_entry_name(name)) << name;
}

// --- sectors and extents ---

// Counts the reads that reach the bytes.
class CountingSource : public SectorSource {
 public:
  // Wraps the bytes in a memory source and counts every read_at call, so a test can show that a
  // refused extent was never read.
  explicit CountingSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    ++reads;
    return test::memory_source(bytes_)->read_at(offset, out);
  }
  std::uint64_t size() const override { return bytes_.size(); }
  int reads = 0;

 private:
  std::vector<std::uint8_t> bytes_;
};

// Byte i of the output is sector * 7 + i % 251, cut to 8 bits. For example byte 2048 is 7 + 40 =
// 47, so a read that lands in the wrong sector or at the wrong offset shows up as a mismatch.
std::vector<std::uint8_t> numbered_sectors(std::size_t count) {
  std::vector<std::uint8_t> out(count * kDiscSectorBytes);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i / kDiscSectorBytes * 7 + i % 251);
  return out;
}

TEST(ReadDiscSector, RawSectorsOfBothModesGiveTheUserData) {
  auto plain = numbered_sectors(3);
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    // Each 2048-byte sector is wrapped as a raw sector of the given mode; open_disc_image must
    // notice this and set raw.
    auto raw = test::to_raw_sectors(plain, mode);
    DiscImage image = open_disc_image(test::memory_source(raw));
    EXPECT_TRUE(image.raw);
    std::array<std::uint8_t, kDiscSectorBytes> sector{};
    for (std::uint32_t s = 0; s < 3; ++s) {
      ASSERT_TRUE(read_disc_sector(image, s, sector));
      EXPECT_TRUE(std::equal(sector.begin(), sector.end(), plain.begin() + s * kDiscSectorBytes));
    }
    // Only three sectors exist, so sector 3 is past the end.
    EXPECT_FALSE(read_disc_sector(image, 3, sector));
  }
}

TEST(ReadDiscSector, RawSectorWithoutSyncReadsAsZeros) {
  auto plain = numbered_sectors(40);
  auto raw = test::to_raw_sectors(plain, 1);
  // Byte 3 lies inside the sync pattern that opens a raw sector. The sector is then read as all
  // zeros rather than failing, and the array is first filled with 9s to prove that the zeros were
  // written.
  for (std::size_t broken : {1, 33}) raw[broken * kRawSectorBytes + 3] = 0;  // break these sectors' sync
  DiscImage image = open_disc_image(test::memory_source(raw));
  std::array<std::uint8_t, kDiscSectorBytes> sector{};
  sector.fill(9);
  ASSERT_TRUE(read_disc_sector(image, 1, sector));
  EXPECT_EQ(std::count(sector.begin(), sector.end(), 0), static_cast<long>(kDiscSectorBytes));

  // The whole 40-sector extent still reads; only the two broken sectors turn into zeros in the
  // result.
  auto extent = read_disc_extent(image, 0, 40 * 2048);
  ASSERT_TRUE(extent);
  for (std::size_t broken : {1, 33}) std::fill_n(plain.begin() + broken * 2048, 2048, 0);
  EXPECT_EQ(*extent, plain);
}

TEST(ReadDiscSector, PlainImageIsNotRaw) {
  // One plain sector, and three bytes that are shorter than any raw sector, must both be taken as
  // plain.
  for (auto bytes : {numbered_sectors(1), std::vector<std::uint8_t>{0, 0xFF, 0xFF}}) {
    DiscImage image = open_disc_image(test::memory_source(bytes));
    EXPECT_FALSE(image.raw);
  }
}

TEST(ReadDiscExtent, ReadsExactlyTheSizeAcrossSectors) {
  // Long enough for several reads of raw sectors.
  auto plain = numbered_sectors(80);
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    auto bytes = mode ? test::to_raw_sectors(plain, mode) : plain;
    DiscImage image = open_disc_image(test::memory_source(bytes));
    // The sizes cover zero, a single byte, exactly one sector, one byte past it, spans of several
    // sectors, one that takes several raw reads, and everything from sector 1 to the end of sector
    // 79. Each read must return exactly size bytes, starting with plain sector 1.
    for (std::uint32_t size : {0u, 1u, 2048u, 2049u, 5000u, 6144u, 70u * 2048 + 5, 79u * 2048}) {
      auto got = read_disc_extent(image, 1, size);
      ASSERT_TRUE(got) << size;
      EXPECT_EQ(*got, std::vector<std::uint8_t>(plain.begin() + 2048, plain.begin() + 2048 + size)) << size;
    }
  }
}

TEST(ReadDiscExtent, ExtentPastTheEndFailsWithoutReading) {
  struct Case {
    std::uint32_t first;
    std::uint32_t size;
  } cases[] = {{3, 2049}, {4, 1}, {0, 0xFFFFFFF0u}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 1}};
  for (bool raw : {false, true}) {
    auto plain = numbered_sectors(4);
    auto source = std::make_unique<CountingSource>(raw ? test::to_raw_sectors(plain, 1) : plain);
    CountingSource* counter = source.get();
    DiscImage image = open_disc_image(std::move(source));
    // Opening the image is done before the count is reset, so only reads made by read_disc_extent
    // are counted.
    counter->reads = 0;
    for (const auto& c : cases) EXPECT_FALSE(read_disc_extent(image, c.first, c.size)) << c.first << " " << c.size;
    EXPECT_EQ(counter->reads, 0);
  }
}

// A directory larger than any CD's is not read, also where the image has
// room for it (a sparse one of 64 GiB held a size field of 4 GiB).
TEST(ReadDiscExtent, ADirectoryLargerThanAnyIsNotRead) {
  // Claims 64 GiB of zeros, so the image is large enough for any directory size; only the
  // kMaxDiscDirectoryBytes cap can refuse the read.
  class ZerosSource : public SectorSource {
   public:
    bool read_at(std::uint64_t, std::span<std::uint8_t> out) override {
      ++reads;
      std::fill(out.begin(), out.end(), 0);
      return true;
    }
    std::uint64_t size() const override { return std::uint64_t{64} << 30; }
    int reads = 0;
  };
  auto source = std::make_unique<ZerosSource>();
  ZerosSource* counter = source.get();
  DiscImage image = open_disc_image(std::move(source));
  counter->reads = 0;
  for (std::uint32_t size : {kMaxDiscDirectoryBytes + 1, 0xFFFFFFFFu}) {
    EXPECT_FALSE(read_disc_extent(image, 16, size)) << size;
  }
  EXPECT_EQ(counter->reads, 0);
  // A directory exactly at the cap is still read, and it returns exactly that many bytes.
  const auto largest = read_disc_extent(image, 16, kMaxDiscDirectoryBytes);
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->size(), kMaxDiscDirectoryBytes);
}

// --- whole unpacks of hand-made images ---

struct UnpackCase {
  const char* what;
  // Builds the image bytes when the case runs, so each case starts from a fresh image.
  std::function<std::vector<std::uint8_t>()> image;
  std::string message;  // "{image}" and "{disc}" stand for the paths; empty for success
  TreeSnapshot tree;    // the disc folder after a success
};

// autorun.inf lies outside Data and must not appear after unpacking, because only Data's contents
// go into the disc folder.
std::vector<test::IsoNode> small_game() {
  return {test::iso_dir("Data", {test::iso_file("spel.dat", "spel"), test::iso_file("Long Mixed Case Name.txt", "long"),
                                 test::iso_dir("MenuData", {test::iso_file("MenuRcs.IND", "ind")}),
                                 test::iso_dir("Empty", {})}),
          test::iso_file("autorun.inf", "x")};
}

// Three entries hold bytes, so a successful unpack reports "unpacked 3 files".
const TreeSnapshot kSmallGame = tree({{"spel.dat", "spel"},
                                      {"Long Mixed Case Name.txt", "long"},
                                      {"MenuData", nullptr},
                                      {"MenuData/MenuRcs.IND", "ind"},
                                      {"Empty", nullptr}});

// The same under its primary names.
const TreeSnapshot kSmallGamePrimary = tree({{"SPEL.DAT", "spel"},
                                             {"LONG MIXED CASE NAME.TXT", "long"},
                                             {"MENUDATA", nullptr},
                                             {"MENUDATA/MENURCS.IND", "ind"},
                                             {"EMPTY", nullptr}});

std::vector<UnpackCase> unpack_cases() {
  using test::iso_dir;
  using test::iso_file;
  return {
      {"Joliet names win over primary names", [] { return test::build_iso(small_game()); }, "", kSmallGame},
      {"Joliet descriptor first",
       [] { return test::build_iso(small_game(), {.primary = true, .joliet = true, .joliet_first = true}); }, "",
       kSmallGame},
      {"primary names only",
       [] {
         // The third argument sets the primary name bytes. They decode as in the name tests:
         // "README.;1" becomes README, and "CAF\xC9;1" becomes CAFÉ.
         return test::build_iso({iso_dir("DATA", {iso_file("readme", "r", "README.;1"), iso_file("SPEL.DAT", "s"),
                                                  iso_file("caf\u00E9", "c", "CAF\xC9;1")})},
                                {.primary = true, .joliet = false});
       },
       "", tree({{"README", "r"}, {"SPEL.DAT", "s"}, {"CAF\u00C9", "c"}})},
      {"Joliet character above U+00FF",
       [] { return test::build_iso({iso_dir("data", {iso_file("\u0141odz\u00E9.txt", "l")})}); }, "",
       tree({{"_odz\u00E9.txt", "l"}})},
      {"supplementary descriptor without Joliet is passed over",
       [] {
         auto bytes = test::build_iso(small_game());
         // Make the Joliet descriptor (sector 17) an unknown supplementary one.
         bytes[17 * 2048 + 90] = 'F';
         // Once the descriptor is no longer recognized as Joliet, the primary, upper-case names
         // are used.
         return bytes;
       },
       "", kSmallGamePrimary},
      {"descriptor scan stops at a sector without CD001",
       [] {
         // primary (16), nothing (17), Joliet (18), terminator (19)
         auto bytes = test::build_iso(small_game());
         auto sector = [&](int n) { return bytes.begin() + n * 2048; };
         // Sector 18 is copied to 19 before 17 is copied to 18, so no sector is overwritten before
         // it has been copied. The Joliet descriptor then sits behind an empty sector 17 that the
         // scan stops at.
         std::copy(sector(18), sector(19), sector(19));
         std::copy(sector(17), sector(18), sector(18));
         std::fill(sector(17), sector(18), 0);
         return bytes;
       },
       "", kSmallGamePrimary},
      {"zero length byte before the end of a sector",
       [] {
         return test::iso_with_data([](IsoImage& image) {
           Records records = {file_record(image, "a", "A")};
           // Pad the first sector with records that leave a gap at its end,
           // then continue in the next sector.
           for (int i = 0; i < 54; ++i) records.push_back(file_record(image, "f" + std::to_string(i), "F"));
           // All 56 files are expected, so after the gap at the end of a sector the walk must go
           // on in the next sector rather than stop.
           records.push_back(file_record(image, "last", "L"));
           return records;
         });
       },
       "", [] {
         TreeSnapshot t = tree({{"a", "A"}, {"last", "L"}});
         for (int i = 0; i < 54; ++i) t["f" + std::to_string(i)] = bytes_of("F");
         return t;
       }()},
      {"no ISO 9660 descriptor", [] { return numbered_sectors(40); }, "{image}: not an ISO 9660 CD image", {}},
      {"file shorter than the descriptors", [] { return bytes_of("short"); }, "{image}: not an ISO 9660 CD image",
       {}},
      {"a file called Data is no Data folder",
       [] { return test::build_iso({iso_file("Data", "not a folder"), iso_dir("Other", {})}); },
       "{image}: no Data folder (is this the Torvane CD?)", {}},
      {"file extent beyond the image",
       [] {
         return test::iso_with_data([](IsoImage& image) {
           // ok.txt can be read, but the second record's extent lies far past the image. The whole
           // unpack fails, and no disc folder is left behind.
           return Records{file_record(image, "ok.txt", "fine"), iso_record(5000, 10, false, ucs2be("far.dat"))};
         });
       },
       "cannot unpack far.dat into {disc}: it lies past the end of the image", {}},
      {"a 0xFFFFFFF0-byte file",
       [] { return test::iso_with_data([](IsoImage&) { return Records{iso_record(21, 0xFFFFFFF0u, false, ucs2be("huge"))}; }); },
       "cannot unpack huge into {disc}: too large: 4294967280 bytes; the game reads no file larger than 1073741824 "
       "bytes",
       {}},
      {"forty file records sharing one 256 KB extent: the second passes the image's size",
       [] {
         return test::iso_with_data([](IsoImage& image) {
           // All 40 records share one 256 KiB extent. The first copy fits within the image's size,
           // but adding the second goes past it, so copy01 is the one named.
           const std::uint32_t shared = image.add(std::vector<std::uint8_t>(256 * 1024, 1));
           Records records;
           for (int i = 0; i < 40; ++i) {
             records.push_back(iso_record(shared, 256 * 1024, false, ucs2be(fmt::format("copy{:02}", i))));
           }
           return records;
         });
       },
       "cannot unpack copy01 into {disc}: the files come to more than the image's own {image size} bytes", {}},
      {"file extent beyond the image in a subfolder",
       [] {
         return test::iso_with_data([](IsoImage& image) {
           IsoExtent sub = image.add_directory({iso_record(5000, 10, false, ucs2be("far.dat"))});
           // The same failure one level down: the message names the subfolder's path.
           return Records{iso_record(sub.extent, sub.size, true, ucs2be("Sub"))};
         });
       },
       "cannot unpack far.dat into {disc}/Sub: it lies past the end of the image", {}},
      {"root extent beyond the image",
       [] {
         IsoImage image;
         // The primary descriptor's root extent is at sector 900, outside the small image, so even
         // the root cannot be read.
         image.set_descriptor(0, test::iso_descriptor(test::IsoDescriptor::Primary, {900, 2048}));
         return image.bytes();
       },
       "cannot read {image}", {}},
      {"Data extent beyond the image",
       [] {
         IsoImage image;
         // The root can be read, but its DATA record points at sector 900, past the end.
         IsoExtent root = image.add_directory({iso_record(900, 2048, true, "DATA")});
         image.set_descriptor(0, test::iso_descriptor(test::IsoDescriptor::Primary, root));
         return image.bytes();
       },
       "cannot read the disc's directories", {}},
      {"record runs past the directory's data",
       [] {
         // The directory's size ends 20 bytes into its fourth record (after
         // its own, its parent's and a's).
         return test::iso_with_data(
             [](IsoImage& image) {
               // The size 34 + 34 + 36 + 20 covers the root's own record (34 bytes), its parent's
               // (34) and a's (33 + 2 name bytes, padded to 36), then 20 bytes of the next record,
               // which is longer than that.
               return Records{file_record(image, "a", "A"), iso_record(21, 1, false, ucs2be("runs past"))};
             },
             true, 34 + 34 + 36 + 20);
       },
       "cannot read the disc's directories", {}},
      {"root record shorter than 33 bytes",
       [] {
         // Filler records up to offset 2020, then a Data record of which
         // only 28 bytes are left in the root's data.
         std::vector<std::uint8_t> root;
         while (root.size() < 2020) {
           // Seven fillers of 255 bytes make 1785, and one of 235 reaches 2020. That leaves 28
           // bytes of the 2048-byte root, fewer than the 33 a record needs.
           auto length = static_cast<std::uint8_t>(std::min<std::size_t>(255, 2020 - root.size()));
           auto filler = iso_record(0, 0, false, "A", length);
           filler.resize(length, 0);
           root.insert(root.end(), filler.begin(), filler.end());
         }
         auto tail = iso_record(21, 2048, true, "DATA");
         root.insert(root.end(), tail.begin(), tail.begin() + 28);
         IsoImage image;
         std::uint32_t at = image.add(root);
         image.add(std::vector<std::uint8_t>(2048, 0));
         image.set_descriptor(0, test::iso_descriptor(test::IsoDescriptor::Primary, {at, 2048}));
         return image.bytes();
       },
       "cannot read the disc's directories", {}},
  };
}

// For each case the disc folder is removed first. On success the tree must match and stderr must
// report the number of entries that hold bytes. On failure the disc folder must not exist. In
// every case nothing else may be left in the test folder.
TEST_F(DiscUnpackTest, HandMadeImages) {
  auto cases = unpack_cases();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(disc());
    Unpack got = unpack(c.image());
    EXPECT_EQ(got.message, expand(c.message));
    EXPECT_EQ(strays(), std::vector<std::string>{});
    if (c.message.empty()) {
      EXPECT_EQ(test::read_tree(disc()), c.tree);
      EXPECT_EQ(got.err, fmt::format("unpacking {} into {} (once)\nunpacked {} files\n", image_path(), disc(),
                                     std::count_if(c.tree.begin(), c.tree.end(), [](auto& e) { return e.second.has_value(); })));
    } else {
      EXPECT_FALSE(fs::exists(disc()));
    }
  }
}

// Hostile images: nothing lands outside the disc folder, loops end, and only
// the plain names are written.
TEST_F(DiscUnpackTest, HostileImagesStayInsideTheTarget) {
  struct Case {
    const char* what;
    bool joliet;
    std::function<Records(IsoImage&)> records;
    TreeSnapshot tree;
  } cases[] = {
      {"names that escape or hold control characters", true,
       [](IsoImage& image) {
         // Only "ok" is written. The others decode to names the safety check refuses: "..\0" keeps
         // its NUL, ";1" loses its version and becomes empty, and the rest hold separators, dots
         // or a control character.
         return Records{file_record(image, std::string("..\0", 3), "dotdot"),
                        file_record(image, "a/b", "slash"),
                        file_record(image, "a\\b", "backslash"),
                        file_record(image, ".", "dot"),
                        file_record(image, "...", "three dots"),
                        file_record(image, "bell\x07", "bell"),
                        file_record(image, ";1", "version only"),
                        file_record(image, "ok", "ok")};
       },
       tree({{"ok", "ok"}})},
      {"primary names with a NUL", false,
       [](IsoImage& image) {
         return Records{file_record(image, std::string("..\0;1", 5), "x", false),
                        file_record(image, std::string("A\0B;1", 5), "x", false), file_record(image, "OK;1", "ok", false)};
       },
       tree({{"OK", "ok"}})},
      {"folders pointing back at the root, at Data and at themselves", true,
       [](IsoImage& image) {
         // The file added next takes one sector, so the folder's directory lands right after it;
         // the check below confirms that guess, which makes "again" point at its own folder.
         std::uint32_t self = image.sectors() + 1;  // the folder "loop" added next, after its file
         Records loop = {file_record(image, "in loop", "l")};
         loop.push_back(iso_record(self, 2048, true, ucs2be("again")));
         IsoExtent looped = image.add_directory(loop);
         EXPECT_EQ(looped.extent, self);
         // The expected tree keeps "loop" once, with its file. "root", "loop twice" and
         // "loop/again" are all left out, so each of these cycles ends.
         return Records{iso_record(test::kIsoRootSector, 2048, true, ucs2be("root")),
                        iso_record(looped.extent, looped.size, true, ucs2be("loop")),
                        iso_record(looped.extent, looped.size, true, ucs2be("loop twice")),
                        file_record(image, "spel.dat", "s")};
       },
       tree({{"loop", nullptr}, {"loop/in loop", "l"}, {"spel.dat", "s"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(disc());
    Unpack got = unpack(test::iso_with_data(c.records, c.joliet));
    EXPECT_EQ(got.message, "");
    EXPECT_EQ(strays(), std::vector<std::string>{});
    EXPECT_EQ(test::read_tree(disc()), c.tree);
  }
}

TEST_F(DiscUnpackTest, DepthIsCappedAt32Levels) {
  // Data/d/d/d/... 40 levels deep, each level with a file.
  test::IsoNode deepest = test::iso_dir("d", {test::iso_file("f", "x")});
  // Each pass wraps the previous folder in one more "d", giving 40 levels of d below Data, each
  // level with its own f.
  for (int level = 0; level < 39; ++level) deepest = test::iso_dir("d", {test::iso_file("f", "x"), deepest});
  Unpack got = unpack(test::build_iso({test::iso_dir("Data", {test::iso_file("f", "x"), deepest})}));
  EXPECT_EQ(got.message, "");
  std::string path = disc();
  // Data's own f is level 0. An f is expected at every level up to kMaxDiscDepth, and the next
  // level's folder must not exist. With the cap of 32 in the test's name, that is 33 files.
  for (int level = 0; level <= kMaxDiscDepth; ++level, path += "/d") EXPECT_TRUE(fs::exists(path + "/f")) << level;
  EXPECT_FALSE(fs::exists(path));
  EXPECT_NE(got.err.find(fmt::format("unpacked {} files\n", kMaxDiscDepth + 1)), std::string::npos);
}

TEST_F(DiscUnpackTest, UnpackedFolderIsNotUnpackedAgain) {
  for (const char* spelling : {"spel.dat", "SPEL.DAT"}) {
    fs::remove_all(disc());
    // Once the disc folder holds spel.dat in either spelling, unpacking must report success and
    // print nothing, even though gone.iso does not exist.
    test::write_text(disc() + "/" + spelling, "here");
    Unpack got = unpack_path(dir_.sub("gone.iso"));
    EXPECT_EQ(got.message, "");
    EXPECT_EQ(got.err, "");
  }
}

TEST_F(DiscUnpackTest, MissingImage) {
  Unpack got = unpack_path(dir_.sub("gone.iso"));
  // The reason after the path is the system's error text; a directory is refused the same way.
  EXPECT_EQ(got.message, "cannot open " + dir_.sub("gone.iso") + ": No such file or directory");
  EXPECT_EQ(unpack_path(dir_.path()).message, "cannot open " + dir_.path() + ": Is a directory");
  ASSERT_EQ(::mkfifo(dir_.sub("pipe.iso").c_str(), 0644), 0);
  // A FIFO is refused as not a regular file.
  EXPECT_EQ(unpack_path(dir_.sub("pipe.iso")).message, "cannot open " + dir_.sub("pipe.iso") + ": not a regular file");
}

TEST_F(DiscUnpackTest, FailedUnpackLeavesNothingAndTheNextOneStartsOver) {
  auto broken = test::iso_with_data([](IsoImage& image) {
    return Records{file_record(image, "spel.dat", "s"), iso_record(5000, 10, false, ucs2be("zz"))};
  });
  // spel.dat had already been written when zz failed, yet neither the disc folder nor any
  // temporary folder may remain.
  EXPECT_EQ(unpack(broken).message, "cannot unpack zz into " + disc() + ": it lies past the end of the image");
  EXPECT_FALSE(fs::exists(disc()));
  EXPECT_EQ(strays(), std::vector<std::string>{});

  // Leftovers of an interrupted run: a disc folder without spel.dat and the
  // temporary folder.
  test::write_text(disc() + "/old.txt", "old");
  test::write_text(disc() + ".unpacking/spel.dat", "half");
  // The disc folder has no spel.dat, so it counts as unfinished. old.txt and the leftover
  // disc.unpacking must both be gone after the new unpack.
  Unpack got = unpack(test::build_iso(small_game()));
  EXPECT_EQ(got.message, "");
  EXPECT_EQ(test::read_tree(disc()), kSmallGame);
  EXPECT_EQ(strays(), std::vector<std::string>{});
}

// --- the reader over an in-memory image, writing through a recording writer ---

class RecordingWriter : public DiscWriter {
 public:
  // Appends to its file in the writer's map.
  class File : public DiscFile {
   public:
    explicit File(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    std::string append(Bytes bytes) override {
      bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
      return {};
    }
    std::string finish() override { return {}; }

   private:
    std::vector<std::uint8_t>& bytes_;
  };

  void make_folder(const std::string& path) override { folders.push_back(path); }
  // Clears any earlier content under the path, so each created file records only the bytes
  // appended after creation.
  std::unique_ptr<DiscFile> create_file(const std::string& path, std::string&) override {
    files[path].clear();
    return std::make_unique<File>(files[path]);
  }
  // Erasing the entry lets a test see that a failed file was taken away again.
  void remove_file(const std::string& path) override { files.erase(path); }
  std::vector<std::string> folders;
  std::map<std::string, std::vector<std::uint8_t>> files;
};

TEST(DiscImageInMemory, WalksThroughTheWriter) {
  auto bytes = test::build_iso(small_game());
  DiscImage image = open_disc_image(test::memory_source(bytes));
  RecordingWriter writer;
  image.writer = &writer;
  IsoDirectory data;
  // Locates Data and decides which descriptor's names are used; an empty string means success.
  ASSERT_EQ(find_data_folder(image, "mem", data), "");
  EXPECT_TRUE(image.joliet);
  std::uint64_t count = 0;
  ASSERT_EQ(unpack_iso_dir(image, data.extent, data.size, "t", count), "");
  EXPECT_EQ(count, 3u);
  // The target folder is made first, then each subfolder in record order, including the empty one.
  EXPECT_EQ(writer.folders, (std::vector<std::string>{"t", "t/MenuData", "t/Empty"}));
  EXPECT_EQ(writer.files["t/MenuData/MenuRcs.IND"], bytes_of("ind"));
}

TEST(DiscImageInMemory, WriteFailureNamesTheFileTheFolderAndTheReason) {
  // A file that cannot be created, written or finished.
  class FailingFile : public DiscFile {
   public:
    FailingFile(bool append_fails, bool finish_fails) : append_fails_(append_fails), finish_fails_(finish_fails) {}
    std::string append(Bytes) override { return append_fails_ ? "No space left on device" : ""; }
    std::string finish() override { return finish_fails_ ? "Input/output error" : ""; }

   private:
    bool append_fails_, finish_fails_;
  };
  class FailingWriter : public RecordingWriter {
   public:
    int fail = 0;  // 0 create, 1 append, 2 finish
    std::unique_ptr<DiscFile> create_file(const std::string& path, std::string& why) override {
      // The base call adds an entry to files even when creation then fails. The absence check at
      // the end therefore shows that the file is removed in all three failure modes.
      RecordingWriter::create_file(path, why);
      if (fail == 0) {
        why = "Permission denied";
        return nullptr;
      }
      return std::make_unique<FailingFile>(fail == 1, fail == 2);
    }
  };
  const char* const reasons[] = {"Permission denied", "No space left on device", "Input/output error"};
  for (int fail : {0, 1, 2}) {
    FailingWriter writer;
    writer.fail = fail;
    auto bytes = test::build_iso(small_game());
    DiscImage image = open_disc_image(test::memory_source(bytes));
    image.writer = &writer;
    IsoDirectory data;
    ASSERT_EQ(find_data_folder(image, "mem", data), "");
    std::uint64_t count = 0;
    // spel.dat is Data's first file, so the first failure ends the walk, and the message joins the
    // file, the folder and the writer's reason.
    EXPECT_EQ(unpack_iso_dir(image, data.extent, data.size, "t", count),
              std::string("cannot unpack spel.dat into t: ") + reasons[fail])
        << fail;
    EXPECT_EQ(writer.files.count("t/spel.dat"), 0u) << fail;
  }
}

// File records sharing one extent: the bytes one image may write are capped
// at its own size, so such an image cannot fill the disk.
TEST(DiscImageInMemory, SharedExtentsStopAtTheImagesSize) {
  std::vector<std::uint8_t> data(64 * 1024, 0x5A);
  IsoExtent shared;
  auto bytes = test::iso_with_data([&](IsoImage& image) {
    shared = {image.add(data), static_cast<std::uint32_t>(data.size())};
    Records records;
    for (int i = 0; i < 60; ++i) {
      records.push_back(iso_record(shared.extent, shared.size, false, ucs2be(fmt::format("copy{:02}", i))));
    }
    return records;
  });
  DiscImage image = open_disc_image(test::memory_source(bytes));
  // For a plain image of ordinary size, the limit on bytes written is the image's own size.
  EXPECT_EQ(image.write_budget, bytes.size());
  RecordingWriter writer;
  image.writer = &writer;
  IsoDirectory folder;
  ASSERT_EQ(find_data_folder(image, "mem", folder), "");
  std::uint64_t count = 0;
  const std::string message = unpack_iso_dir(image, folder.extent, folder.size, "t", count);
  // Only whole 64 KiB copies fit within that limit. The next copy is refused and named in the
  // message, and it leaves no entry in files.
  const std::uint64_t fit = bytes.size() / data.size();
  ASSERT_LT(fit, 60u);
  EXPECT_EQ(count, fit);
  EXPECT_EQ(message, fmt::format("cannot unpack copy{:02} into t: the files come to more than the image's own {} bytes",
                                 fit, bytes.size()));
  EXPECT_EQ(writer.files.size(), fit);
  EXPECT_EQ(writer.files["t/copy00"], data);
}

// An image larger than a CD (a sparse file of gigabytes) writes no more than
// a CD holds: records sharing one extent of 300 MB stop at the fourth.
TEST(DiscImageInMemory, NoMoreThanACdHoldsIsWritten) {
  // The image's bytes, then zeros up to 64 GiB.
  class Grown final : public SectorSource {
   public:
    explicit Grown(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
      // Serves the real bytes where they exist and zeros after them, so extents far past the built
      // image still read.
      const std::size_t have =
          offset < bytes_.size() ? std::min<std::size_t>(out.size(), bytes_.size() - offset) : 0;
      if (have != 0) std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), have, out.begin());
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(have), out.end(), std::uint8_t{0});
      return true;
    }
    std::uint64_t size() const override { return std::uint64_t{64} << 30; }

   private:
    std::vector<std::uint8_t> bytes_;
  };
  // Counts the bytes it is given.
  class Counting final : public DiscWriter {
   public:
    class File final : public DiscFile {
     public:
      explicit File(std::uint64_t& total) : total_(total) {}
      std::string append(Bytes bytes) override {
        total_ += bytes.size();
        return {};
      }
      std::string finish() override { return {}; }

     private:
      std::uint64_t& total_;
    };
    void make_folder(const std::string&) override {}
    std::unique_ptr<DiscFile> create_file(const std::string&, std::string&) override {
      return std::make_unique<File>(total);
    }
    void remove_file(const std::string&) override {}
    std::uint64_t total = 0;
  };
  constexpr std::uint32_t kShared = 300'000'000;
  auto bytes = test::iso_with_data([](IsoImage&) {
    Records records;
    for (int i = 0; i < 10; ++i) records.push_back(iso_record(100, kShared, false, ucs2be(fmt::format("copy{}", i))));
    return records;
  });
  DiscImage image = open_disc_image(std::make_unique<Grown>(bytes));
  // The image claims 64 GiB, so the limit falls to what a CD holds, 921600000 bytes according to
  // the message below.
  EXPECT_EQ(image.write_budget, kMaxDiscBytes);
  Counting writer;
  image.writer = &writer;
  IsoDirectory folder;
  ASSERT_EQ(find_data_folder(image, "mem", folder), "");
  std::uint64_t count = 0;
  EXPECT_EQ(unpack_iso_dir(image, folder.extent, folder.size, "t", count),
            "cannot unpack copy3 into t: the files come to more than a CD holds (921600000 bytes)");
  EXPECT_EQ(count, 3u);
  // Three copies make 900000000 bytes, within the limit; a fourth would reach 1200000000. Since
  // the total is exactly three copies, none of the fourth's bytes were appended.
  EXPECT_EQ(writer.total, 3u * kShared);
}

// --- images made by xorriso and genisoimage, against osirrox's extraction ---

struct ToolImage {
  const char* what;
  std::function<std::string(const std::string& tree, const std::string& iso)> make;
  const char* data_folder;  // as osirrox names it
  int raw_mode;             // 0: plain 2048-byte sectors
};

// With short_names the tree uses only upper-case 8.3 names, which genisoimage writes when it has
// no Joliet names. The empty folder, the empty file and AUTORUN.INF outside Data appear in both
// layouts.
void write_tool_tree(const std::string& root, bool short_names) {
  std::string data = root + "/Data";
  if (short_names) {
    test::write_text(data + "/SPEL.DAT", "spel");
    test::write_text(data + "/README", "no extension");
    test::write_text(data + "/MENUDATA/MENURCS.IND", "ind");
    test::write_file(data + "/MENUDATA/MENURCS.IMG", numbered_sectors(3));
  } else {
    test::write_text(data + "/spel.dat", "spel");
    test::write_text(data + "/A Long Mixed-Case Name For Testing.txt", "long");
    test::write_text(data + "/caf\u00E9 \u0141\u00F3d\u017A.txt", "unicode");
    test::write_text(data + "/MenuData/MenuRcs.IND", "ind");
    test::write_file(data + "/MenuData/MenuRcs.IMG", numbered_sectors(3));
    test::write_text(data + "/MenuData/Deeper/Still/file.ini", "[x]");
  }
  fs::create_directories(data + "/EMPTY");
  test::write_text(data + "/EMPTYF", "");
  test::write_text(root + "/AUTORUN.INF", "outside");
}

// Each case builds the tree, makes an image (an empty string means the tool succeeded), and has
// osirrox extract Data as the reference. The image, wrapped in raw sectors when raw_mode is set,
// is then unpacked, and the two trees must match.
TEST_F(DiscUnpackTest, ToolImagesMatchOsirrox) {
  ToolImage cases[] = {
      {"our own builder",
       [](const std::string& t, const std::string& i) {
         test::write_file(i, test::build_iso(test::iso_tree_of(t)));
         return std::string();
       },
       "/Data", 0},
      {"xorriso, Joliet", test::make_xorriso_image, "/Data", 0},
      {"xorriso, raw mode 1", test::make_xorriso_image, "/Data", 1},
      {"xorriso, raw mode 2 form 1", test::make_xorriso_image, "/Data", 2},
      {"genisoimage, long Joliet names",
       [](const std::string& t, const std::string& i) { return test::make_genisoimage(t, i, true); }, "/Data", 0},
      {"genisoimage, primary 8.3 names only",
       [](const std::string& t, const std::string& i) { return test::make_genisoimage(t, i, false); }, "/DATA", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir work;
    bool short_names = std::string(c.data_folder) == "/DATA";
    write_tool_tree(work.sub("tree"), short_names);
    std::string iso = work.sub("made.iso");
    ASSERT_EQ(c.make(work.sub("tree"), iso), "");
    ASSERT_EQ(test::osirrox_extract(iso, c.data_folder, work.sub("expected")), "");
    TreeSnapshot expected = test::read_tree(work.sub("expected"));
    // Requires that osirrox extracted at least six entries, so an empty or failed extraction
    // cannot pass as a match.
    ASSERT_GE(expected.size(), 6u);
    if (!short_names) {
      // Characters above U+00FF become "_" here, unlike in osirrox.
      auto unicode = expected.extract("caf\u00E9 \u0141\u00F3d\u017A.txt");
      ASSERT_FALSE(unicode.empty());
      unicode.key() = "caf\u00E9 _\u00F3d_.txt";
      expected.insert(std::move(unicode));
    }

    fs::remove_all(disc());
    auto image = test::read_file(iso);
    // The raw cases reuse xorriso's plain image and wrap its sectors in the given mode.
    Unpack got = unpack(c.raw_mode ? test::to_raw_sectors(image, c.raw_mode) : image);
    EXPECT_EQ(got.message, "");
    EXPECT_EQ(test::read_tree(disc()), expected);
  }
}

// The raw wrapper against bchunk, which turns a .bin/.cue back into an ISO.
TEST(RawSectors, BchunkGivesTheImageBack) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    test::TempDir work;
    auto iso = test::build_iso(small_game());
    test::write_file(work.sub("x.bin"), test::to_raw_sectors(iso, mode));
    // The cue sheet declares one track of 2352-byte sectors in the same mode used to wrap the
    // image.
    test::write_text(work.sub("x.cue"), fmt::format("FILE \"x.bin\" BINARY\n  TRACK 01 MODE{}/2352\n"
                                                    "    INDEX 01 00:00:00\n",
                                                    mode));
    test::ProcessOptions options;
    options.binary = "/usr/bin/bchunk";
    options.args = {"x.bin", "x.cue", "out"};
    options.cwd = work.path();
    auto result = test::run_process(options);
    ASSERT_EQ(result.exit_code, 0) << result.err << result.out;
    // bchunk writes the track as out01.iso; getting back the plain image byte for byte shows that
    // the raw framing matches what an independent tool expects.
    EXPECT_EQ(test::read_file(work.sub("out01.iso")), iso);
  }
}

}  // namespace
}  // namespace torvane
