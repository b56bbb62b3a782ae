// The race's INI readers on one arbitrary document: "damage.ini", the
// drawing, effects and dashboard settings, the portraits and the player's
// keys of "game.ini", and the rivals' "opponent.ini", "intel.ini" and
// "behavior.ini".
#include <cmath>
#include <cstdint>
#include <vector>

#include "plix/inifile.h"
#include "race/damage.h"
#include "race/effects.h"
#include "race/hud.h"
#include "race/loading.h"
#include "race/player_input.h"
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

  // The player's keys: a key the settings give (1 or more) stays, the others
  // come from [INPUT]. The sensitivity stays within 0..100 and the steering
  // it gives a controller within -1..1.
  const torvane::PlayerKeys settings{0, 65, -3, 0, 1, 0, 200};
  const torvane::PlayerKeys keys = torvane::resolve_player_keys(settings, ini);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (settings[i] >= 1 && keys[i] != settings[i]) __builtin_trap();
  }
  for (std::int32_t setting : {-1, 0, 37, 100, 250}) {
    const std::int32_t sensitivity = torvane::resolve_sensitivity(setting, ini);
    if (sensitivity < 0 || sensitivity > 100) __builtin_trap();
    const float exponent = torvane::steering_exponent(sensitivity);
    for (float steer : {-1.0f, -0.5f, 0.07f, 0.3f, 1.0f}) {
      const torvane::ControllerState pad{.steer = steer, .present = true};
      const float s = torvane::combine_controls({}, false, false, pad, exponent).car.steer;
      if (!(std::fabs(s) <= 1.0f)) __builtin_trap();
    }
  }
  return 0;
}
