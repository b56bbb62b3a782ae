// The menu's own INI files: "menu.ini" [CONTROLKEYS] with its count, and the
// game tables of "static.ini".
#include <cstdint>
#include <vector>

#include "menu/game_tables.h"
#include "menu/menu_loop.h"
#include "plix/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::Ini ini;
  ini.parse(std::vector<std::uint8_t>(data, data + size));
  // No more key entries than the file has lines.
  if (torvane::read_control_keys(ini).size() > ini.lines.size()) __builtin_trap();
  (void)torvane::GameTables::read(ini);
  return 0;
}
