#pragma once
// Opens the platform inside a test process, without a display: SDL's
// offscreen video driver gives a real OpenGL context.

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/sys.h"

namespace torvane::test {

// Unsets DISPLAY and WAYLAND_DISPLAY and selects the offscreen video driver
// (or `driver`) and the dummy audio driver; call before SDL starts.
void use_offscreen_video(const char* driver = "offscreen");

// Platform::init on construction; Platform::shutdown and a fresh platform
// state on destruction, so the next test starts clean.
class PlatformSession {
 public:
  explicit PlatformSession(WindowConfig config = {}, const char* driver = "offscreen");
  ~PlatformSession();
  PlatformSession(const PlatformSession&) = delete;
  PlatformSession& operator=(const PlatformSession&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// Every event waiting in SDL's queue, in order.
std::vector<SDL_Event> drain_events();

}  // namespace torvane::test
