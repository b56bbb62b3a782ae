#pragma once
// The game's tracks, characters, race lists and garage items, read once from
// the menu's "static.ini". Every value has a built-in default, so a missing
// or empty file still gives complete tables.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "plix/inifile.h"

namespace torvane {

struct TrackInfo {
  std::string name;
  std::string type;
  std::string story;
  std::string wintext;
  std::string qualifytext;
  std::string losetext;
  std::int32_t index_in_game = 0;  // the stage number handed to the race
  std::int32_t laps = 0;
  // Worst finishing place that still qualifies, by difficulty 0..2.
  std::array<std::int32_t, 3> qualify_position{3, 3, 3};
  std::uint8_t chase = 0;
};

struct CharacterInfo {
  std::string name;
  std::string story;
  std::string winracetext;
  std::string lockedtext;
  std::int32_t index_in_game = 0;  // the car handed to the race
  std::int32_t accell = 3;
  std::int32_t speed = 3;
  std::int32_t handling = 3;
  std::int32_t brakes = 3;
};

struct TuneUpInfo {
  std::string name;
  std::string text;
  std::int32_t price = 0;
  std::int32_t speed_gain = 0;
  std::int32_t accell_gain = 0;
  std::int32_t brakes_gain = 0;
  std::int32_t handling_gain = 0;
};

struct GameTables {
  std::vector<std::int32_t> quick_tracks;  // track numbers of the quick race
  std::vector<std::int32_t> quick_chars;   // character numbers of the quick race
  std::vector<std::int32_t> tour_tracks;   // track numbers, in tour order
  std::vector<std::int32_t> tour_chars;    // character numbers of the tour
  std::string download_section = "DOWNLOADCAR";
  std::vector<TuneUpInfo> tune_ups;  // position 4 is the turbo-oil refill
  std::map<std::int32_t, TrackInfo> tracks;
  std::map<std::int32_t, CharacterInfo> characters;
  std::int32_t quick_default_char = 0;  // character number
  std::int32_t tour_default_char = 0;   // character number
  std::int32_t download_char = 7;       // position in quick_chars
  std::int32_t locked_char = 5;         // position in quick_chars

  // Builds the tables from the loaded "static.ini".
  static GameTables read(const Ini& static_ini);

  // The record of a number; a missing number gets a default record (with
  // index_in_game 0), which is added to the table.
  TrackInfo& track(std::int32_t number);
  CharacterInfo& character(std::int32_t number);
  // The same records read only: a missing number gives the default record.
  const TrackInfo& track(std::int32_t number) const;
  const CharacterInfo& character(std::int32_t number) const;
};

}  // namespace torvane
