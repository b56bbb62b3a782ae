#pragma once
// The player's keys and the controls they give in a frame: keyboard, game
// controller, horn, turbo and the keys that act at once.

#include <array>
#include <cstdint>
#include <functional>

#include "game/car.h"
#include "platform/sys.h"
#include "race/bonuses.h"
#include "race/race_service.h"

namespace torvane {

struct Ini;
struct LanguageTexts;

// Windows virtual-key codes: throttle, brake, left, right, turbo, handbrake, horn.
using PlayerKeys = std::array<std::int32_t, 7>;

// Each settings key of 1 or more, else game.ini [INPUT] UP, DOWN, LEFT,
// RIGHT, EXTRA1, EXTRA2, EXTRA3 (defaults 38, 40, 37, 39, 17, 18, 72).
PlayerKeys resolve_player_keys(const PlayerKeys& settings_keys, const Ini& game);

// Steering, throttle, brake and handbrake from the held keys.
CarControls keyboard_controls(const PlayerKeys& keys, const std::function<bool(std::int32_t)>& key_down);

// Controller deflections below this count as none.
inline constexpr float kControllerDeadZone = 0.08f;

// The settings' sensitivity when 0 or more, else game.ini [INPUT]
// SENSITIVITY (default 50), clamped to 0..100 (below 1 counts as 0).
std::int32_t resolve_sensitivity(std::int32_t settings_sensitivity, const Ini& game);
// The steering curve's exponent: 2 at sensitivity 0, 1.25 at 50, 0.5 at 100.
float steering_exponent(std::int32_t sensitivity);

// The keyboard's controls with the controller's added: the stronger
// steering wins, throttle and brake take the larger value, button 1 also
// works the handbrake. `horn` and `turbo` report the held horn and turbo
// (key or controller button).
struct HeldControls {
  CarControls car;
  bool horn = false;
  bool turbo = false;
};
HeldControls combine_controls(const CarControls& keyboard, bool horn_key, bool turbo_key,
                              const ControllerState& pad, float exponent);

// The player's input kept from frame to frame.
struct PlayerInput {
  std::int32_t control_type = 0;  // 0 keyboard only
  float exponent = 1.25f;
  std::uint32_t horn_voice = 0;
  std::uint32_t turbo_voice = 0;
  bool turbo_on = false;
  float turbo_accumulator = 0.0f;
};

// What one frame's input works with besides the held keys.
struct FrameInputContext {
  std::int32_t status = 0;       // the player's race status
  bool autopilot = false;
  bool fast_forward = false;     // the wide view of "pw_fastf" runs: free turbo
  float dt = 0.0f;
};

// One frame of the player's input: steering, pedals, horn and turbo. Uses
// turbo charge (10 units a second); returns the controls for this frame's
// steps (turbo = turbo on, hold never set).
CarControls player_frame_input(PlayerInput& input, const CarControls& keyboard, bool horn_key, bool turbo_key,
                               const ControllerState& pad, const FrameInputContext& ctx, float& turbo_charge,
                               RaceService& service);

// The turbo part alone: the accumulator, the charge and the turbo voice.
void update_turbo(PlayerInput& input, bool held, const FrameInputContext& ctx, float& turbo_charge,
                  RaceService& service);

// The hidden cheat: while Shift and Tab are held, T gives extra time and I
// switches invincibility.
inline constexpr std::int32_t kCheatHoldA = 16;  // Shift
inline constexpr std::int32_t kCheatHoldB = 9;   // Tab
enum class Cheat { None, ExtraTime, Invincibility };
Cheat cheat_for_key(std::int32_t key, const std::function<bool(std::int32_t)>& key_down);

// Extra time: only with a time limit, which becomes the player's race time
// + 100 s (text 44, "EXTRA TIJD", for 3 s). Invincibility: the switch flips
// (text 46, "INVINCIBLE", for 3 s when it turns on).
void apply_cheat(Cheat cheat, float race_time, BonusState& bonus, const LanguageTexts& texts);

}  // namespace torvane
