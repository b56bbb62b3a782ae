/*
 * Turns the player's keys and game controller into one frame's car controls, and runs the horn and
 * turbo sound loops. resolve_player_keys and resolve_sensitivity settle the settings against
 * game.ini, and steering_exponent gives the curve that combine_controls applies to the
 * controller's steering. Each frame, player_frame_input merges keyboard and controller, starts,
 * sets and stops the horn loop, and hands the turbo to update_turbo, which spends charge in 0.1 s
 * ticks. The cheat keys work apart from this: cheat_for_key maps a pressed key to a Cheat, and
 * apply_cheat changes the BonusState.
 */
#include "race/player_input.h"

#include <algorithm>
#include <cmath>

#include "game/language.h"
#include "plix/inifile.h"

namespace torvane {

namespace {

constexpr float kTurboTick = 0.1f;
// Volume factor of the horn and turbo loops, times the effects volume.
constexpr float kLoopVolume = 0.7f;

bool is_letter(std::int32_t key, char lower) {
  // Matches the lowercase letter's code or its uppercase one, so 't' matches 116 and 84. This only
  // makes sense for 'a' to 'z'.
  return key == lower || key == lower - 'a' + 'A';
}

}  // namespace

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
  // Right minus left, so holding both keys gives 0.
  c.steer = (key_down(keys[3]) ? 1.0f : 0.0f) - (key_down(keys[2]) ? 1.0f : 0.0f);
  c.throttle = key_down(keys[0]) ? 1.0f : 0.0f;
  c.brake = key_down(keys[1]) ? 1.0f : 0.0f;
  // Only index 5 is read for the handbrake here. The turbo and horn keys reach player_frame_input
  // as separate flags.
  c.handbrake = key_down(keys[5]);
  return c;
}

std::int32_t resolve_sensitivity(std::int32_t settings_sensitivity, const Ini& game) {
  std::int32_t s = settings_sensitivity >= 0 ? settings_sensitivity : game.get_int("INPUT", "SENSITIVITY", 50);
  // Values of 0 or below give 0, and values above 100 give 100. A setting of -1 reads the ini
  // instead, and 150 becomes 100.
  if (s < 1) return 0;
  return std::min(s, 100);
}

float steering_exponent(std::int32_t sensitivity) {
  return 2.0f - 1.5f * static_cast<float>(sensitivity) / 100.0f;
}

HeldControls combine_controls(const CarControls& keyboard, bool horn_key, bool turbo_key,
                              const ControllerState& pad, float exponent) {
  HeldControls held{keyboard, horn_key, turbo_key};
  if (!pad.present) return held;
  // A NaN or infinite reading counts as centred.
  float c = std::isfinite(pad.steer) ? std::clamp(pad.steer, -1.0f, 1.0f) : 0.0f;
  if (std::fabs(c) < kControllerDeadZone) c = 0.0f;
  // The power keeps the sign. At exponent 2, -0.5 becomes -0.25. Below exponent 1, small
  // deflections grow: 0.5 at exponent 0.5 gives about 0.71.
  const float curve = std::copysign(std::pow(std::fabs(c), exponent), c);
  // On a tie the keyboard's steering stays. A full key press of ±1 is never beaten, since the
  // curve is at most 1 in size.
  if (std::fabs(curve) > std::fabs(held.car.steer)) held.car.steer = curve;
  held.car.throttle = std::max(held.car.throttle, pad.throttle);
  held.car.brake = std::max(held.car.brake, pad.brake);
  held.car.handbrake = held.car.handbrake || pad.handbrake;
  held.horn = held.horn || pad.horn;
  held.turbo = held.turbo || pad.turbo;
  return held;
}

