#include "menu/players_ui.h"

#include "menu/menu_app.h"
#include "menu/screens.h"
#include "menu/voices.h"

namespace torvane {

namespace {

// The screens that show the current player's selections.
void refresh_player_screens(MenuApp& app) {
  show_difficulty_screen(app);
  show_character_screen(app);
  show_quick_race_track(app);
}

}  // namespace

PlayerContext player_context(MenuApp& app) {
  return PlayerContext{app.save_dir,
                       app.tables,
                       app.static_ini,
                       app.user_ini,
                       app.user_ini_path,
                       app.player,
                       app.current_player,
                       app.previous_player,
                       app.player_snapshot,
                       app.difficulty,
                       app.tour_char,
                       app.quick_char,
                       app.quick_track,
                       app.character_screen_seen,
                       app.sounds.voice_volume,
                       app.sounds.sound_volume};
}

bool switch_player(MenuApp& app, std::int32_t slot) {
  PlayerContext ctx = player_context(app);
  if (!switch_player(ctx, slot)) return false;
  refresh_player_screens(app);
  if (app.music_started) start_menu_music(app);
  return true;
}

void save_current_player(MenuApp& app) {
  PlayerContext ctx = player_context(app);
  save_current_player(ctx);
}

bool choose_start_player(MenuApp& app) {
  PlayerContext ctx = player_context(app);
  if (!choose_start_player(ctx)) return false;
  refresh_player_screens(app);
  if (app.music_started) start_menu_music(app);
  return true;
}

// Still to come here: the player dialog (list, switching, deleting and its
// cancel). Until then these change nothing.
void show_player_screen(MenuApp&) {}
void act_open_player_dialog(MenuApp&) {}
void act_player_button(MenuApp&, const std::string&) {}
void act_cancel_player_dialog(MenuApp&) {}
void act_ask_delete_player(MenuApp&) {}
void act_delete_player(MenuApp&) {}

void act_new_player_done(MenuApp& app, bool ok) {
  PlayerContext ctx = player_context(app);
  const NewPlayerOutcome outcome = finish_new_player(ctx, app.forms[kNewPlayerSlot].edit_text(), ok);
  if (outcome.stay_open) return;
  if (outcome.created) refresh_player_screens(app);
  if (outcome.end_menu) {
    app.screen = kLeaveMenu;
    app.dialogs.clear();
    return;
  }
  if (app.new_player_pending) show_player_screen(app);
  close_dialog(app);
}

}  // namespace torvane
