#pragma once
// Drawing into the menu's canvas (text, pictures, solid-colour blends), the
// menu's TrueType font with its text measuring and wrapping, and the menu's
// read-only resources.
//
// Colours are pixel words in the canvas layout (red in the lowest byte);
// their alpha byte is ignored. Every pixel an operation writes gets alpha
// 0xFF; everything outside the canvas is clipped.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/canvas.h"
#include "glyphs/font.h"
#include "plix/inifile.h"
#include "res/archive.h"
#include "res/image.h"
#include "winfiles/delphi.h"

namespace torvane {

// The menu's font; empty means the menu has no text: drawing draws nothing
// and measuring gives 0. Copies share the parsed font.
struct MenuFont {
  std::shared_ptr<const TrueTypeFont> ttf;

  bool empty() const { return ttf == nullptr; }
  // Replaces the font with font 0 of the bytes; the previous font is dropped
  // first. True when a font was parsed.
  bool load(std::vector<std::uint8_t> bytes);
  // Pixels per font unit for a line box px pixels high (ascender to
  // descender).
  float scale(float px) const;
  // The pen movement of draw_text for the same text.
  float text_width(std::string_view text, float px) const;
  // Breaks the text into lines no wider than max_width where words allow;
  // line feeds and "@" force a break.
  std::vector<std::string> wrap_text(std::string_view text, float px, float max_width) const;
};

// One step of wrap_text: puts the word on the line, or starts a new line with
// it when the line would get wider than max_width; empties the word.
void wrap_add_word(const MenuFont& font, float px, float max_width, std::vector<std::string>& lines, std::string& line,
                   std::string& word);

// The code points a text is drawn with: each character as Latin-1 ("?" above
// U+00FF), bytes 0x80..0x9F as their Windows-1252 characters.
std::vector<std::uint32_t> menu_code_points(std::string_view text);

// A rectangle of the canvas that drawing keeps to.
struct ClipRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};

// Draws one line of text with (x, y) the top left of its line box and px the
// height of the font's ascender-to-descender span; with a clip rectangle
// only the pixels inside it.
void draw_text(Canvas& canvas, const MenuFont& font, std::int32_t x, std::int32_t y, std::string_view text, float px,
               std::uint32_t colour);
void draw_text(Canvas& canvas, const MenuFont& font, std::int32_t x, std::int32_t y, std::string_view text, float px,
               std::uint32_t colour, const ClipRect& clip);
// Draws a picture with its top left at (x, y), its alpha times opacity.
void blit(Canvas& canvas, const Image& image, std::int32_t x, std::int32_t y, float opacity);
// Moves every pixel of the rectangle towards the colour by the factor.
void blend_rect(Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t colour,
                float factor);
// One channel moved from old towards new by a, rounded and clamped to 0..255.
std::uint32_t blend_channel(std::uint32_t old_value, std::uint32_t new_value, float a);

// The menu's read-only resources, built once when the menu starts; only the
// picture cache changes afterwards.
struct MenuResources {
  FileSource source;  // the menu archive and the MenuData folder
  SharedDelphiProgram prog;
  std::shared_ptr<const Ini> caps;
  MenuFont font;
  ImageCache images;

  // The picture of that name through the picture cache.
  SharedImage picture(std::string_view name) { return images.get(source, name); }
};

// Fills source, prog, caps and the picture cache from the game folder.
// Empty on success, else the message to show (one line, without its line
// break): "cannot read" for a file that is missing or unreadable, "damaged"
// for a menu program that was read but cannot be used.
std::string open_menu_resources(MenuResources& resources, const std::string& game_dir);

// The font stored in the menu program: the "Data" property of the object
// "MenuFont1" of the form "TData", without its first 4 bytes. Empty when any
// of that is missing or the font does not parse.
MenuFont load_menu_font(const DelphiProgram& prog);

}  // namespace torvane
