#pragma once
// The main thread's window and input state behind Platform's operations.
// For the platform's own files and for tests of the platform only.
//
// There is exactly one PlatformState, in a thread-local slot of the main
// thread, reached through PlatformAccess.

#include <SDL.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys.h"

namespace torvane {

struct KeyHold {
  std::int32_t scancode = 0;
  std::uint32_t until = 0;
};

struct PlatformState {
  std::vector<std::string> script_lines;
  std::size_t next_script_line = 0;
  std::uint32_t script_wait_until = 0;
  std::array<KeyHold, 4> key_holds{};
  KeyHold key_press{};
  std::string pending_glshot;
  ScreenshotCallback screenshot_callback;
  bool screenshot_failed = false;  // a shot or glshot could not be written

  SDL_Window* window = nullptr;
  SDL_GLContext gl_context = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* stream_texture = nullptr;
  std::uint32_t canvas_texture = 0;
  SDL_GameController* controller = nullptr;
  SDL_Joystick* joystick = nullptr;

  std::int32_t mouse_x = 0;
  std::int32_t mouse_y = 0;
  bool button_held = false;
  bool pointer_shown = true;  // what Platform::show_pointer last asked
  bool headless = false;
  bool quit = false;
};

// Exclusive access to the main thread's platform state for one operation.
// A nested access is an internal contradiction and ends the program.
class PlatformAccess {
 public:
  PlatformAccess();
  ~PlatformAccess();
  PlatformAccess(const PlatformAccess&) = delete;
  PlatformAccess& operator=(const PlatformAccess&) = delete;
  PlatformState* operator->() { return state_; }
  PlatformState& operator*() { return *state_; }

 private:
  PlatformState* state_;
};

// Whether the game's terminal was closed (SIGHUP) since Platform::init: the
// game then ends as when its window is closed, as SDL has it for SIGTERM and
// SIGINT.
bool hangup_received();

// SDL_GetError as an owned text.
std::string sdl_error_string();
// An SDL string as text (lossy UTF-8), released with SDL_free; none for null.
std::optional<std::string> take_sdl_string(char* text);

}  // namespace torvane
