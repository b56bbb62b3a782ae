// The menu's templates in an arbitrary "menu.ini": the [FORMAT] TIME
// template of the best lap times, and the texts of [MENUSTRINGS] that a name
// or number fills (the delete question, the key warning, the price and the
// qualifying place), wrapped and drawn as their labels are.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "menu/highscores.h"
#include "menu/players.h"
#include "menu/screens.h"
#include "menu_text_checks.h"
#include "plix/inifile.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the C library's printf fills the template as the menu's time
// formatter must: plain text, "%%" and at most three conversions "d" or "i"
// with the flags " ", "+", "-", "0" (not "#") and widths and precisions of
// at most 64, no length modifiers.
bool printf_alike(std::string_view f) {
  int conversions = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '\0') return false;
    if (f[i] != '%') continue;
    if (++i < f.size() && f[i] == '%') continue;
    while (i < f.size() && (f[i] == ' ' || f[i] == '+' || f[i] == '-' || f[i] == '0')) ++i;
    for (int part = 0; part < 2; ++part) {
      std::size_t n = 0;
      for (; i < f.size() && is_digit(f[i]); ++i) {
        n = n * 10 + static_cast<std::size_t>(f[i] - '0');
        if (n > 64) return false;
      }
      if (part == 0 && i < f.size() && f[i] == '.') ++i;
      else break;
    }
    if (i >= f.size() || (f[i] != 'd' && f[i] != 'i') || ++conversions > 3) return false;
  }
  return true;
}

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-nonliteral"
std::string c_printf(const std::string& format, const std::int32_t (&v)[3]) {
  std::vector<char> out(format.size() + 3 * 80 + 1);
  const int n = std::snprintf(out.data(), out.size(), format.c_str(), v[0], v[1], v[2]);
  if (n < 0 || static_cast<std::size_t>(n) >= out.size()) __builtin_trap();
  return std::string(out.data(), static_cast<std::size_t>(n));
}
#pragma clang diagnostic pop

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::Ini menu_ini;
  menu_ini.parse(std::vector<std::uint8_t>(data, data + size));
  std::vector<std::string> texts;

  // The time formatter: what printf gives wherever printf is defined alike,
  // and never more than a bounded text per template character.
  const std::string time = menu_ini.get_string("FORMAT", "TIME", "%d:%.2d:%.2d");
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  static constexpr std::int32_t kValues[][3] = {{1, 5, 30}, {0, 0, 0}, {-7, 123456, kMin}, {kMax, -1, 42}};
  for (const auto& v : kValues) {
    const std::string text = torvane::format_int_template(time, v);
    if (text.size() > 33 * time.size()) __builtin_trap();
    if (printf_alike(time) && text != c_printf(time, v)) __builtin_trap();
  }
  texts.push_back(torvane::format_lap_time(menu_ini, 65300));

  // The templates filled with a name or a number.
  const auto menu_string = [&](const char* key, const char* def) {
    return menu_ini.get_string("MENUSTRINGS", key, def);
  };
  texts.push_back(torvane::delete_question_text(menu_string("4", "%s?"), "Kim %s@"));
  texts.push_back(torvane::delete_question_text(menu_string("6", "%s"), "Ctrl"));
  texts.push_back(torvane::fill_template(menu_string("13", "%s"), "2500"));
  texts.push_back(torvane::fill_template(menu_string("14", ""), menu_ini.get_string("ordinalnumbers", "4", "")));

  const torvane::MenuFont& font = torvane::fuzz::small_menu_font();
  torvane::Canvas& canvas = torvane::fuzz::cleared_canvas(96, 64);
  for (const std::string& text : texts) {
    std::int32_t y = 0;
    for (const std::string& line : torvane::fuzz::checked_wrap(font, text, 13.0f, 80.0f)) {
      if (y < canvas.height) torvane::draw_text(canvas, font, 2, y, line, 13.0f, 0xFFFFFFu);
      y += 15;
    }
  }
  torvane::fuzz::check_alpha(canvas);
  return 0;
}
