#pragma once
// The synthetic menu: a menu program "Menu.exe" with the forms of the menu's
// screens and dialogs, the menu font, and the MenuData files (the MenuRcs
// pictures, "static.ini", "menu.ini", "MenuCaps.ini", the help balloon's
// "Agent.ini" and "Menu.hlp", the helper character "Brelk.acs") and, on
// request, films made by ffmpeg. Each form is one description in a table;
// further screens are added by adding their descriptions. No test framework
// here, so the folder tool and the benchmarks can use it too.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/game_folder.h"
#include "support/menu_program_writer.h"

namespace torvane::test {

struct SyntheticMenuOptions {
  std::string menu_dir = "MenuData";  // spelling on disk (GameFolderOptions::menu_data)
  std::string exe_name = "Menu.exe";
  bool main_screen = true;  // the form TfrmMainScreen
  bool font = true;         // the form "TData" with DejaVu Sans
  bool menu_caps_ini = true;
  bool menu_ini = true;
  bool static_ini = true;
  // "Agent.ini" with balloon items for every form that shows the help
  // button, and "Menu.hlp" with their topics.
  bool help = true;
  bool pictures = true;  // the MenuRcs pictures (without them the forms show no pictures)
  // The voice lines of a new best time and "peep.wav" in MenuRcs, the music
  // "menumsc.wav" in the MenuData folder.
  bool sounds = true;
  // The stages whose seven "etappe{n}" files the game folder holds.
  std::vector<std::int32_t> stage_files{0, 1, 2};
  // "L0_anim.ini" with this Count for the download character; none without.
  std::optional<std::int32_t> download_count = 1;
  bool helper = true;    // the helper character "Brelk.acs"
  // Films made by ffmpeg (slow, so only on request): the intro film
  // "INTRO1.MPG" in the game folder, and the character film "CH00.avi" of
  // character 0 in MenuData (the other characters have none).
  bool intro_film = false;
  bool character_film = false;
  // Form classes left out of the program.
  std::vector<std::string> left_out_forms;
  // Form classes whose form stream is damaged (cut short).
  std::vector<std::string> damaged_forms;
  // Further forms, or forms in place of the table's of the same class.
  std::vector<FormSpec> extra_forms;
};

// The form descriptions, one per form class (the dialog base class
// "TfrmCoolDialog" included).
const std::vector<FormSpec>& synthetic_menu_forms();
// The description of one form class; throws when there is none.
const FormSpec& synthetic_form(std::string_view cls);

struct CanvasPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
// Where a component lies on the canvas: its top left, and its centre (the
// point a test clicks), with a dialog placed centred on its picture.
CanvasPoint synthetic_top_left(std::string_view cls, std::string_view name);
CanvasPoint synthetic_centre(std::string_view cls, std::string_view name);
// Its rectangle on the canvas, with the size the form gives it.
struct CanvasBox {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t w = 0;
  std::int32_t h = 0;
  bool contains(std::int32_t px, std::int32_t py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};
CanvasBox synthetic_box(std::string_view cls, std::string_view name);

// The dialog picture of a dialog class: its size.
struct PictureSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};
PictureSize synthetic_dialog_size(std::string_view cls);

// Colours of the fixture's pictures (pixel words, red lowest).
inline constexpr std::uint32_t kSyntheticDialogColour = 0xFF5A3A22u;  // the dialog pictures' body
inline constexpr std::uint32_t kSyntheticScreenColour = 0xFF3C1E0Fu;  // mainscre.bmp at its top left

// static.ini has this many tour characters (a save file is 142 + 17 N bytes)
// and this many tracks, all of them in the tour (the quick races have the
// first three; track 2 is a chase).
inline constexpr std::int32_t kSyntheticTourChars = 3;
// The cars of a race on the demo ring: the results' portraits "res_chNN.tga"
// and winner pictures "win_chNN.tga" are there for each.
inline constexpr std::int32_t kSyntheticRaceCars = 5;
inline constexpr std::int32_t kSyntheticTracks = 6;

// The solid 14x14 pictures of the rating dots and stage markers.
inline constexpr std::uint32_t kSyntheticRedDot = 0xFF2828DCu;       // "redin_up.tga"
inline constexpr std::uint32_t kSyntheticBlindDot = 0xFF5A5A5Au;     // "blind_up.tga"
inline constexpr std::uint32_t kSyntheticGainDot = 0xFF28C8F0u;      // "klrondje.tga"
inline constexpr std::uint32_t kSyntheticStageMarker = 0xFFE6A03Cu;  // "butbigci.tga"
// The body colour of the start information's picture "popstrt{k}.tga".
constexpr std::uint32_t synthetic_start_info_colour(std::int32_t k) {
  constexpr std::uint32_t kColours[] = {0xFF3C5A28u, 0xFF28465Au, 0xFF5A2846u, 0xFF465A5Au};
  return kColours[k & 3];
}
// The help balloon of the main screen: its items (text, context), and the
// topic of the first one, 15 one-line paragraphs (30 panel lines).
inline constexpr const char* kSyntheticHelpItem = "How do I start a race?";
inline constexpr std::int32_t kSyntheticHelpContext = 101;
inline constexpr std::int32_t kSyntheticHelpParagraphs = 15;

// The voice lines of a new best time in MenuRcs: "aud02_00.wav" and
// "aud02_01.wav", each this many samples long (22050 Hz, mono).
inline constexpr std::size_t kSyntheticVoiceSamples[] = {11025, 13230};
// The intro film: 320x240 at 25 frames a second with sound, this long.
inline constexpr double kSyntheticIntroSeconds = 4.0;
// The character film: its size and its frames, 10 a second.
inline constexpr std::int32_t kSyntheticFilmWidth = 160;
inline constexpr std::int32_t kSyntheticFilmHeight = 120;
inline constexpr std::int32_t kSyntheticFilmFrames = 10;

// The menu program's bytes.
std::vector<std::uint8_t> synthetic_menu_program(const SyntheticMenuOptions& options = {});

// Adds the menu program and the MenuData files to the folder.
void add_synthetic_menu(GameFolder& folder, const SyntheticMenuOptions& options = {});

}  // namespace torvane::test
