// The hand-over between the menu and a race, through the menu loop with a
// race that records its settings and hands back a prepared result: the
// settings, the quick race's results screen and the unlock notice; the
// demo game's keys, alike in the menu and in a race.
#include "menu/race_handover.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "menu/menu_app.h"
#include "menu/menu_loop.h"
#include "menu/savegame.h"
#include "platform/sys.h"
#include "race/player_input.h"
#include "res/files.h"
#include "support/bytes.h"
#include "support/demo_menu.h"
#include "support/demo_race.h"
#include "support/menu_frames.h"
#include "support/menu_game.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

// The menu with a race that records what it is given and hands back
// `result`; `fails` leaves the result as it was handed in, as a race whose
// stage cannot be set up does.
struct RaceMenu : test::MenuFrames {
  std::vector<RaceSettings> started;
  std::vector<RaceEnv> envs;
  RaceResult result;
  bool fails = false;

  explicit RaceMenu(const test::SyntheticMenuOptions& options = {}) : MenuFrames(options) {
    app->handover.race = [this](const GameFiles& game, const SharedArchive& rcs, const RaceSettings& s,
                                const RaceEnv& env, RaceResult* out, std::string* failure) {
      EXPECT_EQ(game, app->files.game_dir);
      EXPECT_EQ(rcs, app->handover.race_archive);
      started.push_back(s);
      envs.push_back(env);
      if (fails) {
        if (failure) *failure = fmt::format("Vlugo.ini [MAPS] has no stage {}", s.stage);
        return 1;
      }
      if (out) *out = result;
      return 0;
    };
  }
  // The race state, then the frame that runs the race.
  void race(std::uint8_t state) {
    app->view.screen = state;
    frame();
  }
  Form& results() { return app->view.forms[4]; }
};

TEST(RaceHandOver, AQuickRaceTakesTheMenusChoicesAndThePlayersSettings) {
  RaceMenu m;
  MenuApp& app = *m.app;
  // Stage and car come from the tables, not from the list positions.
  app.data.tables.track(0).index_in_game = 7;
  app.data.tables.character(1).index_in_game = 4;  // the default quick-race character
  app.selection.difficulty = 2;
  app.selection.player.keys = {87, 83, 65, 68, 16, 17, 72};
  app.selection.player.control_type = 7;  // the two low bits: a wheel
  app.selection.player.wheel_sensitivity = 80;
  app.selection.player.joy_sensitivity = 20;
  app.selection.player.music_on = 0;
  app.selection.player.music_volume = 70;
  app.selection.player.fx_volume = 40;
  app.files.user_ini.set_int("HIGHSCORES", "0", 61234);
  m.race(kRunQuickRace);
  ASSERT_EQ(m.started.size(), 1u);
  const RaceSettings& s = m.started[0];
  EXPECT_EQ(s.stage, 7);
  EXPECT_EQ(s.car, 4);
  EXPECT_EQ(s.league, 0);
  EXPECT_EQ(s.difficulty, 2);
  EXPECT_EQ(s.keys, app.selection.player.keys);
  EXPECT_EQ(s.control_type, 3);
  EXPECT_EQ(s.sensitivity, 80);
  EXPECT_EQ(s.music_volume, 0.0f);  // music off, whatever its volume
  EXPECT_FLOAT_EQ(s.effects_volume, 0.4f);
  EXPECT_FLOAT_EQ(s.best_lap, 61.234f);
  EXPECT_EQ(s.money, 0);
  EXPECT_EQ(s.turbo_charge, 100.0f);
  EXPECT_EQ(s.laps, 0);
  EXPECT_EQ(s.checkpoint_time, 0);
  EXPECT_EQ(s.tune_speed + s.tune_gearbox + s.tune_grip + s.tune_bonus, 0);
  EXPECT_EQ(s.autopilot, 0);

  // A joypad takes the joystick's sensitivity; a track without a record no
  // best lap.
  app.selection.player.control_type = 2;
  app.selection.player.music_on = 1;
  app.selection.quick_track = 1;
  m.race(kRunQuickRace);
  ASSERT_EQ(m.started.size(), 2u);
  EXPECT_EQ(m.started[1].control_type, 2);
  EXPECT_EQ(m.started[1].sensitivity, 20);
  EXPECT_FLOAT_EQ(m.started[1].music_volume, 0.7f);
  EXPECT_EQ(m.started[1].best_lap, 0.0f);
}

