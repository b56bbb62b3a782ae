// The race's INI readers on one arbitrary document: "damage.ini", the
// drawing, effects and dashboard settings and the portraits of "game.ini",
// and the rivals' "opponent.ini", "intel.ini" and "behavior.ini".
#include <cmath>
#include <cstdint>
#include <vector>

#include "plix/inifile.h"
#include "race/damage.h"
#include "race/effects.h"
#include "race/hud.h"
#include "race/loading.h"
#include "race/racer_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::Ini ini;
  ini.parse(std::vector<std::uint8_t>(data, data + size));

  (void)torvane::read_damage_table(ini);

  torvane::Effects effects;
  effects.read_options(ini);
  (void)torvane::DashboardSettings::of(torvane::GfxOptions::read(ini));
  // One portrait per key, up to the first missing one.
  if (torvane::read_portraits(ini).size() > ini.lines.size()) __builtin_trap();

  for (std::int32_t car = 0; car < 3; ++car) {
    for (std::int32_t difficulty = 0; difficulty < 3; ++difficulty) {
      const torvane::RivalTemper temper = torvane::read_rival_temper(ini, car, difficulty, car);
      if (!std::isfinite(temper.skill)) __builtin_trap();
    }
  }
  const torvane::CatchUp catch_up = torvane::CatchUp::read(ini);
  for (std::int64_t lead : {-1LL, 0LL, 16LL, 21LL, 41LL, 1LL << 40}) {
    for (std::int32_t difficulty = 0; difficulty < 2; ++difficulty) (void)catch_up.percent(difficulty, true, lead);
  }
  (void)torvane::Behaviour::read(ini, 0);
  (void)torvane::Behaviour::read(ini, 3);
  return 0;
}
