// The whole game through the program: from the main screen into a real
// race on the synthetic ring, driven by the autopilot, to the results screen
// and the record's name dialog, and out again.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <vector>

#include "menu/menu_app.h"
#include "menu/savegame.h"
#include "support/bytes.h"
#include "support/demo_race.h"
#include "support/menu_process.h"
#include "support/script_pace.h"

namespace torvane {
namespace {

using test::click_line;
using test::DecodedImage;
using test::MenuProcess;
using test::picture_pixel;
using test::pixel_at;

bool has_line(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(WholeGameProcess, AQuickRaceFromTheMainScreenToTheRecordAndOut) {
  MenuProcess m;
  // The race behind the menu: the ring of stage 0 (the first quick track)
  // with four rivals. Its lap takes the autopilot about 33 s.
  test::add_demo_race(m.game.folder, {.traffic = false, .police = false});
  m.game.folder.write();
  SaveGame ann;
  ann.name = "Ann";
  ann.show_start_info = 0;
  m.game.add_player(0, ann);
  test::write_text(m.game.save_dir + "/menu.ini", "[GENERAL]\r\nCURRENTPLAYER=0\r\n");
  const std::string save_file = save_game_path(m.game.save_dir, 0);
  const std::size_t save_size = test::read_file(save_file).size();
  const auto long_ago = std::filesystem::last_write_time(save_file) - std::chrono::hours(24 * 365);
  std::filesystem::last_write_time(save_file, long_ago);

  // Two laps, cut short after the first by a limit of 40 s on the race's
  // clock (its 3 s countdown included): the race ends about a second later
  // with one lap timed, a record for the empty table. The script waits for
  // it on the race's clock, which runs slower than the machine's when its
  // frames are slow: past the loading screens, then 41 s of race, then two
  // more frames, so that one of the results screen draws before the shot.
  const std::string script = "wait 300\n" + click_line("TfrmMainScreen", "btnNext") +
                             click_line("TfrmDifficulty", "btnNext") + click_line("TfrmQuickRace", "btnNext") +
                             test::past_race_loading() + test::clock_wait(41000) +
                             test::repeat_line("key x", 2) + "shot results.png\n" +
                             // The name field holds the player's name at first.
                             "key backspace\nkey backspace\nkey backspace\ntext Bob\nkey enter\nwait 300\n" +
                             "shot after.png\nquit\n";
  const auto r = m.run({}, script,
                       {{"QX_AUTOPILOT", "1"}, {"QX_LAPS", "2"}, {"QX_RACE_LIMIT", "40"}, {"QX_MENU_TRACE", "1"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // The path: the three clicks and the race on stage 0.
  const std::string said = r.out + r.err;
  for (const char* part : {"TfrmMainScreen clicked btnNext", "TfrmDifficulty clicked btnNext",
                           "TfrmQuickRace clicked btnNext", "race: stage 0 (Test Ring)", "race: finished, position "}) {
    EXPECT_TRUE(has_line(said, part)) << part << "\n" << said;
  }
  std::smatch place_match;
  ASSERT_TRUE(std::regex_search(said, place_match, std::regex(R"(race: finished, position (\d) of 5)"))) << said;
  const std::int32_t place = std::stoi(place_match[1]);

  // The results: one portrait a row at lblTopImage.y + i * dy, each car's
  // once; the winner's picture on imgItem; the mark on the player's row; the
  // name dialog over the middle.
  const DecodedImage results = m.picture("results.png");
  const test::CanvasPoint top = test::synthetic_top_left("TfrmResults", "lblTopImage");
  const test::CanvasPoint second = test::synthetic_top_left("TfrmResults", "lbl2ndImage");
  const std::int32_t dy = second.y - top.y;
  std::vector<std::int32_t> cars;
  for (std::int32_t row = 0; row < 5; ++row) {
    const std::uint32_t at = pixel_at(results, top.x + 25, top.y + row * dy + 25);
    for (std::int32_t car = 0; car < test::kSyntheticRaceCars; ++car) {
      if (at == picture_pixel(m, fmt::format("res_ch{:02}.tga", car).c_str(), 25, 25)) cars.push_back(car);
    }
    ASSERT_EQ(cars.size(), static_cast<std::size_t>(row + 1)) << "row " << row;
  }
  std::vector<std::int32_t> sorted = cars;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
  const test::CanvasPoint item = test::synthetic_top_left("TfrmResults", "imgItem");
  EXPECT_EQ(pixel_at(results, item.x + 200, item.y + 100),
            picture_pixel(m, fmt::format("win_ch{:02}.tga", cars[0]).c_str(), 200, 100));
  const test::CanvasPoint focus = test::synthetic_top_left("TfrmResults", "lblFocus");
  EXPECT_EQ(pixel_at(results, focus.x + 10, focus.y + (place - 1) * dy + 10), picture_pixel(m, "focus.tga", 10, 10));
  const test::CanvasPoint name = test::synthetic_top_left("TfrmHighScoreDlg", "edtName");
  const DecodedImage after = m.picture("after.png");
  EXPECT_NE(pixel_at(results, name.x + 2, name.y + 2), pixel_at(after, name.x + 2, name.y + 2));
  EXPECT_EQ(pixel_at(after, top.x + 25, top.y + 25), pixel_at(results, top.x + 25, top.y + 25));

  // The record and the name are kept; the player's file is rewritten whole.
  const std::string user_ini = test::read_text(m.game.save_dir + "/menu.ini");
  std::smatch record;
  ASSERT_TRUE(std::regex_search(user_ini, record, std::regex("\\[HIGHSCORES\\]\r\n0=(\\d+)\r\nname0=Bob\r\n")))
      << user_ini;
  // The lap: at least half the ring's time, within the race's 37 s.
  EXPECT_GT(std::stoi(record[1]), 15000);
  EXPECT_LT(std::stoi(record[1]), 37000);
  EXPECT_EQ(test::read_file(save_file).size(), save_size);
  EXPECT_GT(std::filesystem::last_write_time(save_file), long_ago);
}

}  // namespace
}  // namespace torvane
