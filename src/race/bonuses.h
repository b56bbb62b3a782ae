#pragma once
// The race's money and road-side bonuses: checkpoints that extend the time
// limit, speed cameras that photograph and fine a speeding player, the bonus
// for knocking a camera's pole over and the power-ups on the road.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mesh.h"
#include "engine/texture.h"
#include "race/sound_hooks.h"

namespace torvane {

struct Stage;
struct RaceState;
struct RoadChunk;
struct CarState;
struct LooseObjects;
struct LanguageTexts;
struct PoliceConfig;

inline constexpr std::int32_t kMaxMoney = 999999;
inline constexpr float kMaxTurboCharge = 100.0f;

// Money kept within 0..999999.
std::int32_t clamp_money(std::int64_t money);

struct PowerUpKind {
  std::string_view prefix;
  std::string_view sound;
  std::int32_t text = 0;   // index into the HUD's language texts
  float reappear = -1.0f;  // seconds after it was taken; negative: never
  std::int32_t money = 0;
  float turbo = 0.0f;
  float repair = 0.0f;
};

extern const std::array<PowerUpKind, 10> kPowerUpKinds;

// The first kind whose prefix equals the name's first characters ignoring
// ASCII case; null when none does.
const PowerUpKind* power_up_kind(std::string_view object_name);

struct PowerUp {
  std::size_t object = 0;  // index into the stage's placed objects
  SharedMesh mesh;
  std::uint32_t texture = 0;
  float radius = 10.0f;
  std::int32_t state = 0;  // 0 available, 1 taken (for 3 s), 2 gone
  float taken_at = 0.0f;
};

struct SpeedCamera {
  std::size_t object = 0;  // index into the stage's placed objects
  bool flashed = false;    // photographed, not yet 400 away again
  bool bonus = false;      // the pole's bonus is spent
};

// One power-up per placed object of kind 25, in stage order.
std::vector<PowerUp> make_power_ups(const Stage& stage, MeshCache& meshes, TextureCache& textures);
// One speed camera per placed object of kind 7, in stage order.
std::vector<SpeedCamera> collect_speed_cameras(const Stage& stage);

// The race's state of the bonuses (money, turbo charge, time limit and the
// rivals' stop time are the race's own values).
struct BonusState {
  std::vector<SpeedCamera> speed_cameras;
  std::vector<PowerUp> power_ups;
  float checkpoint_allowance = 0.0f;  // seconds a checkpoint adds; 0: none
  std::int32_t checkpoint_chunk = -1;  // the road chunk whose checkpoints fired last
  std::string message;                 // shown by the HUD while message_time > 0
  float message_time = 0.0f;
  float fine_time = 0.0f;  // the speed-camera fine shows while above 0
  std::int32_t flash_frames = 0;
  float invincible_time = 0.0f;  // the player's car takes no damage
  float wide_view_time = 0.0f;   // wide view and free turbo
};

// What the speed cameras need of the police; no configuration: no car is
// called.
struct PoliceCall {
  const PoliceConfig* config = nullptr;
  std::uint32_t* random = nullptr;
};

// The speed cameras for one frame, while the player (cars[0]) races.
void update_speed_cameras(RaceState& race, const LooseObjects* loose, const LanguageTexts& texts, PoliceCall police,
                          const PlaySound& play);

// The checkpoints of a road chunk the player's car has entered: each of its
// type words that is 45 adds the allowance to the time limit.
void checkpoint_chunk(RaceState& race, const RoadChunk& chunk, const PlaySound& play);
// Fires the checkpoints when the racing player has entered another chunk.
void update_checkpoints(RaceState& race, const PlaySound& play);

// Stop and invincibility timers, once per frame before the power-ups;
// `invincible_switch` keeps the player invincible.
void update_bonus_timers(RaceState& race, float dt, bool invincible_switch);

// The power-ups for one frame.
void update_power_ups(RaceState& race, const LanguageTexts& texts, const PlaySound& play);

}  // namespace torvane
