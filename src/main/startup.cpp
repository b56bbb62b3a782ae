#include "main/startup.h"

#include <fmt/core.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>

#include "menu/menu.h"
#include "menu/switches.h"
#include "platform/folder_lock.h"
#include "platform/sys.h"
#include "plix/inifile.h"
#include "race/race.h"
#include "race/race_config.h"
#include "race/race_view.h"
#include "res/archive.h"
#include "res/discimage.h"
#include "res/files.h"
#include "res/output.h"
#include "res/text.h"

namespace fs = std::filesystem;

namespace torvane {

const std::string& usage_text() {
  static const std::string text =
      "usage: torvane [--data] <disc image or directory> [options]\n"
      "  --data <dir|image>   the Torvane CD image (.bin/.iso/.img) or a copy of its files\n"
      "  --save <dir>         where options and players go (default: user data folder)\n"
      "  --scale <n>          window size as a multiple of 800x600\n"
      "  --screenshot <file>  save the main menu as PNG and exit; quick:<file> the quick-race screen\n"
      "  --race <stage>       drive a stage (0..11) straight away\n"
      "  --car <n>            the car for --race (CAR_CFG.INI [league<n>] entry)\n"
      "  --race-view <stage>  fly along a stage's road (0..11; tests the 3D code)\n"
      "  --league <n>         the league (0..2) for --race-view\n"
      "  --script <file>      scripted input for testing (see platform/script)\n"
      "\n"
      "Without --data the game looks for its files itself: unpacked from a CD image on an\n"
      "earlier run, next to torvane (the CD's files, a folder with them, or a .bin/.iso/.img),\n"
      "and on a CD in a drive.";
  return text;
}

namespace {

// Whether the number a value spells, read as parse_int reads it (blanks, a
// sign, the digits; the rest ignored), lies in the 32-bit range. A value
// without digits does: it reads as 0.
bool fits_i32(std::string_view value) {
  constexpr std::string_view kBlanks = "\t\n\v\f\r ";
  std::size_t i = 0;
  while (i < value.size() && kBlanks.find(value[i]) != std::string_view::npos) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  std::int64_t n = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    n = n * 10 + (value[i] - '0');
    if (n > kLimit) return false;
  }
  return negative || n < kLimit;
}

}  // namespace

std::optional<StartOptions> parse_command_line(const std::vector<std::string>& args,
                                               const std::optional<std::string>& qx_data) {
  StartOptions o;
  if (qx_data) o.data_path = *qx_data;
  auto number = [](const std::string& v) { return parse_int(v).value_or(0); };
  // The last values of --scale, --race and --race-view, checked once all
  // are read.
  std::optional<std::string> scale_value, race_value, race_view_value;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help") {
      o.help = true;
      return o;
    }
    std::string* text = nullptr;
    std::int32_t* num = nullptr;
    if (a == "--data") text = &o.data_path;
    else if (a == "--save") text = &o.save_dir;
    else if (a == "--screenshot") text = &o.screenshot;
    else if (a == "--script") text = &o.script;
    else if (a == "--scale") num = &o.scale;
    else if (a == "--race") num = &o.race_stage;
    else if (a == "--car") num = &o.car;
    else if (a == "--race-view") num = &o.race_view_stage;
    else if (a == "--league") num = &o.league;

    if (text || num) {
      if (i + 1 >= args.size()) return std::nullopt;
      const std::string& value = args[++i];
      if (text) *text = value;
      else *num = number(value);
      if (num == &o.scale) scale_value = value;
      if (num == &o.race_stage) race_value = value;
      if (num == &o.race_view_stage) race_view_value = value;
      continue;
    }
    if (a.empty() || a[0] == '-') return std::nullopt;
    o.data_path = a;
  }
  // A number beyond 32 bits would wrap round into another one. A scale
  // below 2 opens the window at 800x600. A negative stage stands for none:
  // beside a stage that the other option names it gives way to that one,
  // but alone it would open the menu where a race was asked for.
  const bool stage_named = o.race_stage >= 0 || o.race_view_stage >= 0;
  const auto refused_stage = [&](const std::optional<std::string>& value, std::int32_t stage) {
    return value && (!fits_i32(*value) || (stage < 0 && !stage_named));
  };
  if (scale_value && !fits_i32(*scale_value)) {
    o.refused = fmt::format("--scale {}: the number is too large.", *scale_value);
  } else if (refused_stage(race_value, o.race_stage)) {
    o.refused = fmt::format("--race {}: the stage is a number from 0 up.", *race_value);
  } else if (refused_stage(race_view_value, o.race_view_stage)) {
    o.refused = fmt::format("--race-view {}: the stage is a number from 0 up.", *race_view_value);
  }
  return o;
}

