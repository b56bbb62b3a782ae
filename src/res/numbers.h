#pragma once
// Small number helpers every layer shares: saturating integer conversions
// and the game's random step.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace torvane {

// 64-bit values saturated to the i32 range.
inline constexpr std::int32_t clamp_to_i32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// f64 to i32, truncating toward zero and saturating; NaN gives 0.
inline std::int32_t truncate_to_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// A colour or sample value held to 0..255.
inline constexpr std::uint8_t clamp_byte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// The game's random step, x = x x 1103515245 + 12345 with 32-bit wrap;
// returns the new state. Each user takes its own bits of it.
inline constexpr std::uint32_t random_step(std::uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return state;
}

}  // namespace torvane
