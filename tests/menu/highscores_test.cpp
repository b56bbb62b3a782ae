/*
 * Checks the high-score helpers: finding a track's record in the user's menu.ini before the
 * game's, the printf-like integer template that formats lap times, turning float seconds into
 * milliseconds, and storing a better lap and then its holder's name. record_high_score writes the
 * time and the driving player's name into the user Ini and saves it to the path at once, and
 * store_high_score_name later replaces the name. Both take the same SaveNotices, so a failing save
 * is reported once across the two calls while the record stays in memory.
 */
#include "menu/highscores.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/sys.h"
#include "support/bytes.h"
#include "support/temp_dir.h"
#include "support/ini_text.h"

namespace torvane {
namespace {

using test::ini_of;

// A finished result with these laps and every other field left at its default.
RaceResult finished_with(std::vector<float> laps) {
  RaceResult r;
  r.finished = 1;
  r.lap_times = std::move(laps);
  return r;
}

TEST(HighScores, UserFileHidesTheGamesRecord) {
  const Ini game = ini_of("[HIGHSCORES]\n3=61000\nname3=Ace\n5=7000\nname5=Bo\n6=0\nname6=None\n");
  struct Case {
    const char* user;
    std::int32_t track;
    std::int32_t time;  // 0: no record
    const char* name;
  };
  // Once the user's file has a key for the track, it is the only source, even when its value is no
  // number. Section and key names match regardless of case, and a time of 0 or below means no
  // record.
  const Case cases[] = {
      {"", 3, 61000, "Ace"},
      {"[highscores]\n3=59900\nNAME3=Me\n", 3, 59900, "Me"},
      {"[HIGHSCORES]\n3=59900\n", 3, 59900, ""},      // the name comes from the same file
      {"[HIGHSCORES]\n5=fast\nname5=X\n", 5, 0, ""},  // no number, yet the user's file is the source
      {"[HIGHSCORES]\n3=1\n", 5, 7000, "Bo"},
      {"", 6, 0, ""},
      {"[HIGHSCORES]\n6=-4\n", 6, 0, ""},
      {"", 9, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.user << " track " << c.track);
    auto record = lookup_high_score(ini_of(c.user), game, c.track);
    // In this table a time of 0 means no record is expected.
    if (c.time == 0) {
      EXPECT_FALSE(record);
      continue;
    }
    ASSERT_TRUE(record);
    EXPECT_EQ(record->time_ms, c.time);
    EXPECT_EQ(record->name, c.name);
  }
}

TEST(HighScores, IntegerTemplate) {
  const std::int32_t v[] = {1, 5, 30};
  const std::int32_t zero[] = {0};
  const std::int32_t negative[] = {-7};
  struct Case {
    const char* format;
    std::span<const std::int32_t> values;
    const char* text;
  };
  // Missing values read as 0, as with the fourth %d. The flags -, +, space and 0, width, precision
  // and a skipped "l" act as in printf, and precision turns off zero padding, so "%05.3d" gives "
  // 030". %x and a spec ending after its dot give empty text here, and a lone trailing "%" is
  // dropped.
  const Case cases[] = {
      {"%d:%.2d:%.2d", v, "1:05:30"},
      {"%02d.%03i", v, "01.005"},
      {"%-4d|", v, "1   |"},
      {"%+d", v, "+1"},
      {"% d", v, " 1"},
      {"%.0d", zero, ""},
      {"%x", v, ""},
      {"%d %d %d %d", v, "1 5 30 0"},
      {"100%% %ld", v, "100% 1"},
      {"%5d|%-+3d|%05.3d", v, "    1|+5 |  030"},
      {"%05d|% 04d", negative, "-0007| 000"},
      {"%+ d", negative, "-7"},
      {"time %", v, "time "},
      {"%08.", v, ""},
      {"%d%", v, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(format_int_template(c.format, c.values), c.text);
  }
  // Huge widths and precisions saturate at 64 characters.
  EXPECT_EQ(format_int_template("%999999999d", v), std::string(63, ' ') + "1");
  EXPECT_EQ(format_int_template("%99999999999999999999d", v), std::string(63, ' ') + "1");
  EXPECT_EQ(format_int_template("%-999999999d|", v), "1" + std::string(63, ' ') + "|");
  EXPECT_EQ(format_int_template("%.999999999d", v), std::string(63, '0') + "1");
}

TEST(HighScores, TimeTexts) {
  const Ini game = ini_of("[HIGHSCORES]\n3=61000\nname3=Ace\n");
  // 65300 ms splits into 1 minute, 5 seconds and 30 hundredths; the game ini has no FORMAT
  // section, so the built-in template is used.
  EXPECT_EQ(format_lap_time(game, 65300), "1:05:30");
  EXPECT_EQ(format_lap_time(game, 999), "0:00:99");
  EXPECT_EQ(best_time_texts(Ini{}, game, 3), std::make_pair(std::string("1:01:00"), std::string("Ace")));
  // best_time_texts gives the formatted time and the holder, or two empty strings when the track
  // has no record.
  EXPECT_EQ(best_time_texts(Ini{}, game, 4), std::make_pair(std::string(), std::string()));
  const Ini custom = ini_of("[FORMAT]\nTIME=%d min %02d s\n");
  // A template with two specs uses minutes and seconds only: 125000 ms gives 2 and 5.
  EXPECT_EQ(format_lap_time(custom, 125000), "2 min 05 s");
}

TEST(HighScores, LapTimesInMilliseconds) {
  EXPECT_EQ(lap_time_ms(61.0f), 61000);
  EXPECT_EQ(lap_time_ms(59.9f), 59900);
  EXPECT_EQ(lap_time_ms(0.0004f), 0);
  // Out-of-range seconds saturate at the int32 limits, and NaN gives 0.
  EXPECT_EQ(lap_time_ms(1e12f), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(lap_time_ms(std::nanf("")), 0);
  EXPECT_EQ(lap_time_ms(-1e12f), std::numeric_limits<std::int32_t>::min());
}

TEST(HighScores, RecordsOnlyABetterLap) {
  const Ini game = ini_of("[HIGHSCORES]\n3=61000\nname3=Ace\n");
  struct Case {
    RaceResult result;
    std::int32_t track;
    std::optional<std::int32_t> stored;
  };
  RaceResult not_finished = finished_with({10.0f});
  not_finished.finished = 0;
  // Only a finished race whose best lap is strictly below the current record, and above zero,
  // stores anything. 1e12 s saturates to INT32_MAX, which counts as no time.
  const Case cases[] = {
      {finished_with({61.0f}), 3, std::nullopt},          // equal is not better
      {finished_with({62.5f, 59.9f, 60.0f}), 3, 59900},  // the best lap counts
      {finished_with({}), 4, std::nullopt},              // no laps, no record
      {finished_with({}), 3, std::nullopt},
      {finished_with({75.25f}), 4, 75250},               // first record of a track
      {finished_with({-2.0f}), 4, std::nullopt},
      {finished_with({0.0f}), 4, std::nullopt},
      {finished_with({1e12f}), 4, std::nullopt},         // saturates at "no time"
      {not_finished, 4, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "track " << c.track << ", first lap "
                                    << (c.result.lap_times.empty() ? -1.0f : c.result.lap_times[0]));
    test::TempDir dir;
    const std::string path = dir.sub("menu.ini");
    Ini user;
    SaveNotices notices;
    EXPECT_EQ(record_high_score(user, path, notices, game, c.track, c.result, "Kim"), c.stored);
    if (c.stored) {
      EXPECT_EQ(user.get_int("HIGHSCORES", std::to_string(c.track), 0), *c.stored);
      Ini saved;
      ASSERT_TRUE(saved.load(path));
      EXPECT_EQ(saved.get_int("HIGHSCORES", std::to_string(c.track), 0), *c.stored);
    } else {
      // When nothing is stored, the user Ini is left untouched.
      EXPECT_TRUE(user.lines.empty());
    }
  }
}

TEST(HighScores, NewRecordThenNameMakesTheUserFileTheSource) {
  const Ini game = ini_of("[HIGHSCORES]\n3=61000\nname3=Ace\n");
  test::TempDir dir;
  const std::string path = dir.sub("menu.ini");
  Ini user = ini_of("[GENERAL]\nCURRENTPLAYER=1\n");
  SaveNotices notices;
  ASSERT_EQ(record_high_score(user, path, notices, game, 3, finished_with({59.9f}), "Kim"), 59900);
  // Before a name is given the holder is the player who drove it.
  EXPECT_EQ(lookup_high_score(user, game, 3)->name, "Kim");
  // The new section is appended after the existing ones, and the file is written with CRLF line
  // ends.
  EXPECT_EQ(test::read_text(path), "[GENERAL]\r\nCURRENTPLAYER=1\r\n[HIGHSCORES]\r\n3=59900\r\nname3=Kim\r\n");
  // A name of only spaces is refused and leaves the stored name as it is.
  EXPECT_FALSE(store_high_score_name(user, path, notices, 3, "   "));
  EXPECT_EQ(lookup_high_score(user, game, 3)->name, "Kim");
  EXPECT_TRUE(store_high_score_name(user, path, notices, 3, " Zed  "));
  auto record = lookup_high_score(user, game, 3);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->time_ms, 59900);
  // Trailing spaces are trimmed and leading ones kept.
  EXPECT_EQ(record->name, " Zed");
  EXPECT_EQ(test::read_text(path), "[GENERAL]\r\nCURRENTPLAYER=1\r\n[HIGHSCORES]\r\n3=59900\r\nname3= Zed\r\n");
  // A later race against the user's record needs to beat 59.9 s.
  EXPECT_FALSE(record_high_score(user, path, notices, game, 3, finished_with({60.0f}), "Kim"));
}

// A name read from a save file may hold a line break: the file stays one
// line per key.
TEST(HighScores, NamesInTheUserFileStayOnOneLine) {
  test::TempDir dir;
  const std::string path = dir.sub("menu.ini");
  Ini user;
  SaveNotices notices;
  // The player's name holds CR/LF and would start a new section if written as is.
  ASSERT_TRUE(
      record_high_score(user, path, notices, Ini{}, 4, finished_with({30.0f}), "Eve\r\n[GENERAL]\r\nCURRENTPLAYER=9"));
  EXPECT_TRUE(store_high_score_name(user, path, notices, 5, "Al\nx\t "));
  EXPECT_EQ(test::read_text(path),
            "[HIGHSCORES]\r\n4=30000\r\nname4=Eve??[GENERAL]??CURRENTPLAYER=9\r\nname5=Al?x?\r\n");
  Ini back;
  ASSERT_TRUE(back.load(path));
  EXPECT_FALSE(back.find("GENERAL", "CURRENTPLAYER"));
}

TEST(HighScores, UnsavableUserFileKeepsTheRecordInMemory) {
  test::TempDir dir;
  Ini user;
  const std::string path = dir.sub("missing/folder/menu.ini");
  SaveNotices notices;
  set_unattended(true);
  testing::internal::CaptureStdout();
  // The parent folder does not exist, so the save fails, yet the time is still returned and the
  // name call still succeeds.
  EXPECT_EQ(record_high_score(user, path, notices, Ini{}, 2, finished_with({30.0f}), "Kim"), 30000);
  EXPECT_TRUE(store_high_score_name(user, path, notices, 2, "Lou"));
  // The failed save is shown once, naming the file and the reason.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "message box: menu: cannot save " + path + ": No such file or directory\n");
  set_unattended(false);
  EXPECT_EQ(lookup_high_score(user, Ini{}, 2)->time_ms, 30000);
}

}  // namespace
}  // namespace torvane
