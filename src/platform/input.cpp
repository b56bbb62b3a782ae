// Per-frame input: events, keys, the game controller.
#include <algorithm>

#include "platform/input.h"
#include "platform/script.h"
#include "platform/platform_state.h"

namespace torvane {

namespace {

// One row of the virtual-key table: every code from `first` to `last` maps to `scancode` plus its
// distance from `first`, which holds only because SDL numbers the keys of each range
// consecutively.
struct VirtualKey {
  std::int32_t first, last;  // a range of virtual-key codes
  SDL_Scancode scancode;     // the scancode of `first`; the range follows on
  SDL_Scancode alternative;  // a second key that counts too (or UNKNOWN)
};

// The ranges do not overlap, so for any virtual-key code at most one row matches. Codes that fall
// in none of them have no scancode.
constexpr VirtualKey kVirtualKeys[] = {
    {65, 90, SDL_SCANCODE_A, SDL_SCANCODE_UNKNOWN},      {49, 57, SDL_SCANCODE_1, SDL_SCANCODE_UNKNOWN},
    {48, 48, SDL_SCANCODE_0, SDL_SCANCODE_UNKNOWN},      {112, 123, SDL_SCANCODE_F1, SDL_SCANCODE_UNKNOWN},
    {97, 105, SDL_SCANCODE_KP_1, SDL_SCANCODE_UNKNOWN},  {96, 96, SDL_SCANCODE_KP_0, SDL_SCANCODE_UNKNOWN},
    {8, 8, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_UNKNOWN}, {9, 9, SDL_SCANCODE_TAB, SDL_SCANCODE_UNKNOWN},
    {13, 13, SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER}, {16, 16, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT},
    {17, 17, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL},     {18, 18, SDL_SCANCODE_LALT, SDL_SCANCODE_RALT},
    {27, 27, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_UNKNOWN},  {32, 32, SDL_SCANCODE_SPACE, SDL_SCANCODE_UNKNOWN},
    {37, 37, SDL_SCANCODE_LEFT, SDL_SCANCODE_UNKNOWN},    {38, 38, SDL_SCANCODE_UP, SDL_SCANCODE_UNKNOWN},
    {39, 39, SDL_SCANCODE_RIGHT, SDL_SCANCODE_UNKNOWN},   {40, 40, SDL_SCANCODE_DOWN, SDL_SCANCODE_UNKNOWN},
};

// Divides by 32767, so the lowest raw value, -32768, gives slightly below -1 and is clamped to -1;
// 32767 gives exactly 1.
float axis_value(Sint16 raw) { return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f); }

// The key code a frame reports: Enter and keypad Enter give 13, Escape gives 27, and the arrows
// are moved out of the ASCII range to 256..259. Other codes pass through only in 1..127, so for
// example SDLK_F1 gives 0.
std::int32_t frame_key(SDL_Keycode code) {
  switch (code) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return 13;
    case SDLK_ESCAPE:
      return 27;
    case SDLK_RIGHT:
      return 259;
    case SDLK_LEFT:
      return 258;
    case SDLK_DOWN:
      return 257;
    case SDLK_UP:
      return 256;
    default:
      return code >= 1 && code <= 127 ? code : 0;
  }
}

// A controller is kept only while both it and any joystick beside it are still attached. Otherwise
// both are closed and their pointers cleared, so that poll_controller opens a device again.
void drop_closed_devices(PlatformState& p) {
  if (p.controller) {
    bool usable = SDL_GameControllerGetAttached(p.controller) && (!p.joystick || SDL_JoystickGetAttached(p.joystick));
    if (usable) return;
    SDL_GameControllerClose(p.controller);
    p.controller = nullptr;
    if (p.joystick) SDL_JoystickClose(p.joystick);
    p.joystick = nullptr;
  } else if (p.joystick && !SDL_JoystickGetAttached(p.joystick)) {
    SDL_JoystickClose(p.joystick);
    p.joystick = nullptr;
  }
}

// Opens the first device index that opens at all: a recognised game controller through the
// controller API, any other device as a raw joystick. A failed open moves on to the next index,
// and only one of the two pointers is set.
void open_first_device(PlatformState& p) {
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_IsGameController(i)) {
      p.controller = SDL_GameControllerOpen(i);
      if (p.controller) return;
    } else {
      p.joystick = SDL_JoystickOpen(i);
      if (p.joystick) return;
    }
  }
}

