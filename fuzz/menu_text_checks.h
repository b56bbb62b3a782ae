#pragma once
// What the fuzz targets of the menu's text share: a small font made in code
// and the promises of word wrapping.

#include <string>
#include <string_view>
#include <vector>

#include "menu_runtime/canvas.h"
#include "support/font_writer.h"

namespace torvane::fuzz {

// A font of a few glyphs, composite ones among them; the other characters
// draw glyph 0.
inline const MenuFont& small_menu_font() {
  static const MenuFont font = [] {
    MenuFont f;
    f.load(test::truetype_bytes(test::small_composite_font()));
    return f;
  }();
  return font;
}

// A canvas of that size, every pixel 0. One canvas serves every run: a new
// one would first be made at the menu's full size.
inline Canvas& cleared_canvas(std::int32_t width, std::int32_t height) {
  static Canvas canvas;
  canvas.width = width;
  canvas.height = height;
  canvas.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  return canvas;
}

// The words of a text: the runs between spaces, line feeds and "@".
inline std::vector<std::string> words_of(std::string_view text, std::string_view separators) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (separators.find(c) == std::string_view::npos) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// Wraps the text and checks what wrapping promises: every word kept whole
// and in order, and no line of two or more words wider than the width.
inline std::vector<std::string> checked_wrap(const MenuFont& font, std::string_view text, float px, float width) {
  std::vector<std::string> lines = font.wrap_text(text, px, width);
  std::vector<std::string> wrapped;
  for (const std::string& line : lines) {
    for (std::string& word : words_of(line, " ")) wrapped.push_back(std::move(word));
    if (line.find(' ') != std::string::npos && font.text_width(line, px) > width) __builtin_trap();
  }
  if (wrapped != words_of(text, std::string_view(" \n@", 3))) __builtin_trap();
  return lines;
}

// Every pixel that drawing wrote is opaque: its alpha is 0 (untouched, the
// canvas starting at 0) or 0xFF.
inline void check_alpha(const Canvas& canvas) {
  for (std::uint32_t p : canvas.pixels) {
    if ((p >> 24) != 0 && (p >> 24) != 0xFF) __builtin_trap();
  }
}

}  // namespace torvane::fuzz
