// The key names of the menu's "menu.ini": [CONTROLKEYS] with its count. The
// game tables of "static.ini" have their own target.
#include <cstdint>
#include <vector>

#include "menu/menu_loop.h"
#include "plix/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::Ini ini;
  ini.parse(std::vector<std::uint8_t>(data, data + size));
  // No more key entries than the file has lines.
  if (torvane::read_control_keys(ini).size() > ini.lines.size()) __builtin_trap();
  return 0;
}