EntryPoint choose_entry(const StartOptions& options) {
  if (options.race_stage >= 0) return EntryPoint::Race;
  if (options.race_view_stage >= 0) return EntryPoint::RaceView;
  return EntryPoint::Menu;
}

std::string find_game_dir(const std::string& path) {
  if (!resolve_path_nocase(path, "spel.dat").empty()) return path;
  std::string data = resolve_path_nocase(path, "Data");
  if (!data.empty() && !resolve_path_nocase(data, "spel.dat").empty()) return data;
  return {};
}

bool is_disc_image(const std::string& name) {
  if (name.size() < 4) return false;
  std::string_view tail = std::string_view(name).substr(name.size() - 4);
  // The last four bytes must begin on a character boundary.
  if ((static_cast<unsigned char>(tail[0]) & 0xC0) == 0x80) return false;
  return equals_ignore_ascii_case(tail, ".bin") || equals_ignore_ascii_case(tail, ".iso") ||
         equals_ignore_ascii_case(tail, ".img");
}

std::string shown_folder(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return std::string(folder);
}

std::optional<std::string> default_save_dir(std::string& why) {
  constexpr std::string_view kChoose = "Choose a folder for them with --save FOLDER.";
  const std::optional<std::string> path = Platform::user_data_folder_path();
  if (!path) {
    const char* home = std::getenv("HOME");
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // How each variable fails: not set, or set to what is no absolute path.
    const auto fault = [](const char* name, const char* value) {
      return value ? fmt::format("{} (\"{}\") is not an absolute path", name, lossy_utf8(value))
                   : fmt::format("{} is not set", name);
    };
    why = home || data_home ? fmt::format("There is no folder to save the players in: {}, and {}.\n\n{}",
                                          fault("HOME", home), fault("XDG_DATA_HOME", data_home), kChoose)
                            : fmt::format("There is no folder to save the players in: neither HOME nor "
                                          "XDG_DATA_HOME is set.\n\n{}",
                                          kChoose);
    return std::nullopt;
  }
  if (auto made = Platform::user_data_folder()) return made;
  why = fmt::format("Cannot create the folder {} to save the players in: {}.\n\n{}", shown_folder(*path),
                    Platform::last_error(), kChoose);
  return std::nullopt;
}

namespace {

// Whether making the folder would succeed: it is there, or the nearest
// folder above it that is there takes new entries.
bool can_be_made(const fs::path& folder) {
  std::error_code ec;
  for (fs::path at = folder;; at = at.parent_path()) {
    const fs::file_status status = fs::status(at, ec);
    if (fs::is_directory(status)) return at == folder || ::access(at.c_str(), W_OK | X_OK) == 0;
    if (fs::exists(status) || at == at.parent_path()) return false;
  }
}

}  // namespace

std::string disc_folder(bool make) {
  std::optional<std::string> user = make ? Platform::user_data_folder() : Platform::user_data_folder_path();
  if (user && (make || can_be_made(shown_folder(*user)))) return *user + "disc";
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  return ec ? std::string(".disc") : (cwd / ".disc").string();
}

std::string prepare_save_dir(const std::string& dir) {
  std::error_code ec;
  const fs::file_status status = fs::status(dir, ec);
  if (fs::is_directory(status)) return {};
  if (fs::exists(status)) return fmt::format("The save folder {} is not a folder.", dir);
  fs::create_directories(dir, ec);
  if (ec) return fmt::format("Cannot create the save folder {}: {}.", dir, ec.message());
  return {};
}

