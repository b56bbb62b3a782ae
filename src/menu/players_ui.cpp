/*
 * Connects the player calls of players.h to the running menu. PlayerParts holds references into
 * the MenuApp, and player_context lends the player fields of those parts to one call. Each action
 * builds a fresh context, makes its players.h call, and refreshes the screens when that call
 * reports a different current player. The player dialog's buttons are found by widget name in the
 * dialog's player_buttons map. show_player_screen fills that map and act_player_button reads it,
 * so a press before the screen is shown finds no slot.
 */
#include "menu/players_ui.h"

#include <fmt/format.h>

#include "menu/menu_app.h"
#include "menu/screens.h"
#include "menu/voices.h"
#include "platform/sys.h"
#include "res/files.h"

namespace torvane {

namespace {

// The screens that show the current player's selections.
void refresh_player_screens(const PlayerParts& pp) {
  const ScreenParts sp = pp.screens();
  show_difficulty_screen(sp);
  show_character_screen(sp);
  show_quick_race_track(sp);
}

// After another player became current: its selections on the screens, its
// music settings once the music has started.
void player_switched(const PlayerParts& pp) {
  refresh_player_screens(pp);
  // Music is restarted with the new player's settings only when it already plays; before that,
  // nothing is started here.
  if (pp.audio.music_started) start_menu_music(pp.audio, pp.files.game_dir, pp.selection.player);
}

}  // namespace

ScreenParts PlayerParts::screens() const { return {data, files, selection, view, timers}; }

PlayerParts player_parts(MenuApp& app) {
  // Only references are taken, so the parts are good for as long as app is.
  return PlayerParts{app.files, app.data, app.selection, app.player_dialog, app.view, app.timers, app.audio};
}

PlayerContext player_context(const PlayerParts& pp) {
  // The fields are given by position in braces, so this order must follow PlayerContext's own.
  return PlayerContext{pp.files.save_dir,
                       pp.data.tables,
                       pp.data.static_ini,
                       pp.files.user_ini,
                       pp.files.user_ini_path,
                       pp.files.save_notices,
                       pp.selection.player,
                       pp.selection.current_player,
                       pp.dialog.previous_player,
                       pp.dialog.player_changes,
                       pp.dialog.unsaved_players,
                       pp.selection.difficulty,
                       pp.selection.tour_char,
                       pp.selection.quick_char,
                       pp.selection.quick_track,
                       pp.selection.selections_from_file,
                       pp.selection.character_screen_seen,
                       pp.audio.sounds.voice_volume,
                       pp.audio.sounds.sound_volume};
}

bool switch_player(const PlayerParts& pp, std::int32_t slot) {
  PlayerContext ctx = player_context(pp);
  // The screens are refreshed only after a switch that succeeded.
  if (!switch_player(ctx, slot)) return false;
  player_switched(pp);
  return true;
}

void save_current_player(const PlayerParts& pp) {
  PlayerContext ctx = player_context(pp);
  save_current_player(ctx);
}

bool choose_start_player(const PlayerParts& pp) {
  PlayerContext ctx = player_context(pp);
  if (!choose_start_player(ctx)) return false;
  player_switched(pp);
  return true;
}

void report_unreadable_players(const PlayerParts& pp) {
  // A folder that cannot be read is one failure, not one per slot.
  if (const std::string why = folder_read_error(pp.files.save_dir); !why.empty()) {
    show_error(fmt::format("menu: cannot read the save folder {}: {}", pp.files.save_dir, why));
    return;
  }
  // All failures go into one message, one line each, so the player gets one box however many slots
  // fail.
  std::string message;
  const PlayerContext ctx = player_context(pp);
  for (std::int32_t slot : unreadable_slots(ctx)) {
    const std::string path = save_game_path(pp.files.save_dir, slot);
    // Why it cannot be read, or, when it can, why its length is no player
    // file's.
    const FileRead file = read_whole_file(path, kMaxSaveGameFileBytes);
    // With 10 tour characters a whole file is 142 + 17 * 10 = 312 bytes and gives no fault. A
    // 300-byte file holds no whole count of 17-byte records and is under 312, so it is reported as
    // cut short or added to. A read failure gives the read's own error instead.
    const std::string why = file ? save_game_size_fault(file.bytes.size(), ctx.tables.tour_chars.size()) : file.error;
    if (why.empty()) continue;  // it loads by now
    if (!message.empty()) message += '\n';
    message += fmt::format("menu: cannot read the player file {}: {}; it is kept as it is", path, why);
  }
  if (!message.empty()) show_error(message);
}

void show_player_screen(const PlayerParts& pp) {
  const PlayerContext ctx = player_context(pp);
  const std::array<PlayerButtonView, kPlayerButtons> view = player_buttons_view(ctx);
  Form& form = pp.view.forms[slot_number(FormSlot::Player)];
  for (std::size_t i = 0; i < view.size(); ++i) {
    const std::string name = fmt::format("btn{}", i);
    Widget* w = form.widget(name);
    if (!w) continue;
    const PlayerButtonView& b = view[i];
    // Every button name is mapped, hidden ones too, so a stale slot from an earlier showing never
    // stays behind.
    pp.dialog.player_buttons[name] = b.slot;
    if (b.slot >= 0) {
      // The portrait number is written with two digits: portrait 3 loads "PCH03".
      load_gdf_button_images(*w, pp.data.res.images, pp.data.res.source, fmt::format("PCH{:02}", b.portrait));
      w->caption = b.name;
    } else if (b.slot == kNewPlayerButton) {
      load_gdf_button_images(*w, pp.data.res.images, pp.data.res.source, "butp1");
      w->caption.clear();
    }
    // Only kHiddenButton hides a button.
    w->visible = b.slot != kHiddenButton;
    w->show_caption = true;
    w->font_px = 16.0f;
  }
  if (Widget* w = form.widget("btnDeletePlayer")) w->enabled = can_delete_player(ctx);
}

void act_open_player_dialog(const PlayerParts& pp) {
  PlayerContext ctx = player_context(pp);
  // First players.h records the dialog's opening, then the buttons are built from that context,
  // and only then is the form put on show.
  open_player_dialog(ctx);
  show_player_screen(pp);
  open_dialog(pp.view, slot_number(FormSlot::Player), false);
}

void act_player_button(const PlayerParts& pp, const std::string& button) {
  const auto it = pp.dialog.player_buttons.find(button);
  if (it == pp.dialog.player_buttons.end()) return;
  const std::int32_t slot = it->second;
  if (slot == kNewPlayerButton) {
    // This flag tells act_new_player_done to rebuild the player screen when the new-player dialog
    // closes.
    pp.dialog.new_player_pending = 1;
    // The text field is emptied so that a name typed earlier does not show.
    pp.view.forms[slot_number(FormSlot::NewPlayer)].edit_text().clear();
    open_dialog(pp.view, slot_number(FormSlot::NewPlayer), true);
    return;
  }
  // A press on the current player's button, or on any other negative slot, changes nothing.
  if (slot < 0 || slot == pp.selection.current_player) return;
  PlayerContext ctx = player_context(pp);
  if (press_player_slot(ctx, slot)) player_switched(pp);
  // The buttons are rebuilt even when the press did not switch.
  show_player_screen(pp);
}

void act_cancel_player_dialog(const PlayerParts& pp) {
  PlayerContext ctx = player_context(pp);
  if (cancel_player_dialog(ctx)) player_switched(pp);
  // The dialog closes whether or not the cancel changed the current player.
  close_dialog(pp.view);
}

void keep_player_dialog_changes(const PlayerParts& pp) {
  PlayerContext ctx = player_context(pp);
  keep_player_dialog_changes(ctx);
}

void act_ask_delete_player(MenuView& view, const Ini& menu_ini, const SaveGame& player) {
  // When [MENUSTRINGS] has no key 4, "%s?" is the question.
  const std::string format = menu_ini.get_string("MENUSTRINGS", "4", "%s?");
  if (Widget* w = view.forms[slot_number(FormSlot::DeletePlayer)].widget("lblSure")) {
    w->caption = delete_question_text(format, player.name);
    w->word_wrap = true;
  }
  open_dialog(view, slot_number(FormSlot::DeletePlayer), false);
}

void act_delete_player(const PlayerParts& pp) {
  PlayerContext ctx = player_context(pp);
  if (delete_current_player(ctx)) player_switched(pp);
  show_player_screen(pp);
  close_dialog(pp.view);
}

void act_new_player_done(const PlayerParts& pp, bool ok) {
  PlayerContext ctx = player_context(pp);
  const NewPlayerOutcome outcome =
      finish_new_player(ctx, pp.view.forms[slot_number(FormSlot::NewPlayer)].edit_text(), ok);
  // The new-player dialog stays as it is, and nothing else is done here.
  if (outcome.stay_open) return;
  if (outcome.created) refresh_player_screens(pp);
  if (outcome.end_menu) {
    // Leaving the menu drops every open dialog at once instead of closing the top one.
    pp.view.screen = kLeaveMenu;
    pp.view.dialogs.clear();
    return;
  }
  if (pp.dialog.new_player_pending) show_player_screen(pp);
  close_dialog(pp.view);
}

}  // namespace torvane
