/*
 * Keeps the single per-thread PlatformState behind PlatformAccess, a guard that lets only one
 * operation hold it at a time. Platform::init fills that state: either an OpenGL window with a
 * canvas texture, or, when OpenGL is unavailable, a plain window with an SDL renderer and a
 * streaming texture. Platform::shutdown releases them again, and Platform's smaller calls each
 * take the state for that one call only. Beside this the file computes the 4:3 letterbox and the
 * fitting window scale, turns a terminal hangup into a quit, shows error messages and finds or
 * makes the user's data folder.
 */
#include "platform/platform_state.h"

#include <fmt/core.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "gfx/canvas.h"
#include "platform/gl.h"
#include "platform/script.h"
#include "res/output.h"
#include "res/text.h"

namespace torvane {

namespace {

// Each thread gets its own copy, so the guard only catches nesting on one thread.
thread_local PlatformState g_platform;
thread_local bool g_platform_busy = false;

}  // namespace

// The busy flag is set for the guard's whole lifetime. A second guard on the same thread while it
// lives aborts, and the destructor clears the flag.
PlatformAccess::PlatformAccess() : state_(&g_platform) {
  if (g_platform_busy) {
    write_stderr("internal error: nested access to the platform state\n");
    std::abort();
  }
  g_platform_busy = true;
}

PlatformAccess::~PlatformAccess() { g_platform_busy = false; }

// The largest 4:3 box that fits w x h, centred. Example: 1600 x 900 is wider than 4:3, so the box
// is 1200 x 900 at (200, 0). 800 x 1000 gives 800 x 600 at (0, 200). An exact 4:3 size takes the
// second branch and fills the whole window.
Letterbox letterbox(std::int32_t w, std::int32_t h) {
  Letterbox box;
  // Compares the two aspect ratios by cross-multiplying in 64 bits, so neither a division nor an
  // overflow is involved.
  if (static_cast<std::int64_t>(w) * 600 > static_cast<std::int64_t>(h) * 800) {
    box.width = static_cast<std::int32_t>(static_cast<std::int64_t>(h) * 800 / 600);
    box.height = h;
  } else {
    box.width = w;
    box.height = static_cast<std::int32_t>(static_cast<std::int64_t>(w) * 600 / 800);
  }
  box.x = (w - box.width) / 2;
  box.y = (h - box.height) / 2;
  return box;
}

std::string sdl_error_string() { return lossy_utf8(SDL_GetError()); }

// Takes over an SDL-allocated string and frees it after copying.
std::optional<std::string> take_sdl_string(char* text) {
  if (!text) return std::nullopt;
  std::string out = lossy_utf8(text);
  SDL_free(text);
  return out;
}

namespace {
// Set once at start-up, before any box can be shown; read on the main thread.
bool g_unattended = false;

// Written only by the signal handler, and read by hangup_received in each Platform::poll.
volatile std::sig_atomic_t g_hangup = 0;
bool g_hangup_handled = false;

void note_hangup(int) { g_hangup = 1; }

// Closing the terminal ends the game as SIGTERM does: the menu saves what
// it holds. A game started to outlive its terminal (nohup) keeps ignoring it.
void handle_hangup() {
  // A hangup left over from an earlier init does not end the new run.
  g_hangup = 0;
  struct sigaction now {};
  // The handler is installed only over the default action, so an ignored SIGHUP (as under nohup)
  // or another handler is left as it is.
  if (::sigaction(SIGHUP, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = note_hangup;
  sigemptyset(&action.sa_mask);
  // Restarts system calls that the signal interrupts, so that they do not fail with EINTR.
  action.sa_flags = SA_RESTART;
  g_hangup_handled = ::sigaction(SIGHUP, &action, nullptr) == 0;
}

// Puts back the default action only if handle_hangup installed the handler.
void release_hangup() {
  if (!g_hangup_handled) return;
  std::signal(SIGHUP, SIG_DFL);
  g_hangup_handled = false;
}
}  // namespace

bool hangup_received() { return g_hangup != 0; }

void set_unattended(bool unattended) { g_unattended = unattended; }

// Example: a display twice the canvas wide but only once high gives 1. The result is never below
// 1, even on a display smaller than the canvas, and never above `scale`, or above 1 when `scale`
// is below 1.
std::int32_t fitting_scale(std::int32_t scale, std::int32_t width, std::int32_t height) {
  const std::int64_t fits = std::min(std::int64_t{width} / kCanvasWidth, std::int64_t{height} / kCanvasHeight);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(fits, 1, std::max(scale, 1)));
}

void show_error(const std::string& message) {
  print_err("{}\n", message);
  // The message always goes to standard error; a box is shown only when someone is there.
  if (g_unattended) {
    // Nobody is there to close a box: say on standard output that one was due.
    print_out("message box: {}\n", message);
    return;
  }
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Torvane", message.c_str(), nullptr);
}

// Must run before the other Platform calls, and it takes the state for its whole run. The script
// lines are stored in headless mode too.
bool Platform::init(const WindowConfig& config, const std::string& title) {
  PlatformAccess p;
  p->headless = config.headless;
  p->script_lines = config.script_lines;

  // Headless needs only the timer: no window, controller or hangup handling.
  if (p->headless) return SDL_Init(SDL_INIT_TIMER) == 0;

  if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
    print_err("SDL_Init: {}\n", sdl_error_string());
    return false;
  }
  // SDL handles SIGINT and SIGTERM itself; SIGHUP is installed after SDL_Init.
  handle_hangup();
  // These attributes apply to windows created afterwards, so they are set before the OpenGL
  // window.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  // A window larger than the display would open partly off the screen.
  std::int32_t fitted = config.scale < 2 ? 1 : config.scale;
  // If the usable bounds cannot be read, the asked scale is used unchanged.
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    fitted = fitting_scale(fitted, usable.w, usable.h);
    // A scale below 1 becomes 1 without a message; only a scale lowered to fit the display is
    // reported.
    if (fitted < config.scale) {
      print_err("a window at scale {} does not fit the display ({}x{}); using scale {}\n", config.scale,
                usable.w, usable.h, fitted);
    }
  }
  // The window size in 64 bits: a scale SDL cannot give fails to open below.
  std::int64_t scale = fitted;
  std::int64_t width = kCanvasWidth * scale;
  std::int64_t height = kCanvasHeight * scale;
  if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max()) {
    SDL_SetError("a window of %lld x %lld pixels is too large", static_cast<long long>(width),
                 static_cast<long long>(height));
    return false;
  }
  int w = static_cast<int>(width), h = static_cast<int>(height);

  p->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  if (p->window) {
    p->gl_context = SDL_GL_CreateContext(p->window);
    // A context whose functions cannot be loaded counts as no OpenGL at all.
    if (p->gl_context && !load_gl_functions()) {
      SDL_GL_DeleteContext(p->gl_context);
      p->gl_context = nullptr;
    }
    // The OpenGL window is closed so that the renderer path below opens a fresh one without the
    // OpenGL flag.
    if (!p->gl_context) {
      print_err("no OpenGL ({}); the race needs it, the menus work without\n", sdl_error_string());
      SDL_DestroyWindow(p->window);
      p->window = nullptr;
    }
  }
  // Text input starts off on both paths; Platform::set_text_input turns it on.
  SDL_StopTextInput();

  if (p->gl_context) {
    // Presents in step with the display.
    SDL_GL_SetSwapInterval(1);
    int depth = 0;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    if (depth < 16) print_err("OpenGL: only a {}-bit depth buffer\n", depth);
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    p->canvas_texture = texture;
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Storage only, no pixels; present_canvas fills it each frame with glTexSubImage2D.
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kCanvasWidth, kCanvasHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    return true;
  }

  p->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE);
  if (!p->window) {
    print_err("SDL_CreateWindow: {}\n", sdl_error_string());
    return false;
  }
  p->renderer = SDL_CreateRenderer(p->window, -1, SDL_RENDERER_PRESENTVSYNC);
  // Falls back to software when no vsync-capable renderer opens.
  if (!p->renderer) p->renderer = SDL_CreateRenderer(p->window, -1, SDL_RENDERER_SOFTWARE);
  if (!p->renderer) {
    print_err("SDL_CreateRenderer: {}\n", sdl_error_string());
    return false;
  }
  // The renderer scales the canvas into the window itself, which is why window_to_canvas does
  // nothing on this path.
  SDL_RenderSetLogicalSize(p->renderer, kCanvasWidth, kCanvasHeight);
  p->stream_texture = SDL_CreateTexture(p->renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                        kCanvasWidth, kCanvasHeight);
  return p->stream_texture != nullptr;
}

