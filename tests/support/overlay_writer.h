#pragma once
// Writes "overlay{}.ini" dashboard files.

#include <string>
#include <utility>
#include <vector>

namespace torvane::test {

using IniPairs = std::vector<std::pair<std::string, std::string>>;

// A composite, element or string: its name (also its section) and keys.
struct OverlaySection {
  std::string name;
  IniPairs keys;
};

struct OverlayFile {
  std::vector<OverlaySection> composites;
  std::vector<OverlaySection> elements;
  std::vector<OverlaySection> strings;
  IniPairs font1;        // key: one character or SPACE, MINUS, SLASH, DIV
  IniPairs font1_ascii;  // key: decimal character code
};

// The glyph definition "texture,x,y,w,h".
std::string glyph_definition(const std::string& texture, int x, int y, int w, int h);

// The file's text: the three lists ("1=name", ...), a section per item and
// the font sections.
std::string overlay_ini_text(const OverlayFile& file);

}  // namespace torvane::test