namespace {

// The direct entries of a folder sorted by path in byte order.
std::vector<fs::directory_entry> sorted_entries(const std::string& folder) {
  std::vector<fs::directory_entry> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    out.push_back(*it);
  }
  std::sort(out.begin(), out.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path().native() < b.path().native(); });
  return out;
}

}  // namespace

std::string search_game_files(const SearchPlaces& places) {
  if (!find_game_dir(places.disc_folder).empty()) return places.disc_folder;
  for (const auto& root : places.roots) {
    if (!find_game_dir(root).empty()) return root;
    auto entries = sorted_entries(root);
    for (const auto& e : entries) {
      std::error_code ec;
      if (e.is_directory(ec) && !find_game_dir(e.path().string()).empty()) return e.path().string();
    }
    for (const auto& e : entries) {
      std::error_code ec;
      if (e.is_regular_file(ec) && is_disc_image(e.path().string())) return e.path().string();
    }
  }
  for (const auto& media : places.media_folders) {
    if (!find_game_dir(media).empty()) return media;
  }
  return {};
}

std::vector<std::string> removable_media_folders() {
  std::string user;
  if (const char* u = std::getenv("USER"); u && *u) {
    user = u;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) {
    user = pw->pw_name;
  }
  std::vector<std::string> mounts;
  if (!user.empty()) {
    mounts.push_back("/media/" + user);
    mounts.push_back("/run/media/" + user);
  }
  mounts.push_back("/media");
  mounts.push_back("/mnt");
  std::vector<std::string> out;
  for (const auto& m : mounts) {
    for (const auto& e : sorted_entries(m)) {
      std::error_code ec;
      if (e.is_directory(ec)) out.push_back(e.path().string());
    }
  }
  return out;
}

int run_guarded(const std::function<int()>& game) {
  std::string reason;
  try {
    return game();
  } catch (const std::bad_alloc&) {
    reason = "not enough memory";
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
    reason = "an unknown failure";
  }
  try {
    show_error(fmt::format("Torvane cannot go on: {}.", reason));
  } catch (...) {
    // Not even the message could be made: the exit code still says it.
  }
  return 1;
}

