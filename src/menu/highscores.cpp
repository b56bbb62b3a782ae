/*
 * Reads, formats and stores best lap times in the HIGHSCORES section. format_int_template is a
 * small printf-like interpreter that format_lap_time fills with minutes, seconds and hundredths.
 * record_high_score and store_high_score_name write to the user's ini and save it at once, without
 * looking at the save's result.
 */
#include "menu/highscores.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "menu/savegame.h"

namespace torvane {

namespace {

constexpr std::string_view kSection = "HIGHSCORES";
// The largest int32 stands for "no record", so every representable lap compares smaller.
constexpr std::int32_t kNoTime = std::numeric_limits<std::int32_t>::max();

bool is_flag(char c) { return c == ' ' || c == '#' || c == '+' || c == '-' || c == '0'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_length(char c) {
  return c == 'h' || c == 'l' || c == 'L' || c == 'q' || c == 'j' || c == 'z' || c == 't';
}

// Widths and precisions beyond this are taken as this: a template cannot
// ask for a long text.
constexpr std::size_t kMaxWidth = 64;

// A run of decimal digits at `i`, saturating; advances `i`.
std::size_t read_number(std::string_view s, std::size_t& i) {
  std::size_t n = 0;
  for (; i < s.size() && is_digit(s[i]); ++i) {
    // Each step saturates at 64, so "999" reads as 64 and cannot overflow.
    n = std::min<std::size_t>(n * 10 + static_cast<std::size_t>(s[i] - '0'), kMaxWidth);
  }
  return n;
}

std::string name_key(std::int32_t track) { return "name" + std::to_string(track); }

struct Conversion {
  bool left = false, plus = false, space = false, zero = false;
  std::size_t width = 0;
  std::optional<std::size_t> precision;
};

std::string format_integer(const Conversion& c, std::int32_t value) {
  const std::int64_t wide = value;
  // The magnitude is taken in 64 bits, so the lowest int32 negates without overflow.
  const std::uint64_t magnitude = static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
  // Precision 0 with value 0 prints no digits.
  std::string digits = (c.precision && *c.precision == 0 && magnitude == 0) ? "" : std::to_string(magnitude);
  if (c.precision && digits.size() < *c.precision) digits.insert(0, *c.precision - digits.size(), '0');
  std::string sign = value < 0 ? "-" : c.plus ? "+" : c.space ? " " : "";
  const std::size_t used = sign.size() + digits.size();
  const std::size_t pad = c.width > used ? c.width - used : 0;
  if (c.left) return sign + digits + std::string(pad, ' ');
  // A zero flag pads with zeros only without a precision and without the left flag: "%05d" of -42
  // gives "-0042".
  if (c.zero && !c.precision) return sign + std::string(pad, '0') + digits;
  return std::string(pad, ' ') + sign + digits;
}

}  // namespace

std::optional<HighScore> lookup_high_score(const Ini& user_ini, const Ini& menu_ini, std::int32_t track) {
  const std::string key = std::to_string(track);
  // The source is chosen by the key's presence alone. A user line of 0 or no number gives no
  // record, even when the game's file has one.
  const Ini& source = user_ini.find(kSection, key) ? user_ini : menu_ini;
  const std::int32_t time = source.get_int(kSection, key, 0);
  if (time < 1) return std::nullopt;
  return HighScore{time, source.get_string(kSection, "name" + key, "")};
}

std::string format_int_template(std::string_view f, std::span<const std::int32_t> values) {
  std::string out;
  std::size_t next_value = 0;
  std::size_t i = 0;
  while (i < f.size()) {
    if (f[i] != '%') {
      out += f[i++];
      continue;
    }
    ++i;
    // "%%" gives a single "%".
    if (i < f.size() && f[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    Conversion c;
    for (; i < f.size() && is_flag(f[i]); ++i) {
      c.left |= f[i] == '-';
      c.plus |= f[i] == '+';
      c.space |= f[i] == ' ';
      c.zero |= f[i] == '0';
    }
    c.width = read_number(f, i);
    if (i < f.size() && f[i] == '.') {
      ++i;
      c.precision = read_number(f, i);
    }
    while (i < f.size() && is_length(f[i])) ++i;
    // A conversion cut off by the end of the template is dropped.
    if (i >= f.size()) break;  // cut off by the end: no text
    const char conversion = f[i++];
    // Other conversions take no value and print nothing: "%s" vanishes, and the next %d still gets
    // the next value.
    if (conversion != 'd' && conversion != 'i') continue;
    const std::int32_t value = next_value < values.size() ? values[next_value] : 0;
    ++next_value;
    out += format_integer(c, value);
  }
  return out;
}

std::string format_lap_time(const Ini& menu_ini, std::int32_t t) {
  const std::string format = menu_ini.get_string("FORMAT", "TIME", "%d:%.2d:%.2d");
  // 65070 ms gives 1, 5 and 7, which the default template prints as "1:05:07".
  const std::int32_t values[3] = {t / 60000, (t / 1000) % 60, (t / 10) % 100};
  return format_int_template(format, values);
}

std::pair<std::string, std::string> best_time_texts(const Ini& user_ini, const Ini& menu_ini, std::int32_t track) {
  auto record = lookup_high_score(user_ini, menu_ini, track);
  if (!record) return {};
  return {format_lap_time(menu_ini, record->time_ms), record->name};
}

std::int32_t lap_time_ms(float seconds) {
  // Rounding adds half then truncates, so 12.3456 s gives 12346 ms.
  const float ms = std::trunc(seconds * 1000.0f + 0.5f);
  if (std::isnan(ms)) return 0;
  // 2^31 is exact in float. Laps at or above it become kNoTime, which never beats anything.
  if (ms >= 2147483648.0f) return kNoTime;
  if (ms <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(ms);
}

std::optional<std::int32_t> record_high_score(Ini& user_ini, const std::string& user_ini_path, SaveNotices& notices,
                                              const Ini& menu_ini, std::int32_t track, const RaceResult& result,
                                              std::string_view holder) {
  if (!result.finished) return std::nullopt;
  const auto record = lookup_high_score(user_ini, menu_ini, track);
  // Every lap is compared, starting from the record or kNoTime. An empty lap list changes nothing,
  // so better stays false.
  std::int32_t best = record ? record->time_ms : kNoTime;
  for (float lap : result.lap_times) best = std::min(best, lap_time_ms(lap));
  const bool better = record ? best < record->time_ms : best < kNoTime;
  // A lap of 0 or below makes the minimum non-positive, and then nothing is stored.
  if (best <= 0 || !better) return std::nullopt;
  user_ini.set_int(kSection, std::to_string(track), best);
  // The time is the holder's from now on, also when the name dialog never
  // gets its OK.
  user_ini.set(kSection, name_key(track), one_line_value(holder));
  (void)save_user_ini(notices, user_ini, user_ini_path);
  return best;
}

bool store_high_score_name(Ini& user_ini, const std::string& user_ini_path, SaveNotices& notices, std::int32_t track,
                           std::string_view typed) {
  // Only spaces are trimmed, so "Ann  " is stored as "Ann".
  const std::string name = trim_trailing_spaces(typed);
  if (name.empty()) return false;
  user_ini.set(kSection, name_key(track), one_line_value(name));
  (void)save_user_ini(notices, user_ini, user_ini_path);
  return true;
}

std::string one_line_value(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only bytes below 0x20 are replaced; bytes of 0x80 and above stay, as unsigned values.
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  return out;
}

std::string trim_trailing_spaces(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return std::string(text.substr(0, end));
}

}  // namespace torvane
