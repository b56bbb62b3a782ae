#pragma once
// The platform the game sees: the window, input, time and the user's and
// program's folders. Nothing of SDL shows here; the state behind it is in
// platform/platform_state.h, for the platform's own files and its tests.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace torvane {

struct WindowConfig {
  std::vector<std::string> script_lines;  // the test script (read_script), none without one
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

// A test script read from its file: its lines, or why there are none.
struct ScriptFile {
  std::vector<std::string> lines;
  // Empty when the file was read; else the system's reason, "not a regular
  // file" (a named pipe, a device) or "too large: N bytes" (above 16 MiB).
  std::string error;
  explicit operator bool() const { return error.empty(); }
};
// Reads a test script: its lines without empty lines and "#" lines.
ScriptFile read_script(const std::string& path);

// Writes a test script's "shot" to the file; why not when it could not be
// written (empty when it was).
using ScreenshotCallback = std::function<std::string(const std::string&)>;

// The platform's operations. Each reaches the main thread's platform state
// itself; the state is never passed around.
struct Platform {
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
  // Hands a web address to the system's browser; false when it is none or
  // the browser cannot be started (last_error says why).
  static bool open_url(const std::string& address);
  static bool quit_requested();
  static bool is_headless();
  static bool has_script();
  static void set_screenshot_callback(ScreenshotCallback callback);
  // Whether a "shot" or "glshot" of the test script could not be written
  // (each is told on standard error when it fails): the run then ends with
  // exit code 1.
  static bool screenshot_failed();

  // Milliseconds since the platform started.
  static std::uint32_t ticks();
  // Waits this many milliseconds.
  static void delay(std::uint32_t ms);
  // Turns typed-text input on or off; nothing happens without a window.
  static void set_text_input(bool on);
  // Shows or hides the mouse pointer over the window; the platform keeps
  // what was last asked (shown at start), which a test script's "pointer"
  // line reports.
  static void show_pointer(bool shown);
  // The user's data folder for Kelvark/Torvane, with its trailing "/",
  // made when missing (each missing folder on the way for the user alone);
  // none when there is none to be had (last_error gives the system's
  // reason).
  static std::optional<std::string> user_data_folder();
  // Where that folder is, without making it: below XDG_DATA_HOME when that
  // is an absolute path, else below ~/.local/share; none when neither is
  // set (an empty or relative XDG_DATA_HOME or HOME counts as not set).
  static std::optional<std::string> user_data_folder_path();
  // The folder that holds the program, with its trailing "/"; none when it
  // cannot be told.
  static std::optional<std::string> program_folder();
  // Why the last platform operation failed.
  static std::string last_error();
};

// Hides the mouse pointer for as long as it lives, then shows it again:
// over a race or the race view.
class PointerHidden {
 public:
  PointerHidden() { Platform::show_pointer(false); }
  ~PointerHidden() { Platform::show_pointer(true); }
  PointerHidden(const PointerHidden&) = delete;
  PointerHidden& operator=(const PointerHidden&) = delete;
};

// The letterbox of a W x H area: the largest centred 4:3 rectangle.
struct Letterbox {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};
Letterbox letterbox(std::int32_t w, std::int32_t h);

// The scale the window opens at on a display area of width x height: the
// requested one, or the largest that fits when it does not; never below 1.
std::int32_t fitting_scale(std::int32_t scale, std::int32_t width, std::int32_t height);

// Writes the message to standard error and shows it in an error box titled
// "Torvane". Works before SDL is initialised. In an unattended run the box is
// not shown (it would wait for a click that never comes); the message goes to
// standard output as "message box: <message>" instead.
void show_error(const std::string& message);
// Marks the run as unattended (a test script or a --screenshot run). Start-up
// sets it before anything can fail.
void set_unattended(bool unattended);

}  // namespace torvane
