#include "race/player_input.h"

#include "plix/inifile.h"

namespace torvane {

PlayerKeys resolve_player_keys(const PlayerKeys& settings_keys, const Ini& game) {
  static constexpr const char* kNames[7] = {"UP", "DOWN", "LEFT", "RIGHT", "EXTRA1", "EXTRA2", "EXTRA3"};
  static constexpr PlayerKeys kDefaults = {38, 40, 37, 39, 17, 18, 72};
  PlayerKeys keys{};
  for (std::size_t i = 0; i < keys.size(); ++i)
    keys[i] = settings_keys[i] >= 1 ? settings_keys[i] : game.get_int("INPUT", kNames[i], kDefaults[i]);
  return keys;
}

CarControls keyboard_controls(const PlayerKeys& keys, const std::function<bool(std::int32_t)>& key_down) {
  CarControls c;
  c.steer = (key_down(keys[3]) ? 1.0f : 0.0f) - (key_down(keys[2]) ? 1.0f : 0.0f);
  c.throttle = key_down(keys[0]) ? 1.0f : 0.0f;
  c.brake = key_down(keys[1]) ? 1.0f : 0.0f;
  c.handbrake = key_down(keys[5]);
  return c;
}

}  // namespace torvane
