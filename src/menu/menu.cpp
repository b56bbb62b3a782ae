#include "menu/menu.h"

#include <memory>

#include "gfx/canvas.h"
#include "gfx/png.h"
#include "gfx/screenshot.h"
#include "platform/sys.h"

namespace torvane {

void menu_screenshot_hook(const std::string& file) { write_canvas_screenshot(file); }

// Until the menu screens exist the menu shows an empty canvas.
std::int32_t run_menu(const GameFiles&, const SharedArchive&, const std::string& screenshot_file,
                      const std::string&) {
  auto canvas = std::make_shared<Canvas>();
  set_screenshot_canvas(canvas);
  Platform::set_screenshot_callback(menu_screenshot_hook);
  if (!screenshot_file.empty()) {
    // A picture that cannot be written still ends the run normally.
    (void)write_png(screenshot_file, canvas->pixels, canvas->width, canvas->height);
    return 0;
  }
  InputEvent input;
  while (!Platform::poll(input)) {
    Platform::present_canvas(canvas->pixels.data());
    SDL_Delay(10);
  }
  return 0;
}

}  // namespace torvane