void Platform::shutdown() {
  PlatformAccess p;
  // The texture is deleted while its context still exists.
  if (p->gl_context) {
    GLuint texture = p->canvas_texture;
    // Called only when that function was loaded.
    if (gl.glDeleteTextures) gl.glDeleteTextures(1, &texture);
    SDL_GL_DeleteContext(p->gl_context);
  }
  // Texture before renderer before window, then SDL itself, and the hangup handler last.
  if (p->stream_texture) SDL_DestroyTexture(p->stream_texture);
  if (p->renderer) SDL_DestroyRenderer(p->renderer);
  if (p->window) SDL_DestroyWindow(p->window);
  SDL_Quit();
  release_hangup();
}

bool Platform::quit_requested() {
  PlatformAccess p;
  return p->quit;
}

bool Platform::screenshot_failed() {
  PlatformAccess p;
  return p->screenshot_failed;
}

bool Platform::is_headless() {
  PlatformAccess p;
  return p->headless;
}

bool Platform::has_script() {
  PlatformAccess p;
  return !p->script_lines.empty();
}

void Platform::set_screenshot_callback(ScreenshotCallback callback) {
  PlatformAccess p;
  p->screenshot_callback = std::move(callback);
}

std::uint32_t Platform::ticks() { return SDL_GetTicks(); }

