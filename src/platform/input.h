#pragma once
// The pieces of Platform::poll and Platform::key_down, for the platform's own
// use and for tests.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform_state.h"

namespace torvane {

// Appends a text-input event's bytes (up to the zero) to `text`: bytes below
// 0x80 as they are, a two-byte UTF-8 sequence as the character of the low 8
// bits of its code point (0 left out), every other byte dropped. Typed text
// thus holds characters 1..255 only.
void append_typed_text(std::string& text, const char* bytes);

// The SDL scancode of a Windows virtual-key code: the main key, or with
// `alternative` the second key that counts too (keypad Enter, the right
// Shift, Ctrl and Alt). None for a code that is not mapped.
std::optional<std::int32_t> virtual_key_scancode(std::int32_t virtual_key, bool alternative);

// Maps a window position into canvas coordinates through the letterbox of
// the window (OpenGL path only; the SDL renderer maps positions itself).
// Positions outside the letterbox map outside 0..799 x 0..599.
void window_to_canvas(const PlatformState& platform, std::int32_t& x, std::int32_t& y);

// Takes one SDL event into the platform state and the frame's event.
void take_event(PlatformState& platform, InputEvent& event, const SDL_Event& e);

}  // namespace torvane
