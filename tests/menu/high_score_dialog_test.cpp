// Best times in the running menu: the record on the quick-race screen, a
// better lap stored after a race with its name dialog, in the test process
// with the menu's race callable handing back a canned result.
#include "menu/high_score_dialog.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "gfx/screenshot.h"
#include "menu/menu_app.h"
#include "menu/menu_loop.h"
#include "menu/savegame.h"
#include "platform/sys.h"
#include "support/bytes.h"
#include "support/image_tools.h"
#include "support/menu_game.h"
#include "support/platform_session.h"
#include "support/recording_mixer.h"

namespace torvane {
namespace {

RaceResult finished_with(std::vector<float> laps) {
  RaceResult r;
  r.rows = {{1, 100.0f, 1}};
  r.place = 1;
  r.finished = 1;
  r.lap_times = std::move(laps);
  return r;
}

// The synthetic game with the game's record 61000 ms by "Ada" on track 3,
// the first quick-race track, and a player "Ann".
struct RecordGame {
  test::MenuGame game;
  RecordGame() {
    game.folder.set_ini_value("MenuData/static.ini", "QUICKRACE", "TRACKIX", "3,0,1");
    game.folder.set_ini_value("MenuData/menu.ini", "HIGHSCORES", "3", "61000");
    game.folder.set_ini_value("MenuData/menu.ini", "HIGHSCORES", "name3", "Ada");
    game.folder.write();
    game.add_player(0, "Ann");
  }
  std::string user_ini() const { return test::read_text(game.save_dir + "/menu.ini"); }
};

// The menu after its set-up in a headless run.
struct Menu : RecordGame {
  test::PlatformSession platform{{.headless = true}};
  test::RecordingMixer mixer;
  std::unique_ptr<MenuApp> app = game.make_app();
  Menu() { EXPECT_TRUE(set_up_menu_loop(*app, true)); }
  const std::string& caption(std::int32_t slot, const char* label) {
    return app->view.forms[static_cast<std::size_t>(slot)].widget(label)->caption;
  }
};

TEST(HighScoreDialog, TheQuickRaceScreenShowsTheRecord) {
  Menu m;
  MenuApp& app = *m.app;
  EXPECT_EQ(m.caption(2, "lblTime"), "1:01:00");
  EXPECT_EQ(m.caption(2, "lblRecName"), "Ada");
  // A track without a record: both labels shown, empty. Another slot's
  // labels, in the game's TIME format.
  app.view.forms[2].widget("lblRecName")->visible = false;
  format_best_time(app.view, app.data.menu_ini, app.files.user_ini, 2, 1);
  for (const char* label : {"lblTime", "lblRecName"}) {
    EXPECT_EQ(m.caption(2, label), "") << label;
    EXPECT_TRUE(app.view.forms[2].widget(label)->visible) << label;
  }
  app.data.menu_ini.set("FORMAT", "TIME", "%d'%02d\"%02d");
  format_best_time(app.view, app.data.menu_ini, app.files.user_ini, 4, 3);
  EXPECT_EQ(m.caption(4, "lblTime"), "1'01\"00");
  format_best_time(app.view, app.data.menu_ini, app.files.user_ini, 30, 3);  // no such slot
}

TEST(HighScoreDialog, ABetterLapIsStoredAtOnceAndAsksForTheName) {
  Menu m;
  MenuApp& app = *m.app;
  record_high_score(app.files, app.view, app.audio.sounds, app.data.res.source, app.data.menu_ini,
                    app.selection.player.name, 3, finished_with({61.0f, 62.0f}));
  EXPECT_TRUE(app.view.dialogs.empty());
  EXPECT_EQ(app.files.user_ini.find("HIGHSCORES", "3"), nullptr);
  EXPECT_EQ(m.mixer.of(test::MixerCall::kPlay).size(), 1u);  // the music only

  record_high_score(app.files, app.view, app.audio.sounds, app.data.res.source, app.data.menu_ini,
                    app.selection.player.name, 3, finished_with({62.0f, 59.9f}));
  // Stored and saved before the name is asked, with the player as holder.
  EXPECT_NE(m.user_ini().find("[HIGHSCORES]\r\n3=59900\r\nname3=Ann\r\n"), std::string::npos);
  EXPECT_EQ(app.view.high_score_track, 3);
  EXPECT_EQ(app.view.dialogs, (std::vector<DialogEntry>{{1, slot_number(FormSlot::HighScore)}}));
  EXPECT_EQ(app.view.forms[slot_number(FormSlot::HighScore)].edit_text(), "Ann");
  // One of the two "aud02" lines speaks.
  const auto plays = m.mixer.of(test::MixerCall::kPlay);
  ASSERT_FALSE(plays.empty());
  EXPECT_EQ(plays.back().sound->samples.size(), test::kSyntheticVoiceSamples[0]);  // seed 1 of two: the first
  EXPECT_EQ(app.audio.sounds.voice_id, plays.back().id);

  // OK without a name does nothing; with one it is stored without its
  // trailing spaces and the quick-race screen shows the new record.
  app.view.forms[slot_number(FormSlot::HighScore)].edit_text() = "  ";
  act_high_score_name_ok(app);
  EXPECT_EQ(app.view.dialogs.size(), 1u);
  app.view.forms[slot_number(FormSlot::HighScore)].edit_text() = " Bob  ";
  act_high_score_name_ok(app);
  EXPECT_TRUE(app.view.dialogs.empty());
  EXPECT_NE(m.user_ini().find("name3= Bob\r\n"), std::string::npos);
  EXPECT_EQ(m.caption(2, "lblTime"), "0:59:90");
  EXPECT_EQ(m.caption(2, "lblRecName"), " Bob");
}

TEST(HighScoreDialog, WithoutTheVoiceLinesTheShortNameSpeaks) {
  Menu m;
  MenuApp& app = *m.app;
  app.data.res.source.archive = std::make_shared<Archive>();
  test::write_file(app.data.res.source.dir + "/aud2.wav", test::read_file(app.data.res.source.dir + "/menumsc.wav"));
  record_high_score(app.files, app.view, app.audio.sounds, app.data.res.source, app.data.menu_ini,
                    app.selection.player.name, 5, finished_with({20.0f}));
  ASSERT_EQ(app.view.dialogs.size(), 1u);
  EXPECT_EQ(m.mixer.calls.back().sound->samples.size(), 44100u);
  EXPECT_EQ(app.audio.sounds.seed, 1u);

  // A variant that is there but does not play is no reason for the short
  // name.
  test::write_archive(m.game.tmp.sub("voices"), {{"aud02_03.wav", {'R', 'I', 'F', 'F'}}});
  auto voices = std::make_shared<Archive>();
  ASSERT_TRUE(voices->open(m.game.tmp.path(), "voices"));
  app.data.res.source.archive = voices;
  const std::size_t plays = m.mixer.of(test::MixerCall::kPlay).size();
  record_high_score(app.files, app.view, app.audio.sounds, app.data.res.source, app.data.menu_ini,
                    app.selection.player.name, 6, finished_with({20.0f}));
  EXPECT_EQ(app.view.dialogs.size(), 2u);
  EXPECT_EQ(m.mixer.of(test::MixerCall::kPlay).size(), plays);
  EXPECT_EQ(app.audio.sounds.voice_id, 0u);
}

// The whole menu loop on a script: the canned race runs on the quick-race
// race state, the name dialog is answered by keys.
struct ScriptedRun : RecordGame {
  std::map<std::string, std::string> user_ini_at_shot;
  // The quick-race screen's form as the menu held it at each shot.
  std::map<std::string, std::vector<std::uint32_t>> quick_form_at_shot;
  std::unique_ptr<MenuApp> app;

