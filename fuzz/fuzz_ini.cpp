#include <cstdint>
#include <vector>

#include "game/language.h"
#include "plix/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  torvane::Ini ini;
  ini.parse(bytes);
  // Saving and loading again keeps every line.
  torvane::Ini again;
  again.parse(ini.serialize());
  if (again.lines.size() != ini.lines.size()) __builtin_trap();
  (void)ini.get_int("SETTINGS", "TEXT_COUNT", 0);
  ini.set("A", "b", "c");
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