TEST(RaceHandOver, TheDemoGamesRaceDrivesWithTheMenusKeys) {
  // The demo game as the folder tool writes it: a race started from the
  // command line takes game.ini's keys, a race from the menu the player's,
  // which start as the menu's defaults and are named in the start
  // information.
  test::TempDir dir;
  test::GameFolder folder(dir.path());
  test::add_demo_race(folder);
  test::add_synthetic_menu(folder, {.pictures = false, .sounds = false});
  folder.write();
  Ini game_ini, static_ini, menu_ini;
  ASSERT_TRUE(game_ini.load(resolve_path_nocase(folder.game_dir(), "game.ini")));
  ASSERT_TRUE(static_ini.load(folder.game_dir() + "/MenuData/static.ini"));
  ASSERT_TRUE(menu_ini.load(folder.game_dir() + "/MenuData/menu.ini"));
  SaveGame fresh;
  fresh.reset_defaults(static_ini, test::kSyntheticTourChars);
  EXPECT_EQ(resolve_player_keys(PlayerKeys{}, game_ini), fresh.keys);
  const std::vector<ControlKey> names = read_control_keys(menu_ini);
  for (std::int32_t code : fresh.keys)
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const ControlKey& k) { return k.code == code; })) << code;
}

TEST(RaceHandOver, ATourRaceCarriesTheCharactersProgress) {
  RaceMenu m;
  MenuApp& app = *m.app;
  app.data.tables.track(0).index_in_game = 9;
  app.data.tables.character(0).index_in_game = 5;  // the tour's default character
  TourProgress& p = app.selection.player.progress.at(0);
  p.money = 1234;
  p.turbo_oil = 55;
  p.tuneups = {1, 0, 1, 1, 0};
  app.selection.tour_track = 0;
  const RaceSettings s = tour_race_settings(app.data, app.files, app.selection);
  EXPECT_EQ(s.stage, 9);
  EXPECT_EQ(s.car, 5);
  EXPECT_EQ(s.laps, 2);  // the track's NRLAPS
  EXPECT_EQ(s.money, 1234);
  EXPECT_EQ(s.turbo_charge, 55.0f);
  // The first four tune-up flags are speed, grip, bonus and gearbox.
  EXPECT_EQ(s.tune_speed, 1);
  EXPECT_EQ(s.tune_grip, 0);
  EXPECT_EQ(s.tune_bonus, 1);
  EXPECT_EQ(s.tune_gearbox, 1);
  EXPECT_EQ(s.difficulty, app.selection.difficulty);

  // The checkpoint time: on a chase from the difficulty's section, 110
  // without it; 0 elsewhere.
  struct Case {
    std::uint64_t tour_track;
    std::int32_t difficulty;
    bool key;
    std::int32_t checkpoint_time;
  };
  for (const Case& c : {Case{2, 2, true, 95}, Case{2, 2, false, 110}, Case{2, 1, true, 110}, Case{0, 2, true, 0},
                        Case{2, 7, true, 95}}) {
    app.selection.tour_track = c.tour_track;
    app.selection.difficulty = c.difficulty;
    app.data.static_ini.set("Difficulty2", "CHECKPOINTTIME", c.key ? "95" : "none");
    EXPECT_EQ(tour_race_settings(app.data, app.files, app.selection).checkpoint_time, c.checkpoint_time)
        << c.tour_track << " " << c.difficulty << " " << c.key;
  }
}

