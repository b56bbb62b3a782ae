#pragma once
// The test script: one command a line, run at the start of every frame by
// Platform::poll. It waits, presses, holds and types keys, clicks at canvas
// positions, takes screenshots, tells whether the mouse pointer is shown and
// closes the window.
//
//   wait <ms>            no further line runs for that long
//   hold <key> <ms>      Platform::key_down reports the key held for that long
//   key <key>            a key-down and key-up; the next line waits 50 ms
//   text <text>          typed text (at most 31 bytes)
//   shot <file>          the menu's canvas as a PNG file
//   glshot <file>        the next 3-D frame as a PNG file
//   click <x> <y>        a left click at a canvas position; the next line waits 50 ms
//   pointer              writes "pointer shown" or "pointer hidden" to standard output
//   quit                 closes the window
//
// Empty lines and lines starting with "#" are left out; any other line that
// is not exactly one of these forms is skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform_state.h"

namespace torvane {

enum class ScriptCommandKind { Skip, Quit, Wait, Hold, Key, Text, Shot, GlShot, Click, Pointer };

// One script line taken apart. `name` is the key name, the text (already cut
// to what a text-input event holds) or the file name; `a` and `b` are the
// numbers (milliseconds, or x and y), 0 when a line gives none.
struct ScriptCommand {
  ScriptCommandKind kind = ScriptCommandKind::Skip;
  std::string name;
  std::int32_t a = 0;
  std::int32_t b = 0;
};

// A "shot" that Platform::poll runs after releasing the platform.
struct ScreenshotRequest {
  ScreenshotCallback callback;
  std::string file;
};

// The most bytes of typed text one "text" line delivers.
inline constexpr std::size_t kScriptTextBytes = 31;

// The largest script file read.
inline constexpr std::uint64_t kMaxScriptFileBytes = std::uint64_t{16} << 20;

// The script lines of a file's bytes: split at "\n", trailing CR and LF
// removed, empty lines and "#" lines left out.
std::vector<std::string> split_script(std::string_view bytes);

ScriptCommand parse_script_command(std::string_view line);

// The SDL key code of a script key name.
std::int32_t script_key_code(std::string_view name);

// Runs due lines until one ends the step: a "key" or "click", a "shot" with a
// callback (returned for the caller to run), a "wait", or the script's end.
std::optional<ScreenshotRequest> run_script_step(PlatformState& platform);
std::optional<ScreenshotRequest> run_script_step(PlatformState& platform, std::uint32_t now);

// A screenshot of the script that could not be written: told on standard
// error ("script: cannot write the screenshot {file}: {why}") and noted, so
// that the run ends with exit code 1.
void screenshot_not_written(PlatformState& platform, const std::string& file, const std::string& why);

// True when a scripted key press or hold keeps the scancode down at `now`.
bool script_holds_key(const PlatformState& platform, std::int32_t scancode, std::uint32_t now);

}  // namespace torvane
