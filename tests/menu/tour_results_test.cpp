// The tour's rules after a race, through the menu loop with a race that
// hands back a prepared result: the five result screens, the progress in the
// player's file, the first-place bonus, the next track's intro and the
// tour's final screen with the character's film.
#include "menu/tour_results.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>

#include "menu/menu_app.h"
#include "menu/savegame.h"
#include "support/bytes.h"
#include "support/menu_frames.h"
#include "support/menu_game.h"

namespace torvane {
namespace {

constexpr std::uint8_t kQualifyScreen = 11, kWinScreen = 12, kLoseScreen = 13, kChaseWonScreen = 14,
                       kChaseLostScreen = 15;

std::int32_t i32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::int32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A player "Bob" in slot 0 touring with character 0 (the tour's default), and
// a race that hands back `result`.
struct Tour : test::MenuFrames {
  RaceResult result;
  std::int32_t races = 0;
  std::string save = save_game_path(game.save_dir, 0);

  explicit Tour(const test::SyntheticMenuOptions& options = {}) : MenuFrames(options) {
    // A tour of three tracks: the ring, the old town and the chase.
    app->data.tables.tour_tracks.resize(3);
    app->selection.current_player = 0;
    app->selection.player.name = "Bob";
    app->handover.race = [this](const GameFiles&, const SharedArchive&, const RaceSettings&, const RaceEnv&,
                                RaceResult* out, std::string*) {
      ++races;
      if (out) *out = result;
      return 0;
    };
  }
  TourProgress& progress() { return app->selection.player.progress.at(0); }
  // The character's next track and what it carries into the race.
  void at_track(std::int32_t stage, std::uint64_t tour_track = 0) {
    progress() = {.stage = stage, .money = 100, .turbo_oil = 40, .tuneups = {1, 1, 1, 1, 1}};
    app->selection.tour_track = tour_track == 0 ? static_cast<std::uint64_t>(stage) : tour_track;
  }
  // A race that ends with the player at `place` of `rows` cars, the winner
  // being car 2 unless the player won.
  void finish(std::int32_t place, std::size_t rows = 5) {
    result = RaceResult{};
    for (std::size_t i = 0; i < rows; ++i) {
      const bool player = static_cast<std::int32_t>(i) + 1 == place;
      result.rows.push_back({player ? 0 : 2, 60.0f + static_cast<float>(i), player ? std::uint8_t{1} : std::uint8_t{0}});
    }
    result.place = place;
    result.finished = 1;
    result.money = 500;
    result.turbo_charge = 12.9f;
    run();
  }
  void run() {
    app->view.screen = kRunTourRace;
    frame();
  }
  SharedImage picture(std::int32_t slot, const char* widget) {
    return app->view.forms[static_cast<std::size_t>(slot)].widget(widget)->picture;
  }
  SharedImage named(const char* picture) { return app->data.res.picture(picture); }
  std::string text_block(std::int32_t slot) {
    return app->view.forms[static_cast<std::size_t>(slot)].widget("lblTextBlock")->caption;
  }
};

TEST(TourResults, ThePlaceDecidesTheScreenAndTheProgress) {
  struct Case {
    std::int32_t place;
    std::uint8_t screen;
    std::int32_t stage;  // after the race, from 1
    std::int32_t money;
  };
  // Qualifying lets at most 3 cars (the track's default for every
  // difficulty) finish ahead; a win adds the bonus of static.ini.
  for (const Case& c : {Case{4, kQualifyScreen, 2, 500}, Case{5, kLoseScreen, 1, 500}, Case{1, kWinScreen, 2, 3500},
                        Case{2, kQualifyScreen, 2, 500}}) {
    SCOPED_TRACE(c.place);
    Tour t;
    t.at_track(1);
    t.finish(c.place);
    MenuApp& app = *t.app;
    EXPECT_EQ(app.view.screen, c.screen);
    EXPECT_EQ(app.selection.qualified, c.screen != kLoseScreen);
    EXPECT_FALSE(app.selection.tour_finished);
    // The record in the file, at its place after the fixed fields.
    const std::vector<std::uint8_t> file = test::read_file(t.save);
    ASSERT_EQ(file.size(), 142u + 17u * test::kSyntheticTourChars);
    EXPECT_EQ(i32_at(file, 125), 1);  // the tour track raced
    EXPECT_EQ(i32_at(file, 129), c.stage);
    EXPECT_EQ(i32_at(file, 133), c.money);
    EXPECT_EQ(i32_at(file, 137), 12);  // the turbo charge, cut
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 141, file.begin() + 146),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 1}));  // the bought tune-ups are used up
    EXPECT_EQ(t.progress().stage, c.stage);
  }
}

