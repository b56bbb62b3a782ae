// The whole game through the program: from the main screen into a real
// race on the synthetic ring, driven by the autopilot, to the results screen
// and the record's name dialog, and out again; and the tour of the demo
// game, a run for each of its tracks, the last one to the final film.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <vector>

#include "menu/menu_app.h"
#include "menu/savegame.h"
#include "menu_runtime/film.h"
#include "support/bytes.h"
#include "support/demo_race.h"
#include "support/menu_process.h"
#include "support/script_pace.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using test::click_line;
using test::DecodedImage;
using test::MenuProcess;
using test::picture_pixel;
using test::pixel_at;

bool has_line(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The race behind the menu: the ring of stage 0 (the first quick track)
// with four rivals; its lap takes the autopilot about 33 s. Ann, who skips
// the start information, is the current player.
void set_up_ring_and_ann(MenuProcess& m) {
  test::add_demo_race(m.game.folder, {.traffic = false, .police = false});
  m.game.folder.write();
  SaveGame ann;
  ann.name = "Ann";
  ann.show_start_info = 0;
  m.game.add_player(0, ann);
  test::write_text(m.game.save_dir + "/menu.ini", "[GENERAL]\r\nCURRENTPLAYER=0\r\n");
}

TEST(WholeGameProcess, AQuickRaceFromTheMainScreenToTheRecordAndOut) {
  MenuProcess m;
  set_up_ring_and_ann(m);
  const std::string save_file = save_game_path(m.game.save_dir, 0);
  const std::vector<std::uint8_t> save_bytes = test::read_file(save_file);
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

  // The record and the name are kept; a quick race changes nothing of the
  // player's, so her file is left as it was.
  const std::string user_ini = test::read_text(m.game.save_dir + "/menu.ini");
  std::smatch record;
  ASSERT_TRUE(std::regex_search(user_ini, record, std::regex("\\[HIGHSCORES\\]\r\n0=(\\d+)\r\nname0=Bob\r\n")))
      << user_ini;
  // The lap: at least half the ring's time, within the race's 37 s.
  EXPECT_GT(std::stoi(record[1]), 15000);
  EXPECT_LT(std::stoi(record[1]), 37000);
  EXPECT_EQ(test::read_file(save_file), save_bytes);
  EXPECT_EQ(std::filesystem::last_write_time(save_file), long_ago);
}

TEST(WholeGameProcess, ThePointerHidesOverTheRaceAndShowsInTheMenu) {
  MenuProcess m;
  set_up_ring_and_ann(m);
  // The script asks the platform in the menu, in the race (past its loading
  // screens) and in the menu again after the race is left.
  const std::string script = "wait 300\npointer\n" + click_line("TfrmMainScreen", "btnNext") +
                             click_line("TfrmDifficulty", "btnNext") + click_line("TfrmQuickRace", "btnNext") +
                             test::past_race_loading() + test::clock_wait(1000) + "pointer\n" +
                             "key escape\nwait 300\nkey j\nwait 500\npointer\nquit\n";
  const auto r = m.run({}, script);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(has_line(r.out, "race: stage 0 (Test Ring)")) << r.out;
  std::vector<std::string> said;
  std::istringstream out(r.out);
  for (std::string line; std::getline(out, line);)
    if (line.starts_with("pointer ")) said.push_back(line);
  EXPECT_EQ(said, (std::vector<std::string>{"pointer shown", "pointer hidden", "pointer shown"})) << r.out;
}

// The README leads a new player of the demo into a quick race: "... can be
// played: A, B and C (then D in ..." names the buttons of the main, the
// difficulty and the quick-race screens and of the start information by
// the captions they show. Each is clicked where its caption is, and the
// race starts.
TEST(WholeGameProcess, TheButtonsTheReadmeNamesLeadFromTheMainScreenIntoAQuickRace) {
  std::string readme = test::read_text(std::string(TORVANE_SOURCE_DIR) + "/README.md");
  std::replace(readme.begin(), readme.end(), '\n', ' ');
  const std::string lead = "the whole game can be played: ";
  const std::size_t from = readme.find(lead);
  ASSERT_NE(from, std::string::npos);
  const std::size_t begin = from + lead.size();
  const std::size_t end = readme.find(" in ", begin);
  ASSERT_NE(end, std::string::npos);
  std::vector<std::string> named;
  std::string list = readme.substr(begin, end - begin);
  for (const char* separator : {", ", " and ", " (then "}) {
    for (std::size_t at; (at = list.find(separator)) != std::string::npos;) list.replace(at, std::strlen(separator), "|");
  }
  std::istringstream words(list);
  for (std::string word; std::getline(words, word, '|');) named.push_back(word);
  const std::vector<const char*> forms{"TfrmMainScreen", "TfrmDifficulty", "TfrmQuickRace", "TfrmStartInfoKeyBoard"};
  ASSERT_EQ(named.size(), forms.size()) << list;

  MenuProcess m;
  test::add_demo_race(m.game.folder, {.traffic = false, .police = false});
  m.game.folder.write();
  m.game.add_player(0, "Ann");
  std::string script = "wait 300\n";
  for (std::size_t i = 0; i < forms.size(); ++i) {
    const auto& components = test::synthetic_form(forms[i]).components;
    const auto caption = std::find_if(components.begin(), components.end(), [&](const auto& c) {
      return c.cls == "TLabel" && c.caption == named[i];
    });
    ASSERT_NE(caption, components.end()) << forms[i] << " shows no \"" << named[i] << "\"";
    const test::CanvasPoint at = test::synthetic_centre(forms[i], caption->name);
    script += fmt::format("click {} {}\nwait 300\n", at.x, at.y);
  }
  script += test::past_race_loading() + "quit\n";
  const auto r = m.run({}, script, {{"QX_AUTOPILOT", "1"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has_line(r.out, "race: stage 0 (Test Ring)")) << r.out;
}

// The tour of the demo game, the folder `scripts/run --demo` plays, one
// track a run: a player who has passed the tracks before it goes on with
// the tour's first character on the easy level; the autopilot drives one
// lap.
struct TourTrack {
  std::int32_t track;
  int lap;  // seconds the autopilot takes about
};

class DemoTourProcess : public ::testing::TestWithParam<TourTrack> {};

// Plays the tour's track `t` as above, on the demo folder written below
// `dir` (with its films when `films`, then changed by `damage`) with `o`.
// To the tour track, the garage and the race.
// Then every second: Space ends the race once it is over (before, it does
// nothing); after the race the record's name dialog waits over the result.
// On the last track Enter gives the dialog its OK, and a click on the Next
// of the result leads to the final screen, whose own Next lies elsewhere:
// there the script stays. A loaded machine runs the race and the menu's
// timers slower than the clock, so their seconds are counted in the
// script's lines, each a frame (F12 answers nothing). The run writes
// "end.png" at its end into `o.cwd`.
test::ProcessResult run_tour_track(const test::TempDir& dir, const TourTrack& t, bool films,
                                   const std::function<void(const std::string& demo)>& damage,
                                   test::ProcessOptions& o) {
  const bool last = t.track == 2;
  EXPECT_EQ(test::make_demo_folder(dir.sub("demo"), films).exit_code, 0);
  if (damage) damage(dir.sub("demo"));
  const std::string save_dir = dir.sub("save");
  std::filesystem::create_directories(save_dir);
  SaveGame ann;
  ann.name = "Ann";
  ann.show_start_info = 0;
  ann.progress.resize(test::kSyntheticTourChars);
  ann.progress[0].stage = t.track;
  EXPECT_TRUE(ann.write(save_game_path(save_dir, 0)));
  test::write_text(save_dir + "/menu.ini", "[GENERAL]\r\nCURRENTPLAYER=0\r\n");

  const std::string next = click_line("TfrmWinChase", "btnNext");
  EXPECT_NE(click_line("TfrmWinFinal", "btnNext"), next);
  std::string script = "wait 300\n" + click_line("TfrmMainScreen", "optTour") +
                       click_line("TfrmMainScreen", "btnNext") + click_line("TfrmDifficulty", "optEasy") +
                       click_line("TfrmDifficulty", "btnNext") + click_line("TfrmCharacter", "btnNext") +
                       test::clock_wait(2500, "key f12") + click_line("TfrmTrack", "btnNext") +
                       click_line("TfrmGarage", "btnNext");
  for (int k = 0; k < t.lap * 3 / 2 + 15; ++k)
    script += (last ? "key enter\n" + next : std::string("key space\n")) + test::clock_wait(1000, "key f12");
  script += "shot end.png\nquit\n";
  o.cwd = dir.sub("cwd");
  std::filesystem::create_directories(o.cwd);
  test::write_text(dir.sub("script.txt"), script);
  o.args = {"--data", dir.sub("demo"), "--save", save_dir, "--script", dir.sub("script.txt")};
  o.env = {{"QX_AUTOPILOT", "1"}, {"QX_LAPS", "1"}};
  return test::run_process(o);
}

TEST_P(DemoTourProcess, TheAutopilotPassesTheTrackAndTheLastLeadsToTheFinalFilm) {
  const TourTrack t = GetParam();
  const bool last = t.track == 2;
  test::TempDir dir;
  test::ProcessOptions o;
  const test::ProcessResult r = run_tour_track(dir, t, last, nullptr, o);
  const std::string save_dir = dir.sub("save");
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // One race, on the track's stage, a lap driven to its end.
  std::vector<std::string> starts, ends;
  std::istringstream out(r.out);
  for (std::string line; std::getline(out, line);) {
    if (line.starts_with("race: stage ")) starts.push_back(line);
    if (line.starts_with("race: finished") || line.starts_with("race: not finished")) ends.push_back(line);
  }
  ASSERT_EQ(starts.size(), 1u) << r.out << r.err;
  EXPECT_TRUE(starts[0].starts_with(fmt::format("race: stage {} (", t.track))) << starts[0];
  ASSERT_EQ(ends.size(), 1u) << r.out;
  EXPECT_TRUE(ends[0].starts_with("race: finished, position ")) << ends[0];
  EXPECT_NE(ends[0].find("; lap 1 "), std::string::npos) << ends[0];

  // The track passed.
  SaveGame after;
  ASSERT_TRUE(after.decode(test::read_file(save_game_path(save_dir, 0)), test::kSyntheticTourChars));
  EXPECT_EQ(after.progress[0].stage, t.track + 1);
  if (!last) return;

  // The final screen plays the character's film centred between its
  // anchors; it lasts 1 s, so it shows its last frame by now.
  FilmPlayer film;
  ASSERT_TRUE(film.open(dir.sub("demo") + "/MenuData/CH00.avi"));
  const Image& frame = *film.decode_frame(test::kSyntheticFilmFrames - 1);
  const auto shot = test::decode_with_imagemagick(o.cwd + "/end.png");
  ASSERT_TRUE(shot);
  std::int32_t differing = 0;
  for (std::int32_t y = 0; y < test::kSyntheticFilmHeight; ++y) {
    for (std::int32_t x = 0; x < test::kSyntheticFilmWidth; ++x) {
      const std::uint32_t film_pixel = frame.pixels[static_cast<std::size_t>(y) * frame.width + x] | 0xFF000000u;
      differing += pixel_at(*shot, 220 + x, 170 + y) != film_pixel;
    }
  }
  EXPECT_EQ(differing, 0);
}

// A character film that is there but cannot be read (a named pipe) is
// told once when the tour's end shows it, and the menu goes on without it.
TEST(DemoTourEnd, ACharacterFilmThatCannotBeReadIsToldOnce) {
  test::TempDir dir;
  test::ProcessOptions o;
  const test::ProcessResult r = run_tour_track(
      dir, TourTrack{2, 25}, false,
      [](const std::string& demo) { ASSERT_EQ(::mkfifo((demo + "/MenuData/CH00.avi").c_str(), 0644), 0); }, o);
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string told = "menu: cannot read MenuData/CH00.avi: not a regular file; the menu goes on without it\n";
  EXPECT_TRUE(has_line(r.out, "message box: " + told)) << r.out;
  EXPECT_EQ(r.err.find(told), r.err.rfind(told)) << r.err;
  EXPECT_TRUE(has_line(r.err, told)) << r.err;
}

// The ring, the old town's sprint and the chase's loop.
INSTANTIATE_TEST_SUITE_P(DemoTracks, DemoTourProcess,
                         ::testing::Values(TourTrack{0, 33}, TourTrack{1, 15}, TourTrack{2, 25}),
                         [](const ::testing::TestParamInfo<TourTrack>& info) {
                           return "Track" + std::to_string(info.param.track);
                         });

}  // namespace
}  // namespace torvane
