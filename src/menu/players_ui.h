#pragma once
// The current player in the running menu: choosing it at start, switching
// and saving with the screens refreshed, and the player dialogs' actions.
// The file side is in players.h.

#include <cstdint>
#include <string>

#include "menu/players.h"
#include "menu/screens.h"

namespace torvane {

struct MenuApp;
struct MenuAudio;
struct PlayerDialog;

// What the current player's switch, save and dialogs read and change: the
// folders and the user's menu file, the menu's data, the selections with the
// current player, the player dialog, what is on show and the preview timers
// of the screens they refresh, and the voices, sounds and music that follow
// the player's settings.
struct PlayerParts {
  MenuFiles& files;
  MenuStaticData& data;
  MenuSelection& selection;
  PlayerDialog& dialog;
  MenuView& view;
  MenuTimers& timers;
  MenuAudio& audio;

  ScreenParts screens() const;
};
PlayerParts player_parts(MenuApp& app);

// The player fields of those parts, borrowed for one call of players.h.
PlayerContext player_context(const PlayerParts& pp);

// Makes the slot's player current and refreshes the difficulty, character
// and quick-race screens (and the menu music once it has started). False,
// and nothing changed, when the slot's file does not load.
bool switch_player(const PlayerParts& pp, std::int32_t slot);
void save_current_player(const PlayerParts& pp);
// The start-up choice of the current player; false when there is none.
bool choose_start_player(const PlayerParts& pp);
// Tells the player, in one message box, which player files cannot be read
// and why; they are kept as they are. A save folder that cannot be read is
// told once, for the folder.
void report_unreadable_players(const PlayerParts& pp);

void show_player_screen(const PlayerParts& pp);
void act_open_player_dialog(const PlayerParts& pp);
void act_player_button(const PlayerParts& pp, const std::string& button);
void act_cancel_player_dialog(const PlayerParts& pp);
// The player dialog's changes kept: at its OK, and when the menu ends with
// it open.
void keep_player_dialog_changes(const PlayerParts& pp);
// The delete confirmation over the player dialog, asking with the menu's
// question about the current player.
void act_ask_delete_player(MenuView& view, const Ini& menu_ini, const SaveGame& player);
void act_delete_player(const PlayerParts& pp);
// The new-player dialog's OK (ok) or cancel: creates the player with the
// typed name, or ends the menu when no player is left.
void act_new_player_done(const PlayerParts& pp, bool ok);

}  // namespace torvane
