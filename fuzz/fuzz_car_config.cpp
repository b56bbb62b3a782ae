// The car configuration readers on arbitrary "CAR_CFG.INI" and "VDYNS.DAT"
// contents: the input is split at the first zero byte into the INI text and
// the dynamics records; the first bytes also pick tuning levels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "game/car.h"
#include "plix/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* split = std::find(data, data + size, std::uint8_t{0});
  std::vector<std::uint8_t> text(data, split);
  torvane::Bytes vdyns(split == data + size ? split : split + 1, data + size);
  torvane::Ini cfg;
  cfg.parse(text);

  auto level = [&](std::size_t i) { return size > i ? static_cast<std::int32_t>(static_cast<std::int8_t>(data[i])) : 0; };
  (void)torvane::car_cfg_find(cfg, "league0", "car");
  (void)torvane::car_cfg_find(cfg, "traffic", "COP0");
  for (std::int32_t index = 0; index < 4; ++index) {
    torvane::CarConfig config;
    if (!config.read_car_line(cfg, "league0", index).empty()) continue;
    if (!config.read_dynamics(vdyns, level(0), level(1), level(2), level(3)).empty()) continue;
    bool sane = std::isfinite(config.mass) && config.mass > 0 && std::isfinite(config.top_speed) &&
                config.top_speed > 0 && std::isfinite(config.grip) && config.grip > 0 &&
                std::isfinite(config.tyre_stiffness) && config.gear_count >= 1 && config.gear_count <= 6 &&
                config.gear_ratios[static_cast<std::size_t>(config.gear_count - 1)] > 0;
    for (float v : config.wheel_positions) sane = sane && std::isfinite(v);
    if (!sane) __builtin_trap();
  }
  return 0;
}
