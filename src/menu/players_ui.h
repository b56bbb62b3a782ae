#pragma once
// The current player in the running menu: choosing it at start, switching
// and saving with the screens refreshed, and the player dialogs' actions.
// The file side is in players.h.

#include <cstdint>
#include <string>

#include "menu/players.h"

namespace torvane {

struct MenuApp;

// The menu state's player fields, borrowed for one call of players.h.
PlayerContext player_context(MenuApp& app);

// Makes the slot's player current and refreshes the difficulty, character
// and quick-race screens (and the menu music once it has started). False,
// and nothing changed, when the slot's file does not load.
bool switch_player(MenuApp& app, std::int32_t slot);
void save_current_player(MenuApp& app);
// The start-up choice of the current player; false when there is none.
bool choose_start_player(MenuApp& app);
// Tells the player, in one message box, which player files cannot be read;
// they are kept as they are.
void report_unreadable_players(MenuApp& app);

void show_player_screen(MenuApp& app);
void act_open_player_dialog(MenuApp& app);
void act_player_button(MenuApp& app, const std::string& button);
void act_cancel_player_dialog(MenuApp& app);
void act_ask_delete_player(MenuApp& app);
void act_delete_player(MenuApp& app);
// The new-player dialog's OK (ok) or cancel: creates the player with the
// typed name, or ends the menu when no player is left.
void act_new_player_done(MenuApp& app, bool ok);

}  // namespace torvane
