/*
 * Renders an OverlayFile as INI text with CRLF line ends. Each of the three lists becomes a
 * numbered index section followed by one section per item, in list order, then the FONT1 and
 * FONT1_ASCII sections when they have keys. Every section ends with a blank line.
 */
#include "support/overlay_writer.h"

#include <fmt/format.h>

namespace torvane::test {

namespace {

void add_section(std::string& text, const std::string& name, const IniPairs& keys) {
  text += fmt::format("[{}]\r\n", name);
  for (const auto& [key, value] : keys) text += fmt::format("{}={}\r\n", key, value);
  text += "\r\n";
}

void add_list(std::string& text, const char* list, const std::vector<OverlaySection>& items) {
  IniPairs names;
  // Numbers start at 1 and come from the count so far. For example, items A and B give "1=A" and
  // "2=B".
  for (const OverlaySection& item : items) names.emplace_back(std::to_string(names.size() + 1), item.name);
  add_section(text, list, names);
  for (const OverlaySection& item : items) add_section(text, item.name, item.keys);
}

}  // namespace

std::string glyph_definition(const std::string& texture, int x, int y, int w, int h) {
  return fmt::format("{},{},{},{},{}", texture, x, y, w, h);
}

std::string overlay_ini_text(const OverlayFile& file) {
  std::string text;
  add_list(text, "COMPOSITES", file.composites);
  add_list(text, "ELEMENTS", file.elements);
  add_list(text, "STRINGS", file.strings);
  // A font section with no keys is left out entirely, header included.
  if (!file.font1.empty()) add_section(text, "FONT1", file.font1);
  if (!file.font1_ascii.empty()) add_section(text, "FONT1_ASCII", file.font1_ascii);
  return text;
}

}  // namespace torvane::test
