/*
 * Checks how GameTables::read turns the game's static INI into track and character records,
 * quick-race and tour lists and tune-ups, and how the track and character accessors fill gaps.
 * Each test builds an Ini with ini_of or an empty Ini, reads it and compares fields. The cases
 * cover the defaults of an empty file, section and key names matched regardless of case, the first
 * of repeated keys winning, lenient number parsing, the GENERAL counts and their cap, and the
 * tune-up list ending at the first missing SPECS key.
 */
#include "menu/game_tables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ini_text.h"

#include <string>
#include <vector>

namespace torvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using test::ini_of;

TEST(GameTables, EmptyFileGivesDefaultTables) {
  GameTables t = GameTables::read(Ini{});
  // Without a GENERAL section the reader still makes ten track records, each keyed by a number
  // equal to its index_in_game.
  ASSERT_EQ(t.tracks.size(), 10u);
  for (const auto& [n, track] : t.tracks) {
    EXPECT_EQ(track.index_in_game, n);
    EXPECT_EQ(track.laps, 0);
    // The default qualify positions are three 3s, which QUALIFYPOSITION overwrites slot by slot in
    // the later test.
    EXPECT_THAT(track.qualify_position, ElementsAre(3, 3, 3));
    EXPECT_EQ(track.chase, 0);
    EXPECT_TRUE(track.name.empty());
  }
  ASSERT_EQ(t.characters.size(), 9u);
  for (const auto& [n, ch] : t.characters) {
    EXPECT_EQ(ch.index_in_game, n);
    // Character stats default to values summing to 12 for every record; only the sum is pinned
    // here.
    EXPECT_EQ(ch.accell + ch.speed + ch.handling + ch.brakes, 12);
  }
  EXPECT_THAT(t.quick_tracks, IsEmpty());
  EXPECT_THAT(t.tour_chars, IsEmpty());
  EXPECT_THAT(t.tune_ups, IsEmpty());
  // The QUICKRACE keys have fixed defaults when absent: section "DOWNLOADCAR", download character
  // 7, locked 5, quick default 0.
  EXPECT_EQ(t.download_section, "DOWNLOADCAR");
  EXPECT_EQ(t.download_char, 7);
  EXPECT_EQ(t.locked_char, 5);
  EXPECT_EQ(t.quick_default_char, 0);
}

TEST(GameTables, ReadsAWholeFile) {
  // CRLF line endings and a leading ";" comment line are read; "[track0]" and "[CHAR0]" with
  // mixed-case keys match as well.
  GameTables t = GameTables::read(ini_of(
      "; the game's tables\r\n"
      "[GENERAL]\r\nTRACKCOUNT=2\r\nCHARCOUNT=1\r\n"
      "[track0]\r\nname=Harbour\r\nNAME=second\r\nTYPE=circuit\r\nSTORY=A story\r\nWINTEXT=Won\r\n"
      "QUALIFYTEXT=Qualified\r\nLOSETEXT=Lost\r\nINDEXINGAME=4\r\nNRLAPS=3\r\n"
      "[TRACK1]\r\nINDEXINGAME=x\r\nNRLAPS=2\r\n"
      "[CHAR0]\r\nName=Vera\r\nstory=Fast\r\nwinracetext=W\r\nlockedtext=L\r\nindexingame=6\r\n"
      "accell=5\r\nspeed=4\r\nhandling=2\r\nbrakes=1\r\n"
      "[QUICKRACE]\r\nTRACKIX=3, 1, 3\r\nCHARIX=0,2\r\nDEFAULTCHAR=2\r\nDOWNLOADCHARIX=1\r\n"
      "LOCKEDCHARIX=0\r\nDOWNLOADSECTION=EXTRACAR\r\n"
      "[TOURRACE]\r\nTRACKIX=0,1\r\nCHARIX=4,5,6\r\nDEFAULTCHAR=5\r\n"));
  ASSERT_EQ(t.tracks.size(), 2u);
  const TrackInfo& h = t.tracks.at(0);
  EXPECT_EQ(h.name, "Harbour");  // the first of repeated keys counts
  EXPECT_EQ(h.type, "circuit");
  EXPECT_EQ(h.story, "A story");
  EXPECT_EQ(h.wintext, "Won");
  EXPECT_EQ(h.qualifytext, "Qualified");
  EXPECT_EQ(h.losetext, "Lost");
  EXPECT_EQ(h.index_in_game, 4);
  EXPECT_EQ(h.laps, 3);
  // The default for an unparsable INDEXINGAME is the record number, here 1, as in the empty-file
  // test.
  EXPECT_EQ(t.tracks.at(1).index_in_game, 1);  // no digits: the default
  const CharacterInfo& v = t.characters.at(0);
  EXPECT_EQ(v.name, "Vera");
  EXPECT_EQ(v.story, "Fast");
  EXPECT_EQ(v.winracetext, "W");
  EXPECT_EQ(v.lockedtext, "L");
  EXPECT_EQ(v.index_in_game, 6);
  EXPECT_EQ(v.accell, 5);
  EXPECT_EQ(v.speed, 4);
  EXPECT_EQ(v.handling, 2);
  EXPECT_EQ(v.brakes, 1);
  // Spaces after commas are skipped and a repeated number stays in its place.
  EXPECT_THAT(t.quick_tracks, ElementsAre(3, 1, 3));
  EXPECT_THAT(t.quick_chars, ElementsAre(0, 2));
  EXPECT_THAT(t.tour_tracks, ElementsAre(0, 1));
  EXPECT_THAT(t.tour_chars, ElementsAre(4, 5, 6));
  EXPECT_EQ(t.quick_default_char, 2);
  EXPECT_EQ(t.tour_default_char, 5);
  EXPECT_EQ(t.download_char, 1);
  EXPECT_EQ(t.locked_char, 0);
  EXPECT_EQ(t.download_section, "EXTRACAR");
}

