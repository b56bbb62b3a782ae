/*
 * Builds the settings of a race from the menu's selections and the current player's save. It then
 * runs the race through app.handover.race, with the menu music stopped around it, and moves the
 * menu on to the screen that follows. After a finished quick race the result rows go on the
 * results form and a high score is recorded. A finished tour race is passed to apply_tour_result
 * and also recorded as a high score. A race that failed or was left returns to the garage,
 * quick-race or tour-track screen. check_unlock runs on the quick-race screen once an unlock is
 * pending.
 */
#include "menu/race_handover.h"

#include <fmt/format.h>

#include <algorithm>

#include "audio/mixer.h"
#include "menu/form_slots.h"
#include "menu/high_score_dialog.h"
#include "menu/highscores.h"
#include "menu/menu_app.h"
#include "menu/players_ui.h"
#include "menu/screens.h"
#include "menu/tour_results.h"
#include "menu/voices.h"
#include "platform/sys.h"
#include "race/standings.h"
#include "res/numbers.h"

namespace torvane {

namespace {

// Used when the static.ini difficulty section has no CHECKPOINTTIME.
constexpr std::int32_t kDefaultCheckpointTime = 110;
// The control type that reads the wheel sensitivity; every other type reads the joystick one.
constexpr std::int32_t kWheel = 3;

// The player's part of the settings, for both races: difficulty, keys,
// controls, volumes, and the best lap on record for the track when there is
// a track.
void player_settings(const MenuFiles& files, const MenuStaticData& data, const MenuSelection& selection,
                     std::optional<std::int32_t> track, RaceSettings& s) {
  const SaveGame& p = selection.player;
  s.difficulty = selection.difficulty;
  s.keys = p.keys;
  // Only the low two bits are kept, so 7 becomes 3, the wheel.
  s.control_type = p.control_type & 3;
  s.sensitivity = s.control_type == kWheel ? p.wheel_sensitivity : p.joy_sensitivity;
  // A volume in percent becomes a factor: 80 gives 0.8. A switched-off channel gives 0.
  s.music_volume = p.music_on ? static_cast<float>(p.music_volume) / 100.0f : 0.0f;
  s.effects_volume = p.fx_on ? static_cast<float>(p.fx_volume) / 100.0f : 0.0f;
  if (!track) return;
  if (auto record = lookup_high_score(files.user_ini, data.menu_ini, *track)) {
    // The record is in milliseconds: 83500 gives a best lap of 83.5.
    s.best_lap = static_cast<float>(record->time_ms / 1000.0);
  }
}

void stop_menu_music(MenuAudio& audio) {
  // A voice of 0 means no music; it is set back to 0, so a second stop does nothing.
  if (audio.music_voice == 0) return;
  menu_mixer().stop(audio.music_voice);
  audio.music_voice = 0;
}

// The race, with the menu's music stopped before and started again after
// it; the device stays open when the race opened it. False when the race
// could not be set up: the player is told why, and nothing of the race
// counts.
bool run_race_from_menu(MenuApp& app, const RaceSettings& settings, RaceResult& result) {
  stop_menu_music(app.audio);
  std::string failure;
  // The race reports success with 0. On failure it writes its reason into failure.
  const bool ran = app.handover.race(app.files.game_dir, app.handover.race_archive, settings, app.data.switches.race,
                                     &result, &failure) == 0;
  (void)Mixer::open();
  start_menu_music(app.audio, app.files.game_dir, app.selection.player);
  // The error is shown only after the menu music is playing again.
  if (!ran) show_error(race_failure_message(failure));
  return ran;
}

// Removes every widget whose name begins with "row" (the rows of earlier
// results), keeping the order of the others.
void remove_result_rows(std::vector<Widget>& widgets) {
  std::erase_if(widgets, [](const Widget& w) { return w.name.starts_with("row"); });
}

}  // namespace

RaceSettings quick_race_settings(const MenuStaticData& data, const MenuFiles& files, const MenuSelection& selection) {
  RaceSettings s = RaceSettings::with_race_defaults();
  const GameTables& t = data.tables;
  std::optional<std::int32_t> track;
  // With no quick tracks there is no track. The stage keeps the race default and no best lap is
  // looked up.
  if (!t.quick_tracks.empty()) track = current_entry(t.quick_tracks, selection.quick_track);
  if (track) s.stage = t.track(*track).index_in_game;
  // Likewise, with no quick characters the car keeps the race default.
  if (!t.quick_chars.empty()) s.car = t.character(current_entry(t.quick_chars, selection.quick_char)).index_in_game;
  player_settings(files, data, selection, track, s);
  // A quick race starts with no money and a full turbo charge.
  s.money = 0;
  s.turbo_charge = 100.0f;
  return s;
}

RaceSettings tour_race_settings(const MenuStaticData& data, const MenuFiles& files, const MenuSelection& selection) {
  RaceSettings s = RaceSettings::with_race_defaults();
  const GameTables& t = data.tables;
  const std::int32_t track_number = current_entry(t.tour_tracks, selection.tour_track);
  const TrackInfo track = t.track(track_number);
  s.stage = track.index_in_game;
  s.league = 0;
  s.car = t.character(current_entry(t.tour_chars, selection.tour_char)).index_in_game;
  // Without progress, the tune-ups, money and turbo keep the race defaults.
  if (const TourProgress* p = current_progress(selection)) {
    s.tune_speed = p->tuneups[0];
    s.tune_grip = p->tuneups[1];
    s.tune_bonus = p->tuneups[2];
    s.tune_gearbox = p->tuneups[3];
    s.money = p->money;
    s.turbo_charge = static_cast<float>(p->turbo_oil);
  }
  s.laps = track.laps;
  player_settings(files, data, selection, track_number, s);
  if (track.chase) {
    // The difficulty is clamped to 0..2: 5 reads [Difficulty2] and -1 reads [Difficulty0].
    const std::string section = fmt::format("Difficulty{}", std::clamp(selection.difficulty, 0, 2));
    s.checkpoint_time = data.static_ini.get_int(section, "CHECKPOINTTIME", kDefaultCheckpointTime);
  }
  return s;
}

void run_quick_race(MenuApp& app) {
  const RaceSettings settings = quick_race_settings(app.data, app.files, app.selection);
  // The result is emptied first, so a race that fails leaves no rows from a race before.
  app.handover.race_result = RaceResult{};
  const bool ran = run_race_from_menu(app, settings, app.handover.race_result);
  // A failed or left race goes back to the quick-race screen with no results and no high score.
  if (!ran || app.handover.race_result.left) {
    app.view.screen = kQuickRaceScreen;
    return;
  }
  show_quick_race_results(app.view, app.data.res, app.handover.race_result);
  app.view.screen = kQuickResultsScreen;
  // A high score needs a track, and there is none without quick tracks.
  if (!app.data.tables.quick_tracks.empty()) {
    record_high_score(app.files, app.view, app.audio.sounds, app.data.res.source, app.data.menu_ini,
                      app.selection.player.name, current_entry(app.data.tables.quick_tracks, app.selection.quick_track),
                      app.handover.race_result);
  }
}

void run_tour_race(MenuApp& app) {
  // A tour without tour characters has no progress to race with: the race
  // is refused and the garage stays on show.
  if (!current_progress(app.selection)) {
    app.view.screen = kGarageScreen;
    return;
  }
  // Track, track info and character are taken before the race, from the selections that are raced
  // with.
  const std::int32_t track = current_entry(app.data.tables.tour_tracks, app.selection.tour_track);
  const TrackInfo info = app.data.tables.track(track);
  const std::int32_t character = current_entry(app.data.tables.tour_chars, app.selection.tour_char);
  const RaceSettings settings = tour_race_settings(app.data, app.files, app.selection);
  // The voice playing on the garage is stopped before the race starts.
  menu_mixer().stop(app.audio.sounds.voice_id);
  RaceResult result;
  // A race that never ran changes nothing: the garage stays on show.
  if (!run_race_from_menu(app, settings, result)) {
    app.view.screen = kGarageScreen;
    return;
  }
  if (result.left) {
    // A left race redraws the tour track screen and records nothing.
    show_tour_track_screen(screen_parts(app));
    app.view.screen = kTourTrackScreen;
    return;
  }
  apply_tour_result(app, track, info, character, result);
  record_high_score(app.files, app.view, app.audio.sounds, app.data.res.source, app.data.menu_ini,
                    app.selection.player.name, track, result);
}

void show_quick_race_results(MenuView& view, MenuResources& res, const RaceResult& result) {
  Form& form = view.forms[slot_number(FormSlot::Results)];
  // Rows and pictures from earlier results are removed first; otherwise each showing would add to
  // them.
  remove_result_rows(form.widgets);
  form.overlays.clear();
  const Widget* top = form.widget("lblTopImage");
  const Widget* second = form.widget("lbl2ndImage");
  const Widget* time = form.widget("lblTime");
  const Widget* focus = form.widget("lblFocus");
  // Without all four template widgets only the clearing is done.
  if (!top || !second || !time || !focus) return;
  // Copies are taken, because pushing rows into form.widgets may move the widgets these pointers
  // reach.
  const Widget top_image = *top, time_label = *time, focus_label = *focus;
  // The spacing of the rows: top at 100 and second at 140 give 40, so row 2 sits 80 below the top.
  const std::int64_t dy = static_cast<std::int64_t>(second->y) - top_image.y;

  const std::vector<ResultRow>& rows = result.rows;
  if (!rows.empty())
    set_form_image(view, res, slot_number(FormSlot::Results), "imgItem", fmt::format("win_ch{:02}.tga", rows[0].car));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::int64_t offset = static_cast<std::int64_t>(i) * dy;
    form.overlays.push_back(
        {res.picture(fmt::format("res_ch{:02}.tga", rows[i].car)), top_image.x, clamp_to_i32(top_image.y + offset)});
    Widget row = time_label;
    row.name = fmt::format("row{}", i);
    // The first row shows its own time. Each later row shows how far it is behind the first: "+"
    // and the difference of the two times.
    row.caption = i == 0 ? format_race_time(rows[i].time) : "+" + format_race_time(rows[i].time - rows[0].time);
    row.y = clamp_to_i32(time_label.y + offset);
    row.visible = true;
    form.widgets.push_back(std::move(row));
  }
  if (Widget* mark = form.widget("imgFocus")) {
    // The mark shows only on a row of the player's.
    const std::int32_t place = result.place;
    mark->picture = res.picture("focus.tga");
    // The place counts from 1. Place 0, or one past the rows, hides the mark.
    mark->visible = place >= 1 && static_cast<std::size_t>(place) <= rows.size();
    if (mark->visible) {
      mark->x = focus_label.x;
      // Place 2 puts the mark one spacing below the focus label.
      mark->y = clamp_to_i32((static_cast<std::int64_t>(place) - 1) * dy + focus_label.y);
    }
  }
}

void check_unlock(MenuApp& app) {
  // Runs only on the quick-race screen, only with an unlock pending, and only for a player not yet
  // unlocked.
  if (app.view.screen != kQuickRaceScreen || !app.selection.unlock_pending || app.selection.player.unlocked) return;
  app.selection.unlock_pending = 0;
  app.selection.player.unlocked = 1;
  const std::int32_t locked = app.data.tables.locked_char;
  // The locked character is selected only when its index is in the quick list; the unlock is kept
  // either way.
  if (locked >= 0 && static_cast<std::size_t>(locked) < app.data.tables.quick_chars.size()) {
    app.selection.quick_char = static_cast<std::uint64_t>(locked);
    show_quick_race_character(screen_parts(app));
  }
  // The player is saved at once, so the unlock lasts.
  save_current_player(player_parts(app));
  (void)play_voice(app.audio.sounds, app.data.res.source, "unlock.wav");
  open_dialog(app.view, slot_number(FormSlot::Unlock), false);
}

}  // namespace torvane
