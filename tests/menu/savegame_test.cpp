#include "menu/savegame.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "support/bytes.h"
#include "support/temp_dir.h"
#include "support/ini_text.h"

namespace torvane {
namespace {

using test::ByteWriter;
using ::testing::ElementsAre;

using test::ini_of;

// A player whose every field differs from the defaults and from the others.
SaveGame sample_player() {
  SaveGame g;
  g.name = "Ren\u00e9e";
  g.progress = {TourProgress{2, 1500, 75, {1, 0, 1, 0, 0}}, TourProgress{5, -20, 100, {0, 1, 0, 1, 0}}};
  g.fx_on = 0;
  g.music_on = 2;
  g.voices_on = 3;
  g.show_start_info = 4;
  g.alpha_blending = 5;
  g.bilinear_filtering = 6;
  g.wait_vbl = 7;
  g.mipmapping = 8;
  g.difficulty = 2;
  g.resolution = 11;
  g.fx_volume = 12;
  g.music_volume = 13;
  g.voices_volume = 14;
  g.gamma = 15;
  g.video_spare = 16;
  g.driver_index = 17;
  g.render_focus = 18;
  g.keys = {65, 66, 67, 68, 69, 70, 71};
  g.control_type = 3;
  g.joy_sensitivity = 19;
  g.wheel_sensitivity = 20;
  g.saved_tour_char = 1;
  g.saved_tour_track = 21;
  g.saved_quick_char = 22;
  g.saved_quick_track = 23;
  g.spare = 24;
  g.unlocked = 1;
  return g;
}

// The same player laid out by hand, field by field.
std::vector<std::uint8_t> sample_file() {
  ByteWriter w;
  w.u8(5).raw("Ren\xe9" "e").zeros(27).i32(1);
  w.i32(2).i32(11).i32(12).i32(13).i32(14);
  w.u8(0).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8);
  w.i32(15).i32(16).i32(17).i32(18);
  for (int k = 65; k <= 71; ++k) w.i32(k);
  w.i32(3).i32(19).i32(20).i32(1).i32(21);
  w.i32(2).i32(1500).i32(75).u8(1).u8(0).u8(1).u8(0).u8(0);
  w.i32(5).i32(-20).i32(100).u8(0).u8(1).u8(0).u8(1).u8(0);
  w.i32(22).i32(23).u8(1).i32(24);
  return w.bytes();
}

TEST(SaveGame, WritesTheFileLayout) {
  test::TempDir dir;
  const std::string path = save_game_path(dir.path(), 3);
  ASSERT_TRUE(sample_player().write(path));
  const auto bytes = test::read_file(path);
  EXPECT_EQ(bytes.size(), 142u + 17u * 2u);
  EXPECT_EQ(bytes, sample_file());
}

TEST(SaveGame, ReadsBackWhatItWrote) {
  for (std::size_t n : {0u, 1u, 2u, 7u}) {
    SCOPED_TRACE(n);
    test::TempDir dir;
    SaveGame g = sample_player();
    g.progress.resize(n, TourProgress{9, 9, 9, {1, 1, 1, 1, 0}});
    const std::string path = save_game_path(dir.path(), 0);
    ASSERT_TRUE(g.write(path));
    EXPECT_EQ(test::read_file(path).size(), save_game_size(n));
    SaveGame back;
    ASSERT_TRUE(back.load(path, n));
    EXPECT_EQ(back, g);
  }
}

TEST(SaveGame, NameIsCutToTwelveLatin1Bytes) {
  SaveGame g;
  g.name = "Abcdefghijklmno\u20ac";
  auto bytes = g.encode();
  EXPECT_EQ(bytes[0], 12);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 13), "Abcdefghijkl");
  g.name = "x\u20acy";
  bytes = g.encode();
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "x?y");
}

TEST(SaveGame, SecondTourCharacterCopyFeedsOnlyTheNameReader) {
  auto bytes = sample_file();
  ByteWriter w;
  w.raw(bytes).put_u32(33, 6);
  SaveGame g;
  ASSERT_TRUE(g.decode(w.bytes(), 2));
  EXPECT_EQ(g.saved_tour_char, 1);
  auto name = SaveGame::decode_name(w.bytes());
  ASSERT_TRUE(name);
  EXPECT_EQ(name->first, "Ren\u00e9e");
  EXPECT_EQ(name->second, 6);
}