TEST(GameTables, QualifyPositionsAndChase) {
  struct Case {
    const char* qualify;
    const char* chase;
    std::array<std::int32_t, 3> positions;
    int is_chase;
  };
  // QUALIFYPOSITION fills the three slots left to right, keeping 3 where nothing comes: "2" gives
  // 2,3,3 and a fourth value is dropped. An empty first field is skipped, so ",4" puts 4 first,
  // while "x" takes a slot as 0. CHASETIME sets chase to 1 only for "0, 45" here; all zeros, a
  // negative, letters or nothing give 0.
  const Case cases[] = {
      {"2", "0,0,0", {2, 3, 3}, 0},  {"1,2,3,4", "0, 45", {1, 2, 3}, 1}, {"", "-5", {3, 3, 3}, 0},
      {",4", "abc", {4, 3, 3}, 0},   {"x,2", "", {0, 2, 3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.qualify) + " / " + c.chase);
    // These cases use plain "\n" line ends.
    GameTables t = GameTables::read(ini_of(std::string("[TRACK0]\nQUALIFYPOSITION=") + c.qualify +
                                           "\nCHASETIME=" + c.chase + "\n"));
    EXPECT_EQ(t.tracks.at(0).qualify_position, c.positions);
    EXPECT_EQ(t.tracks.at(0).chase, c.is_chase);
  }
}

TEST(GameTables, CountsLimitTheSectionsRead) {
  // TRACKCOUNT=3 makes records 0 to 2, so the [TRACK3] section is never read, and CHARCOUNT=0
  // makes none.
  GameTables three = GameTables::read(ini_of("[GENERAL]\nTRACKCOUNT=3\nCHARCOUNT=0\n[TRACK3]\nNAME=x\n"));
  EXPECT_EQ(three.tracks.size(), 3u);
  EXPECT_FALSE(three.tracks.contains(3));
  EXPECT_TRUE(three.characters.empty());
  EXPECT_TRUE(GameTables::read(ini_of("[GENERAL]\nTRACKCOUNT=-1\n")).tracks.empty());
  // A damaged count does not make a record for every number up to it.
  GameTables huge = GameTables::read(ini_of("[GENERAL]\nTRACKCOUNT=2000000000\nCHARCOUNT=99999999999\n"));
  // Only an upper bound is checked, for a count past int32 as well.
  EXPECT_LE(huge.tracks.size(), 1000u);
  EXPECT_LE(huge.characters.size(), 1000u);
}

TEST(GameTables, TuneUpsRunUntilTheFirstGap) {
  // SPECS0 is followed by no SPECS1, so SPECS2 is never reached.
  GameTables t = GameTables::read(ini_of(
      "[TUNEUPS]\nSPECS0=Spoiler, 500, 1\nTEXT0=Sticks to the road\n"
      "SPECS2=Never read,1,1,1,1,1\n"));
  ASSERT_EQ(t.tune_ups.size(), 1u);
  const TuneUpInfo& s = t.tune_ups[0];
  EXPECT_EQ(s.name, "Spoiler");
  EXPECT_EQ(s.text, "Sticks to the road");
  EXPECT_EQ(s.price, 500);
  EXPECT_EQ(s.speed_gain, 1);
  // Missing gain fields read as 0.
  EXPECT_EQ(s.accell_gain + s.brakes_gain + s.handling_gain, 0);

  // The field order is name, price, speed, accell, brakes, handling. An empty SPECS1 still counts
  // as present, giving an entry with an empty name, and "x" as a price reads as 0.
  GameTables full = GameTables::read(ini_of("[TUNEUPS]\nSPECS0=Nitro,100,1,2,3,4\nSPECS1=\nSPECS2=Oil,x,5\n"));
  ASSERT_EQ(full.tune_ups.size(), 3u);
  EXPECT_EQ(full.tune_ups[0].handling_gain, 4);
  EXPECT_EQ(full.tune_ups[0].brakes_gain, 3);
  EXPECT_EQ(full.tune_ups[0].accell_gain, 2);
  EXPECT_EQ(full.tune_ups[1].name, "");
  EXPECT_EQ(full.tune_ups[2].price, 0);
  EXPECT_EQ(full.tune_ups[2].speed_gain, 5);
}

TEST(GameTables, MissingNumbersGetAndKeepADefaultRecord) {
  GameTables t = GameTables::read(Ini{});
  // A number that read did not create gets a fresh record with index_in_game 0, unlike read's own
  // records, and it is stored, so the returned reference stays valid.
  TrackInfo& track = t.track(42);
  EXPECT_EQ(track.index_in_game, 0);
  EXPECT_THAT(track.qualify_position, ElementsAre(3, 3, 3));
  track.name = "kept";
  EXPECT_EQ(t.track(42).name, "kept");
  EXPECT_EQ(t.track(4).index_in_game, 4);  // an existing record is returned
  // Negative numbers are inserted too, with the same default stats.
  EXPECT_EQ(t.character(-3).index_in_game, 0);
  EXPECT_EQ(t.character(-3).brakes, 3);
  EXPECT_TRUE(t.characters.contains(-3));
}

}  // namespace
}  // namespace torvane
