// The menu's game tables on an arbitrary "static.ini".
#include <algorithm>
#include <cstdint>
#include <vector>

#include "menu/game_tables.h"
#include "plix/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::Ini ini;
  ini.parse(std::vector<std::uint8_t>(data, data + size));
  torvane::GameTables tables = torvane::GameTables::read(ini);
  // One record for every number below the counts (at most 1000 each), and
  // one garage item per SPECS line at most.
  const auto expected = [&](const char* key, std::int32_t def) {
    return static_cast<std::size_t>(std::clamp(ini.get_int("GENERAL", key, def), 0, 1000));
  };
  if (tables.tracks.size() != expected("TRACKCOUNT", 10)) __builtin_trap();
  if (tables.characters.size() != expected("CHARCOUNT", 9)) __builtin_trap();
  if (tables.tune_ups.size() > ini.lines.size()) __builtin_trap();
  // Every number the race lists name has a record, made when missing.
  for (const auto* list : {&tables.quick_tracks, &tables.tour_tracks}) {
    for (std::int32_t n : *list) {
      (void)tables.track(n).index_in_game;
      if (!tables.tracks.contains(n)) __builtin_trap();
    }
  }
  for (const auto* list : {&tables.quick_chars, &tables.tour_chars}) {
    for (std::int32_t n : *list) {
      (void)tables.character(n).index_in_game;
      if (!tables.characters.contains(n)) __builtin_trap();
    }
  }
  (void)tables.character(tables.quick_default_char);
  (void)tables.character(tables.tour_default_char);
  return 0;
}