// Buttons A and X force full throttle and full brake. Without them the triggers give the amount,
// and they read 0..32767, so they map to 0..1.
ControllerState read_controller(SDL_GameController* c) {
  auto button = [c](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; };
  auto axis = [c](SDL_GameControllerAxis a) { return axis_value(SDL_GameControllerGetAxis(c, a)); };
  ControllerState s;
  s.present = true;
  s.steer = axis(SDL_CONTROLLER_AXIS_LEFTX);
  s.throttle = button(SDL_CONTROLLER_BUTTON_A) ? 1.0f : axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  s.brake = button(SDL_CONTROLLER_BUTTON_X) ? 1.0f : axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  s.turbo = button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) || button(SDL_CONTROLLER_BUTTON_Y);
  s.handbrake = button(SDL_CONTROLLER_BUTTON_B) || button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  s.horn = button(SDL_CONTROLLER_BUTTON_LEFTSTICK);
  return s;
}

// A raw joystick steers with axis 0 and splits axis 1: its negative half is throttle, its positive
// half is brake. Axes or buttons the device lacks read as 0 or false.
ControllerState read_joystick(SDL_Joystick* j) {
  ControllerState s;
  s.present = true;
  int axes = SDL_JoystickNumAxes(j);
  if (axes >= 1) s.steer = axis_value(SDL_JoystickGetAxis(j, 0));
  float v = axes >= 2 ? axis_value(SDL_JoystickGetAxis(j, 1)) : 0.0f;
  s.throttle = std::max(0.0f, -v);
  s.brake = std::max(0.0f, v);
  int buttons = SDL_JoystickNumButtons(j);
  auto button = [&](int b) { return b < buttons && SDL_JoystickGetButton(j, b) != 0; };
  s.turbo = button(0);
  s.handbrake = button(1);
  s.horn = button(2);
  return s;
}

}  // namespace

// Stops at the zero byte. A two-byte lead is decoded only when a further byte follows it, so the
// read never passes the terminator.
void append_typed_text(std::string& text, const char* bytes) {
  for (const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes); *b;) {
    if (*b < 0x80) {
      text += static_cast<char>(*b++);
    } else if ((*b & 0xE0) == 0xC0 && b[1]) {
      // The low 8 bits of the code point: characters 0..255 only.
      unsigned code = ((b[0] & 0x1Fu) << 6 | (b[1] & 0x3Fu)) & 0xFFu;
      // Example: U+0100 (C4 80) keeps the low byte 0x00 and is dropped, while U+0141 (C5 81)
      // becomes the single byte 0x41, 'A'.
      if (code == 0) {
        // U+0100 and the like: no NUL in typed text.
      } else if (code < 0x80) {
        text += static_cast<char>(code);
      } else {
        // A low byte in 0x80..0xFF is written back as two-byte UTF-8; for example é (C3 A9) gives
        // code 0xE9 and the same two bytes again.
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
      }
      b += 2;
    } else {
      // A lone continuation byte, or the lead byte of a three- or four-byte sequence, is skipped
      // one byte at a time. The continuation bytes that follow fail both tests too, so the whole
      // character is dropped.
      ++b;
    }
  }
}

std::optional<std::int32_t> virtual_key_scancode(std::int32_t virtual_key, bool alternative) {
  for (const VirtualKey& k : kVirtualKeys) {
    if (virtual_key < k.first || virtual_key > k.last) continue;
    if (alternative) {
      // A row without a second key answers "none" here, not the main key, so that key_down does
      // not test the same key twice.
      if (k.alternative == SDL_SCANCODE_UNKNOWN) return std::nullopt;
      return static_cast<std::int32_t>(k.alternative);
    }
    // Example: 'C' is 67, which falls in the row 65..90, so the result is SDL_SCANCODE_A + 2,
    // which is SDL_SCANCODE_C.
    return static_cast<std::int32_t>(k.scancode) + (virtual_key - k.first);
  }
  return std::nullopt;
}

void window_to_canvas(const PlatformState& p, std::int32_t& x, std::int32_t& y) {
  if (!p.gl_context || !p.window) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(p.window, &w, &h);
  Letterbox box = letterbox(w, h);
  // Example: a 1600 x 900 window has a letterbox of 1200 x 900 at x 200. Window x 800 then gives
  // (800 - 200) * 800 / 1200 = 400. The 64-bit product cannot overflow, and a zero-sized box maps
  // everything to 0.
  x = box.width == 0 ? 0 : static_cast<std::int32_t>(static_cast<std::int64_t>(x - box.x) * 800 / box.width);
  y = box.height == 0 ? 0 : static_cast<std::int32_t>(static_cast<std::int64_t>(y - box.y) * 600 / box.height);
}

