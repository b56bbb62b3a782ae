// INI documents: the parser, saving and reading back, comparing a file's
// lines, setting a key, the language texts and the number and list readers
// on every value.
#include <cstdint>
#include <vector>

#include "game/language.h"
#include "plix/inifile.h"

namespace {

// Saving and loading again keeps every line: its text, section, key and value.
void check_round_trip(const torvane::Ini& ini) {
  torvane::Ini again;
  again.parse(ini.serialize());
  if (again.lines.size() != ini.lines.size()) __builtin_trap();
  for (std::size_t i = 0; i < ini.lines.size(); ++i) {
    const torvane::IniLine& a = ini.lines[i];
    const torvane::IniLine& b = again.lines[i];
    if (a.text != b.text || a.section != b.section || a.key != b.key || a.value != b.value) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  torvane::Ini ini;
  ini.parse(bytes);
  check_round_trip(ini);
  // The file holds the lines read from it, also with a byte-order mark before it.
  if (ini.lines_differ_from(bytes)) __builtin_trap();
  std::vector<std::uint8_t> marked{0xEF, 0xBB, 0xBF};
  marked.insert(marked.end(), bytes.begin(), bytes.end());
  if (ini.lines_differ_from(marked)) __builtin_trap();
  (void)ini.get_int("SETTINGS", "TEXT_COUNT", 0);
  ini.set("A", "b", "c");
  if (ini.get_string("a", "B", "") != "c") __builtin_trap();
  check_round_trip(ini);
  torvane::LanguageTexts texts;
  texts.load(ini);
  (void)texts.text(3, "x");
  for (const auto& line : ini.lines) {
    (void)torvane::parse_int(line.value);
    (void)torvane::parse_float(line.value);
    (void)torvane::split_list(line.value, ',');
  }
  return 0;
}
