#pragma once
// The current player: choosing it at start, switching, saving, and the file
// side of the player dialogs (the changes Cancel undoes, delete, new
// player). The screens these steps refresh and the dialogs they open or
// close are left to the caller; each function says what it leaves.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "menu/game_tables.h"
#include "menu/savegame.h"
#include "plix/inifile.h"

namespace torvane {

// The menu's difficulty and selections of tour character, quick-race
// character and quick-race track.
struct PlayerSelections {
  std::int32_t difficulty = 1;
  std::uint64_t tour_char = 0;
  std::uint64_t quick_char = 0;
  std::uint64_t quick_track = 0;
  bool operator==(const PlayerSelections&) const = default;
};

// What a save slot holds: no file, a file that cannot be read, or a file
// with its bytes.
struct SlotFile {
  bool exists = false;
  std::optional<std::vector<std::uint8_t>> bytes;  // none: it cannot be read
  bool operator==(const SlotFile&) const = default;
};
SlotFile read_slot_file(const std::string& save_dir, std::int32_t slot);

// A save file the player dialog changed: as it was before the dialog's first
// change to it, and as the dialog's last change left it. When the dialog
// deleted the file it found, that file waits at set_aside_path until the
// dialog closes: Cancel moves it back, keeping the changes removes it; only
// that very file, not another put by its name since.
struct SlotChange {
  SlotFile before;
  SlotFile after;
  HeldEntry set_aside;  // the file set aside; none: none is
};

// Players whose files could not be written (a save folder that cannot be
// written), besides the current player, by slot: the menu keeps them while
// it runs, the player dialog shows them and chooses them from here, their
// slots are no new player's, and each save tries their files again. Those
// the player dialog found so when it opened (the current player among
// them) are what its Cancel keeps.
struct UnsavedPlayers {
  std::map<std::int32_t, SaveGame> held;
  std::map<std::int32_t, SaveGame> at_open;
};

// The menu state's fields that the player logic reads and writes, borrowed
// for one call.
struct PlayerContext {
  const std::string& save_dir;
  const GameTables& tables;
  const Ini& static_ini;
  Ini& user_ini;
  const std::string& user_ini_path;
  SaveNotices& save_notices;
  SaveGame& player;
  std::int32_t& current_player;   // save slot, -1 none
  std::int32_t& previous_player;  // slot when the player dialog opened
  // The save files the open player dialog changed, by slot.
  std::map<std::int32_t, SlotChange>& player_changes;
  UnsavedPlayers& unsaved;
  std::int32_t& difficulty;  // the menu's 0..2
  std::uint64_t& tour_char;
  std::uint64_t& quick_char;
  std::uint64_t& quick_track;
  // The selections as the current player's file gave them. A selection that
  // still has this value was not chosen since: the file keeps what it holds,
  // which may lie beyond today's lists (or the difficulty's range) and stand
  // for something else once the lists are longer again.
  PlayerSelections& selections_from_file;
  std::uint8_t& character_screen_seen;
  float& voice_volume;  // the menu sounds' volumes
  float& sound_volume;
};

// Makes the slot's player current. False, and nothing changed, when the slot
// is not 0..9 or its file does not load. The caller then refreshes the
// difficulty, character and quick-race screens and restarts the menu music
// when it was playing.
bool switch_player(PlayerContext& ctx, std::int32_t slot);

// Copies the selections chosen since the player's file gave them into the
// current player, writes its file and records its slot as [GENERAL]
// CURRENTPLAYER in the user's "menu.ini"; then tries again the files of the
// players kept unsaved. Each file is written only when it would change: a
// session that changes nothing writes nothing. Failed writes are told by
// report_saves; a file not written tells nothing and leaves a failure told
// before as told. Nothing without a current player.
void save_current_player(PlayerContext& ctx);

// Brings back the player files that a player dialog set aside and never
// closed over (the game was killed while it was open), as its Cancel would,
// and tells the player in one message which came back, from where, and
// which stay aside. Each goes into its own slot when that is free, so that
// the player the user's "menu.ini" names stays current; the others then
// into the first free slots. One is brought back only while the player
// dialog has a button for it; otherwise it stays aside, and the player is
// told how to make room for it.
void bring_back_set_aside_players(const std::string& save_dir, std::size_t tour_chars);

// The start-up choice: the user's CURRENTPLAYER, else the first slot whose
// file loads. True when a player is current afterwards (the caller opens the
// new-player dialog otherwise).
bool choose_start_player(PlayerContext& ctx);

// Tells the player, in one message, which players whose files load the
// player dialog has no button for (more than it shows), and how to make
// room for them.
void report_players_out_of_view(const PlayerContext& ctx);

// The slots whose files load as players, and those whose files exist but do
// not (damaged, short or unreadable; these are never listed, written or
// deleted), ascending.
std::vector<std::int32_t> playable_slots(const PlayerContext& ctx);
std::vector<std::int32_t> unreadable_slots(const PlayerContext& ctx);

// Position of the first entry equal to `value`, 0 when none is.
std::size_t first_position(const std::vector<std::int32_t>& list, std::int32_t value);

// ---- Player dialog --------------------------------------------------------

// The player buttons "btn0".."btn4": the most players the dialog shows.
constexpr std::size_t kPlayerButtons = 5;

// What one of the player buttons stands for.
constexpr std::int32_t kNewPlayerButton = -1;
constexpr std::int32_t kHiddenButton = -2;
struct PlayerButtonView {
  std::int32_t slot = kHiddenButton;  // a save slot, kNewPlayerButton or kHiddenButton
  std::string name;                   // for a save slot
  std::int32_t portrait = 0;          // character number of the "PCH{:02}" pictures
};

// The portrait character for a stored tour character position.
std::int32_t portrait_character(const std::vector<std::int32_t>& tour_chars, std::int64_t index);

// The five buttons: the current player first, then up to four others whose
// files load or who are kept unsaved, in slot order, then the new-player
// button when a slot is free, the rest hidden.
std::array<PlayerButtonView, kPlayerButtons> player_buttons_view(const PlayerContext& ctx);

// The slot a new player takes: the first that neither the folder nor the
// menu holds a player in (the current one, or one kept unsaved); -1 when
// there is none.
std::int32_t free_player_slot(const PlayerContext& ctx);

// Whether the delete button is enabled: another player that loads, or one
// kept unsaved, exists.
bool can_delete_player(const PlayerContext& ctx);

// Opening the player dialog: saves the current player and starts a new
// record of the save files the dialog changes, which cancelling undoes. The
// caller fills and opens the dialog.
void open_player_dialog(PlayerContext& ctx);

// A player button for an existing slot: saves the current player and
// switches to the slot's. A player whose file could not be written is kept
// unsaved. True when it switched (the caller refreshes the screens and the
// dialog). Nothing for the current player's own slot.
bool press_player_slot(PlayerContext& ctx, std::int32_t slot);

// Cancelling the player dialog: the dialog's own changes undone (the files
// it made removed, those it deleted moved back where they were, those it
// wrote written back as they were, the players it made unsaved dropped),
// the previous player current again and saved; when that player's file is
// gone meanwhile, the first player whose file loads, as at start. A file
// that someone else changed after the dialog, or one it found unreadable,
// is left as it is, and so is every file the dialog did not touch: a file
// set aside is moved back only when it is the one the dialog set aside, and
// never over a file in its slot. A file that cannot be removed, moved back
// or written back is told by report_saves, and so is, again, each player
// still unsaved. True when a player was switched to (the caller refreshes
// the screens), then closes the dialog.
bool cancel_player_dialog(PlayerContext& ctx);

// Keeping the player dialog's changes (its OK, or the end of the menu while
// it is open): the current player is saved and recorded in the user's
// "menu.ini", each player still unsaved is told again, and then the files
// the dialog set aside are removed for good (one already gone, or put there
// by someone else, is left). One that cannot be removed is told, and comes
// back at the next start.
void keep_player_dialog_changes(PlayerContext& ctx);

// Deletes the current player's file and switches to the first remaining
// player whose file loads (or who is kept unsaved); true when it switched.
// A file the dialog found is set aside for Cancel (set_aside_path), one it
// made is removed, and one removed outside the game (or with anything but a
// player file in its place, which stays) is deleted already. A file without write
// permission is not deleted, like a save would not replace it, nor one
// whose place aside still holds a player deleted before: that, and a
// delete the system refuses, is told with the reason, and the player stays
// current. The caller refreshes the dialog and closes the confirmation.
bool delete_current_player(PlayerContext& ctx);

// The delete confirmation: the first "%s" of the template replaced by the
// name.
std::string delete_question_text(std::string_view format, std::string_view name);

// Outcome of the new-player dialog's buttons.
struct NewPlayerOutcome {
  bool stay_open = false;  // OK without a name: nothing happened
  bool created = false;    // a new player is current (refresh the screens)
  bool end_menu = false;   // no player at all: the menu ends
};

// The new-player dialog's OK (ok true) or cancel (ok false) with the typed
// name. When neither stay_open nor end_menu is set the caller refreshes the
// player dialog (when it opened this one) and closes this dialog.
NewPlayerOutcome finish_new_player(PlayerContext& ctx, std::string_view typed, bool ok);

}  // namespace torvane