TEST(RaceHandOver, EveryRaceGetsTheRacePartOfTheSwitches) {
  RaceMenu m;
  MenuApp& app = *m.app;
  app.data.switches.race.laps = "5";
  app.data.switches.race.police = "0";
  app.data.switches.race.trace_walls = true;
  m.race(kRunQuickRace);
  m.race(kRunTourRace);
  ASSERT_EQ(m.envs.size(), 2u);
  for (const RaceEnv& env : m.envs) {
    EXPECT_EQ(env.laps, "5");
    EXPECT_EQ(env.police, "0");
    EXPECT_TRUE(env.trace_walls);
    EXPECT_FALSE(env.sound);
  }
}

TEST(RaceHandOver, TheResultsScreenShowsOneRowPerCar) {
  RaceMenu m;
  MenuApp& app = *m.app;
  m.result.rows = {{1, 83.456f, 1}, {0, 85.0f, 0}, {2, 90.01f, 0}};
  m.result.place = 1;
  m.result.finished = 1;
  m.race(kRunQuickRace);
  EXPECT_EQ(app.view.screen, kQuickResultsScreen);
  EXPECT_TRUE(app.view.dialogs.empty());

  Form& form = m.results();
  const Widget top = *form.widget("lblTopImage"), time = *form.widget("lblTime"), focus = *form.widget("lblFocus");
  const std::int32_t dy = form.widget("lbl2ndImage")->y - top.y;
  MenuResources& res = app.data.res;
  auto check_rows = [&](const std::vector<std::string>& texts, const std::vector<std::int32_t>& cars) {
    ASSERT_EQ(form.overlays.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const Widget* row = form.widget("row" + std::to_string(i));
      ASSERT_TRUE(row) << i;
      EXPECT_EQ(row->caption, texts[i]);
      EXPECT_EQ(row->x, time.x);
      EXPECT_EQ(row->y, time.y + static_cast<std::int32_t>(i) * dy);
      EXPECT_TRUE(row->visible);
      EXPECT_EQ(row->font_px, time.font_px);
      const FormOverlay& o = form.overlays[i];
      EXPECT_EQ(o.x, top.x);
      EXPECT_EQ(o.y, top.y + static_cast<std::int32_t>(i) * dy);
      ASSERT_TRUE(o.image);
      EXPECT_EQ(o.image, res.picture("res_ch0" + std::to_string(cars[i]) + ".tga"));
    }
    EXPECT_FALSE(form.widget("row" + std::to_string(texts.size())));
  };
  check_rows({"1:23:46", "+0:01:54", "+0:06:55"}, {1, 0, 2});
  EXPECT_EQ(form.widget("imgItem")->picture, res.picture("win_ch01.tga"));
  const Widget* mark = form.widget("imgFocus");
  EXPECT_TRUE(mark->visible);
  EXPECT_EQ(mark->picture, res.picture("focus.tga"));
  EXPECT_EQ(mark->x, focus.x);
  EXPECT_EQ(mark->y, focus.y);

  // A second race with fewer rows: nothing of the first is left, and any
  // other widget whose name begins with "row" goes too.
  Widget stray = time;
  stray.name = "rowdy";
  form.widgets.push_back(stray);
  m.result.rows = {{2, 70.0f, 0}, {1, 71.5f, 1}};
  m.result.place = 2;
  m.race(kRunQuickRace);
  EXPECT_EQ(app.view.screen, kQuickResultsScreen);
  check_rows({"1:10:00", "+0:01:50"}, {2, 1});
  EXPECT_FALSE(form.widget("rowdy"));
  EXPECT_TRUE(form.widget("lblTime"));
  EXPECT_EQ(form.widget("imgItem")->picture, res.picture("win_ch02.tga"));
  EXPECT_TRUE(mark->visible);
  EXPECT_EQ(mark->y, focus.y + dy);

  // Without a row of the player's the mark is hidden (not drawn a row above
  // the table or below it).
  for (std::int32_t place : {0, 3, -5}) {
    m.result.place = place;
    m.race(kRunQuickRace);
    EXPECT_FALSE(form.widget("imgFocus")->visible) << place;
  }
}