void update_turbo(PlayerInput& input, bool held, const FrameInputContext& ctx, float& turbo_charge,
                  RaceService& service) {
  auto switch_off = [&] {
    service.stop(input.turbo_voice);
    input.turbo_accumulator = 0.0f;
    input.turbo_on = false;
  };
  // Outside racing the turbo is always off. Fast forward keeps it running even without the key and
  // even under autopilot.
  if (ctx.status != kStatusRacing || (!ctx.fast_forward && (ctx.autopilot || !held))) {
    switch_off();
    return;
  }
  input.turbo_accumulator += ctx.dt;
  // One tick for each 0.1 s, costing 1 unit of charge each. With dt 0.25 and an empty accumulator,
  // two ticks run and 0.05 s is left. When no tick runs in a frame, turbo_on keeps its value from
  // the last frame.
  while (input.turbo_accumulator >= kTurboTick) {
    input.turbo_on = true;
    input.turbo_accumulator -= kTurboTick;
    // In fast forward the ticks cost nothing, and the turbo stays on.
    if (ctx.fast_forward) continue;
    if (turbo_charge >= 1.0f)
      turbo_charge -= 1.0f;
    else
      input.turbo_on = false;
  }
  // A voice id of 0 means none. The loop starts once and is kept across frames until switch_off
  // stops it.
  if (input.turbo_on && input.turbo_voice == 0) input.turbo_voice = service.start_loop("TURBO");
  // The loop starts silent; it sounds as loud as the horn while the turbo
  // is on and falls silent when the charge runs out.
  service.set_volume(input.turbo_voice, (input.turbo_on ? 1.0f : 0.0f) * service.effects_volume() * kLoopVolume);
}

CarControls player_frame_input(PlayerInput& input, const CarControls& keyboard, bool horn_key, bool turbo_key,
                               const ControllerState& pad, const FrameInputContext& ctx, float& turbo_charge,
                               RaceService& service) {
  const ControllerState none;
  // With control_type 0, a default-built ControllerState replaces the controller's readings.
  HeldControls held = combine_controls(keyboard, horn_key, turbo_key, input.control_type != 0 ? pad : none,
                                       input.exponent);

  // No new horn loop starts during the countdown, but a running one is still updated below.
  if (held.horn && input.horn_voice == 0 && ctx.status != kStatusCountdown)
    input.horn_voice = service.start_loop("TOETER");
  if (input.horn_voice != 0) {
    service.set_volume(input.horn_voice, (held.horn ? 1.0f : 0.0f) * service.effects_volume() * kLoopVolume);
    // The volume follows the key in each frame; letting go sets it to 0 and stops the voice.
    if (!held.horn) service.stop(input.horn_voice);
  }

  update_turbo(input, held.turbo, ctx, turbo_charge, service);

  CarControls c = held.car;
  c.turbo = input.turbo_on;
  // Nothing on this path ever sets hold.
  c.hold = false;
  return c;
}

Cheat cheat_for_key(std::int32_t key, const std::function<bool(std::int32_t)>& key_down) {
  // Key 0 means no key this frame. Both Shift and Tab must be held.
  if (key == 0 || !key_down(kCheatHoldA) || !key_down(kCheatHoldB)) return Cheat::None;
  if (is_letter(key, 't')) return Cheat::ExtraTime;
  if (is_letter(key, 'i')) return Cheat::Invincibility;
  return Cheat::None;
}

void apply_cheat(Cheat cheat, float race_time, BonusState& bonus, const LanguageTexts& texts) {
  // Without a time limit (0 or below), extra time does nothing. The limit is set from the current
  // race time: a race time of 62 gives 162, even if the limit was 200.
  if (cheat == Cheat::ExtraTime && bonus.time_limit > 0.0f) {
    bonus.time_limit = race_time + 100.0f;
    bonus.show(texts.text(44, "EXTRA TIJD"));
  } else if (cheat == Cheat::Invincibility) {
    // Each press flips the switch. The text shows only when it turns on.
    bonus.invincible = !bonus.invincible;
    if (bonus.invincible) bonus.show(texts.text(46, "INVINCIBLE"));
  }
}

}  // namespace torvane
