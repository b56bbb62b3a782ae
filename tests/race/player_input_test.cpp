/*
 * Checks how a player's keys and controller become car controls, and how the turbo, horn and
 * cheats react to them each frame. Sensitivity is resolved from the settings or from game.ini, and
 * it picks the steering curve's exponent. Keyboard and pad states go to combine_controls, and
 * player_frame_input wraps that together with the turbo and horn updates. update_turbo spends
 * charge and drives a looping sound voice through a RaceService. FakeSounds records which samples
 * start and at what volume, and hold_turbo drives update_turbo over many frames.
 */
#include "race/player_input.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "plix/inifile.h"
#include "game/language.h"
#include "support/ini_text.h"
#include "support/sound_probe.h"

namespace torvane {
namespace {

using test::ini_of;

// The horn and turbo loops in a probe, at effects volume 0.5.
struct FakeSounds {
  RaceService service;
  // Only the TURBO and TOETER samples are watched, so started() lists just those two loops.
  test::SoundProbe probe{service, {"TURBO", "TOETER"}};
  // With effects volume 0.5, the voice volumes below read as 0.5 times the loops' own 0.7.
  FakeSounds() { service.sound.effects_volume = 0.5f; }
  RaceService& sounds() { return service; }
  std::vector<std::string> started() const { return probe.started(); }
};

// A settings value of -1 defers to [INPUT] SENSITIVITY in game.ini, with 50 when that key is
// absent. Any other settings value wins over the ini. The result is clamped to 0..100, so 250
// gives 100 and -7 gives 0. The exponent falls linearly from 2.0 at 0 to 0.5 at 100, which gives
// 1.25 at 50.
TEST(PlayerInput, SensitivityFromSettingsOrGameIniClamped) {
  struct Case {
    std::int32_t settings;
    std::string ini;
    std::int32_t want;
  } cases[] = {
      {-1, "", 50},
      {-1, "[INPUT]\nSENSITIVITY=80\n", 80},
      {30, "[INPUT]\nSENSITIVITY=80\n", 30},
      {0, "", 0},
      {250, "", 100},
      {-1, "[INPUT]\nSENSITIVITY=-7\n", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_sensitivity(c.settings, ini_of(c.ini)), c.want) << c.settings << c.ini;
  EXPECT_FLOAT_EQ(steering_exponent(0), 2.0f);
  EXPECT_FLOAT_EQ(steering_exponent(50), 1.25f);
  EXPECT_FLOAT_EQ(steering_exponent(100), 0.5f);
}

// Each case holds a set of key codes. Turbo and horn alone leave every car field at rest. Left and
// right together cancel to 0. keyboard_controls never sets turbo or hold.
TEST(PlayerInput, EachKeyWorksItsOwnControl) {
  // Throttle, brake, left, right, turbo, handbrake, horn.
  const PlayerKeys keys = {101, 102, 103, 104, 105, 106, 107};
  struct Case {
    const char* name;
    std::set<std::int32_t> held;
    float steer;
    float throttle;
    float brake;
    bool handbrake;
  } cases[] = {
      {"none", {}, 0.0f, 0.0f, 0.0f, false},
      {"throttle", {101}, 0.0f, 1.0f, 0.0f, false},
      {"brake", {102}, 0.0f, 0.0f, 1.0f, false},
      {"left", {103}, -1.0f, 0.0f, 0.0f, false},
      {"right", {104}, 1.0f, 0.0f, 0.0f, false},
      {"turbo", {105}, 0.0f, 0.0f, 0.0f, false},
      {"handbrake", {106}, 0.0f, 0.0f, 0.0f, true},
      {"horn", {107}, 0.0f, 0.0f, 0.0f, false},
      {"left and right", {103, 104}, 0.0f, 0.0f, 0.0f, false},
      {"throttle and left", {101, 103}, -1.0f, 1.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    const CarControls got = keyboard_controls(keys, [&](std::int32_t k) { return c.held.count(k) != 0; });
    EXPECT_EQ(got.steer, c.steer) << c.name;
    EXPECT_EQ(got.throttle, c.throttle) << c.name;
    EXPECT_EQ(got.brake, c.brake) << c.name;
    EXPECT_EQ(got.handbrake, c.handbrake) << c.name;
    EXPECT_FALSE(got.turbo) << c.name;
    EXPECT_FALSE(got.hold) << c.name;
  }
}

// The pad's steer goes through the curve, so 0.5 with exponent 1.25 gives 0.42045, and the sign is
// kept. The result is then compared with the key's steer by magnitude, and a tie keeps the key. A
// pad value of 0.07 falls inside the dead zone and gives 0.
TEST(PlayerInput, ControllerSteeringCurveDeadZoneAndStrongerWins) {
  struct Case {
    float key_steer;
    float pad_steer;
    float want;
  } cases[] = {
      {0.0f, 0.5f, 0.42045f},   // 0.5^1.25 wins over no key
      {1.0f, 0.5f, 1.0f},       // a held key wins
      {0.0f, -0.5f, -0.42045f},
      {0.0f, 0.07f, 0.0f},      // dead zone
      {-1.0f, 1.0f, -1.0f},     // equal strength: the keyboard stays
  };
  for (const Case& c : cases) {
    CarControls key;
    key.steer = c.key_steer;
    ControllerState pad;
    pad.present = true;
    pad.steer = c.pad_steer;
    // 1.25 is steering_exponent(50), the curve for the default sensitivity.
    EXPECT_NEAR(combine_controls(key, false, false, pad, 1.25f).car.steer, c.want, 1e-4f) << c.pad_steer;
  }

  CarControls key;
  key.throttle = 0.0f;
  key.brake = 1.0f;
  // With the pad present, the throttle takes the pad's 0.6, while the brake stays at the key's
  // 1.0. Handbrake, horn and turbo all come from the pad here.
  ControllerState pad{0.0f, 0.6f, 0.2f, true, true, true, true};
  HeldControls held = combine_controls(key, false, false, pad, 1.25f);
  EXPECT_FLOAT_EQ(held.car.throttle, 0.6f);
  EXPECT_FLOAT_EQ(held.car.brake, 1.0f);
  EXPECT_TRUE(held.car.handbrake);
  EXPECT_TRUE(held.horn);
  EXPECT_TRUE(held.turbo);

  // Once the pad is marked absent, its values are ignored. The throttle drops back to the key's 0
  // and the turbo goes off.
  pad.present = false;
  held = combine_controls(key, false, false, pad, 1.25f);
  EXPECT_FLOAT_EQ(held.car.throttle, 0.0f);
  EXPECT_FALSE(held.turbo);
}

// control_type 0 ignores a present pad that has full steer and throttle. With type 1 the same pad
// steers fully right and does not set hold.
TEST(PlayerInput, KeyboardOnlyControlTypeIgnoresController) {
  PlayerInput input;
  input.control_type = 0;
  ControllerState pad{1.0f, 1.0f, 0.0f, false, false, false, true};
  FrameInputContext ctx{kStatusRacing, false, false, 0.01f};
  float charge = 50.0f;
  FakeSounds fake;
  CarControls c = player_frame_input(input, CarControls{}, false, false, pad, ctx, charge, fake.sounds());
  EXPECT_FLOAT_EQ(c.steer, 0.0f);
  EXPECT_FLOAT_EQ(c.throttle, 0.0f);
  input.control_type = 1;
  c = player_frame_input(input, CarControls{}, false, false, pad, ctx, charge, fake.sounds());
  EXPECT_FLOAT_EQ(c.steer, 1.0f);
  EXPECT_FALSE(c.hold);
}

// Holds the turbo for `seconds` in frames of `dt`; returns the seconds the turbo was on.
float hold_turbo(PlayerInput& input, float& charge, float seconds, float dt, FakeSounds& fake,
                 FrameInputContext ctx = {kStatusRacing, false, false, 0.0f}) {
  // The frame count is rounded, so 1.0 s at 0.02 s gives 50 frames. The time is summed only for
  // frames that end with the turbo on.
  ctx.dt = dt;
  float on = 0.0f;
  const int frames = static_cast<int>(seconds / dt + 0.5f);
  for (int i = 0; i < frames; ++i) {
    update_turbo(input, true, ctx, charge, fake.sounds());
    if (input.turbo_on) on += dt;
  }
  return on;
}

TEST(PlayerInput, TurboCostsTenUnitsASecondAndStopsWhenEmpty) {
  FakeSounds fake;
  PlayerInput input;
  float charge = 50.0f;
  hold_turbo(input, charge, 1.0f, 0.02f, fake);
  EXPECT_NEAR(charge, 40.0f, 1.0f);  // ten ticks, one more or less by rounding of the frame sum
  EXPECT_EQ(fake.started(), std::vector<std::string>{"TURBO"});
  // The loop sounds while the turbo is on.
  ASSERT_NE(fake.probe.voice(input.turbo_voice), nullptr);
  // Effects volume 0.5 times the loop's 0.7.
  EXPECT_FLOAT_EQ(fake.probe.voice(input.turbo_voice)->volume, 0.5f * 0.7f);

  input = PlayerInput{};
  charge = 3.5f;
  const float on = hold_turbo(input, charge, 1.0f, 0.01f, fake);
  EXPECT_NEAR(on, 0.3f, 0.02f);
  EXPECT_FALSE(input.turbo_on);
  EXPECT_FLOAT_EQ(charge, 0.5f);
  ASSERT_NE(fake.probe.voice(input.turbo_voice), nullptr);  // silent while the key stays held
  EXPECT_FLOAT_EQ(fake.probe.voice(input.turbo_voice)->volume, 0.0f);
}

// Each press lasts 0.05 s, which is shorter than one tick at ten ticks a second, and each release
// clears the held time. So no tick is ever reached: no charge is spent and no sound starts.
TEST(PlayerInput, TurboTapShorterThanATickNeverStarts) {
  FakeSounds fake;
  PlayerInput input;
  float charge = 50.0f;
  FrameInputContext ctx{kStatusRacing, false, false, 0.05f};
  for (int i = 0; i < 10; ++i) {
    update_turbo(input, true, ctx, charge, fake.sounds());   // 0.05 s held
    update_turbo(input, false, ctx, charge, fake.sounds());  // released: the accumulator clears
    EXPECT_FALSE(input.turbo_on);
  }
  EXPECT_FLOAT_EQ(charge, 50.0f);
  EXPECT_TRUE(fake.started().empty());
}

// A Finished status stops a running turbo and releases its voice. Holding the key under autopilot
// gives no turbo time. With both the autopilot and fast-forward flags set, the turbo runs with no
// key held and an empty charge, and the charge stays at 0.
TEST(PlayerInput, TurboOffOutsideRacingAndWithAutopilotButFreeWithFastForward) {
  FakeSounds fake;
  PlayerInput input;
  float charge = 50.0f;
  hold_turbo(input, charge, 0.5f, 0.01f, fake);
  ASSERT_TRUE(input.turbo_on);
  const std::uint32_t voice = input.turbo_voice;
  ASSERT_NE(voice, 0u);

  FrameInputContext finished{kStatusFinished, false, false, 0.01f};
  update_turbo(input, true, finished, charge, fake.sounds());
  EXPECT_FALSE(input.turbo_on);
  EXPECT_EQ(input.turbo_voice, 0u);
  EXPECT_EQ(fake.probe.voice(voice), nullptr);

  FrameInputContext autopilot{kStatusRacing, true, false, 0.01f};
  EXPECT_EQ(hold_turbo(input, charge, 0.5f, 0.01f, fake, autopilot), 0.0f);

  // The fast-forward power-up needs no key and no charge.
  charge = 0.0f;
  FrameInputContext ff{kStatusRacing, true, true, 0.01f};
  for (int i = 0; i < 30; ++i) update_turbo(input, false, ff, charge, fake.sounds());
  EXPECT_TRUE(input.turbo_on);
  EXPECT_FLOAT_EQ(charge, 0.0f);
}

// With sound off the turbo still runs, and no voice id is ever stored.
TEST(PlayerInput, TurboWorksWithoutSound) {
  FakeSounds fake;
  fake.service.sound.on = false;
  PlayerInput input;
  float charge = 50.0f;
  EXPECT_GT(hold_turbo(input, charge, 0.5f, 0.01f, fake), 0.3f);
  EXPECT_EQ(input.turbo_voice, 0u);
}

// Pressing the horn during the countdown starts nothing. In racing it starts one looping TOETER
// voice at 0.5 times 0.7, and holding it in later frames starts no second voice. Releasing it
// frees the voice and clears horn_voice, and the mixer's first slot is left at volume 0.
TEST(PlayerInput, HornStartsOnlyAfterCountdownAndStopsOnRelease) {
  FakeSounds fake;
  PlayerInput input;
  float charge = 0.0f;
  const ControllerState none;
  FrameInputContext countdown{kStatusCountdown, false, false, 0.01f};
  player_frame_input(input, CarControls{}, true, false, none, countdown, charge, fake.sounds());
  EXPECT_TRUE(fake.started().empty());

  FrameInputContext racing{kStatusRacing, false, false, 0.01f};
  player_frame_input(input, CarControls{}, true, false, none, racing, charge, fake.sounds());
  ASSERT_EQ(fake.started(), std::vector<std::string>{"TOETER"});
  const std::uint32_t voice = input.horn_voice;
  ASSERT_NE(fake.probe.voice(voice), nullptr);
  EXPECT_TRUE(fake.probe.voice(voice)->looping);
  EXPECT_FLOAT_EQ(fake.probe.voice(voice)->volume, 0.5f * 0.7f);

  player_frame_input(input, CarControls{}, true, false, none, racing, charge, fake.sounds());
  EXPECT_EQ(fake.started().size(), 1u);  // one voice while held

  player_frame_input(input, CarControls{}, false, false, none, racing, charge, fake.sounds());
  EXPECT_EQ(input.horn_voice, 0u);
  EXPECT_EQ(fake.probe.voice(voice), nullptr);
  EXPECT_FLOAT_EQ(fake.probe.mixer.voices[0].volume, 0.0f);
}

// A cheat letter works only while both kCheatHoldA and kCheatHoldB are down, and unknown letters
// give None. ExtraTime does nothing while time_limit is 0; with a limit of 60 and 42 passed in, it
// yields 142 and shows "EXTRA TIJD" for 3 s. Invincibility toggles. Turning it off shows no
// message, so message_time stays 0.
TEST(PlayerInput, CheatNeedsBothHeldKeysAndGivesTimeOrInvincibility) {
  std::set<std::int32_t> held;
  auto key_down = [&](std::int32_t k) { return held.count(k) > 0; };
  EXPECT_EQ(cheat_for_key('t', key_down), Cheat::None);
  held = {kCheatHoldA};
  EXPECT_EQ(cheat_for_key('t', key_down), Cheat::None);
  held = {kCheatHoldA, kCheatHoldB};
  EXPECT_EQ(cheat_for_key('T', key_down), Cheat::ExtraTime);
  EXPECT_EQ(cheat_for_key('i', key_down), Cheat::Invincibility);
  EXPECT_EQ(cheat_for_key('x', key_down), Cheat::None);

  LanguageTexts texts;
  BonusState bonus;
  apply_cheat(Cheat::ExtraTime, 42.0f, bonus, texts);  // no time limit: nothing
  EXPECT_FLOAT_EQ(bonus.time_limit, 0.0f);
  EXPECT_FLOAT_EQ(bonus.message_time, 0.0f);
  bonus.time_limit = 60.0f;
  apply_cheat(Cheat::ExtraTime, 42.0f, bonus, texts);
  EXPECT_FLOAT_EQ(bonus.time_limit, 142.0f);
  EXPECT_EQ(bonus.message, "EXTRA TIJD");
  EXPECT_FLOAT_EQ(bonus.message_time, 3.0f);

  bonus.message_time = 0.0f;
  apply_cheat(Cheat::Invincibility, 42.0f, bonus, texts);
  EXPECT_TRUE(bonus.invincible);
  EXPECT_EQ(bonus.message, "INVINCIBLE");
  EXPECT_FLOAT_EQ(bonus.message_time, 3.0f);
  bonus.message_time = 0.0f;
  apply_cheat(Cheat::Invincibility, 42.0f, bonus, texts);
  EXPECT_FALSE(bonus.invincible);
  EXPECT_FLOAT_EQ(bonus.message_time, 0.0f);
}

}  // namespace
}  // namespace torvane
