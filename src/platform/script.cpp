/*
 * Runs the test script: split_script turns a file's bytes into lines, which Platform::init stores
 * in the platform state. Platform::poll then calls run_script_step every frame, which parses the
 * due lines one at a time and acts on them. Keys, text, clicks and quit become SDL events pushed
 * into the queue that the same poll then drains. Holds and presses go into `key_holds` and
 * `key_press`, where key_down finds them through script_holds_key. Waits are kept as a tick in
 * `script_wait_until`, and a glshot is left in `pending_glshot` for the next 3-D frame.
 */
#include "platform/script.h"

#include <cstring>

#include "plix/inifile.h"
#include "res/files.h"
#include "res/output.h"
#include "res/text.h"

namespace torvane {

namespace {

// How long a "key" press also counts as held for key_down, measured from the step that pushed it.
constexpr std::uint32_t kKeyPressMs = 100;
// The pause after a "key" or "click", so that a poll drains their events before the next line
// runs.
constexpr std::uint32_t kStepPauseMs = 50;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

// The white-space separated words of a text.
std::vector<std::string_view> words(std::string_view text) {
  // Example: "  12\tab " gives "12" and "ab". A text of blanks only gives no words.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Gives 0 both for a missing word and for one that does not parse as a number.
std::int32_t number_or_zero(const std::vector<std::string_view>& w, std::size_t i) {
  return i < w.size() ? parse_int(w[i]).value_or(0) : 0;
}

// The longest start of the text of at most n bytes that ends on a UTF-8
// character boundary.
std::string_view cut_utf8(std::string_view text, std::size_t n) {
  // `n` indexes the first byte cut off. While that byte is a continuation byte, the character it
  // belongs to would be split, so the cut moves back to that character's lead byte.
  if (text.size() <= n) return text;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

// The code point of the first UTF-8 character (the text is valid UTF-8).
std::int32_t first_code_point(std::string_view text) {
  if (text.empty()) return 0;
  // Continuation bytes past the end read as 0. Example: "é" (C3 A9) gives (0x03 << 6) | 0x29 =
  // 0xE9.
  auto b = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) & 0x3F : 0; };
  unsigned char c = static_cast<unsigned char>(text[0]);
  if (c < 0x80) return c;
  if ((c & 0xE0) == 0xC0) return ((c & 0x1F) << 6) | b(1);
  if ((c & 0xF0) == 0xE0) return ((c & 0x0F) << 12) | (b(1) << 6) | b(2);
  return ((c & 0x07) << 18) | (b(1) << 12) | (b(2) << 6) | b(3);
}

// A full queue or a filtered event drops the event without notice; the result is not checked by
// any caller here.
bool push(SDL_Event event) { return SDL_PushEvent(&event) == 1; }

// A negative duration counts as 0, so the wait or hold is already over at `now`.
std::uint32_t after(std::uint32_t now, std::int32_t ms) { return now + static_cast<std::uint32_t>(ms < 0 ? 0 : ms); }

void press_key(PlatformState& p, std::string_view name, std::uint32_t now) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = script_key_code(name);
  event.key.keysym.scancode = SDL_GetScancodeFromKey(event.key.keysym.sym);
  push(event);
  // Only one scripted press is tracked at a time; the next "key" replaces it.
  p.key_press = {static_cast<std::int32_t>(event.key.keysym.scancode), now + kKeyPressMs};
  event.type = SDL_KEYUP;
  push(event);
}

void type_text(std::string_view text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // The event is zeroed and at most 31 bytes are copied into a larger buffer, so the text always
  // keeps a terminating zero.
  static_assert(sizeof(event.text.text) > kScriptTextBytes);
  std::memcpy(event.text.text, text.data(), std::min(text.size(), kScriptTextBytes));
  push(event);
}

void click(std::int32_t x, std::int32_t y) {
  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  // take_event sees this marker and leaves the position unmapped.
  event.button.which = static_cast<Uint32>(-1);  // already in canvas coordinates
  event.button.button = SDL_BUTTON_LEFT;
  event.button.x = x;
  event.button.y = y;
  push(event);
  event.type = SDL_MOUSEBUTTONUP;
  push(event);
}

}  // namespace

std::vector<std::string> split_script(std::string_view bytes) {
  std::string text = lossy_utf8(bytes);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // `<=` also takes a last line that has no newline. After a final "\n" it yields one empty line,
  // which is then dropped.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    // Only a "#" as the very first byte marks a comment; a line with leading blanks before "#" is
    // parsed as a command.
    if (!line.empty() && line.front() != '#') lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

ScriptFile read_script(const std::string& path) {
  const FileRead file = read_whole_file(path, kMaxScriptFileBytes);
  // A read failure gives a script with no lines and the file's error.
  if (!file) return {.error = file.error};
  return {.lines = split_script(std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()))};
}

