// Walking the synthetic menu through the whole program: the screens one
// after another, the start information before a race, the close button,
// stage files and locked characters, the garage, the tour track, the
// options with their keys, the help balloon on screens and dialogs and the
// download page.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "menu/menu_app.h"
#include "menu/savegame.h"
#include "support/bytes.h"
#include "support/menu_process.h"
#include "support/script_pace.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using test::click_line;
using test::DecodedImage;
using test::MenuProcess;
using test::picture_pixel;
using test::pixel_at;

// The centre pixel of a widget in a shot.
std::uint32_t centre(const DecodedImage& shot, const char* cls, const char* widget) {
  const test::CanvasPoint p = test::synthetic_centre(cls, widget);
  return pixel_at(shot, p.x, p.y);
}

// Pixels in a rectangle that differ between two shots.
int differing(const DecodedImage& a, const DecodedImage& b, std::int32_t x, std::int32_t y, std::int32_t w,
              std::int32_t h) {
  int n = 0;
  for (std::int32_t j = y; j < y + h; ++j) {
    for (std::int32_t i = x; i < x + w; ++i) n += pixel_at(a, i, j) != pixel_at(b, i, j);
  }
  return n;
}

std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(part) != std::string::npos) out.push_back(line);
  }
  return out;
}

// A player in save slot 0.
SaveGame player(const char* name = "Ann") {
  SaveGame p;
  p.name = name;
  return p;
}

const std::string kStart = "wait 300\n";
const std::string kPause = "wait 200\n";

std::string shot(const char* name) { return kPause + "shot " + name + "\n"; }

// From the main screen to the tour's character choice (the first time).
std::string to_character_choice() {
  return kStart + click_line("TfrmMainScreen", "optTour") + click_line("TfrmMainScreen", "btnNext") +
         click_line("TfrmDifficulty", "btnNext");
}

// The 2 s after a character is chosen, before the tour track shows: menu
// time, which runs slower than the clock on a loaded machine (at most
// 100 ms a frame), so waited for in frames.
std::string character_chosen() { return click_line("TfrmCharacter", "btnNext") + test::clock_wait(2500); }

// From the main screen to the tour track of the first character.
std::string to_tour_track() { return to_character_choice() + character_chosen(); }