TEST(TourResults, EachScreenShowsItsPicturesAndText) {
  Tour t;
  MenuApp& app = *t.app;
  t.at_track(1);
  t.finish(4);
  // The qualify screen shows the winner (car 2), not the player.
  EXPECT_EQ(t.picture(10, "imgTrackName"), t.named("trname01.tga"));
  EXPECT_EQ(t.picture(10, "imgItem"), t.named("win_ch02.tga"));
  EXPECT_EQ(t.picture(10, "imgWinnerName"), t.named("chara_02.tga"));
  EXPECT_EQ(t.text_block(10), "Through the old town.");

  t.at_track(1);
  t.finish(1);
  EXPECT_EQ(t.picture(11, "imgItem"), t.named("win_ch00.tga"));
  EXPECT_EQ(t.text_block(11), "The old town is yours.");
  EXPECT_FALSE(app.view.forms[11].widget("lblBonus")->visible);

  t.at_track(1);
  t.finish(5);
  EXPECT_EQ(t.picture(12, "imgItem"), t.named("los_ch00.tga"));
  EXPECT_EQ(t.text_block(12), "Lost in the old town.");
  EXPECT_TRUE(app.view.forms[12].widget("lblTextBlock")->word_wrap);
}

TEST(TourResults, ANotFinishedRaceLeavesTheProgressButSavesTheTrack) {
  Tour t;
  MenuApp& app = *t.app;
  t.at_track(1);
  const TourProgress before = t.progress();
  t.result = RaceResult{};
  t.result.rows = {{0, 60.0f, 1}};
  t.result.place = 1;
  t.result.arrested = 1;
  t.result.money = 9999;
  t.run();
  EXPECT_EQ(app.view.screen, kLoseScreen);
  EXPECT_FALSE(app.selection.qualified);
  EXPECT_EQ(t.progress(), before);
  EXPECT_EQ(t.picture(12, "imgItem"), t.named("los_ch00.tga"));
  const std::vector<std::uint8_t> file = test::read_file(t.save);
  EXPECT_EQ(i32_at(file, 125), 1);
  EXPECT_EQ(i32_at(file, 133), 100);

  // A race the player left changes nothing and saves nothing.
  std::filesystem::remove(t.save);
  t.result.left = 1;
  t.run();
  EXPECT_EQ(app.view.screen, kTourTrackScreen);
  EXPECT_FALSE(std::filesystem::exists(t.save));
}

TEST(TourResults, OnlyTheCharactersNextTrackMovesTheTourOn) {
  Tour t;
  // A track passed before: money and turbo oil from the race, the stage stays.
  t.at_track(2, 1);
  t.finish(4);
  EXPECT_EQ(t.app->view.screen, kQualifyScreen);
  EXPECT_EQ(t.progress().stage, 2);
  EXPECT_EQ(t.progress().money, 500);

  // A stage of -1 in the file is not the tour track 2^32 - 1, although
  // their low 32 bits are equal.
  t.at_track(-1, 0xFFFFFFFFu);
  t.finish(4);
  EXPECT_EQ(t.progress().stage, -1);
  EXPECT_FALSE(t.app->selection.tour_finished);
}