ScriptCommand parse_script_command(std::string_view line) {
  ScriptCommand c;
  if (line == "pointer") {
    c.kind = ScriptCommandKind::Pointer;
    return c;
  }
  // Lines shorter than four bytes are skipped. A four-byte line counts only as "quit", or as "key
  // " with an empty key name.
  if (line.size() < 4) return c;
  if (line.size() == 4) {
    if (line == "quit") c.kind = ScriptCommandKind::Quit;
    else if (line == "key ") c.kind = ScriptCommandKind::Key;
    return c;
  }
  auto rest_after = [&](std::string_view word) -> std::optional<std::string_view> {
    if (line.substr(0, word.size()) != word) return std::nullopt;
    return line.substr(word.size());
  };
  // Every prefix includes its trailing space, so "quit " or "wait" alone are skipped, while "wait
  // " gives a wait of 0.
  if (auto rest = rest_after("wait ")) {
    c.kind = ScriptCommandKind::Wait;
    c.a = number_or_zero(words(*rest), 0);
  } else if (auto rest = rest_after("hold ")) {
    auto w = words(*rest);
    c.kind = ScriptCommandKind::Hold;
    if (!w.empty()) c.name = w[0];
    c.a = number_or_zero(w, 1);
  } else if (auto rest = rest_after("key ")) {
    auto w = words(*rest);
    c.kind = ScriptCommandKind::Key;
    if (!w.empty()) c.name = w[0];
  } else if (auto rest = rest_after("text ")) {
    c.kind = ScriptCommandKind::Text;
    // The text keeps its blanks and is not split into words, only cut to what one text-input event
    // holds.
    c.name = cut_utf8(*rest, kScriptTextBytes);
  } else if (auto rest = rest_after("click ")) {
    auto w = words(*rest);
    c.kind = ScriptCommandKind::Click;
    c.a = number_or_zero(w, 0);
    c.b = number_or_zero(w, 1);
  } else if (auto rest = rest_after("shot ")) {
    c.kind = ScriptCommandKind::Shot;
    c.name = trim_blanks(*rest);
  } else if (auto rest = rest_after("glshot ")) {
    c.kind = ScriptCommandKind::GlShot;
    c.name = trim_blanks(*rest);
  }
  return c;
}

std::int32_t script_key_code(std::string_view name) {
  struct Named {
    std::string_view name;
    std::int32_t code;
  };
  static constexpr Named kNamed[] = {
      {"up", SDLK_UP},   {"down", SDLK_DOWN},   {"left", SDLK_LEFT},     {"right", SDLK_RIGHT},
      {"tab", 9},        {"enter", 13},         {"space", 32},           {"escape", 27},
      {"backspace", 8},
  };
  for (const auto& n : kNamed)
    if (name == n.name) return n.code;
  // "f" followed by a digit is tried as F1..F12. Anything else, such as "f13", falls through to
  // the first character, here 'f'.
  if (name.size() >= 2 && name[0] == 'f' && name[1] >= '1' && name[1] <= '9') {
    // Only F1..F12 have consecutive SDL key codes.
    std::int32_t n = parse_int(name.substr(1)).value_or(0);
    if (n >= 1 && n <= 12) return SDLK_F1 + n - 1;
  }
  // Any other name is its first character, for example "a" giving 97 and an empty name giving 0.
  return first_code_point(name);
}

std::optional<ScreenshotRequest> run_script_step(PlatformState& platform) {
  return run_script_step(platform, SDL_GetTicks());
}

std::optional<ScreenshotRequest> run_script_step(PlatformState& p, std::uint32_t now) {
  while (p.next_script_line < p.script_lines.size()) {
    // The wait is checked before each line, so a "wait" takes effect from the very next line, even
    // in the same step.
    if (now < p.script_wait_until) return std::nullopt;
    // The index moves on before the command runs, so a returned shot or a pushed key is never
    // repeated.
    ScriptCommand c = parse_script_command(p.script_lines[p.next_script_line++]);
    switch (c.kind) {
      case ScriptCommandKind::Skip:
        break;
      case ScriptCommandKind::Quit: {
        SDL_Event event{};
        event.type = SDL_QUIT;
        push(event);
        break;
      }
      case ScriptCommandKind::Wait:
        p.script_wait_until = after(now, c.a);
        break;
      case ScriptCommandKind::Hold:
        for (KeyHold& slot : p.key_holds) {
          // Takes the first slot whose hold has ended. If all four are still busy, the hold is
          // dropped.
          if (slot.until > now) continue;
          slot.scancode = static_cast<std::int32_t>(SDL_GetScancodeFromKey(script_key_code(c.name)));
          slot.until = after(now, c.a);
          break;
        }
        break;
      case ScriptCommandKind::Key:
        press_key(p, c.name, now);
        // The step ends here so that a poll drains the key events before any later line runs.
        p.script_wait_until = now + kStepPauseMs;
        return std::nullopt;
      case ScriptCommandKind::Text:
        type_text(c.name);
        break;
      case ScriptCommandKind::Shot:
        // Without a callback the shot is skipped and the step goes on.
        if (p.screenshot_callback) return ScreenshotRequest{p.screenshot_callback, c.name};
        break;
      case ScriptCommandKind::GlShot:
        // Only the last glshot before a 3-D frame is kept; end_gl_frame writes it and clears it.
        p.pending_glshot = c.name;
        break;
      case ScriptCommandKind::Pointer:
        print_out("pointer {}\n", p.pointer_shown ? "shown" : "hidden");
        break;
      case ScriptCommandKind::Click:
        click(c.a, c.b);
        p.script_wait_until = now + kStepPauseMs;
        return std::nullopt;
    }
  }
  return std::nullopt;
}

// The flag is what Platform::screenshot_failed reports.
void screenshot_not_written(PlatformState& p, const std::string& file, const std::string& why) {
  print_err("script: cannot write the screenshot {}: {}\n", file, why);
  p.screenshot_failed = true;
}

// Both tests treat `until` as exclusive: a hold that ends at tick 500 is no longer held at 500.
bool script_holds_key(const PlatformState& p, std::int32_t scancode, std::uint32_t now) {
  if (p.key_press.scancode == scancode && now < p.key_press.until) return true;
  for (const KeyHold& slot : p.key_holds)
    if (slot.scancode == scancode && slot.until > now) return true;
  return false;
}

}  // namespace torvane