TEST(SaveGame, NameReaderNeedsThirtySevenBytes) {
  auto bytes = sample_file();
  EXPECT_TRUE(SaveGame::decode_name(Bytes(bytes).first(37)));
  EXPECT_FALSE(SaveGame::decode_name(Bytes(bytes).first(36)));
  // A length byte above the field is clamped to the field.
  ByteWriter w;
  w.u8(200).fixed("a very long name that fills the field", 32).i32(4);
  auto long_name = SaveGame::decode_name(w.bytes());
  ASSERT_TRUE(long_name);
  EXPECT_EQ(long_name->first.size(), 32u);
  EXPECT_EQ(long_name->second, 4);
  test::TempDir dir;
  EXPECT_FALSE(SaveGame::read_name(save_game_path(dir.path(), 1)));
}

TEST(SaveGame, ShortOrForeignFiles) {
  const auto bytes = sample_file();  // written for two tour characters
  ByteWriter longer;
  longer.raw(bytes).zeros(3);
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::size_t tour_chars;
    bool loads;
  };
  const auto first = [&](std::size_t size) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
  };
  const Case cases[] = {
      {bytes, 2, true},
      {bytes, 1, true},            // one record more than the tables know
      {bytes, 3, true},            // one record fewer
      {first(142), 2, true},       // no record: made while the tables listed none
      {first(159), 0, true},
      {first(141), 0, false},      // shorter than any count of records
      {first(bytes.size() - 1), 2, false},  // cut short
      // No whole count of records, but as long as today's format: read with
      // today's count, the rest ignored.
      {first(bytes.size() - 1), 1, true},
      {first(150), 0, true},
      {longer.bytes(), 1, true},  // added to
      {longer.bytes(), 2, true},
      {{}, 2, false},
      {first(129), 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes, " << c.tour_chars << " characters");
    SaveGame g = sample_player();
    EXPECT_EQ(g.decode(c.bytes, c.tour_chars), c.loads);
    EXPECT_EQ(save_game_size_fault(c.bytes.size(), c.tour_chars).empty(), c.loads);
    EXPECT_EQ(g.progress.size(), c.tour_chars);
  }
  // What lies beyond the format changes nothing.
  SaveGame added;
  ASSERT_TRUE(added.decode(longer.bytes(), 2));
  EXPECT_EQ(added, sample_player());
  // The record the tables do not know is kept, and the fields after it are
  // read where the file has them.
  SaveGame one;
  ASSERT_TRUE(one.decode(bytes, 1));
  EXPECT_EQ(one.progress[0].money, 1500);
  EXPECT_EQ(one.extra_progress, std::vector<TourProgress>{sample_player().progress[1]});
  EXPECT_EQ(one.saved_quick_char, 22);
  EXPECT_EQ(one.spare, 24);
  // The records a file lacks are a new player's; its own and the fields
  // after them are as it has them.
  SaveGame more;
  ASSERT_TRUE(more.decode(bytes, 4));
  SaveGame expected = sample_player();
  expected.progress.resize(4);
  EXPECT_EQ(more, expected);
  // Whatever lies past the end reads as 0.
  SaveGame cut = sample_player();
  EXPECT_FALSE(cut.decode(Bytes(bytes).first(bytes.size() - 4), 2));
  EXPECT_EQ(cut.progress[1].money, -20);
  EXPECT_EQ(cut.saved_quick_track, 23);
  EXPECT_EQ(cut.spare, 0);
}

// A file written while the game tables listed more tour characters (or read
// while "static.ini" is missing or cut) is written back byte for byte.
TEST(SaveGame, RecordsTheTablesDoNotKnowAreWrittenBack) {
  const auto bytes = sample_file();  // two tour characters
  for (std::size_t n : {0u, 1u, 2u}) {
    SCOPED_TRACE(n);
    SaveGame g;
    ASSERT_TRUE(g.decode(bytes, n));
    EXPECT_EQ(g.progress.size() + g.extra_progress.size(), 2u);
    EXPECT_EQ(g.encode(), bytes);
  }
  // A new player drops what the last one had.
  SaveGame g;
  ASSERT_TRUE(g.decode(bytes, 0));
  g.reset_defaults(Ini{}, 0);
  EXPECT_EQ(g.encode().size(), 142u);
}

TEST(SaveGame, LoadLeavesTheRecordAloneWithoutAFile) {
  test::TempDir dir;
  SaveGame g = sample_player();
  EXPECT_FALSE(g.load(save_game_path(dir.path(), 4), 2));
  EXPECT_EQ(g, sample_player());
}

