/*
 * Converts between the game's Latin-1 bytes and UTF-8 strings, and checks, repairs and cuts UTF-8
 * text. All UTF-8 reading here goes through decode_utf8, which returns 0 for a bad sequence. Each
 * caller then decides whether that byte becomes "?", U+FFFD, a single character, or a failure.
 * append_code_point is the matching encoder and is used for Latin-1 bytes and U+FFFD.
 */
#include "res/text.h"


namespace torvane {

namespace {

// Chooses 1 to 4 bytes by size: 0xE9 becomes C3 A9, 0x41 stays one byte.
void append_code_point(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when the
// bytes there are not a valid sequence.
std::size_t decode_utf8(std::string_view text, std::size_t i, std::uint32_t& cp) {
  // Reads relative to i. Callers keep i inside text, and the length check below keeps continuation
  // reads inside it too.
  auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(text[i + k]); };
  std::uint8_t lead = b(0);
  std::size_t len;
  std::uint32_t min;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    len = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut short by the end of text is invalid, not partially decoded.
  if (i + len > text.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below min 0x80), values past U+10FFFF, and UTF-16
  // surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

// Bytes 0x80-0xFF become two UTF-8 bytes each, so the output can reach twice the input's size.
std::string latin1_to_string(Bytes bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t c : bytes) append_code_point(out, c);
  return out;
}

std::string latin1_to_string(std::string_view bytes) {
  return latin1_to_string(Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> string_to_latin1(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t cp = 0;
    // On an invalid byte, decoding resumes at the very next byte, so a truncated n-byte sequence
    // gives n question marks.
    std::size_t len = decode_utf8(text, i, cp);
    if (len == 0) {
      out.push_back('?');
      ++i;
      continue;
    }
    // Code points at or above U+0100 have no Latin-1 byte.
    out.push_back(cp < 0x100 ? static_cast<std::uint8_t>(cp) : static_cast<std::uint8_t>('?'));
    i += len;
  }
  return out;
}

std::string to_ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Text of different lengths never matches; bytes outside A-Z compare exactly.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < n; ++count) {
    std::uint32_t cp = 0;
    std::size_t len = decode_utf8(text, i, cp);
    // Each invalid byte counts as one character, so the cut never splits a valid sequence. An n
    // beyond the text returns it whole.
    i += len == 0 ? 1 : len;
  }
  return std::string(text.substr(0, i));
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::uint32_t cp = 0;
    std::size_t len = decode_utf8(bytes, i, cp);
    if (len == 0) {
      // Each byte that starts no valid sequence becomes U+FFFD (three bytes), and valid sequences
      // are copied unchanged.
      append_code_point(out, 0xFFFD);
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view text) {
  // Empty text counts as valid.
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t cp = 0;
    std::size_t len = decode_utf8(text, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

}  // namespace torvane
