// The race's INI readers on one arbitrary document: "damage.ini", the
// drawing, effects and dashboard settings, the portraits and the player's
// keys of "game.ini", and the rivals' "opponent.ini", "intel.ini" and
// "behavior.ini".
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "plix/inifile.h"
#include "race/damage.h"
#include "race/effects.h"
#include "race/hud.h"
#include "race/loading.h"
#include "race/player_input.h"
#include "race/racer_settings.h"
#include "res/text.h"

namespace {

std::string upper_case(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A [GFX OPTIONS] switch: on unless its key reads as 0.
bool switch_on(const torvane::Ini& ini, const char* key, std::int32_t def = 1) {
  return ini.get_int("GFX OPTIONS", key, def) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::Ini ini;
  ini.parse(std::vector<std::uint8_t>(data, data + size));

  // Every damage model is found by its key in any case and gives its
  // numbers; its levels are named in lower case.
  const torvane::DamageTable damage = torvane::read_damage_table(ini);
  if (damage.models.size() > ini.lines.size()) __builtin_trap();
  for (const auto& [key, model] : damage.models) {
    torvane::CarState car;
    car.config.damage_model = upper_case(key);
    torvane::apply_damage_model(car, damage);
    if (car.damage_level_names != model.level_names || car.damage_limits != model.draw_limits ||
        car.damage_flag != model.flag) {
      __builtin_trap();
    }
    for (const std::string& name : model.level_names) {
      if (name.empty() || name != torvane::to_ascii_lower(name)) __builtin_trap();
    }
  }
  std::size_t parts = 0;
  for (const auto& [group, defs] : damage.part_defs) parts += defs.size();
  if (parts > ini.lines.size()) __builtin_trap();

  // A switch is off only when its key reads as 0.
  torvane::Effects effects;
  effects.read_options(ini);
  if (effects.particles_on != switch_on(ini, "particles") || effects.clouds_on != switch_on(ini, "clouds") ||
      effects.skidmarks_on != switch_on(ini, "skidmarks") || effects.fade_skidmarks != switch_on(ini, "fade_skmarks")) {
    __builtin_trap();
  }
  // The dashboard the file asks for: a shown one goes off at the D key, and
  // one forbidden stays off.
  torvane::DashboardSettings dashboard = torvane::DashboardSettings::of(torvane::GfxOptions::read(ini));
  if (dashboard.forbidden != switch_on(ini, "disable_overlay", 0)) __builtin_trap();
  const bool shown = dashboard.shown();
  torvane::toggle_dashboard(dashboard);
  if ((shown && dashboard.shown()) || (dashboard.forbidden && dashboard.shown())) __builtin_trap();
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
  // A stage without a [Track {stage} Behaviors] section behaves by
  // [Default]; one naming a section takes each key it has from there. Cheat
  // is on unless its value reads as 0.
  for (std::int32_t stage : {0, 3}) {
    const torvane::Behaviour behaviour = torvane::Behaviour::read(ini, stage);
    const std::string track = "Track " + std::to_string(stage) + " Behaviors";
    const std::string named = ini.get_string(track, "Supercop0", "Default");
    const torvane::Behaviour defaults;
    auto expect = [&](const char* key, std::int32_t def) {
      return ini.get_int(named, key, ini.get_int("Default", key, def));
    };
    if (behaviour.front_visibility != expect("FrontVisibilityRange", defaults.front_visibility) ||
        behaviour.rear_visibility != expect("RearVisibilityRange", defaults.rear_visibility) ||
        behaviour.cheat_threshold != expect("CheatThreshHoldDistance", defaults.cheat_threshold) ||
        behaviour.cheat_replace != expect("CheatReplaceDistance", defaults.cheat_replace) ||
        behaviour.cheat != (expect("Cheat", defaults.cheat ? 1 : 0) != 0)) {
      __builtin_trap();
    }
  }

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
