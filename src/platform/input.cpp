// Per-frame input and presentation. Minimal until the frame loop lands.
#include "platform/sys.h"

namespace torvane {

bool Platform::poll(InputEvent& event) {
  PlatformAccess p;
  event.text.clear();
  event.key = 0;
  event.backspaces = 0;
  event.button_pressed = false;
  event.button_released = false;
  if (p->headless) return false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) p->quit = true;
  }
  event.quit = p->quit;
  return p->quit;
}

bool Platform::key_down(std::int32_t) { return false; }
ControllerState Platform::poll_controller() { return {}; }
Platform::GlFrame Platform::begin_gl_frame() { return {}; }
void Platform::end_gl_frame() {}
void Platform::present_canvas(const std::uint32_t*) {}
bool Platform::open_url(const std::string&) { return false; }

void load_script(Platform&, const std::string&) {}

}  // namespace torvane