// A file larger than any player file is refused unread and leaves the record
// alone; the program never writes a record it could not read back (one with
// more tour characters than a player file holds), and keeps the old file.
TEST(SaveGame, NothingLargerThanAPlayerFileIsReadOrWritten) {
  test::TempDir dir;
  const std::string path = save_game_path(dir.path(), 2);
  ASSERT_TRUE(sample_player().write(path));
  std::filesystem::resize_file(path, std::uint64_t{64} << 30);
  SaveGame g;
  EXPECT_FALSE(g.load(path, 2));
  EXPECT_EQ(g, SaveGame{});
  EXPECT_FALSE(SaveGame::read_name(path));

  ASSERT_TRUE(sample_player().write(path));
  SaveGame crowded = sample_player();
  const std::size_t most = (kMaxSaveGameFileBytes - 142) / 17;
  crowded.progress.resize(most);
  ASSERT_TRUE(crowded.write(path));
  SaveGame read;
  EXPECT_TRUE(read.load(path, most));
  EXPECT_EQ(read, crowded);
  const std::vector<std::uint8_t> before = test::read_file(path);
  crowded.progress.resize(most + 1);
  EXPECT_EQ(crowded.write(path).error, fmt::format("too large: {} bytes", 142 + 17 * (most + 1)));
  EXPECT_EQ(test::read_file(path), before);
}

TEST(SaveGame, FailedWriteKeepsTheOldFile) {
  test::TempDir dir;
  const std::string path = save_game_path(dir.path(), 2);
  ASSERT_TRUE(sample_player().write(path));
  // A write that fails once the new content is on its way (beyond a
  // file-size limit, which holds for root as well), in a process of its own.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit none{0, 0};
    const bool failed = ::setrlimit(RLIMIT_FSIZE, &none) == 0 && SaveGame{}.write(path).error == "File too large";
    ::_exit(failed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(test::read_file(path), sample_file());
  // Its temporary file is gone.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);
}

TEST(SaveGame, DefaultsAndTheirOverrides) {
  SaveGame g;
  g.reset_defaults(Ini{}, 3);
  SaveGame built_in;
  built_in.progress.resize(3);
  EXPECT_EQ(g, built_in);
  EXPECT_THAT(g.keys, ElementsAre(38, 40, 37, 39, 17, 18, 32));

  g.name = "old";
  g.reset_defaults(ini_of("[defaultsettings]\nEXTRA3=72\nfxon=0\nMUSICVOLUME=abc\nWaitVbl=257\n"
                          "DIFFICULTY=2\nBiliniarFiltering=0\nJOYSENSITIVITY=7\n"),
                   -1);
  EXPECT_TRUE(g.name.empty());
  EXPECT_TRUE(g.progress.empty());
  EXPECT_EQ(g.keys[6], 72);
  EXPECT_EQ(g.fx_on, 0);
  EXPECT_EQ(g.music_volume, 50);  // no digits: the default
  EXPECT_EQ(g.wait_vbl, 1);       // a flag keeps the low 8 bits
  EXPECT_EQ(g.difficulty, 2);
  EXPECT_EQ(g.bilinear_filtering, 0);
  EXPECT_EQ(g.joy_sensitivity, 7);
  EXPECT_EQ(g.video_spare, 2);
}

TEST(SaveSlots, PathsAndSlots) {
  EXPECT_EQ(save_game_path("/save", 3), "/save/SaveGame3.KVT");
  EXPECT_EQ(save_game_path("/save/", 0), "/save/SaveGame0.KVT");
  EXPECT_EQ(save_game_path("C:\\save\\", 9), "C:\\save\\SaveGame9.KVT");
  EXPECT_EQ(save_game_path("", 1), "SaveGame1.KVT");
  EXPECT_EQ(save_game_path("/s", -1), "/s/SaveGame-1.KVT");

  test::TempDir dir;
  EXPECT_EQ(find_free_save_slot(dir.path()), 0);
  for (int s : {0, 3, 7}) test::write_text(save_game_path(dir.path(), s), "x");
  EXPECT_THAT(list_save_slots(dir.path(), 0, 10), ElementsAre(0, 3, 7));
  EXPECT_THAT(list_save_slots(dir.path(), 1, 7), ElementsAre(3));
  EXPECT_TRUE(save_slot_exists(dir.path(), 3));
  EXPECT_FALSE(save_slot_exists(dir.path(), 4));
  EXPECT_EQ(find_free_save_slot(dir.path()), 1);
  for (int s = 0; s < 10; ++s) test::write_text(save_game_path(dir.path(), s), "x");
  EXPECT_EQ(find_free_save_slot(dir.path()), -1);
}

// A name that is taken by something unreadable (a link to nothing, a folder)
// is no free slot: a new player never replaces it.
TEST(SaveSlots, AnythingByTheNameTakesTheSlot) {
  test::TempDir dir;
  std::filesystem::create_symlink(dir.sub("gone"), save_game_path(dir.path(), 0));
  std::filesystem::create_directory(save_game_path(dir.path(), 1));
  EXPECT_THAT(list_save_slots(dir.path(), 0, 10), ElementsAre(0, 1));
  EXPECT_EQ(find_free_save_slot(dir.path()), 2);
}

}  // namespace
}  // namespace torvane
