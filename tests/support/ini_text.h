#pragma once
// An INI document parsed from text written in a test.

#include <string_view>

#include "plix/inifile.h"

namespace torvane::test {

inline Ini ini_of(std::string_view text) {
  Ini ini;
  ini.parse(std::vector<std::uint8_t>(text.begin(), text.end()));
  return ini;
}

}  // namespace torvane::test