TEST(MenuNavigationProcess, TheScreensFollowOneAnother) {
  MenuProcess m;
  m.game.add_player(0, player());
  const std::string script = kStart + click_line("TfrmMainScreen", "btnNext") + shot("difficulty.png") +
                             click_line("TfrmDifficulty", "btnNext") + shot("quick.png") +
                             click_line("TfrmQuickRace", "btnPrevious") + click_line("TfrmDifficulty", "btnPrevious") +
                             click_line("TfrmMainScreen", "optTour") + click_line("TfrmMainScreen", "btnNext") +
                             click_line("TfrmDifficulty", "btnNext") + shot("character.png") +
                             click_line("TfrmCharacter", "btnPrevious") + shot("current.png") +
                             click_line("TfrmCurrentChar", "btnPrevious") + click_line("TfrmDifficulty", "btnNext") +
                             shot("current_again.png") + "quit\n";
  auto r = m.run({}, script, {{"QX_MENU_TRACE", "1"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(pixel_at(m.picture("difficulty.png"), 0, 0), picture_pixel(m, "quickdif.bmp"));
  EXPECT_EQ(pixel_at(m.picture("quick.png"), 0, 0), picture_pixel(m, "quickrac.bmp"));
  EXPECT_EQ(pixel_at(m.picture("character.png"), 0, 0), picture_pixel(m, "characte.bmp"));
  EXPECT_EQ(pixel_at(m.picture("current.png"), 0, 0), picture_pixel(m, "currentc.bmp"));
  EXPECT_EQ(pixel_at(m.picture("current_again.png"), 0, 0), picture_pixel(m, "currentc.bmp"));
  EXPECT_EQ(lines_with(r.out, " clicked ").size(), 10u) << r.out;
}

TEST(MenuNavigationProcess, TheStartInformationComesBeforeTheRaceUntilItIsSwitchedOff) {
  MenuProcess m;
  m.game.add_player(0, player());
  // Stages the race does not have: it names the one it was asked for.
  test::write_text(m.game.game_dir() + "/Vlugo.ini", "[MAPS]\r\n");
  const std::string to_quick =
      kStart + click_line("TfrmMainScreen", "btnNext") + click_line("TfrmDifficulty", "btnNext");
  const std::string script = to_quick + click_line("TfrmQuickRace", "btnNextTrack1") +
                             click_line("TfrmQuickRace", "btnNext") + shot("info.png") +
                             click_line("TfrmStartInfoKeyBoard", "lblClickArea") +
                             click_line("TfrmStartInfoKeyBoard", "btnOk1") + "wait 500\n" + shot("after.png") +
                             click_line("TfrmQuickRace", "btnNext") + "wait 500\n" + shot("again.png") + "quit\n";
  auto r = m.run({}, script);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The keyboard's dialog over the quick race, on its picture for a keyboard.
  const DecodedImage info = m.picture("info.png");
  const test::PictureSize size = test::synthetic_dialog_size("TfrmStartInfoKeyBoard");
  const std::int32_t left = (800 - size.width) / 2, top = (600 - size.height) / 2;
  EXPECT_EQ(pixel_at(info, left + 5, top + size.height - 10), test::synthetic_start_info_colour(0));
  EXPECT_EQ(pixel_at(info, 0, 0), picture_pixel(m, "quickrac.bmp"));
  // Each race was started on the second quick track (stage 1) and could not
  // be set up here; the second without the dialog.
  const auto races = lines_with(r.err, "race: ");
  EXPECT_EQ(races.size(), 2u) << r.err;
  for (const std::string& line : races) EXPECT_NE(line.find("no stage 1"), std::string::npos) << line;
  EXPECT_EQ(pixel_at(m.picture("after.png"), 0, 0), picture_pixel(m, "quickrac.bmp"));
  EXPECT_NE(pixel_at(m.picture("again.png"), left + 5, top + size.height - 10), test::synthetic_start_info_colour(0));
  const auto saved = test::read_file(save_game_path(m.game.save_dir, 0));
  EXPECT_EQ(saved.at(60), 0);  // the show-start-information byte
}

TEST(MenuNavigationProcess, ARaceThatCannotStartIsReportedAndTheMenuStaysWhereItWas) {
  // The tour character's next track is the fourth (stage 3); the quick race
  // starts on the first (stage 0). The game has neither stage.
  SaveGame p = player();
  p.show_start_info = 0;
  p.progress.resize(test::kSyntheticTourChars);
  p.progress[0] = {.stage = 3, .money = 700, .turbo_oil = 30, .tuneups = {1, 0, 1, 0, 0}};
  const std::string to_garage = to_tour_track() + click_line("TfrmTrack", "btnNext");
  const std::string to_quick =
      kStart + click_line("TfrmMainScreen", "btnNext") + click_line("TfrmDifficulty", "btnNext");
  struct Case {
    const char* what;
    std::string before;  // the way to the screen that starts the race
    const char* screen;  // the screen that starts it: its form and background
    const char* background;
    const char* message;
  };
  const Case cases[] = {
      {"tour", to_garage, "TfrmGarage", "garage.bmp", "The race cannot start: Vlugo.ini [MAPS] has no stage 3."},
      {"quick race", to_quick, "TfrmQuickRace", "quickrac.bmp",
       "The race cannot start: Vlugo.ini [MAPS] has no stage 0."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same way without the race: the player's file as it is kept then.
    MenuProcess control;
    control.game.add_player(0, p);
    ASSERT_EQ(control.run({}, c.before + "quit\n").exit_code, 0);
    const auto kept = test::read_file(save_game_path(control.game.save_dir, 0));

    MenuProcess m;
    m.game.add_player(0, p);
    test::write_text(m.game.game_dir() + "/Vlugo.ini", "[MAPS]\r\n");
    auto r = m.run({}, c.before + click_line(c.screen, "btnNext") + "wait 500\n" + shot("after.png") + "quit\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(lines_with(r.out, "message box: "), std::vector<std::string>{std::string("message box: ") + c.message})
        << r.out;
    EXPECT_EQ(pixel_at(m.picture("after.png"), 0, 0), picture_pixel(m, c.background));
    EXPECT_EQ(test::read_file(save_game_path(m.game.save_dir, 0)), kept);
  }
}

TEST(MenuNavigationProcess, AScreenOrDialogWhoseFormIsDamagedIsReportedAndNotShown) {
  struct Case {
    const char* form;  // damaged in the menu program
    std::string way;   // what would show it
  };
  const Case cases[] = {
      {"TfrmDifficulty", click_line("TfrmMainScreen", "btnNext")},
      {"TfrmCloseDlg", "key escape\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    MenuProcess m({.damaged_forms = {c.form}});
    m.game.add_player(0, player());
    // Still on the main screen (the mouse taken off the button it used),
    // and its buttons still work.
    const std::string script = kStart + "shot main.png\n" + c.way + "click 5 5\n" + shot("after.png") +
                               click_line("TfrmMainScreen", "btnInternet") + shot("next.png") + "quit\n";
    auto r = m.run({}, script);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(lines_with(r.out, "message box: "),
              std::vector<std::string>{std::string("message box: menu: the form ") + c.form +
                                       " cannot be built from MenuData/Menu.exe"})
        << r.out;
    EXPECT_EQ(m.picture("after.png").pixels, m.picture("main.png").pixels);
    EXPECT_EQ(pixel_at(m.picture("next.png"), 400, 300), test::kSyntheticDialogColour);
  }
}

TEST(MenuNavigationProcess, TheCloseButtonAsksAndTheCurrentCharactersLeavesAtOnce) {
  MenuProcess m;
  m.game.add_player(0, player());
  auto r = m.run({}, kStart + "shot main.png\n" + click_line("TfrmMainScreen", "btnNext") +
                         click_line("TfrmDifficulty", "btnClose") + shot("close.png") +
                         click_line("TfrmCloseDlg", "btnOk1") + shot("back.png") + "quit\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const DecodedImage close = m.picture("close.png");
  // The round mark of the chosen radio button.
  const test::CanvasPoint main_screen = test::synthetic_top_left("TfrmCloseDlg", "optMainScreen");
  EXPECT_EQ(pixel_at(close, main_screen.x + 20, main_screen.y + 20), picture_pixel(m, "radhm_do.tga", 20, 20));
  EXPECT_EQ(pixel_at(close, 0, 0), picture_pixel(m, "quickdif.bmp"));
  EXPECT_EQ(m.picture("back.png").pixels, m.picture("main.png").pixels);

  // Quit in the close dialog ends the program; so does the current
  // character's close button, without asking.
  for (const std::string& leave :
       {click_line("TfrmMainScreen", "btnClose") + click_line("TfrmCloseDlg", "optQuit") +
            click_line("TfrmCloseDlg", "btnOk1"),
        to_character_choice() + click_line("TfrmCharacter", "btnPrevious") + click_line("TfrmCurrentChar", "btnClose")}) {
    fs::remove(m.file("late.png"));
    r = m.run({}, kStart + leave + "wait 3000\nshot late.png\nquit\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fs::exists(m.file("late.png")));
  }
}

TEST(MenuNavigationProcess, AQuickRaceNeedsTheStageFilesAndAnUnlockedCharacter) {
  // Next clicked on the first track with the player's first character; then
  // on the third, the download character.
  const std::string script = kStart + click_line("TfrmMainScreen", "btnNext") +
                             click_line("TfrmDifficulty", "btnNext") + shot("quick.png") +
                             click_line("TfrmQuickRace", "btnNext") + "key escape\nwait 200\n" +
                             click_line("TfrmQuickRace", "btnNextChar") + click_line("TfrmQuickRace", "btnNextChar") +
                             click_line("TfrmQuickRace", "btnNext") + "quit\n";
  struct Case {
    const char* what;
    test::SyntheticMenuOptions options;
    std::size_t next_clicks;  // clicks on Next that reached it
    bool locked_label;
  };
  const Case cases[] = {
      {"everything present", {}, 2, false},
      {"a stage file missing", {.stage_files = {1, 2}}, 0, true},
      {"the download character without its film", {.download_count = 0}, 1, false},
  };
  std::vector<DecodedImage> shots;
  for (const Case& c : cases) {
    MenuProcess m(c.options);
    m.game.add_player(0, player());
    auto r = m.run({}, script, {{"QX_MENU_TRACE", "1"}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(lines_with(r.out, "TfrmQuickRace clicked btnNext (").size(), c.next_clicks) << c.what << "\n" << r.out;
    shots.push_back(m.picture("quick.png"));
  }
  // The lock notice ([MENUSTRINGS] 2) is written only without the files.
  const test::CanvasPoint label = test::synthetic_top_left("TfrmQuickRace", "lblLocked");
  EXPECT_EQ(differing(shots[0], shots[2], label.x, label.y, 300, 24), 0);
  EXPECT_GT(differing(shots[0], shots[1], label.x, label.y, 300, 24), 50);
}

// Dots of a row of rating or stage marks in a shot: the colour at the centre
// of each of the first `count` places.
std::vector<std::uint32_t> marks(const DecodedImage& shot, const char* cls, const char* anchor, std::int32_t step,
                                 std::int32_t row_step, std::int32_t row, std::int32_t count) {
  const test::CanvasPoint a = test::synthetic_top_left(cls, anchor);
  std::vector<std::uint32_t> out;
  for (std::int32_t k = 0; k < count; ++k) out.push_back(pixel_at(shot, a.x + k * step + 7, a.y + row * row_step + 7));
  return out;
}

TEST(MenuNavigationProcess, TheGarageShowsWhatATuneUpAddsAndSellsIt) {
  MenuProcess m;
  SaveGame p = player();
  p.progress.resize(test::kSyntheticTourChars);
  p.progress[0].money = 900;
  p.progress[0].tuneups = {1, 0, 0, 0, 0};  // the engine: speed 5 + 2
  m.game.add_player(0, p);
  const std::string script = to_tour_track() + click_line("TfrmTrack", "btnNext") +
                             click_line("TfrmGarage", "btnNextTU") + shot("exhaust.png") +
                             click_line("TfrmGarage", "btnBuyTuneUp") + shot("bought.png") +
                             click_line("TfrmGarage", "btnPrevTU") + click_line("TfrmGarage", "btnPrevTU") +
                             click_line("TfrmGarage", "btnBuyTuneUp") + shot("no_money.png") + "key enter\n" +
                             shot("closed.png") + "quit\n";
  auto r = m.run({}, script);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const DecodedImage exhaust = m.picture("exhaust.png");
  // The exhaust adds 3 to speed 7: seven owned points and two of its three.
  std::vector<std::uint32_t> speed(7, test::kSyntheticRedDot);
  speed.push_back(test::kSyntheticGainDot);
  speed.push_back(test::kSyntheticGainDot);
  const std::uint32_t background = picture_pixel(m, "garage.bmp", 580 + 9 * 18 + 7, 180 + 7);
  speed.push_back(background);  // no tenth
  EXPECT_EQ(marks(exhaust, "TfrmGarage", "lblAncInd00", 18, 24, 0, 10), speed);

  // Bought: 100 left on the label, the exhaust's points owned.
  const DecodedImage bought = m.picture("bought.png");
  const test::CanvasPoint money = test::synthetic_top_left("TfrmGarage", "lblPoints");
  EXPECT_GT(differing(exhaust, bought, money.x, money.y, 200, 24), 20);
  EXPECT_EQ(marks(bought, "TfrmGarage", "lblAncInd00", 18, 24, 0, 9), std::vector<std::uint32_t>(9, test::kSyntheticRedDot));
  // The turbo oil costs 300: the no-money dialog, and nothing spent.
  const DecodedImage no_money = m.picture("no_money.png");
  const test::PictureSize size = test::synthetic_dialog_size("TfrmNoMoney");
  EXPECT_EQ(pixel_at(no_money, (800 - size.width) / 2 + 5, (600 + size.height) / 2 - 10), test::kSyntheticDialogColour);
  EXPECT_EQ(pixel_at(m.picture("closed.png"), 400, 300), pixel_at(bought, 400, 300));

  const auto saved = test::read_file(save_game_path(m.game.save_dir, 0));
  SaveGame after;
  ASSERT_TRUE(after.decode(saved, test::kSyntheticTourChars));
  EXPECT_EQ(after.progress[0].money, 100);
  EXPECT_EQ(after.progress[0].tuneups, (std::array<std::uint8_t, 5>{1, 1, 0, 0, 0}));
  EXPECT_EQ(after.progress[0].turbo_oil, 0);
}

TEST(MenuNavigationProcess, TheTourTrackMarksTheStagesPassed) {
  MenuProcess m;
  SaveGame p = player();
  p.progress.resize(test::kSyntheticTourChars);
  p.progress[0].stage = 3;
  m.game.add_player(0, p);
  const std::string script = to_tour_track() + click_line("TfrmTrack", "btnPrevTrack") +
                             click_line("TfrmTrack", "btnPrevTrack") + shot("second.png") +
                             click_line("TfrmTrack", "btnNextTrack") + click_line("TfrmTrack", "btnNextTrack") +
                             shot("fourth.png") + "quit\n";
  auto r = m.run({}, script);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const test::CanvasPoint a = test::synthetic_top_left("TfrmTrack", "lblAncTrackInd00");
  const std::uint32_t none = picture_pixel(m, "track.bmp", a.x + 4 * 24 + 7, a.y + 7);
  const DecodedImage second = m.picture("second.png");
  const std::uint32_t red = test::kSyntheticRedDot;
  EXPECT_EQ(marks(second, "TfrmTrack", "lblAncTrackInd00", 24, 0, 0, 5),
            (std::vector<std::uint32_t>{red, red, red, none, none}));
  // Both arrows (the mouse still on the previous one); the next is hidden on
  // the last stage reached.
  const test::CanvasPoint prev = test::synthetic_centre("TfrmTrack", "btnPrevTrack");
  EXPECT_NE(pixel_at(second, prev.x, prev.y), picture_pixel(m, "track.bmp", prev.x, prev.y));
  EXPECT_EQ(centre(second, "TfrmTrack", "btnNextTrack"), picture_pixel(m, "next2_up.tga", 16, 16));
  const DecodedImage fourth = m.picture("fourth.png");
  EXPECT_EQ(marks(fourth, "TfrmTrack", "lblAncTrackInd00", 24, 0, 0, 5),
            (std::vector<std::uint32_t>{red, red, red, red, none}));
  const test::CanvasPoint next = test::synthetic_centre("TfrmTrack", "btnNextTrack");
  EXPECT_EQ(pixel_at(fourth, next.x, next.y), picture_pixel(m, "track.bmp", next.x, next.y));
}

TEST(MenuNavigationProcess, OptionsAreKeptInThePlayersFile) {
  MenuProcess m;
  SaveGame p = player();
  p.resolution = 5;
  p.music_volume = 80;
  m.game.add_player(0, p);
  const std::string script = kStart + click_line("TfrmMainScreen", "btnOptions") + shot("options.png") +
                             "click " + std::to_string(test::synthetic_top_left("TfrmOptions", "sldrMusic").x + 1) +
                             " " + std::to_string(test::synthetic_centre("TfrmOptions", "sldrMusic").y) + "\n" +
                             click_line("TfrmOptions", "lblJoypad") + shot("joypad.png") +
                             click_line("TfrmOptions", "btnOk1") + "quit\n";
  auto r = m.run({}, script);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // 3D off, Medium chosen (High is not available without 3D).
  const DecodedImage options = m.picture("options.png");
  EXPECT_EQ(centre(options, "TfrmOptions", "optVideoMedium"), picture_pixel(m, "radio_do.tga", 12, 12));
  EXPECT_EQ(centre(options, "TfrmOptions", "optVideoHigh"), picture_pixel(m, "radio_di.tga", 12, 12));
  EXPECT_EQ(centre(options, "TfrmOptions", "chkVideo3d"), picture_pixel(m, "check_up.tga", 12, 12));
  // A joypad has no settings.
  const test::CanvasPoint controls = test::synthetic_top_left("TfrmOptions", "btnControls");
  EXPECT_EQ(pixel_at(m.picture("joypad.png"), controls.x + 4, controls.y + 4), picture_pixel(m, "setti_di.tga", 4, 4));

  SaveGame after;
  ASSERT_TRUE(after.decode(test::read_file(save_game_path(m.game.save_dir, 0)), test::kSyntheticTourChars));
  EXPECT_EQ(after.resolution, 5);
  EXPECT_EQ(after.music_volume, 0);
  EXPECT_EQ(after.music_on, 0);
  EXPECT_EQ(after.control_type, 2);
  EXPECT_EQ(after.fx_volume, 50);
}

TEST(MenuNavigationProcess, AKeyUsedTwiceIsNotAccepted) {
  MenuProcess m;
  SaveGame p = player();
  p.keys = {38, 40, 37, 39, 17, 17, 32};
  m.game.add_player(0, p);
  const std::string script = kStart + click_line("TfrmMainScreen", "btnOptions") +
                             click_line("TfrmOptions", "btnControls") + click_line("TfrmKeySettings", "btnOk1") +
                             shot("doubled.png") + "key enter\n" + shot("keys.png") +
                             click_line("TfrmKeySettings", "btnOk1") + click_line("TfrmDoubleKeys", "btnOk1") +
                             click_line("TfrmKeySettings", "btnParkingBrake") + "wait 100\nkey a\n" + kPause +
                             click_line("TfrmKeySettings", "btnOk1") + click_line("TfrmOptions", "btnOk1") + "quit\n";
  auto r = m.run({}, script);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The warning lies over the key dialog, which shows around it.
  const DecodedImage doubled = m.picture("doubled.png");
  const DecodedImage keys = m.picture("keys.png");
  const test::PictureSize warning = test::synthetic_dialog_size("TfrmDoubleKeys");
  const std::int32_t left = (800 - warning.width) / 2, top = (600 - warning.height) / 2;
  EXPECT_EQ(pixel_at(doubled, left + 1, top + warning.height / 2), 0xFF6EAAC8u);  // its frame
  EXPECT_EQ(pixel_at(keys, left + 1, top + warning.height / 2), test::kSyntheticDialogColour);
  const test::CanvasPoint text = test::synthetic_top_left("TfrmDoubleKeys", "lblDouble");
  EXPECT_GT(differing(doubled, keys, text.x, text.y, 340, 40), 50);
  const test::CanvasPoint gas = test::synthetic_top_left("TfrmKeySettings", "btnGas");
  EXPECT_EQ(differing(doubled, keys, gas.x, gas.y, 140, 30), 0);

  SaveGame after;
  ASSERT_TRUE(after.decode(test::read_file(save_game_path(m.game.save_dir, 0)), test::kSyntheticTourChars));
  EXPECT_EQ(after.keys, (std::array<std::int32_t, 7>{38, 40, 37, 39, 17, 65, 32}));
}

TEST(MenuNavigationProcess, TheHelpBalloonShowsOnlyWithItems) {
  MenuProcess m({.pictures = false});
  m.game.add_player(0, player());
  // Balloon items for the main screen only.
  test::write_text(m.game.game_dir() + "/MenuData/Agent.ini",
                   "[TfrmMainScreenBalloonItems]\r\nHow do I start a race?=101\r\n");
  const std::string script = kStart + "shot main.png\n" + click_line("TfrmMainScreen", "btnHelp") +
                             shot("balloon.png") + "click 100 300\n" + shot("closed.png") +
                             click_line("TfrmMainScreen", "btnNext") + shot("difficulty.png") +
                             click_line("TfrmDifficulty", "btnHelp") + shot("no_balloon.png") + "quit\n";
  auto r = m.run({}, script);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const DecodedImage main = m.picture("main.png");
  EXPECT_GT(differing(main, m.picture("balloon.png"), 0, 0, 800, 600), 1000);
  // The helper character may still be leaving: the balloon itself is gone.
  EXPECT_EQ(differing(main, m.picture("closed.png"), 0, 0, 600, 600), 0);
  EXPECT_EQ(m.picture("no_balloon.png").pixels, m.picture("difficulty.png").pixels);
}

TEST(MenuNavigationProcess, TheHelperAnswersOnScreensAndDialogs) {
  MenuProcess m({.pictures = false});
  m.game.add_player(0, player());
  struct Stop {
    const char* cls;
    std::string to_next;  // the clicks from this form to the next stop
  };
  const std::vector<Stop> stops{
      {"TfrmMainScreen", click_line("TfrmMainScreen", "btnNext")},
      {"TfrmDifficulty", click_line("TfrmDifficulty", "btnNext")},
      {"TfrmQuickRace", click_line("TfrmQuickRace", "btnPrevious") + click_line("TfrmDifficulty", "btnPrevious") +
                            click_line("TfrmMainScreen", "btnOptions")},
      {"TfrmOptions", click_line("TfrmOptions", "btnControls")},
      {"TfrmKeySettings", ""},
  };
  // Each stop with and without the balloon; Esc sends it away.
  std::string script = kStart;
  for (const Stop& stop : stops)
    script += shot((std::string(stop.cls) + ".png").c_str()) + click_line(stop.cls, "btnHelp") +
              shot((std::string(stop.cls) + "_help.png").c_str()) + "key escape\n" + stop.to_next;
  auto r = m.run({}, script + "quit\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const Stop& stop : stops) {
    const DecodedImage plain = m.picture(std::string(stop.cls) + ".png");
    EXPECT_GT(differing(plain, m.picture(std::string(stop.cls) + "_help.png"), 0, 0, 800, 600), 1000) << stop.cls;
  }
}

// The menu's download page opened and confirmed, with a stand-in xdg-open
// (the shell script `stand_in`; none when empty) in a folder of its own,
// first on the search path, or alone on it without `whole_path`.
test::ProcessResult confirm_download(const MenuProcess& m, const std::string& stand_in, bool whole_path = true) {
  const std::string bin = m.file("bin");
  fs::create_directories(bin);
  if (!stand_in.empty()) {
    test::write_text(bin + "/xdg-open", "#!/bin/sh\n" + stand_in);
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  }
  const char* search = std::getenv("PATH");
  return m.run({}, kStart + click_line("TfrmMainScreen", "btnInternet") + click_line("TfrmInternetDlg", "btnOk1") +
                       "wait 500\nquit\n",
               {{"PATH", bin + (whole_path && search ? std::string(":") + search : std::string())}});
}

TEST(MenuNavigationProcess, TheDownloadPageOpensAsAWebAddressOrNotAtAll) {
  // What the page's address hands to the browser: a stand-in xdg-open, first
  // on the search path, writes down what it is given.
  struct Case {
    const char* address;
    const char* opened;  // none: refused, and told
  };
  const Case cases[] = {{"www.example.com/x", "http://www.example.com/x"},
                        {"https://example.com/y", "https://example.com/y"},
                        {"file:///etc/passwd", nullptr},
                        {"-x", nullptr},
                        {"javascript:alert(1)", nullptr},
                        {"www.example.com/a b", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    MenuProcess m({.pictures = false});
    m.game.add_player(0, player());
    const std::string path = m.game.game_dir() + "/MenuData/static.ini";
    std::string ini(reinterpret_cast<const char*>(test::read_file(path).data()), test::read_file(path).size());
    const std::string old_url = "DOWNLOADURL=http://example.invalid/torvane";
    ASSERT_NE(ini.find(old_url), std::string::npos);
    ini.replace(ini.find(old_url), old_url.size(), std::string("DOWNLOADURL=") + c.address);
    test::write_text(path, ini);
    auto r = confirm_download(m, "echo \"$1\" > " + m.file("opened") + "\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    if (c.opened) {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(lines_with(r.out, "message box: "), std::vector<std::string>{}) << r.out;
      EXPECT_EQ(test::read_text(m.file("opened")), std::string(c.opened) + "\n");
    } else {
      EXPECT_EQ(r.err, std::string("menu: cannot open ") + c.address + ": not a web address\n");
      EXPECT_EQ(r.out, std::string("message box: menu: cannot open ") + c.address + ": not a web address\n");
      EXPECT_FALSE(fs::exists(m.file("opened")));
    }
  }
}

TEST(MenuNavigationProcess, ABrowserThatCannotBeStartedIsReported) {
  // The system's browser is started through xdg-open: here a stand-in, or
  // none on the search path.
  struct Case {
    const char* what;
    const char* opener;  // the stand-in's exit code; none when null
    bool reported;
  };
  const Case cases[] = {{"no browser", nullptr, true}, {"a browser", "0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MenuProcess m({.pictures = false});
    m.game.add_player(0, player());
    auto r = confirm_download(
        m, c.opener ? "echo \"$1\" > " + m.file("opened") + "\nexit " + c.opener + "\n" : std::string(), false);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(lines_with(r.out, "message box: "),
              c.reported ? std::vector<std::string>{"message box: menu: cannot open http://example.invalid/torvane: "
                                                    "cannot start xdg-open: No such file or directory"}
                         : std::vector<std::string>{})
        << r.out;
    if (c.opener) {
      EXPECT_EQ(test::read_text(m.file("opened")), "http://example.invalid/torvane\n");
    }
  }
}

TEST(MenuNavigationProcess, TheBrowserStartsWithTheSignalsAtTheirDefaultsAndNoneOfTheGamesStreams) {
  // The game ignores a write beyond the file-size limit and to a pipe
  // nobody reads; the browser it starts does not. Its standard streams are
  // /dev/null: one holding the game's output would keep whatever reads it
  // waiting until the browser ends. The stand-in xdg-open writes down the
  // signals its shell ignores and where its streams lead.
  MenuProcess m({.pictures = false});
  m.game.add_player(0, player());
  const std::string started = m.file("started");
  auto r = confirm_download(m, "streams=\"$(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1) $(readlink /proc/$$/fd/2)\"\n"
                               "{ grep '^SigIgn:' /proc/$$/status; echo \"$streams\"; } > " + started + ".new && mv " +
                                   started + ".new " + started + "\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The stand-in runs on its own: it may end after the game.
  for (int i = 0; i < 500 && !fs::exists(started); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::vector<std::string> lines = lines_with(test::read_text(started), "");
  ASSERT_EQ(lines.size(), 2u) << test::read_text(started);
  const std::string& line = lines[0];
  ASSERT_TRUE(line.starts_with("SigIgn:\t")) << line;
  const unsigned long long ignored = std::stoull(line.substr(8), nullptr, 16);
  for (const int signal_number : {SIGPIPE, SIGXFSZ}) {
    EXPECT_EQ(ignored >> (signal_number - 1) & 1, 0u) << "signal " << signal_number << " ignored: " << line;
  }
  EXPECT_EQ(lines[1], "/dev/null /dev/null /dev/null");
}

TEST(MenuNavigationProcess, WithoutTourTablesTheCharacterChoiceStepsOverNothing) {
  MenuProcess m({.static_ini = false, .pictures = false});
  m.game.add_player(0, player());
  const std::string script = to_character_choice() + click_line("TfrmCharacter", "btnNextChar") +
                             click_line("TfrmCharacter", "btnPrevChar") + character_chosen() +
                             click_line("TfrmTrack", "btnNext") + click_line("TfrmGarage", "btnNextTU") +
                             click_line("TfrmGarage", "btnBuyTuneUp") + shot("garage.png") + "quit\n";
  auto r = m.run({}, script, {{"QX_MENU_TRACE", "1"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(lines_with(r.out, "TfrmGarage clicked btnBuyTuneUp").size(), 1u) << r.out;
  EXPECT_TRUE(fs::exists(m.file("garage.png")));
}

}  // namespace
}  // namespace torvane
