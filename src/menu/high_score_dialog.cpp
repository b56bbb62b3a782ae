/*
 * Links the high-score records to the menu's forms. format_best_time shows a track's record in a
 * slot's labels. record_high_score stores a new record after a race and opens the HighScore slot's
 * dialog with the player's name. act_high_score_name_ok stores the edited name and returns to the
 * quick-race track screen. view.high_score_track carries the track from the record to the OK
 * handler.
 */
#include "menu/high_score_dialog.h"

#include "menu/highscores.h"
#include "menu/menu_app.h"
#include "menu/screens.h"
#include "menu/voices.h"

namespace torvane {

namespace {

void show_label(Form& form, std::string_view name, const std::string& caption) {
  // A form without that widget is left unchanged.
  if (Widget* w = form.widget(name)) {
    w->caption = caption;
    w->visible = true;
  }
}

}  // namespace

void format_best_time(MenuView& view, const Ini& menu_ini, const Ini& user_ini, std::int32_t slot, std::int32_t track) {
  // A slot outside the form slots changes nothing.
  if (slot < 0 || static_cast<std::size_t>(slot) >= kFormSlotCount) return;
  const auto [time, name] = best_time_texts(user_ini, menu_ini, track);
  Form& form = view.forms[static_cast<std::size_t>(slot)];
  show_label(form, "lblTime", time);
  show_label(form, "lblRecName", name);
}

void record_high_score(MenuFiles& files, MenuView& view, MenuSounds& sounds, const FileSource& voices,
                       const Ini& menu_ini, const std::string& player_name, std::int32_t track,
                       const RaceResult& result) {
  if (!record_high_score(files.user_ini, files.user_ini_path, files.save_notices, menu_ini, track, result,
                         player_name)) {
    return;
  }
  // This track is kept for act_high_score_name_ok, which stores the typed name under it.
  view.high_score_track = track;
  view.forms[slot_number(FormSlot::HighScore)].edit_text() = player_name;
  // The short name only when the archive has no variant of the line (the
  // variant choice leaves the seed as it was only then).
  const std::uint32_t seed = sounds.seed;
  if (!play_voice_variant(sounds, voices, "aud", 2) && sounds.seed == seed)
    (void)play_voice(sounds, voices, "aud2.wav");
  open_dialog(view, slot_number(FormSlot::HighScore), true);
}

void act_high_score_name_ok(MenuApp& app) {
  // When the trimmed name is empty, the dialog stays open and nothing is stored.
  if (!store_high_score_name(app.files.user_ini, app.files.user_ini_path, app.files.save_notices,
                             app.view.high_score_track,
                             app.view.forms[slot_number(FormSlot::HighScore)].edit_text())) {
    return;
  }
  close_dialog(app.view);
  show_quick_race_track(screen_parts(app));
}

}  // namespace torvane
