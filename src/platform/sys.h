#pragma once
// The main thread's window and input state, and the operations on it.
//
// There is exactly one Platform, in a thread-local slot of the main thread.
// Each operation reaches it itself; it is never passed around.

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace torvane {

struct WindowConfig {
  std::string script;  // test-script path, empty for none
  std::int32_t scale = 1;
  bool headless = false;
};

struct InputEvent {
  std::string text;
  std::int32_t mouse_x = 0;
  std::int32_t mouse_y = 0;
  std::int32_t key = 0;  // 13 Enter, 27 Esc, 256 Up, 257 Down, 258 Left, 259 Right, else 1..127
  std::int32_t backspaces = 0;
  bool button_held = false;
  bool button_pressed = false;
  bool button_released = false;
  bool quit = false;
};

struct ControllerState {
  float steer = 0;
  float throttle = 0;
  float brake = 0;
  bool turbo = false;
  bool handbrake = false;
  bool horn = false;
  bool present = false;
};

struct KeyHold {
  std::int32_t scancode = 0;
  std::uint32_t until = 0;
};

using ScreenshotCallback = std::function<void(const std::string&)>;

struct Platform {
  std::vector<std::string> script_lines;
  std::size_t next_script_line = 0;
  std::uint32_t script_wait_until = 0;
  std::array<KeyHold, 4> key_holds{};
  KeyHold key_press{};
  std::string pending_glshot;
  ScreenshotCallback screenshot_callback;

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
  bool headless = false;
  bool quit = false;

  // Opens SDL, the window and one presentation path (OpenGL, or the SDL
  // renderer when no complete OpenGL context can be had).
  static bool init(const WindowConfig& config, const std::string& title);
  // Closes what init opened and quits SDL.
  static void shutdown();

  static bool poll(InputEvent& event);
  static bool key_down(std::int32_t virtual_key);
  static ControllerState poll_controller();
  struct GlFrame {
    bool ok = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
  };
  static GlFrame begin_gl_frame();
  static void end_gl_frame();
  static void present_canvas(const std::uint32_t* pixels);
  static bool open_url(const std::string& address);
  static bool quit_requested();
  static bool is_headless();
  static bool has_script();
  static void set_screenshot_callback(ScreenshotCallback callback);
};

// Exclusive access to the main thread's platform state for one operation.
// A nested access is an internal contradiction and ends the program.
class PlatformAccess {
 public:
  PlatformAccess();
  ~PlatformAccess();
  PlatformAccess(const PlatformAccess&) = delete;
  PlatformAccess& operator=(const PlatformAccess&) = delete;
  Platform* operator->() { return state_; }
  Platform& operator*() { return *state_; }

 private:
  Platform* state_;
};

// The letterbox of a W x H area: the largest centred 4:3 rectangle.
struct Letterbox {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};
Letterbox letterbox(std::int32_t w, std::int32_t h);

// The scale the window opens at on a display area of width x height: the
// requested one, or the largest that fits when it does not; never below 1.
std::int32_t fitting_scale(std::int32_t scale, std::int32_t width, std::int32_t height);

// SDL_GetError as an owned text.
std::string sdl_error_string();
// An SDL string as text (lossy UTF-8), released with SDL_free; none for null.
std::optional<std::string> take_sdl_string(char* text);
// Writes the message to standard error and shows it in an error box titled
// "Torvane". Works before SDL is initialised. In an unattended run the box is
// not shown (it would wait for a click that never comes); the message goes to
// standard output as "message box: <message>" instead.
void show_error(const std::string& message);
// Marks the run as unattended (a test script or a --screenshot run). Start-up
// sets it before anything can fail.
void set_unattended(bool unattended);

}  // namespace torvane
