// The car configuration readers on arbitrary "CAR_CFG.INI" and "VDYNS.DAT"
// contents: the input is split at the first zero byte into the INI text and
// the dynamics records; the first bytes also pick tuning levels. Every car
// that loads drives a few steps on a walled floor and must stay finite.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/collision.h"
#include "game/car.h"
#include "plix/inifile.h"

namespace {

// One chunk: a floor 400 units square at y 0 and a wall across it.
const torvane::CollisionWorld& test_world() {
  static const torvane::CollisionWorld world = [] {
    torvane::CollisionWorld w;
    w.chunks.resize(1);
    w.add_triangle(0, {-200, 0, -200}, {200, 0, -200}, {200, 0, 200}, 0, 0);
    w.add_triangle(0, {-200, 0, -200}, {200, 0, 200}, {-200, 0, 200}, 1, 0);
    w.add_triangle(0, {200, -10, 60}, {-200, -10, 60}, {-200, 40, 60}, 1, 0);
    return w;
  }();
  return world;
}

bool finite_motion(const torvane::CarState& c) {
  for (float v : {c.position.x, c.position.y, c.position.z, c.velocity.x, c.velocity.y, c.velocity.z, c.heading,
                  c.yaw_rate, c.steer_angle, c.rpm, c.wheel_spin, c.wall_impact, c.ground_normal.x, c.ground_normal.y,
                  c.ground_normal.z}) {
    if (!std::isfinite(v)) return false;
  }
  return c.gear >= 1 && c.gear <= c.config.gear_count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* split = std::find(data, data + size, std::uint8_t{0});
  std::vector<std::uint8_t> text(data, split);
  torvane::Bytes vdyns(split == data + size ? split : split + 1, data + size);
  torvane::Ini cfg;
  cfg.parse(text);

  auto level = [&](std::size_t i) {
    return size > i ? static_cast<std::int32_t>(static_cast<std::int8_t>(data[i])) : 0;
  };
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

    torvane::CarState car;
    car.config = config;
    car_place_at(car, test_world(), {0.0f, 0.0f, 0.0f}, 0.0f);
    for (int step = 0; step < 60; ++step) {
      torvane::CarControls controls{.steer = step < 30 ? 1.0f : -1.0f, .throttle = 1.0f, .turbo = step > 40};
      car_step(car, test_world(), controls, 0.01f);
      if (!finite_motion(car)) __builtin_trap();
    }
  }
  return 0;
}
