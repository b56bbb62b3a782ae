#pragma once
// The menu's helper character on screen: the playback of its animations.

#include <cstdint>
#include <optional>
#include <string>

#include "res/image.h"
#include "winfiles/acs.h"

namespace torvane {

enum class AgentState : std::uint8_t { kHidden = 0, kShowing = 1, kIdle = 2, kHiding = 3 };

struct AgentPlayer {
  std::optional<std::string> animation;
  SharedAgentCharacter character;
  std::uint32_t frame = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  float frame_timer = 0;  // seconds left in the current frame
  float idle_timer = 0;   // seconds until the next idle animation
  float shown_time = 0;   // seconds since the character was shown
  std::int32_t last_image = -1;
  std::uint32_t seed = 12345;
  AgentState state = AgentState::kHidden;

  // Starts the animation of exactly that name at its first frame; without
  // such an animation nothing plays.
  void play(const std::string& name);
  // Advances the playback by dt seconds.
  void update(float dt);
  // The picture to draw at (x, y), or null.
  SharedImage current_image() const;
  // One step of the player's random numbers: a draw in 0..n-1.
  std::uint32_t draw(std::uint32_t n);
};

}  // namespace torvane