void Platform::delay(std::uint32_t ms) { SDL_Delay(ms); }

// is_headless takes and releases its own access; no access is held here.
void Platform::set_text_input(bool on) {
  if (is_headless()) return;
  if (on) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

void Platform::show_pointer(bool shown) {
  PlatformAccess p;
  // Recorded even without a window, so that the script's "pointer" line reports what was last
  // asked.
  p->pointer_shown = shown;
  if (p->window) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

namespace {
// The two folder names under the data home, in this order.
constexpr const char* kOrganisation = "Kelvark";
constexpr const char* kApplication = "Torvane";
}  // namespace

std::optional<std::string> Platform::user_data_folder() {
  std::optional<std::string> path = user_data_folder_path();
  if (!path) {
    SDL_SetError("neither an absolute HOME nor an absolute XDG_DATA_HOME is set");
    return std::nullopt;
  }
  // Each folder on the way that is missing is made for the user alone.
  for (std::size_t slash = path->find('/', 1); slash != std::string::npos; slash = path->find('/', slash + 1)) {
    // Each prefix up to a slash, starting past the leading "/". Because the path ends in "/", the
    // final folder itself is made too. Example: "/h/u/.local/share/A/B/" makes "/h", "/h/u" and so
    // on, down to ".../A/B".
    const std::string folder = path->substr(0, slash);
    // An existing entry is accepted here; the stat below checks that the path is really a folder.
    // The mode 0700 applies only to folders made now.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      SDL_SetError("%s", std::strerror(errno));
      return std::nullopt;
    }
  }
  struct stat made {};
  if (::stat(path->c_str(), &made) != 0 || !S_ISDIR(made.st_mode)) {
    SDL_SetError("%s", std::strerror(ENOTDIR));
    return std::nullopt;
  }
  return path;
}

std::optional<std::string> Platform::user_data_folder_path() {
  // The XDG base-directory rules: XDG_DATA_HOME when it is an absolute path
  // (an empty or relative value is ignored), else ~/.local/share, where HOME
  // counts likewise only when it is an absolute path: a relative one would
  // give a folder for each place the game is started from.
  std::string path;
  // The separator before the two folder names; it drops its own leading "/" when the base path
  // already ends in one.
  std::string_view between = "/";
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
    path = data;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    path = home;
    between = "/.local/share/";
  } else {
    return std::nullopt;
  }
  // Example: HOME "/h/u" and HOME "/h/u/" both give "/h/u/.local/share/…/…/". An XDG_DATA_HOME of
  // "/" gives "/…/…/" with no doubled slash.
  if (!path.empty() && path.back() == '/') between.remove_prefix(1);
  return lossy_utf8(fmt::format("{}{}{}/{}/", path, between, kOrganisation, kApplication));
}

// No path from SDL gives none.
std::optional<std::string> Platform::program_folder() { return take_sdl_string(SDL_GetBasePath()); }

std::string Platform::last_error() { return sdl_error_string(); }

}  // namespace torvane
