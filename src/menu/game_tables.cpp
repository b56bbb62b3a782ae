/*
 * Reads the game tables from the loaded static ini: the numbered TRACKn and charn sections up to
 * the GENERAL counts, the QUICKRACE and TOURRACE lists and defaults, and the TUNEUPS items. read
 * builds a whole GameTables by value. The non-const track and character accessors add a default
 * record for an unknown number. The const ones hand back a shared static default and leave the
 * maps as they are.
 */
#include "menu/game_tables.h"

#include <algorithm>

namespace torvane {

namespace {

// A count from the file larger than this is taken as this: every number below
// the count gets a record, so a damaged count must not exhaust memory.
constexpr std::int32_t kMaxRecordCount = 1000;

// A count from the file is capped at 1000, so TRACKCOUNT=5000 reads only TRACK0..TRACK999. A
// negative count is kept, and the read loops then run zero times.
std::int32_t record_count(const Ini& ini, std::string_view key, std::int32_t def) {
  return std::min(ini.get_int("GENERAL", key, def), kMaxRecordCount);
}

std::vector<std::int32_t> int_list(const Ini& ini, std::string_view section, std::string_view key) {
  return parse_int_list(split_list(ini.get_string(section, key, ""), ','));
}

TrackInfo read_track(const Ini& ini, std::int32_t n) {
  const std::string section = "TRACK" + std::to_string(n);
  TrackInfo t;
  t.name = ini.get_string(section, "NAME", "");
  t.type = ini.get_string(section, "TYPE", "");
  t.story = ini.get_string(section, "STORY", "");
  t.wintext = ini.get_string(section, "WINTEXT", "");
  t.qualifytext = ini.get_string(section, "QUALIFYTEXT", "");
  t.losetext = ini.get_string(section, "LOSETEXT", "");
  // INDEXINGAME defaults to the section's own number, so a TRACK3 section without the key hands
  // stage 3 to the race.
  t.index_in_game = ini.get_int(section, "INDEXINGAME", n);
  t.laps = ini.get_int(section, "NRLAPS", 0);
  // Only the first three numbers of QUALIFYPOSITION are used, and fewer numbers keep the default 3
  // for the rest: "1,2" gives {1,2,3}.
  const auto qualify = int_list(ini, section, "QUALIFYPOSITION");
  std::copy_n(qualify.begin(), std::min<std::size_t>(qualify.size(), t.qualify_position.size()),
              t.qualify_position.begin());
  const auto chase = int_list(ini, section, "CHASETIME");
  // Any positive CHASETIME number sets chase to 1: "0,45,0" gives 1. An empty or all-zero list
  // gives 0.
  t.chase = std::any_of(chase.begin(), chase.end(), [](std::int32_t v) { return v > 0; }) ? 1 : 0;
  return t;
}

CharacterInfo read_character(const Ini& ini, std::int32_t n) {
  const std::string section = "char" + std::to_string(n);
  CharacterInfo c;
  c.name = ini.get_string(section, "name", "");
  c.story = ini.get_string(section, "story", "");
  c.winracetext = ini.get_string(section, "winracetext", "");
  c.lockedtext = ini.get_string(section, "lockedtext", "");
  // As with tracks, char4 without indexingame hands car 4 to the race.
  c.index_in_game = ini.get_int(section, "indexingame", n);
  c.accell = ini.get_int(section, "accell", 3);
  c.speed = ini.get_int(section, "speed", 3);
  c.handling = ini.get_int(section, "handling", 3);
  c.brakes = ini.get_int(section, "brakes", 3);
  return c;
}

// A missing piece or one that is no number counts as 0.
std::int32_t piece_int(const std::vector<std::string>& pieces, std::size_t i) {
  return i < pieces.size() ? parse_int(pieces[i]).value_or(0) : 0;
}

}  // namespace

GameTables GameTables::read(const Ini& ini) {
  GameTables t;
  const std::int32_t track_count = record_count(ini, "TRACKCOUNT", 10);
  // Only numbers below the count get records here. A number a race list names beyond them gets a
  // default record through the accessors.
  for (std::int32_t n = 0; n < track_count; ++n) t.tracks[n] = read_track(ini, n);
  const std::int32_t char_count = record_count(ini, "CHARCOUNT", 9);
  for (std::int32_t n = 0; n < char_count; ++n) t.characters[n] = read_character(ini, n);

  t.quick_tracks = int_list(ini, "QUICKRACE", "TRACKIX");
  t.quick_chars = int_list(ini, "QUICKRACE", "CHARIX");
  t.tour_tracks = int_list(ini, "TOURRACE", "TRACKIX");
  t.tour_chars = int_list(ini, "TOURRACE", "CHARIX");

  t.quick_default_char = ini.get_int("QUICKRACE", "DEFAULTCHAR", 0);
  t.tour_default_char = ini.get_int("TOURRACE", "DEFAULTCHAR", 0);
  t.download_char = ini.get_int("QUICKRACE", "DOWNLOADCHARIX", 7);
  t.locked_char = ini.get_int("QUICKRACE", "LOCKEDCHARIX", 5);
  t.download_section = ini.get_string("QUICKRACE", "DOWNLOADSECTION", "DOWNLOADCAR");

  // The garage items run from SPECS0 up to the first missing number.
  for (std::int32_t n = 0;; ++n) {
    const std::string suffix = std::to_string(n);
    const IniLine* specs = ini.find("TUNEUPS", "SPECS" + suffix);
    if (!specs) break;
    // The SPECS pieces are, in order, name, price, speed, accell, brakes and handling gain. So
    // "Turbo,500,2" gives price 500, speed gain 2 and the other gains 0.
    const auto pieces = split_list(specs->value, ',');
    TuneUpInfo item;
    item.name = pieces.empty() ? std::string() : pieces[0];
    item.text = ini.get_string("TUNEUPS", "TEXT" + suffix, "");
    item.price = piece_int(pieces, 1);
    item.speed_gain = piece_int(pieces, 2);
    item.accell_gain = piece_int(pieces, 3);
    item.brakes_gain = piece_int(pieces, 4);
    item.handling_gain = piece_int(pieces, 5);
    t.tune_ups.push_back(std::move(item));
  }
  return t;
}

// try_emplace inserts a default record only when the number is absent, so an existing record is
// never overwritten. The returned reference stays valid while other numbers are added, because map
// nodes do not move.
TrackInfo& GameTables::track(std::int32_t number) { return tracks.try_emplace(number).first->second; }

CharacterInfo& GameTables::character(std::int32_t number) {
  return characters.try_emplace(number).first->second;
}

// One static default serves every missing number and the map is not touched, so a const lookup of
// an unknown track sees index_in_game 0.
const TrackInfo& GameTables::track(std::int32_t number) const {
  static const TrackInfo kDefault;
  const auto it = tracks.find(number);
  return it != tracks.end() ? it->second : kDefault;
}

const CharacterInfo& GameTables::character(std::int32_t number) const {
  static const CharacterInfo kDefault;
  const auto it = characters.find(number);
  return it != characters.end() ? it->second : kDefault;
}

}  // namespace torvane
