#pragma once
// The texts of "language.ini" for the chosen language.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "res/files.h"

namespace torvane {

struct LanguageTexts {
  // The texts the file defines, by index below `count`; every other index
  // below `count` is an empty text (which falls back). Kept sparse, so a huge
  // TEXT_COUNT costs nothing.
  std::map<std::int64_t, std::string> texts;
  // TEXT_COUNT of the file (0 when missing or negative).
  std::int64_t count = 0;

  void load(const GameFiles& game);
  // The same from a document already loaded.
  void load(const struct Ini& ini);
  // Text number i when it exists and is not empty, else the fallback.
  std::string text(std::int32_t index, std::string_view fallback) const;
};

// The section a LANGUAGE value selects.
std::string_view language_section(std::int32_t language);

}  // namespace torvane
