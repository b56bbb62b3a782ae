#include "menu/menu.h"

#include <fmt/format.h>

#include <memory>

#include "gfx/screenshot.h"
#include "menu/menu_app.h"
#include "menu/menu_loop.h"
#include "platform/sys.h"

namespace torvane {

std::int32_t form_slot_of_screen(std::uint8_t screen) {
  static constexpr std::int32_t kSlots[] = {0, 1, 2, 0, 4, 5, 6, 7, 8, 16, 0, 10, 11, 12, 13, 14, 15};
  return screen < std::size(kSlots) ? kSlots[screen] : 0;
}

std::int32_t current_entry(const std::vector<std::int32_t>& list, std::uint64_t index) {
  return list.empty() ? 0 : list[index % list.size()];
}

void menu_screenshot_hook(const std::string& file) { write_canvas_screenshot(file); }

std::unique_ptr<MenuApp> make_menu_app(const GameFiles& game, const SharedArchive& race_archive,
                                       const std::string& save_dir, std::string& error) {
  auto app = std::make_unique<MenuApp>();
  MenuResources& res = app->res;
  // The MenuData folder, the menu program and the menu archive (with
  // "MenuCaps.ini", which may be missing).
  error = open_menu_resources(res, game);
  if (!error.empty()) return nullptr;

  // Missing INI files read as empty documents.
  if (const std::string p = resolve_path_nocase(res.dir, "menu.ini"); !p.empty()) (void)app->menu_ini.load(p);
  const std::string static_path = resolve_path_nocase(res.dir, "static.ini");
  const bool static_read = !static_path.empty() && app->static_ini.load(static_path);
  app->tables = GameTables::read(app->static_ini);
  if (static_path.empty()) {
    app->static_ini_fault = "MenuData/static.ini is missing";
  } else if (!static_read) {
    app->static_ini_fault = "cannot read MenuData/static.ini";
  } else if (app->static_ini.lines.empty()) {
    app->static_ini_fault = "MenuData/static.ini is empty";
  } else if (app->tables.tour_chars.empty() || app->tables.tour_tracks.empty()) {
    app->static_ini_fault = "MenuData/static.ini is damaged: it lists no tour";
  }
  app->player.reset_defaults(app->static_ini, static_cast<std::int64_t>(app->tables.tour_chars.size()));
  res.font = load_menu_font(*res.prog);

  auto canvas = std::make_shared<Canvas>();
  set_screenshot_canvas(canvas);
  Platform::set_screenshot_callback(menu_screenshot_hook);

  app->game_dir = game;
  app->menu_dir = res.dir;
  app->sounds.dir = res.dir;
  app->sounds.archive = res.rcs;
  app->save_dir = save_dir;
  app->race_archive = race_archive;
  app->font = res.font;
  app->canvas = std::move(canvas);
  app->actions = std::make_shared<ActionQueue>();
  return app;
}

std::int32_t run_menu(const GameFiles& game, const SharedArchive& rcs, const std::string& screenshot_file,
                      const std::string& save_dir, const Switches& switches) {
  std::string error;
  std::unique_ptr<MenuApp> app = make_menu_app(game, rcs, save_dir, error);
  if (!app) {
    show_error(error);
    return 1;
  }
  app->switches = switches;
  return run_menu_loop(*app, screenshot_file);
}

}  // namespace torvane
