#pragma once
// How the race's scenery, effects and bonuses reach the race sound: one-shot
// samples by name, and looped voices that a caller steers itself.

#include <cstdint>
#include <functional>
#include <string_view>

namespace torvane {

// Plays a sample of the race sound once at volume 1.
using PlaySound = std::function<void(std::string_view)>;

struct LoopSounds {
  // Starts a silent loop of the sample; its voice, 0 when nothing plays.
  std::function<std::uint32_t(std::string_view)> start;
  // Sets a voice's volume (pitch 1, pan 0); voice 0 is ignored.
  std::function<void(std::uint32_t, float)> set_volume;
  std::function<void(std::uint32_t)> stop;
  float effects_volume = 1.0f;
};

}  // namespace torvane