TEST(RaceHandOver, ARaceThatFailsOrIsLeftGoesBackToTheQuickRaceScreen) {
  RaceMenu m;
  MenuApp& app = *m.app;
  // A stage that cannot be set up fails; a race left with rows counts as
  // left.
  m.fails = true;
  m.race(kRunQuickRace);
  EXPECT_EQ(app.view.screen, kQuickRaceScreen);
  m.fails = false;
  m.result.rows = {{1, 80.0f, 1}};
  m.result.left = 1;
  m.race(kRunQuickRace);
  EXPECT_EQ(app.view.screen, kQuickRaceScreen);
  EXPECT_EQ(m.started.size(), 2u);
  EXPECT_TRUE(app.view.dialogs.empty());
  EXPECT_TRUE(m.results().overlays.empty());
  EXPECT_FALSE(fs::exists(app.files.user_ini_path));
}

TEST(RaceHandOver, ARaceThatCannotBeSetUpIsReportedAndChangesNothing) {
  struct Case {
    std::uint8_t state;
    std::uint8_t back_to;  // the screen the race was started from
  };
  for (const Case c : {Case{kRunQuickRace, kQuickRaceScreen}, Case{kRunTourRace, kGarageScreen}}) {
    RaceMenu m;
    MenuApp& app = *m.app;
    app.selection.current_player = 0;
    app.selection.player.name = "Ann";
    app.selection.player.progress.at(0) = {.stage = 1, .money = 700, .turbo_oil = 30, .tuneups = {1, 0, 1, 0, 0}};
    const SaveGame before = app.selection.player;
    app.data.tables.track(0).index_in_game = 9;
    m.fails = true;
    set_unattended(true);
    testing::internal::CaptureStdout();
    m.race(c.state);
    const std::string out = testing::internal::GetCapturedStdout();
    set_unattended(false);
    ASSERT_EQ(m.started.size(), 1u);
    EXPECT_EQ(out, "message box: The race cannot start: Vlugo.ini [MAPS] has no stage 9.\n");
    EXPECT_EQ(app.view.screen, c.back_to);
    EXPECT_EQ(app.selection.player.encode(), before.encode());
    EXPECT_FALSE(fs::exists(save_game_path(app.files.save_dir, 0)));
    EXPECT_FALSE(fs::exists(app.files.user_ini_path));
    EXPECT_TRUE(m.results().overlays.empty());
  }
}

TEST(RaceHandOver, AResultsScreenThatCannotBeBuiltIsReportedAndTheQuickRaceScreenStays) {
  RaceMenu m({.damaged_forms = {"TfrmResults"}});
  MenuApp& app = *m.app;
  m.result.rows = {{1, 80.0f, 1}, {2, 81.0f, 0}};
  m.result.place = 1;
  m.result.finished = 1;
  app.view.screen = kQuickRaceScreen;
  m.frame();
  set_unattended(true);
  testing::internal::CaptureStdout();
  m.race(kRunQuickRace);
  const std::string out = testing::internal::GetCapturedStdout();
  set_unattended(false);
  EXPECT_EQ(out, "message box: menu: the form TfrmResults cannot be built from MenuData/Menu.exe\n");
  EXPECT_EQ(app.view.screen, kQuickRaceScreen);
  // The next race goes the same way; the menu is never stuck on the blank form.
  m.race(kRunQuickRace);
  EXPECT_EQ(m.started.size(), 2u);
  EXPECT_EQ(app.view.screen, kQuickRaceScreen);
}

