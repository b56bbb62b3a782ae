#pragma once
// The player's keys and the controls they give in a frame.

#include <array>
#include <cstdint>
#include <functional>

#include "game/car.h"

namespace torvane {

struct Ini;

// Windows virtual-key codes: throttle, brake, left, right, turbo, handbrake, horn.
using PlayerKeys = std::array<std::int32_t, 7>;

// Each settings key of 1 or more, else game.ini [INPUT] UP, DOWN, LEFT,
// RIGHT, EXTRA1, EXTRA2, EXTRA3 (defaults 38, 40, 37, 39, 17, 18, 72).
PlayerKeys resolve_player_keys(const PlayerKeys& settings_keys, const Ini& game);

// Steering, throttle, brake and handbrake from the held keys.
CarControls keyboard_controls(const PlayerKeys& keys, const std::function<bool(std::int32_t)>& key_down);

}  // namespace torvane
