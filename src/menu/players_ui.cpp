#include "menu/players_ui.h"

#include <fmt/format.h>

#include "menu/menu_app.h"
#include "menu/screens.h"
#include "menu/voices.h"
#include "platform/sys.h"

namespace torvane {

namespace {


// The screens that show the current player's selections.
void refresh_player_screens(MenuApp& app) {
  show_difficulty_screen(screen_parts(app));
  show_character_screen(screen_parts(app));
  show_quick_race_track(screen_parts(app));
}

// After another player became current: its selections on the screens, its
// music settings once the music has started.
void player_switched(MenuApp& app) {
  refresh_player_screens(app);
  if (app.audio.music_started) start_menu_music(app.audio, app.files.game_dir, app.selection.player);
}

}  // namespace

PlayerContext player_context(MenuApp& app) {
  return PlayerContext{app.files.save_dir,
                       app.data.tables,
                       app.data.static_ini,
                       app.files.user_ini,
                       app.files.user_ini_path,
                       app.selection.player,
                       app.selection.current_player,
                       app.player_dialog.previous_player,
                       app.player_dialog.player_snapshot,
                       app.selection.difficulty,
                       app.selection.tour_char,
                       app.selection.quick_char,
                       app.selection.quick_track,
                       app.selection.character_screen_seen,
                       app.audio.sounds.voice_volume,
                       app.audio.sounds.sound_volume};
}

bool switch_player(MenuApp& app, std::int32_t slot) {
  PlayerContext ctx = player_context(app);
  if (!switch_player(ctx, slot)) return false;
  player_switched(app);
  return true;
}

void save_current_player(MenuApp& app) {
  PlayerContext ctx = player_context(app);
  save_current_player(ctx);
}

bool choose_start_player(MenuApp& app) {
  PlayerContext ctx = player_context(app);
  if (!choose_start_player(ctx)) return false;
  player_switched(app);
  return true;
}

void report_unreadable_players(MenuApp& app) {
  std::string message;
  for (std::int32_t slot : unreadable_slots(player_context(app))) {
    if (!message.empty()) message += '\n';
    message += fmt::format("menu: cannot read the player file {}; it is kept as it is",
                           save_game_path(app.files.save_dir, slot));
  }
  if (!message.empty()) show_error(message);
}

void show_player_screen(MenuApp& app) {
  const PlayerContext ctx = player_context(app);
  const std::array<PlayerButtonView, 5> view = player_buttons_view(ctx);
  Form& form = app.view.forms[slot_number(FormSlot::Player)];
  for (std::size_t i = 0; i < view.size(); ++i) {
    const std::string name = fmt::format("btn{}", i);
    Widget* w = form.widget(name);
    if (!w) continue;
    const PlayerButtonView& b = view[i];
    app.player_dialog.player_buttons[name] = b.slot;
    if (b.slot >= 0) {
      load_gdf_button_images(*w, app.data.res.images, app.data.res.source, fmt::format("PCH{:02}", b.portrait));
      w->caption = b.name;
    } else if (b.slot == kNewPlayerButton) {
      load_gdf_button_images(*w, app.data.res.images, app.data.res.source, "butp1");
      w->caption.clear();
    }
    w->visible = b.slot != kHiddenButton;
    w->show_caption = true;
    w->font_px = 16.0f;
  }
  if (Widget* w = form.widget("btnDeletePlayer")) w->enabled = can_delete_player(ctx);
}

void act_open_player_dialog(MenuApp& app) {
  PlayerContext ctx = player_context(app);
  open_player_dialog(ctx);
  show_player_screen(app);
  open_dialog(app.view, slot_number(FormSlot::Player), false);
}

void act_player_button(MenuApp& app, const std::string& button) {
  const auto it = app.player_dialog.player_buttons.find(button);
  if (it == app.player_dialog.player_buttons.end()) return;
  const std::int32_t slot = it->second;
  if (slot == kNewPlayerButton) {
    app.player_dialog.new_player_pending = 1;
    app.view.forms[slot_number(FormSlot::NewPlayer)].edit_text().clear();
    open_dialog(app.view, slot_number(FormSlot::NewPlayer), true);
    return;
  }
  if (slot < 0 || slot == app.selection.current_player) return;
  PlayerContext ctx = player_context(app);
  if (press_player_slot(ctx, slot)) player_switched(app);
  show_player_screen(app);
}

void act_cancel_player_dialog(MenuApp& app) {
  PlayerContext ctx = player_context(app);
  if (cancel_player_dialog(ctx)) player_switched(app);
  close_dialog(app.view);
}

void act_ask_delete_player(MenuApp& app) {
  const std::string format = app.data.menu_ini.get_string("MENUSTRINGS", "4", "%s?");
  if (Widget* w = app.view.forms[slot_number(FormSlot::DeletePlayer)].widget("lblSure")) {
    w->caption = delete_question_text(format, app.selection.player.name);
    w->word_wrap = true;
  }
  open_dialog(app.view, slot_number(FormSlot::DeletePlayer), false);
}

void act_delete_player(MenuApp& app) {
  PlayerContext ctx = player_context(app);
  if (delete_current_player(ctx)) player_switched(app);
  show_player_screen(app);
  close_dialog(app.view);
}

void act_new_player_done(MenuApp& app, bool ok) {
  PlayerContext ctx = player_context(app);
  const NewPlayerOutcome outcome = finish_new_player(ctx, app.view.forms[slot_number(FormSlot::NewPlayer)].edit_text(), ok);
  if (outcome.stay_open) return;
  if (outcome.created) refresh_player_screens(app);
  if (outcome.end_menu) {
    app.view.screen = kLeaveMenu;
    app.view.dialogs.clear();
    return;
  }
  if (app.player_dialog.new_player_pending) show_player_screen(app);
  close_dialog(app.view);
}

}  // namespace torvane
