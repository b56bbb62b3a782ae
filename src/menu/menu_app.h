#pragma once
// The whole state of the running menu, in one record built by run_menu and
// lent to the menu loop; every screen, dialog and action reads and writes
// its fields.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/mixer.h"
#include "gfx/canvas.h"
#include "menu/actions.h"
#include "menu/game_tables.h"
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

inline constexpr std::size_t kFormSlotCount = 30;

// Screen states with a meaning of their own to the loop.
inline constexpr std::uint8_t kMainScreen = 0;
inline constexpr std::uint8_t kDifficultyScreen = 1;
inline constexpr std::uint8_t kQuickRaceScreen = 2;
inline constexpr std::uint8_t kRunQuickRace = 3;
inline constexpr std::uint8_t kQuickResultsScreen = 4;
inline constexpr std::uint8_t kCharacterScreen = 5;
inline constexpr std::uint8_t kCurrentCharScreen = 6;
inline constexpr std::uint8_t kTourTrackScreen = 7;
inline constexpr std::uint8_t kGarageScreen = 8;
inline constexpr std::uint8_t kTrackIntroScreen = 9;
inline constexpr std::uint8_t kRunTourRace = 10;
inline constexpr std::uint8_t kTourFinalScreen = 16;
inline constexpr std::uint8_t kLeaveMenu = 17;
inline constexpr std::uint8_t kNoPendingScreen = 255;

// Form slots the loop itself opens.
inline constexpr std::int32_t kNewPlayerSlot = 17;
inline constexpr std::int32_t kKeySettingsSlot = 21;
inline constexpr std::int32_t kCloseDialogSlot = 26;
inline constexpr std::int32_t kWinFinalSlot = 15;

// The form slot a screen state shows.
std::int32_t form_slot_of_screen(std::uint8_t screen);

// The current element of a list: the element at the selection index modulo
// the list's length; 0 for an empty list.
std::int32_t current_entry(const std::vector<std::int32_t>& list, std::uint64_t index);

// Voice and effect sound state.
struct MenuSounds {
  std::string dir;        // searched for a voice file after the archive
  SharedArchive archive;  // searched first (the menu archive)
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

struct MenuApp {
  std::optional<std::size_t> film_overlay;
  std::string game_dir;
  std::string menu_dir;
  MenuResources res;
  Ini menu_ini;
  Ini static_ini;
  // What keeps "static.ini" from giving the tour (missing, unreadable, empty,
  // no tour lists); empty when it gives one.
  std::string static_ini_fault;
  Ini anim_ini;
  Ini agent_ini;
  GameTables tables;
  SaveGame player;
  std::array<Form, kFormSlotCount> forms;
  MenuSounds sounds;
  std::vector<DialogEntry> dialogs;
  Ini user_ini;
  std::string user_ini_path;
  RaceResult race_result;
  VoiceCue voice_cue;
  FilmPlayer film;
  std::string save_dir;
  SaveGame options_copy;
  std::vector<ControlKey> control_keys;
  HelpFile help;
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
  AgentPlayer agent;
  SharedArchive race_archive;
  MenuFont font;  // shares the parsed font of res.font
  SharedCanvas canvas;
  SharedActionQueue actions;
  SharedSound music;
  std::uint64_t quick_track = 0;
  std::uint64_t quick_char = 0;
  std::uint64_t tour_char = 0;
  std::uint64_t tour_track = 0;
  std::uint64_t tune_up = 0;
  std::map<std::string, std::int32_t> player_buttons;
  // Slot -> file bytes when the player dialog opened; none for a file that
  // existed but could not be read.
  std::map<std::int32_t, std::optional<std::vector<std::uint8_t>>> player_snapshot;
  std::uint32_t music_voice = 0;
  std::int32_t difficulty = 1;
  std::int32_t preview_frame = 0;
  std::uint32_t preview_next_tick = 0;
  float char_chosen_timer = -1.0f;
  float track_voice_timer = -1.0f;
  float intro_timer = -1.0f;
  std::int32_t final_step = 3;
  float final_timer = 0.0f;
  std::uint32_t film_start_tick = 0;
  std::int32_t current_player = -1;
  std::int32_t previous_player = -1;
  std::int32_t missing_slider_value = 0;
  std::array<std::int32_t, 7> edit_keys{};
  std::int32_t waiting_key = -1;
  std::int32_t high_score_track = -1;
  std::uint8_t quick_race = 1;
  std::uint8_t music_started = 0;
  std::uint8_t character_screen_seen = 0;
  std::uint8_t qualified = 0;
  std::uint8_t tour_finished = 0;
  std::uint8_t unlock_pending = 0;
  std::uint8_t film_open = 0;
  std::uint8_t new_player_pending = 0;
  std::uint8_t screen = kMainScreen;
  std::uint8_t pending_screen = kNoPendingScreen;

  // The race the menu starts for a tour or quick race.
  RaceRunner race = run_race;
  // The QX_ variables read at start-up; the race's part goes to every race.
  Switches switches;
  // Set while a forwarded click runs, so that a control forwarding to
  // itself (a damaged menu program) cannot recurse.
  bool forwarding_click = false;
  // Set while the video options move a choice that became unavailable.
  bool fixing_video = false;
  // The form slots whose form class could not be built from the menu
  // program: no screen or dialog shows them.
  std::array<bool, kFormSlotCount> unbuilt_forms{};
  // The last screen state shown with a built form, where the menu goes back
  // to when the next screen's form is missing.
  std::uint8_t shown_screen = kMainScreen;
};

// Builds the menu state from the game's menu files: the MenuData folder,
// the menu program, the menu archive, "MenuCaps.ini", "menu.ini",
// "static.ini", the game tables, the default player, the font, the canvas
// (stored for the screenshot writer, with the menu's screenshot hook) and
// the action queue. Null on failure, with the message line in `error`.
std::unique_ptr<MenuApp> make_menu_app(const GameFiles& game, const SharedArchive& race_archive,
                                       const std::string& save_dir, std::string& error);

}  // namespace torvane
