// The "cops.ini" and "intel.ini" readers on arbitrary bytes, and tactics
// stepped with what they read.
#include <cstdint>
#include <vector>

#include "game/police.h"
#include "plix/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::Ini ini;
  ini.parse(std::vector<std::uint8_t>(data, data + size));
  torvane::PoliceConfig config;
  config.read_cops(ini, 3);
  config.read_intel(ini, 2);
  // Tactics stay within kMaxCopTactics, and every index an allowed list holds must name an
  // existing, non-empty tactic.
  if (config.tactics.size() > static_cast<std::size_t>(torvane::kMaxCopTactics)) __builtin_trap();
  for (const auto& [name, list] : config.allowed_tactics) {
    for (std::int32_t i : list) {
      if (i < 0 || static_cast<std::size_t>(i) >= config.tactics.size() || config.tactics[i].empty()) __builtin_trap();
    }
  }
  std::uint32_t seed = 777;
  torvane::CopTactic state;
  // The allowed list for "police" both starts the tactic state and goes into every step.
  auto allowed = config.tactics_for_car("police");
  torvane::cop_tactic_start(state, config.tactics, allowed, seed);
  // 300 steps of 0.05 each; no step may return a value above kTacticHandbrake.
  for (int i = 0; i < 300; ++i) {
    if (torvane::cop_tactic_step(state, config, allowed, 0.05f, seed) > torvane::kTacticHandbrake) __builtin_trap();
  }
  return 0;
}