namespace {

int start_game(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::optional<std::string> qx_data;
  if (const char* v = std::getenv("QX_DATA"); v && is_valid_utf8(v)) qx_data = v;
  const Switches switches = read_switches([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  });

  auto parsed = parse_command_line(args, qx_data);
  if (!parsed) {
    show_error(usage_text());
    return 1;
  }
  const StartOptions& options = *parsed;
  if (options.help) {
    print_out("{}\n", usage_text());
    return 0;
  }
  set_unattended(!options.script.empty() || !options.screenshot.empty());
  if (!options.refused.empty()) {
    show_error(options.refused);
    return 1;
  }
  // Without its script a scripted run would wait for input that never
  // comes, headless for ever.
  ScriptFile script;
  if (!options.script.empty()) {
    script = read_script(options.script);
    if (!script) {
      show_error(fmt::format("Cannot read the test script {}: {}.", options.script, script.error));
      return 1;
    }
  }
  if (!options.save_dir.empty()) {
    if (std::string message = prepare_save_dir(options.save_dir); !message.empty()) {
      show_error(message);
      return 1;
    }
  }
  const EntryPoint entry = choose_entry(options);
  // The menu writes the save folder: one game at a time may run on it. A
  // screenshot run only reads it, and the race and the race view never
  // touch it.
  std::string save_dir;
  std::optional<FolderLock> save_lock;
  if (entry == EntryPoint::Menu) {
    save_dir = options.save_dir;
    if (save_dir.empty()) {
      // Players are never saved into a folder the player did not choose.
      std::string why;
      std::optional<std::string> user = default_save_dir(why);
      if (!user) {
        show_error(why);
        return 1;
      }
      save_dir = *user;
    }
    if (options.screenshot.empty()) {
      // A folder on a file system without locks is used without. One that
      // cannot be opened to lock it is refused: a second game could not be
      // kept out of it.
      const FolderLock::State lock = save_lock.emplace(save_dir).state();
      if (lock == FolderLock::State::InUse) {
        show_error(fmt::format("Torvane is already running with the save folder {}.", shown_folder(save_dir)));
        return 1;
      }
      if (lock == FolderLock::State::Failed) {
        show_error(fmt::format("Cannot lock the save folder {} against a second game: {}.", shown_folder(save_dir),
                               save_lock->error()));
        return 1;
      }
    }
  }

  // The user data folder is made only where it is used: as the save folder,
  // and to unpack a CD image into.
  std::string candidate = options.data_path;
  if (candidate.empty()) {
    SearchPlaces places;
    places.disc_folder = disc_folder(false);
    if (auto base = Platform::program_folder()) places.roots.push_back(*base);
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (!ec) places.roots.push_back(cwd.string());
    places.media_folders = removable_media_folders();
    candidate = search_game_files(places);
    if (candidate.empty()) {
      show_error(
          "Can't find the Torvane game files.\n\n"
          "Put torvane next to the Torvane CD image (.bin or .iso) or a copy of the CD's files, insert the CD, "
          "or drag the CD image onto torvane.\n\n"
          "From a command line: torvane --data <CD image or folder>");
      return 1;
    }
  }

  if (is_disc_image(candidate)) {
    const std::string unpacked = disc_folder(true);
    std::string message = unpack_disc_once(candidate, unpacked);
    if (!message.empty()) {
      show_error(message);
      return 1;
    }
    candidate = unpacked;
  }
  GameFiles game = find_game_dir(candidate);
  if (game.empty()) {
    show_error(fmt::format("No Torvane game files (spel.dat) in {}.", candidate));
    return 1;
  }

  Archive menu_check;
  if (const auto opened = menu_check.open(game, "MenuData/MenuRcs"); !opened) {
    show_error(
        fmt::format("Cannot read the menu's archive (MenuData/MenuRcs.IND/.IMG) in {}: {}.", game, opened.error));
    return 1;
  }

  WindowConfig config;
  config.script_lines = std::move(script.lines);
  config.scale = options.scale;
  config.headless = !options.screenshot.empty();
  if (!Platform::init(config, "Torvane")) {
    show_error(fmt::format("Cannot open the window: {}", Platform::last_error()));
    return 1;
  }

  auto rcs = std::make_shared<Archive>();
  if (const auto opened = rcs->open(game, "rcs"); !opened) {
    show_error(fmt::format("Cannot read the race's archive (rcs.IND/.IMG) in {}: {}.", game, opened.error));
    return 1;
  }
  SharedArchive race_archive = std::move(rcs);

  std::int32_t code = 0;
  switch (entry) {
    case EntryPoint::Race: {
      RaceSettings s = RaceSettings::with_race_defaults();
      s.stage = options.race_stage;
      s.league = options.league;
      s.car = options.car;
      s.autopilot = env_switch(switches.race.autopilot) ? 1 : 0;
      std::string failure;
      code = run_race(game, race_archive, s, switches.race, nullptr, &failure);
      if (code != 0) show_error(race_failure_message(failure));
      break;
    }
    case EntryPoint::RaceView: {
      std::string failure;
      code = run_race_view(game, race_archive, options.race_view_stage, options.league, &failure);
      if (code != 0) show_error(fmt::format("The race view cannot start: {}.", failure));
      break;
    }
    case EntryPoint::Menu:
      code = run_menu(game, race_archive, options.screenshot, save_dir, switches);
      break;
  }
  // A script's picture that could not be written fails the run it checks.
  if (code == 0 && Platform::screenshot_failed()) code = 1;
  Platform::shutdown();
  return code;
}

}  // namespace

int run(int argc, char** argv) {
  // A write beyond the file-size limit (ulimit -f) fails with "File too
  // large", told like a full disk, and a write to a pipe whose reader has
  // gone fails as well, instead of ending the game. Programs the game
  // starts get both signals back at their defaults.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  keep_standard_streams_open();
  return run_guarded([&] { return start_game(argc, argv); });
}

}  // namespace torvane
