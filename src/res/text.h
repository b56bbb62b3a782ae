#pragma once
// Text and byte helpers shared by every reader of the game's data.
//
// Texts are std::string holding UTF-8. The game's files are Latin-1: each byte
// is the character of the same code point.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "res/byte_cursor.h"

namespace torvane {

// Every byte becomes the character with the same code point.
std::string latin1_to_string(Bytes bytes);
std::string latin1_to_string(std::string_view bytes);
// Every character below U+0100 becomes its byte; every other one "?".
// Invalid UTF-8 bytes also become "?".
std::vector<std::uint8_t> string_to_latin1(std::string_view text);
// Only A-Z become a-z.
std::string to_ascii_lower(std::string_view text);
// Compares ignoring the case of A-Z and a-z only; lengths must be equal.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);
// The first n characters (code points) of a UTF-8 text.
std::string first_chars(std::string_view text, std::size_t n);
// Turns possibly invalid UTF-8 into valid UTF-8 (each bad sequence U+FFFD).
std::string lossy_utf8(std::string_view bytes);
// True when the text is valid UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace torvane
