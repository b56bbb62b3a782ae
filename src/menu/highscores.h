#pragma once
// Best lap times per track. The user's "menu.ini" in the save folder holds the
// records the players drove; the game's own "menu.ini" holds the records that
// count until a track has one in the user's file. Section [HIGHSCORES]: key
// "{track}" the time in milliseconds, key "name{track}" the holder.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "menu/savegame.h"
#include "plix/inifile.h"
#include "race/race.h"

namespace torvane {

struct HighScore {
  std::int32_t time_ms = 0;  // at least 1
  std::string name;
};

// The record of a track: from the user's file when it has a time line for
// the track (even one that is no number), else from the game's file.
std::optional<HighScore> lookup_high_score(const Ini& user_ini, const Ini& menu_ini, std::int32_t track);

// Fills a printf-like template with integers; only integer conversions
// ("d", "i") give text, every other conversion gives none.
std::string format_int_template(std::string_view format, std::span<const std::int32_t> values);

// The time text of a record: the game's [FORMAT] TIME template (default
// "%d:%.2d:%.2d") filled with minutes, seconds and hundredths.
std::string format_lap_time(const Ini& menu_ini, std::int32_t time_ms);

// The time text and holder shown for a track; both empty without a record.
std::pair<std::string, std::string> best_time_texts(const Ini& user_ini, const Ini& menu_ini, std::int32_t track);

// A lap time in seconds as whole milliseconds, rounded in single precision;
// out-of-range values saturate and NaN gives 0.
std::int32_t lap_time_ms(float seconds);

// After a race: when the player finished with a lap better than the track's
// record (or set the first one), stores its time in the user's file with
// `holder` (the current player) as the holder's name, saves the file (a
// failure is told by report_saves and leaves the record in memory only) and
// returns the time. The caller then asks for the holder's name.
std::optional<std::int32_t> record_high_score(Ini& user_ini, const std::string& user_ini_path, SaveNotices& notices,
                                              const Ini& menu_ini, std::int32_t track, const RaceResult& result,
                                              std::string_view holder);

// Stores the holder's name typed into the name dialog, trailing spaces
// removed, and saves the file. False, and nothing stored, when that leaves
// no name.
bool store_high_score_name(Ini& user_ini, const std::string& user_ini_path, SaveNotices& notices, std::int32_t track,
                           std::string_view typed);

// A name as the user's file keeps it: characters below U+0020 (a line break
// in a name read from a save file) become "?", so it stays one line.
std::string one_line_value(std::string_view text);

// The text without its trailing spaces (leading ones stay).
std::string trim_trailing_spaces(std::string_view text);

}  // namespace torvane
