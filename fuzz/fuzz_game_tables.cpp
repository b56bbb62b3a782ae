// The menu's game tables on an arbitrary "static.ini".
#include <cstdint>
#include <vector>

#include "menu/game_tables.h"
#include "plix/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::Ini ini;
  ini.parse(std::vector<std::uint8_t>(data, data + size));
  torvane::GameTables tables = torvane::GameTables::read(ini);
  // Every number the race lists name has a record, made when missing.
  for (const auto* list : {&tables.quick_tracks, &tables.tour_tracks}) {
    for (std::int32_t n : *list) (void)tables.track(n).index_in_game;
  }
  for (const auto* list : {&tables.quick_chars, &tables.tour_chars}) {
    for (std::int32_t n : *list) (void)tables.character(n).index_in_game;
  }
  (void)tables.character(tables.quick_default_char);
  (void)tables.character(tables.tour_default_char);
  return 0;
}