  std::int32_t run(const RaceResult& canned, const std::string& script) {
    const std::string path = game.tmp.sub("script.txt");
    test::write_text(path, script);
    test::PlatformSession platform({.script_lines = read_script(path).lines});
    app = game.make_app();
    if (!app) return -1;
    app->handover.race = [canned](const GameFiles&, const SharedArchive&, const RaceSettings&, const RaceEnv&,
                                  RaceResult* result, std::string*) {
      if (result) *result = canned;
      return 0;
    };
    app->view.screen = kRunQuickRace;
    // Each shot also notes the user's menu.ini and the quick-race form of
    // that moment.
    Platform::set_screenshot_callback([this](const std::string& file) {
      user_ini_at_shot[file] = user_ini();
      Canvas form;
      app->view.forms[2].draw(form, app->data.res);
      quick_form_at_shot[file] = form.pixels;
      return write_canvas_screenshot(game.tmp.sub(file)).error;
    });
    return run_menu_loop(*app, "");
  }
};

std::string click(const char* cls, const char* widget) {
  const test::CanvasPoint p = test::synthetic_centre(cls, widget);
  return "click " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
}

TEST(HighScoreDialog, ARaceWithABetterLapAsksForTheNameThroughTheLoop) {
  ScriptedRun r;
  // A "key" or "click" line takes a frame of its own, however long the
  // frames take: a space (which nothing here answers) lets the race's frame
  // pass, then a frame draw the dialog, before the shot; after the click the
  // quick-race screen is drawn before its shot.
  const std::string script = "key space\nkey space\nshot dialog.png\nkey backspace\nkey backspace\nkey backspace\n"
                             "text Bob  \nkey enter\nwait 200\n" +
                             click("TfrmResults", "btnNext") + "key space\nshot quick.png\nquit\n";
  ASSERT_EQ(r.run(finished_with({62.0f, 59.9f, 60.5f}), script), 0);
  EXPECT_NE(r.user_ini_at_shot["dialog.png"].find("3=59900\r\n"), std::string::npos);
  EXPECT_NE(r.user_ini().find("3=59900\r\nname3=Bob\r\n"), std::string::npos);
  MenuApp& app = *r.app;
  EXPECT_EQ(app.view.screen, kQuickRaceScreen);
  EXPECT_TRUE(app.view.dialogs.empty());
  EXPECT_EQ(app.view.forms[2].widget("lblTime")->caption, "0:59:90");
  EXPECT_EQ(app.view.forms[2].widget("lblRecName")->caption, "Bob");

  // The shots: the name dialog over the results, then the quick-race screen
  // as the menu holds it, its new record drawn.
  const auto dialog = test::decode_with_imagemagick(r.game.tmp.sub("dialog.png"));
  ASSERT_TRUE(dialog);
  const test::CanvasPoint edit = test::synthetic_top_left("TfrmHighScoreDlg", "edtName");
  EXPECT_EQ(dialog->pixels.at(static_cast<std::size_t>(edit.y + 2) * 800 + static_cast<std::size_t>(edit.x + 2)),
            0xFFFFFFFFu);
  const auto quick = test::decode_with_imagemagick(r.game.tmp.sub("quick.png"));
  ASSERT_TRUE(quick);
  EXPECT_EQ(quick->pixels, r.quick_form_at_shot["quick.png"]);
}

// A user's "menu.ini" that cannot be written: the record's save says so in
// the message box, naming the file and why; the saves of its name and of
// the player's slot at the end fail the same way and are not told again.
TEST(HighScoreDialog, RecordsThatCannotBeSavedAreReportedThroughTheLoop) {
  ScriptedRun r;
  const std::string user_ini = r.game.save_dir + "/menu.ini";
  std::filesystem::create_directory(user_ini);
  set_unattended(true);
  testing::internal::CaptureStdout();
  const std::int32_t code = r.run(finished_with({59.9f}),
                                   "wait 300\nkey backspace\nkey backspace\nkey backspace\ntext Bob\nkey enter\n"
                                   "wait 200\nquit\n");
  const std::string out = testing::internal::GetCapturedStdout();
  set_unattended(false);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(out, "message box: menu: cannot save " + user_ini + ": Is a directory\n");
  EXPECT_TRUE(std::filesystem::is_directory(user_ini));
  // The menu itself holds the record for the rest of the run.
  EXPECT_EQ(r.app->files.user_ini.get_string("HIGHSCORES", "name3", ""), "Bob");
}

TEST(HighScoreDialog, ANotBetterLapStoresNothingThroughTheLoop) {
  ScriptedRun r;
  ASSERT_EQ(r.run(finished_with({61.0f}), "wait 300\nshot s.png\nquit\n"), 0);
  EXPECT_TRUE(r.app->view.dialogs.empty());
  EXPECT_EQ(r.app->view.screen, kQuickResultsScreen);
  EXPECT_EQ(r.user_ini().find("HIGHSCORES"), std::string::npos);
}

}  // namespace
}  // namespace torvane
