// The best lap times of the user's and the game's "menu.ini": the record a
// track shows, its texts and the record a finished race stores. The input is
// split at its first three zero bytes into the user's file, the game's file,
// the holder's name and the lap times (4-byte floats); the user's file is
// saved into a folder made once per run.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "menu/highscores.h"
#include "plix/inifile.h"
#include "res/text.h"
#include "run_folder.h"

namespace {

// The bytes up to the next zero byte (or the end); `at` moves past it.
std::vector<std::uint8_t> part(const std::uint8_t*& at, const std::uint8_t* end) {
  const std::uint8_t* stop = std::find(at, end, std::uint8_t{0});
  std::vector<std::uint8_t> bytes(at, stop);
  at = stop == end ? end : stop + 1;
  return bytes;
}

bool same(const std::optional<torvane::HighScore>& a, const std::optional<torvane::HighScore>& b) {
  return a.has_value() == b.has_value() && (!a || (a->time_ms == b->time_ms && a->name == b->name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* at = data;
  const std::uint8_t* end = data + size;
  torvane::Ini user;
  user.parse(part(at, end));
  torvane::Ini menu;
  menu.parse(part(at, end));
  const std::vector<std::uint8_t> holder_bytes = part(at, end);
  const std::string holder = torvane::latin1_to_string(torvane::Bytes(holder_bytes));
  torvane::RaceResult result;
  result.finished = 1;
  for (; end - at >= 4 && result.lap_times.size() < 16; at += 4) {
    float lap;
    std::memcpy(&lap, at, 4);
    result.lap_times.push_back(lap);
  }
  std::int32_t fastest = std::numeric_limits<std::int32_t>::max();
  for (float lap : result.lap_times) fastest = std::min(fastest, torvane::lap_time_ms(lap));

  const std::string path = torvane::fuzz::run_folder("fuzz_high_scores") + "/menu.ini";
  std::filesystem::remove(path);
  torvane::SaveNotices notices;
  const std::string time_template = menu.get_string("FORMAT", "TIME", "%d:%.2d:%.2d");
  bool saved = false;
  for (std::int32_t track : {0, 1, 7, -3}) {
    const std::optional<torvane::HighScore> before = torvane::lookup_high_score(user, menu, track);
    if (before && before->time_ms < 1) __builtin_trap();
    // The texts show the record; a template cannot ask for a long text.
    const auto [time_text, name_text] = torvane::best_time_texts(user, menu, track);
    if (!before && (!time_text.empty() || !name_text.empty())) __builtin_trap();
    if (before && name_text != before->name) __builtin_trap();
    if (time_text.size() > 32 * time_template.size()) __builtin_trap();

    // An unfinished race stores nothing.
    result.finished = 0;
    if (torvane::record_high_score(user, path, notices, menu, track, result, holder)) __builtin_trap();
    result.finished = 1;
    const std::optional<std::int32_t> stored =
        torvane::record_high_score(user, path, notices, menu, track, result, holder);
    const std::optional<torvane::HighScore> after = torvane::lookup_high_score(user, menu, track);
    if (stored) {
      // A strictly better lap, looked up as it was stored.
      saved = true;
      if (*stored < 1 || *stored != fastest || (before && *stored >= before->time_ms)) __builtin_trap();
      if (!after || after->time_ms != *stored || after->name != torvane::one_line_value(holder)) __builtin_trap();
    } else if (!same(before, after)) {
      __builtin_trap();
    }
  }

  // The saved file reads back with the same times.
  if (saved) {
    torvane::Ini reread;
    if (!reread.load(path)) __builtin_trap();
    for (std::int32_t track : {0, 1, 7, -3}) {
      const auto a = torvane::lookup_high_score(user, menu, track);
      const auto b = torvane::lookup_high_score(reread, menu, track);
      if (a.has_value() != b.has_value() || (a && a->time_ms != b->time_ms)) __builtin_trap();
    }
  }
  return 0;
}