TEST(TourResults, TheFirstPlaceBonusSaturates) {
  Tour t;
  t.at_track(0);
  t.result = RaceResult{};
  t.result.rows = {{0, 60.0f, 1}};
  t.result.place = 1;
  t.result.finished = 1;
  t.result.money = std::numeric_limits<std::int32_t>::max() - 100;
  t.result.turbo_charge = 1e20f;
  t.run();
  EXPECT_EQ(t.app->view.screen, kWinScreen);
  EXPECT_EQ(t.progress().money, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(t.progress().turbo_oil, std::numeric_limits<std::int32_t>::max());

  // Without the key the bonus is 2500.
  t.app->data.static_ini.set("GAMEVALUES", "FirstPlaceBonus", "");
  t.at_track(0);
  t.result.money = 10;
  t.run();
  EXPECT_EQ(t.progress().money, 2510);
}

TEST(TourResults, AChaseIsWonByFinishingAndHasNoBonus) {
  Tour t;
  MenuApp& app = *t.app;
  t.at_track(2);  // the chase, the tour's last track
  t.finish(1, 1);
  EXPECT_EQ(app.view.screen, kChaseWonScreen);
  EXPECT_EQ(t.progress().money, 500);
  EXPECT_EQ(t.progress().stage, 3);
  EXPECT_TRUE(app.selection.tour_finished);
  EXPECT_TRUE(app.selection.unlock_pending);
  EXPECT_EQ(t.picture(13, "imgTrackName"), t.named("trname02.tga"));
  EXPECT_EQ(t.picture(13, "imgItem"), t.named("copangry.tga"));
  EXPECT_EQ(t.text_block(13), "The police are left behind.");

  t.at_track(2);
  app.selection.tour_finished = app.selection.unlock_pending = 0;
  t.result.finished = 0;
  t.result.arrested = 1;
  t.run();
  EXPECT_EQ(app.view.screen, kChaseLostScreen);
  EXPECT_EQ(t.picture(14, "imgItem"), t.named("cophappy.tga"));
  EXPECT_EQ(t.text_block(14), "The police caught you.");
  EXPECT_FALSE(app.selection.unlock_pending);
}

TEST(TourResults, NextShowsTheNextTracksIntroForThreeAndAHalfSeconds) {
  Tour t;
  MenuApp& app = *t.app;
  t.at_track(0);
  t.finish(3);
  ASSERT_EQ(app.view.screen, kQualifyScreen);
  t.last_tick = SDL_GetTicks();
  t.click("TfrmQualify", "btnNext");
  EXPECT_EQ(app.view.screen, kTrackIntroScreen);
  EXPECT_EQ(app.selection.tour_track, 1u);
  // 3.5 s, of which the click's frame counted its own few milliseconds.
  EXPECT_GT(app.timers.intro_timer, 3.4f);
  EXPECT_LE(app.timers.intro_timer, 3.5f);
  int frames = 0;
  while (app.view.screen == kTrackIntroScreen && frames < 100) {
    t.frame_after(100);
    ++frames;
  }
  EXPECT_EQ(app.view.screen, kTourTrackScreen);
  EXPECT_GE(frames, 35);
  EXPECT_LE(frames, 36);

  // A stage past the track list takes the last track.
  t.progress().stage = 7;
  app.selection.tour_finished = 0;
  run_action(app, Action{ActionKind::ResultNext});
  EXPECT_EQ(app.selection.tour_track, 2u);
}

TEST(TourResults, TheLastTrackLeadsToTheFinalFilmAndTheUnlock) {
  Tour t({.character_film = true});
  MenuApp& app = *t.app;
  app.data.tables.locked_char = 2;
  t.at_track(2);
  t.finish(1, 1);
  ASSERT_EQ(app.view.screen, kChaseWonScreen);
  t.click("TfrmWinChase", "btnNext");
  ASSERT_EQ(app.view.screen, kTourFinalScreen);
  EXPECT_FALSE(app.selection.tour_finished);
  EXPECT_EQ(app.timers.final_step, 1);  // the first of the final voices comes in the same frame
  EXPECT_EQ(t.text_block(15), "Brelk drove the whole tour.");
  // The film "CH00.avi" of 160x120, centred between the anchors (100, 80)
  // and (500, 380).
  ASSERT_TRUE(app.media.film_open);
  ASSERT_TRUE(app.media.film_overlay);
  const std::vector<FormOverlay>& overlays = app.view.forms[slot_number(FormSlot::WinFinal)].overlays;
  ASSERT_EQ(overlays.size(), 1u);
  EXPECT_EQ(overlays[0].x, 220);
  EXPECT_EQ(overlays[0].y, 170);
  ASSERT_TRUE(overlays[0].image);
  EXPECT_EQ(overlays[0].image->width, 160u);
  EXPECT_EQ(overlays[0].image->height, 120u);
  // The frames follow the clock: past the film's end (1 s) its last frame.
  // (The film decodes into the picture it shows, so the first frame is kept
  // as a copy.)
  const std::vector<std::uint32_t> first = overlays[0].image->pixels;
  while (SDL_GetTicks() < 1000) SDL_Delay(10);
  app.media.film_start_tick = 0;
  t.frame();
  FilmPlayer film;
  ASSERT_TRUE(film.open(app.data.res.source.dir + "/CH00.avi"));
  EXPECT_EQ(overlays[0].image->pixels, film.decode_frame(test::kSyntheticFilmFrames - 1)->pixels);
  EXPECT_NE(overlays[0].image->pixels, first);

  // Next: the quick-race screen in quick-race mode, where the unlock
  // follows once.
  t.click("TfrmWinFinal", "btnNext");
  EXPECT_EQ(app.view.screen, kQuickRaceScreen);
  EXPECT_EQ(app.timers.final_step, 3);
  EXPECT_TRUE(app.selection.quick_race);
  EXPECT_TRUE(app.view.forms[0].widget("optQuickRace")->checked);
  EXPECT_FALSE(app.view.forms[0].widget("optTour")->checked);
  EXPECT_EQ(t.picture(0, "imgItem"), t.named("quick.tga"));
  t.frame();
  ASSERT_EQ(app.view.dialogs.size(), 1u);
  EXPECT_EQ(app.view.dialogs.back().slot, 3);
  EXPECT_EQ(app.selection.quick_char, 2u);
  EXPECT_TRUE(app.selection.player.unlocked);
  t.frame(13);
  t.frame();
  EXPECT_TRUE(app.view.dialogs.empty());
}

TEST(TourResults, WithoutAFilmTheFinalShowsTheWinPicture) {
  Tour t;  // no character films
  MenuApp& app = *t.app;
  app.selection.player.unlocked = 1;
  app.selection.tour_char = 1;  // character 1
  app.selection.player.progress.at(1).stage = 3;
  app.selection.tour_finished = 1;
  run_action(app, Action{ActionKind::ResultNext});
  EXPECT_EQ(app.view.screen, kTourFinalScreen);
  EXPECT_FALSE(app.media.film_open);
  EXPECT_FALSE(app.media.film_overlay);
  const std::vector<FormOverlay>& overlays = app.view.forms[slot_number(FormSlot::WinFinal)].overlays;
  ASSERT_EQ(overlays.size(), 1u);
  const Widget* item = app.view.forms[11].widget("imgItem");
  EXPECT_EQ(overlays[0].x, item->x);
  EXPECT_EQ(overlays[0].y, item->y);
  EXPECT_EQ(overlays[0].image, t.named("win_ch01.tga"));
  EXPECT_EQ(t.text_block(15), "Sil drove the whole tour.");
  // A player unlocked before goes on to the tour character choice.
  run_action(app, Action{ActionKind::FinalNext});
  EXPECT_EQ(app.view.screen, kCharacterScreen);
}

TEST(TourResults, ATourWithoutCharactersIsRefused) {
  Tour t;
  MenuApp& app = *t.app;
  app.selection.player.progress.clear();
  app.data.tables.tour_chars.clear();
  t.run();
  EXPECT_EQ(t.races, 0);
  EXPECT_EQ(app.view.screen, kGarageScreen);
  app.selection.tour_finished = 1;
  app.view.screen = kQualifyScreen;
  run_action(app, Action{ActionKind::ResultNext});
  EXPECT_EQ(app.view.screen, kQualifyScreen);
  // Called directly, the rules still show a screen and touch no record.
  RaceResult won;
  won.finished = 1;
  won.place = 1;
  apply_tour_result(app, 0, app.data.tables.track(0), 0, won);
  EXPECT_EQ(app.view.screen, kWinScreen);
}

}  // namespace
}  // namespace torvane
