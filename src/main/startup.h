#pragma once
// Start-up: environment and command line, the search for the game files, the
// archive checks, the window, and the dispatch to one entry point.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace torvane {

struct StartOptions {
  std::string data_path;
  std::string save_dir;
  std::string script;
  std::string screenshot;
  std::int32_t scale = 1;
  std::int32_t race_stage = -1;
  std::int32_t race_view_stage = -1;
  std::int32_t league = 0;
  std::int32_t car = 0;
  // --help: the usage on standard output, and nothing else runs.
  bool help = false;
  // Why a value of --scale, --race or --race-view is refused; empty when
  // none is.
  std::string refused;
};

// The usage text, shown for a bad command line.
const std::string& usage_text();

// Reads the arguments (without the program name) over the data path from
// QX_DATA. None means: show the usage text and end with exit code 1.
// "--help" ends the reading at once with `help` set. A number of --scale,
// --race or --race-view beyond the 32-bit range, and a negative stage where
// neither option names one (the menu would open instead), are refused:
// `refused` says why. An empty --save folder is the user data folder.
std::optional<StartOptions> parse_command_line(const std::vector<std::string>& args,
                                               const std::optional<std::string>& qx_data);

enum class EntryPoint { Race, RaceView, Menu };
EntryPoint choose_entry(const StartOptions& options);

// The folder that holds "spel.dat" for a data path: the path itself, or its
// "Data" subfolder as spelled on disk; empty when neither holds it.
std::string find_game_dir(const std::string& path);
// True when the name ends in ".bin", ".iso" or ".img", ignoring ASCII case.
bool is_disc_image(const std::string& name);
// SDL's per-user folder for Kelvark/Torvane (with its trailing "/"), made
// when missing; none when it cannot be had, with `why` set to the message
// that tells the player which folder, why, and how to choose another.
std::optional<std::string> default_save_dir(std::string& why);
// Where a CD image is unpacked: the "disc" folder of the user data folder
// (made when `make` is set), or ".disc" in the current folder when there is
// no user data folder to be had. Without `make`, the same place, with a
// user data folder that is not there yet counted as had when it could be
// made.
std::string disc_folder(bool make);
// A folder as the player would write it: without the trailing "/" (the
// root stays "/").
std::string shown_folder(std::string_view folder);
// Makes sure the --save folder is there: creates it with its parents when it
// is missing. The message to show when it is not a folder or cannot be
// made, empty when it is ready.
std::string prepare_save_dir(const std::string& dir);

// Where the search looks, in order.
struct SearchPlaces {
  std::string disc_folder;
  std::vector<std::string> roots;         // the program's folder, the current folder
  std::vector<std::string> media_folders;  // in place of drive roots: mounted media
};
// The first candidate data path, or empty when nothing was found.
std::string search_game_files(const SearchPlaces& places);
// Mount points of removable media, each searched like a drive root.
std::vector<std::string> removable_media_folders();

// The game's exit code. Whatever escapes the game (memory running out, a
// failure of the system) is shown in the error box with its reason, and the
// exit code is 1.
int run_guarded(const std::function<int()>& game);

// The whole start-up; the process exit code.
int run(int argc, char** argv);

}  // namespace torvane
