#pragma once
// The whole state of the running menu, in one record built by run_menu and
// lent to the menu loop, made of parts by role; each screen, dialog and
// action is handed the parts it reads or changes.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "audio/mixer.h"
#include "gfx/canvas.h"
#include "menu/actions.h"
#include "menu/game_tables.h"
#include "menu/menu_slots.h"
#include "menu/players.h"
#include "menu/savegame.h"
#include "menu/switches.h"
#include "menu_runtime/agent.h"
#include "menu_runtime/canvas.h"
#include "menu_runtime/film.h"
#include "menu_runtime/forms.h"
#include "plix/inifile.h"
#include "race/race.h"
#include "res/archive.h"
#include "res/files.h"
#include "winfiles/winhelp.h"

namespace torvane {

// The current element of a list: the element at the selection index modulo
// the list's length; 0 for an empty list.
std::int32_t current_entry(const std::vector<std::int32_t>& list, std::uint64_t index);

// Voice and effect sound state.
struct MenuSounds {
  std::uint32_t voice_id = 0;
  float voice_volume = 1.0f;
  float sound_volume = 1.0f;
  float voice_length = 0.0f;
  std::uint32_t seed = 1;
};

struct DialogEntry {
  std::uint8_t text_input = 0;
  std::uint8_t slot = 0;
  bool operator==(const DialogEntry&) const = default;
};

struct ControlKey {
  std::int32_t code = 0;
  std::string name;
  bool operator==(const ControlKey&) const = default;
};

// A voice variant waiting to be played.
struct VoiceCue {
  std::string prefix;
  std::int32_t index = 0;
  float timer = -1.0f;     // seconds; -1 none
  std::uint8_t state = 0;  // the screen state it waits for
};

// The help text panel over the menu.
struct HelpPanel {
  std::string title;
  std::vector<std::string> lines;
  std::int32_t scroll = 0;
  std::uint8_t visible = 0;
};

// Plays one race; the real one is run_race. Tests hand in their own.
using RaceRunner = std::function<std::int32_t(const GameFiles&, const SharedArchive&, const RaceSettings&,
                                              const RaceEnv&, RaceResult*, std::string*)>;

// The game and save folders, the user's own menu file and the failed saves
// told so far (the MenuData folder is the menu resources' source).
struct MenuFiles {
  std::string game_dir;
  Ini user_ini;
  std::string user_ini_path;
  std::string save_dir;
  SaveNotices save_notices;
};

// What the menu reads from the game's files and never changes: the menu
// resources (with the MenuData folder and the menu archive), the INI
// documents, the game tables, the help file, the control keys and the
// switches read at start-up. Only the picture cache in the resources fills
// as pictures are asked for.
struct MenuStaticData {
  MenuResources res;
  Ini menu_ini;
  Ini static_ini;
  // What keeps "static.ini" from giving the tour (missing, unreadable, empty,
  // no tour lists); empty when it gives one.
  std::string static_ini_fault;
  Ini anim_ini;
  Ini agent_ini;
  GameTables tables;
  std::vector<ControlKey> control_keys;
  HelpFile help;
  MenuFont font;  // shares the parsed font of res.font
  // The QX_ variables read at start-up; the race's part goes to every race.
  Switches switches;
};

// The voices, effect sounds and the menu music.
struct MenuAudio {
  MenuSounds sounds;
  VoiceCue voice_cue;
  SharedSound music;
  std::uint32_t music_voice = 0;
  std::uint8_t music_started = 0;
  // The music's file was there but could not be read, and that was told.
  bool music_unreadable_told = false;
};

// The film and helper character players.
struct MenuMedia {
  std::optional<std::size_t> film_overlay;
  FilmPlayer film;
  AgentPlayer agent;
  std::uint32_t film_start_tick = 0;
  std::uint8_t film_open = 0;
  // The character films that were there but could not be read, told once.
  std::set<std::string> films_unreadable_told;
};

// The help balloon with its items, and the help text panel.
struct HelpBalloon {
  std::string balloon_title;
  std::vector<std::pair<std::string, std::int32_t>> balloon_items;
  std::vector<std::vector<std::string>> balloon_item_lines;
  std::vector<std::string> balloon_title_lines;
  std::int32_t balloon_x = 0;
  std::int32_t balloon_y = 0;
  std::int32_t balloon_width = 170;
  std::int32_t balloon_height = 0;
  std::int32_t balloon_hover = -1;
  std::uint8_t balloon_visible = 0;
  HelpPanel help_panel;
};

// The current player and what is chosen for the next race: race mode,
// difficulty, tracks, characters and tune-up, and how the tour stands.
struct MenuSelection {
  SaveGame player;
  std::uint64_t quick_track = 0;
  std::uint64_t quick_char = 0;
  std::uint64_t tour_char = 0;
  std::uint64_t tour_track = 0;
  std::uint64_t tune_up = 0;
  std::int32_t difficulty = 1;
  std::int32_t current_player = -1;
  // The selections as the current player's file gave them (players.h).
  PlayerSelections selections_from_file;
  std::uint8_t quick_race = 1;
  std::uint8_t character_screen_seen = 0;
  std::uint8_t qualified = 0;
  std::uint8_t tour_finished = 0;
  std::uint8_t unlock_pending = 0;
};

// The player dialog's state.
struct PlayerDialog {
  std::map<std::string, std::int32_t> player_buttons;
  // The save files the player dialog changed since it opened, by slot, as
  // they were and as it left them: what Cancel undoes.
  std::map<std::int32_t, SlotChange> player_changes;
  UnsavedPlayers unsaved_players;
  std::int32_t previous_player = -1;
  std::uint8_t new_player_pending = 0;
};

// The options dialogs' state: the player copy they edit and the keys being
// set.
struct OptionsDialog {
  SaveGame options_copy;
  std::int32_t missing_slider_value = 0;
  std::array<std::int32_t, 7> edit_keys{};
  std::int32_t waiting_key = -1;
  // Set while a forwarded click runs, so that a control forwarding to
  // itself (a damaged menu program) cannot recurse.
  bool forwarding_click = false;
  // Set while the video options move a choice that became unavailable.
  bool fixing_video = false;
};

// The screens' timers and animation steps.
struct MenuTimers {
  std::int32_t preview_frame = 0;
  std::uint32_t preview_next_tick = 0;
  float char_chosen_timer = -1.0f;
  float track_voice_timer = -1.0f;
  float intro_timer = -1.0f;
  std::int32_t final_step = 3;
  float final_timer = 0.0f;
};

// What the menu keeps for the races it starts.
struct RaceHandOver {
  SharedArchive race_archive;
  RaceResult race_result;
  // The race the menu starts for a tour or quick race.
  RaceRunner race = run_race;
};

// What is on show: the form slots, the dialog stack and the screen state.
struct MenuView {
  std::array<Form, kFormSlotCount> forms;
  std::vector<DialogEntry> dialogs;
  std::int32_t high_score_track = -1;
  std::uint8_t screen = kMainScreen;
  std::uint8_t pending_screen = kNoPendingScreen;
  // The form slots whose form class could not be built from the menu
  // program: no screen or dialog shows them.
  std::array<bool, kFormSlotCount> unbuilt_forms{};
  // The last screen state shown with a built form, where the menu goes back
  // to when the next screen's form is missing.
  std::uint8_t shown_screen = kMainScreen;
};

struct MenuApp {
  MenuFiles files;
  MenuStaticData data;
  MenuSelection selection;
  MenuView view;
  HelpBalloon balloon;
  PlayerDialog player_dialog;
  OptionsDialog options;
  MenuTimers timers;
  MenuMedia media;
  MenuAudio audio;
  RaceHandOver handover;
  // The canvas every frame is drawn into and the action queue the form
  // handlers fill.
  SharedCanvas canvas;
  SharedActionQueue actions;
};

// Builds the menu state from the game's menu files: the MenuData folder,
// the menu program, the menu archive, "MenuCaps.ini", "menu.ini",
// "static.ini", the game tables, the default player, the font, the canvas
// (stored for the screenshot writer, with the menu's screenshot hook) and
// the action queue. Null on failure, with the message line in `error`.
std::unique_ptr<MenuApp> make_menu_app(const GameFiles& game, const SharedArchive& race_archive,
                                       const std::string& save_dir, std::string& error);

}  // namespace torvane
