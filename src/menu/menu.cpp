/*
 * Builds the menu's state from the game's menu files and hands it to the menu loop. make_menu_app
 * opens the resources, loads "menu.ini" and "static.ini", derives the tables and the default
 * player, and installs a shared canvas for screenshots. run_menu then stores the switches and runs
 * the loop. Optional files that fail to read are reported through tell_unreadable_menu_file.
 */
#include "menu/menu.h"

#include <fmt/format.h>

#include <memory>

#include "gfx/screenshot.h"
#include "menu/menu_app.h"
#include "menu/menu_loop.h"
#include "platform/sys.h"
#include "res/files.h"

namespace torvane {

// Indexed by screen state. States past the table's 17 entries fall back to the main slot, so
// screen 16 gives WinFinal and screen 17 or any larger value gives Main.
std::int32_t form_slot_of_screen(std::uint8_t screen) {
  using S = FormSlot;
  static constexpr FormSlot kSlots[] = {S::Main,      S::Difficulty,  S::QuickRace, S::Main,       S::Results,
                                        S::Character, S::CurrentChar, S::Track,     S::Garage,     S::TrackIntro,
                                        S::Main,      S::Qualify,     S::WinNormal, S::LoseNormal, S::WinChase,
                                        S::LoseChase, S::WinFinal};
  return slot_number(screen < std::size(kSlots) ? kSlots[screen] : S::Main);
}

std::int32_t current_entry(const std::vector<std::int32_t>& list, std::uint64_t index) {
  // The empty check comes first, because a modulo by zero would be undefined. The modulo keeps any
  // index in range: with the list {4, 7, 9}, index 5 gives 5 % 3 = 2 and so 9.
  return list.empty() ? 0 : list[index % list.size()];
}

std::string menu_screenshot_hook(const std::string& file) { return write_canvas_screenshot(file).error; }

bool tell_unreadable_menu_file(std::string_view name, const std::string& error) {
  const std::string message = unread_message(name, error);
  // No box is shown when unread_message gives no text for this error, or when the platform is
  // headless. False tells the caller that nothing was shown.
  if (message.empty() || Platform::is_headless()) return false;
  show_error(fmt::format("menu: {}; the menu goes on without it", message));
  return true;
}

std::optional<ByteBuffer> read_menu_file(const std::string& base, std::string_view relative, std::uint64_t limit,
                                         std::string_view name) {
  FileRead file = read_file_nocase(base, relative, limit);
  // The bytes are moved out of the read result rather than copied.
  if (file) return std::move(file.bytes);
  (void)tell_unreadable_menu_file(name, file.error);
  return std::nullopt;
}

std::unique_ptr<MenuApp> make_menu_app(const GameFiles& game, const SharedArchive& race_archive,
                                       const std::string& save_dir, std::string& error) {
  auto app = std::make_unique<MenuApp>();
  MenuResources& res = app->data.res;
  // The MenuData folder, the menu program and the menu archive (with
  // "MenuCaps.ini", which may be missing).
  error = open_menu_resources(res, game);
  if (!error.empty()) return nullptr;

  // Missing INI files read as empty documents; the intro film, the keys and
  // the texts of "menu.ini" have their defaults.
  const ReadResult menu_read = app->data.menu_ini.load_nocase(res.source.dir, "menu.ini");
  (void)tell_unreadable_menu_file("MenuData/menu.ini", menu_read.error);
  const std::string static_path = resolve_path_nocase(res.source.dir, "static.ini");
  // Without a resolved path nothing is loaded and the read result keeps its default, so the tables
  // below are read from an empty document.
  const ReadResult static_read = static_path.empty() ? ReadResult{} : app->data.static_ini.load(static_path);
  app->data.tables = GameTables::read(app->data.static_ini);
  // The first matching fault wins: a missing path, then a failed read, then a document with no
  // lines, then an empty character or track tour list.
  if (static_path.empty()) {
    app->data.static_ini_fault = "MenuData/static.ini is missing";
  } else if (!static_read) {
    app->data.static_ini_fault = fmt::format("cannot read MenuData/static.ini ({})", static_read.error);
  } else if (app->data.static_ini.lines.empty()) {
    app->data.static_ini_fault = "MenuData/static.ini is empty";
  } else if (app->data.tables.tour_chars.empty() || app->data.tables.tour_tracks.empty()) {
    app->data.static_ini_fault = "MenuData/static.ini is damaged: it lists no tour";
  }
  // The default player is sized by the tour character count, so this step must follow the table
  // read.
  app->selection.player.reset_defaults(app->data.static_ini,
                                       static_cast<std::int64_t>(app->data.tables.tour_chars.size()));
  res.font = load_menu_font(*res.prog);

  auto canvas = std::make_shared<Canvas>();
  set_screenshot_canvas(canvas);
  Platform::set_screenshot_callback(menu_screenshot_hook);

  app->files.game_dir = game;
  app->files.save_dir = save_dir;
  app->handover.race_archive = race_archive;
  // This copy must follow load_menu_font above so that it shares the loaded font.
  app->data.font = res.font;
  app->canvas = std::move(canvas);
  app->actions = std::make_shared<ActionQueue>();
  return app;
}

std::int32_t run_menu(const GameFiles& game, const SharedArchive& rcs, const std::string& screenshot_file,
                      const std::string& save_dir, const Switches& switches) {
  std::string error;
  std::unique_ptr<MenuApp> app = make_menu_app(game, rcs, save_dir, error);
  // A null app means `error` holds the reason. It is shown, and the menu ends with status 1.
  if (!app) {
    show_error(error);
    return 1;
  }
  app->data.switches = switches;
  return run_menu_loop(*app, screenshot_file);
}

}  // namespace torvane
