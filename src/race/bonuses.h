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
#include "race/race_camera.h"
#include "race/race_service.h"

namespace torvane {

struct Stage;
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

// The race's money, time limit and road-side bonuses.
struct BonusState {
  std::int32_t money = 0;      // 0..999999
  float turbo_charge = 0.0f;   // 0..100
  float time_limit = 0.0f;     // race-time limit in seconds, 0 for none
  std::int32_t last_ticked_second = -1;  // the time tick last sounded
  float checkpoint_allowance = 0.0f;     // seconds a checkpoint adds; 0: none
  std::vector<SpeedCamera> speed_cameras;
  std::vector<PowerUp> power_ups;
  std::string message;  // shown by the HUD while message_time > 0
  float message_time = 0.0f;
  float fine_time = 0.0f;  // the speed-camera fine shows while above 0
  std::int32_t flash_frames = 0;
  float stop_time = 0.0f;           // the rivals stand still while above 0
  float invincibility_time = 0.0f;  // the player's car takes no damage while above 0
  bool invincible = false;          // the cheat's switch: keeps the time at 0.5 s or more

  // A short message for 3 s.
  void show(std::string text);
};

// What the speed cameras need of the police; no configuration: no car is
// called.
struct PoliceCall {
  const PoliceConfig* config = nullptr;
  std::uint32_t* random = nullptr;
};

// What the bonuses read and change of the rest of the race each frame.
struct BonusFrame {
  std::vector<CarState>* cars = nullptr;  // the player first; the police among them
  const Stage* stage = nullptr;
  const LooseObjects* loose = nullptr;  // the speed cameras' poles
  const LanguageTexts* texts = nullptr;
  float clock = 0.0f;
  bool trace = false;   // QX_TRACE: a line for each power-up taken
  PoliceCall police;    // a photo calls the nearest waiting police car
  RaceCamera* camera = nullptr;  // "pw_fastf" widens its view
};

// The speed cameras for one frame, while the player races.
void update_speed_cameras(BonusState& bonus, const BonusFrame& frame, RaceService& service);

// The checkpoints of a road chunk the player's car has entered: each of its
// type words that is 45 adds the allowance to the time limit.
void checkpoint_chunk(BonusState& bonus, const RoadChunk& chunk, RaceService& service);

// The message and fine display timers, once per frame with the effects.
void update_display_timers(BonusState& bonus, float dt);

// Stop and invincibility timers, once per frame before the power-ups.
void update_bonus_timers(BonusState& bonus, float dt);

// The power-ups for one frame.
void update_power_ups(BonusState& bonus, const BonusFrame& frame, RaceService& service);

}  // namespace torvane