void take_event(PlatformState& p, InputEvent& event, const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      p.quit = true;
      break;
    case SDL_MOUSEMOTION: {
      std::int32_t x = e.motion.x, y = e.motion.y;
      window_to_canvas(p, x, y);
      p.mouse_x = x;
      p.mouse_y = y;
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // Only the left button is taken. Other buttons change neither the pointer position nor the
      // held state.
      if (e.button.button != SDL_BUTTON_LEFT) break;
      std::int32_t x = e.button.x, y = e.button.y;
      // Clicks the script pushes carry `which` = -1 and are already in canvas coordinates, so only
      // real clicks are mapped through the letterbox.
      if (e.button.which != static_cast<Uint32>(-1)) window_to_canvas(p, x, y);
      p.mouse_x = x;
      p.mouse_y = y;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      p.button_held = down;
      (down ? event.button_pressed : event.button_released) = true;
      break;
    }
    case SDL_KEYDOWN:
      // Only the last key-down of a frame survives in `event.key`. Backspaces are counted as well,
      // so that none of them is lost.
      event.key = frame_key(e.key.keysym.sym);
      if (e.key.keysym.sym == SDLK_BACKSPACE) ++event.backspaces;
      break;
    case SDL_TEXTINPUT:
      append_typed_text(event.text, e.text.text);
      break;
    default:
      break;
  }
}

// Every call first clears the per-frame fields. The mouse position, the held button and quit carry
// over in the platform state.
bool Platform::poll(InputEvent& event) {
  event.text.clear();
  event.key = 0;
  event.backspaces = 0;
  event.button_pressed = false;
  event.button_released = false;
  // is_headless takes its own access, so it has to run before `p` below exists.
  if (is_headless()) return false;
  for (;;) {
    std::optional<ScreenshotRequest> shot;
    {
      // The access lives only for the script step. The screenshot callback then runs with no
      // access held, since a nested PlatformAccess ends the program. The loop keeps stepping until
      // a step yields no further shot.
      PlatformAccess p;
      shot = run_script_step(*p);
    }
    if (!shot) break;
    if (const std::string why = shot->callback(shot->file); !why.empty()) {
      PlatformAccess p;
      screenshot_not_written(*p, shot->file, why);
    }
  }
  PlatformAccess p;
  SDL_Event e;
  while (SDL_PollEvent(&e)) take_event(*p, event, e);
  // A closed terminal ends the game the same way a closed window does.
  if (hangup_received()) p->quit = true;
  event.mouse_x = p->mouse_x;
  event.mouse_y = p->mouse_y;
  event.button_held = p->button_held;
  event.quit = p->quit;
  return p->quit;
}

bool Platform::key_down(std::int32_t virtual_key) {
  PlatformAccess p;
  if (p->headless) return false;
  // Pumping refreshes SDL's keyboard state array before it is read.
  SDL_PumpEvents();
  int length = 0;
  const Uint8* state = SDL_GetKeyboardState(&length);
  auto primary = virtual_key_scancode(virtual_key, false);
  if (!primary) return false;
  std::uint32_t now = SDL_GetTicks();
  // Script presses and holds count as held even when the real key is up.
  if (script_holds_key(*p, *primary, now)) return true;
  // Guards against a scancode outside the array SDL reports.
  auto pressed = [&](std::int32_t scancode) { return scancode >= 0 && scancode < length && state[scancode] != 0; };
  if (pressed(*primary)) return true;
  auto alternative = virtual_key_scancode(virtual_key, true);
  return alternative && pressed(*alternative);
}

ControllerState Platform::poll_controller() {
  PlatformAccess p;
  // Without the joystick subsystem, no controller is reported: the default state.
  if (p->headless || SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return {};
  drop_closed_devices(*p);
  // A new device is looked for only when none is open. If both pointers were somehow set, the
  // controller would win.
  if (!p->controller && !p->joystick) open_first_device(*p);
  if (p->controller) return read_controller(p->controller);
  if (p->joystick) return read_joystick(p->joystick);
  return {};
}

}  // namespace torvane
