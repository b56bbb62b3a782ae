#include "menu/race_handover.h"

#include "audio/mixer.h"
#include "menu/high_score_dialog.h"
#include "menu/menu_app.h"
#include "menu/screens.h"
#include "menu/tour_results.h"
#include "menu/voices.h"

namespace torvane {

namespace {

// What a race starts from before the menu's choices are filled in: the
// race's own difficulty, sensitivity and volumes.
RaceSettings default_race_settings() {
  RaceSettings s;
  s.difficulty = -1;
  s.sensitivity = -1;
  s.music_volume = -1.0f;
  s.effects_volume = -1.0f;
  return s;
}

void stop_menu_music(MenuApp& app) {
  if (app.music_voice == 0) return;
  Mixer::stop(app.music_voice);
  app.music_voice = 0;
}

// The menu's sound after a race: the device stays open when the race opened
// it, and the music starts again.
void resume_menu_sound(MenuApp& app) {
  (void)Mixer::open();
  start_menu_music(app);
}

}  // namespace

// Still to come here: the player's keys, controls, volumes, tune-ups,
// money and best lap in the settings, and the results screen's rows.
RaceSettings quick_race_settings(MenuApp& app) {
  RaceSettings s = default_race_settings();
  const GameTables& t = app.tables;
  if (!t.quick_tracks.empty()) s.stage = app.tables.track(current_entry(t.quick_tracks, app.quick_track)).index_in_game;
  if (!t.quick_chars.empty()) s.car = app.tables.character(current_entry(t.quick_chars, app.quick_char)).index_in_game;
  s.turbo_charge = 100.0f;
  return s;
}

RaceSettings tour_race_settings(MenuApp& app) {
  RaceSettings s = default_race_settings();
  s.stage = app.tables.track(current_entry(app.tables.tour_tracks, app.tour_track)).index_in_game;
  s.car = app.tables.character(current_entry(app.tables.tour_chars, app.tour_char)).index_in_game;
  return s;
}

void show_quick_race_results(MenuApp&) {}
void check_unlock(MenuApp&) {}

void run_quick_race(MenuApp& app) {
  const RaceSettings settings = quick_race_settings(app);
  app.race_result = RaceResult{};
  stop_menu_music(app);
  (void)app.race(app.game_dir, app.race_archive, settings, &app.race_result);
  resume_menu_sound(app);
  if (app.race_result.left || app.race_result.rows.empty()) {
    app.screen = kQuickRaceScreen;
    return;
  }
  show_quick_race_results(app);
  app.screen = kQuickResultsScreen;
  if (!app.tables.quick_tracks.empty()) {
    const RaceResult result = app.race_result;
    record_high_score(app, current_entry(app.tables.quick_tracks, app.quick_track), result);
  }
}

void run_tour_race(MenuApp& app) {
  const std::int32_t track = current_entry(app.tables.tour_tracks, app.tour_track);
  const TrackInfo info = app.tables.track(track);
  const std::int32_t character = current_entry(app.tables.tour_chars, app.tour_char);
  const RaceSettings settings = tour_race_settings(app);
  Mixer::stop(app.sounds.voice_id);
  stop_menu_music(app);
  RaceResult result;
  (void)app.race(app.game_dir, app.race_archive, settings, &result);
  resume_menu_sound(app);
  // Back on the tour track, unless the tour's rules show a result screen.
  app.screen = kTourTrackScreen;
  if (result.left) {
    show_tour_track_screen(app);
    return;
  }
  apply_tour_result(app, track, info, character, result);
  record_high_score(app, track, result);
}

}  // namespace torvane