TEST(RaceHandOver, AResultsScreenWithoutItsLabelsGetsNoRows) {
  test::FormSpec bare{.cls = "TfrmResults", .ancestor = "TForm"};
  bare.components = {{.cls = "TLabel", .name = "lblTopImage", .x = 60, .y = 120, .w = 8, .h = 8},
                     {.cls = "TLabel", .name = "lbl2ndImage", .x = 60, .y = 180, .w = 8, .h = 8},
                     {.cls = "TLabel", .name = "lblTime", .x = 200, .y = 135, .w = 100, .h = 20},
                     {.cls = "TImage", .name = "imgFocus", .x = 40, .y = 130, .w = 20, .h = 20}};
  RaceMenu m({.extra_forms = {bare}});
  m.result.rows = {{1, 80.0f, 1}};
  m.result.place = 1;
  m.race(kRunQuickRace);
  EXPECT_EQ(m.app->view.screen, kQuickResultsScreen);
  EXPECT_TRUE(m.results().overlays.empty());
  EXPECT_FALSE(m.results().widget("row0"));
  EXPECT_FALSE(m.results().widget("imgFocus")->picture);
}

// A player in slot 0 with the locked quick-race character in reach.
struct UnlockMenu : RaceMenu {
  std::string save = save_game_path(game.save_dir, 0);
  UnlockMenu() {
    app->selection.current_player = 0;
    app->selection.player.name = "Bob";
    app->data.tables.locked_char = 2;
  }
  // The unlocked flag in the player's file.
  std::uint8_t unlocked_byte() const {
    const std::vector<std::uint8_t> bytes = test::read_file(save);
    const std::size_t at = 137 + 17 * static_cast<std::size_t>(test::kSyntheticTourChars);
    return bytes.size() > at ? bytes[at] : 0xFF;
  }
};

TEST(RaceHandOver, TheUnlockComesOnceOnTheQuickRaceScreen) {
  UnlockMenu m;
  MenuApp& app = *m.app;
  app.selection.unlock_pending = 1;
  // Not on another screen, and not while a dialog is open.
  m.frame();
  EXPECT_TRUE(app.selection.unlock_pending);
  app.view.screen = kQuickRaceScreen;
  open_dialog(app.view, slot_number(FormSlot::CloseDialog), false);
  m.frame();
  EXPECT_TRUE(app.selection.unlock_pending);
  close_dialog(app.view);

  m.frame();
  EXPECT_FALSE(app.selection.unlock_pending);
  EXPECT_TRUE(app.selection.player.unlocked);
  EXPECT_EQ(app.selection.quick_char, 2u);
  EXPECT_EQ(m.unlocked_byte(), 1);
  ASSERT_EQ(app.view.dialogs.size(), 1u);
  EXPECT_EQ(app.view.dialogs.back(), (DialogEntry{0, 3}));
  // Its OK closes it.
  m.frame(13);
  EXPECT_TRUE(app.view.dialogs.empty());

  // Once per player: a later tour's unlock stays pending and shows nothing.
  app.selection.unlock_pending = 1;
  app.selection.quick_char = 0;
  m.frame();
  EXPECT_TRUE(app.selection.unlock_pending);
  EXPECT_TRUE(app.view.dialogs.empty());
  EXPECT_EQ(app.selection.quick_char, 0u);
}

TEST(RaceHandOver, ALockedCharacterOutsideTheListOnlyShowsTheNotice) {
  UnlockMenu m;
  MenuApp& app = *m.app;
  app.data.tables.locked_char = 3;  // the list holds 3
  app.selection.unlock_pending = 1;
  app.selection.quick_char = 1;
  app.view.screen = kQuickRaceScreen;
  m.frame();
  EXPECT_EQ(app.selection.quick_char, 1u);
  EXPECT_EQ(m.unlocked_byte(), 1);
  ASSERT_EQ(app.view.dialogs.size(), 1u);
}

}  // namespace
}  // namespace torvane
