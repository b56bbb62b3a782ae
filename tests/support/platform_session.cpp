#include "support/platform_session.h"

#include <dlfcn.h>

#include <cstdlib>

#include "platform/platform_state.h"

namespace torvane::test {

void use_offscreen_video(const char* driver) {
  // Keep the OpenGL libraries loaded after SDL lets them go: unloaded, what
  // they still hold would show as leaks of unknown origin.
  for (const char* lib : {"libEGL.so.1", "libEGL_mesa.so.0", "libGL.so.1", "libOpenGL.so.0", "libglapi.so.0",
                          "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
    dlopen(lib, RTLD_NOW | RTLD_NODELETE);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("SDL_VIDEODRIVER", driver, 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
}

PlatformSession::PlatformSession(WindowConfig config, const char* driver) {
  use_offscreen_video(driver);
  ok_ = Platform::init(config, "Torvane test");
}

PlatformSession::~PlatformSession() {
  Platform::shutdown();
  PlatformAccess p;
  *p = PlatformState{};
}

std::vector<SDL_Event> drain_events() {
  std::vector<SDL_Event> events;
  SDL_Event e;
  while (SDL_PollEvent(&e)) events.push_back(e);
  return events;
}

}  // namespace torvane::test
