#include "game/language.h"

#include "plix/inifile.h"
#include "res/text.h"

namespace torvane {

namespace {

// The index a key names when it is i written in decimal (no sign, no leading
// zeros), or -1.
std::int64_t canonical_index(std::string_view key) {
  if (key.empty() || key.size() > 10) return -1;
  if (key.size() > 1 && key[0] == '0') return -1;
  std::int64_t n = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

std::string_view language_section(std::int32_t language) {
  switch (language) {
    case 1:
      return "ENGELS";
    case 2:
      return "DUITS";
    default:
      return "NEDERLANDS";
  }
}

void LanguageTexts::load(const GameFiles& game) {
  texts.clear();
  count = 0;
  std::string path = resolve_path_nocase(game, "language.ini");
  Ini ini;
  if (path.empty() || !ini.load(path)) return;
  load(ini);
}

void LanguageTexts::load(const Ini& ini) {
  texts.clear();
  count = 0;
  std::int32_t language = ini.get_int("SETTINGS", "LANGUAGE", 0);
  std::string_view section = language_section(language);
  count = std::max<std::int64_t>(0, ini.get_int("SETTINGS", "TEXT_COUNT", 0));

  // The first line of each index wins, as with any lookup.
  for (const auto& line : ini.lines) {
    if (line.key.empty() || !equals_ignore_ascii_case(line.section, section)) continue;
    std::int64_t index = canonical_index(line.key);
    if (index < 0 || index >= count) continue;
    texts.emplace(index, line.value);
  }
}

std::string LanguageTexts::text(std::int32_t index, std::string_view fallback) const {
  if (index >= 0 && index < count) {
    auto it = texts.find(index);
    if (it != texts.end() && !it->second.empty()) return it->second;
  }
  return std::string(fallback);
}

}  // namespace torvane
