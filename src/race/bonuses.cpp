/*
 * The race's road-side bonuses are run here, once per frame, against a BonusState that keeps the
 * money, turbo, timers and the per-object camera and power-up state. make_power_ups and
 * collect_speed_cameras turn the stage's placed objects into those lists once, by index. The
 * update functions then read the rest of the race through a BonusFrame: the cars with the player
 * at index 0, the stage objects, the camera poles and the language texts. Speed cameras fine the
 * player and call the nearest waiting police car. Power-ups cycle from available to taken to gone
 * and, for most kinds, back to available.
 */
#include "race/bonuses.h"

#include <algorithm>
#include <cmath>

#include "game/language.h"
#include "game/loose_objects.h"
#include "game/police.h"
#include "game/car.h"
#include "game/track.h"
#include "res/output.h"
#include "res/text.h"

namespace torvane {

namespace {

// Placed-object kinds that collect_speed_cameras and make_power_ups pick out of the stage.
constexpr std::int32_t kObjectSpeedCamera = 7;
constexpr std::int32_t kObjectPowerUp = 25;
constexpr std::int32_t kCheckpointWord = 45;
constexpr float kMessageSeconds = 3.0f;

// The waiting police car nearest to the player within 3000 starts chasing.
// A path police car that is parked (hidden before its path starts or after
// it ended) or still on its path cannot chase and is not called.
void call_police(std::vector<CarState>& cars, PoliceCall police) {
  // Index 0 is the player and also means "none found", so the player's own car can never be
  // called.
  if (!police.config || !police.random || cars.empty()) return;
  const CarState& player = cars[0];
  std::size_t best = 0;
  // 3000 squared: only police strictly nearer than 3000 on the ground qualify, and on equal
  // distance the earlier car wins.
  float best_d2 = 9000000.0f;
  for (std::size_t i = 0; i < cars.size(); ++i) {
    if (cars[i].control_kind != kControlPoliceHolding || cars[i].parked || cars[i].on_path) continue;
    const float d2 = ground_distance2(cars[i].position, player.position);
    if (d2 < best_d2) {
      best_d2 = d2;
      best = i;
    }
  }
  if (best == 0) return;
  CarState& cop = cars[best];
  cop.control_kind = kControlPoliceChasing;
  cop.chase_time = 0.0f;
  cop.chase_target = 0;
  cop_tactic_start(cop.cop, police.config->tactics, police.config->tactics_for_car(cop.config.name), *police.random);
}

}  // namespace

// Columns are prefix, sound, text index, reappear seconds, money, turbo and repair. power_up_kind
// takes the first prefix that matches, so the order of rows decides between overlapping prefixes.
// The three point kinds have reappear -1, so they never come back.
const std::array<PowerUpKind, 10> kPowerUpKinds{{
    {"pw_1pts", "PW_1PT", 59, -1.0f, 100, 0.0f, 0.0f},
    {"pw_5pts", "PW_5PTS", 60, -1.0f, 500, 0.0f, 0.0f},
    {"pw_10pts", "PW_10PTS", 61, -1.0f, 1000, 0.0f, 0.0f},
    {"pw_turbs", "PW_TURBS", 64, 15.0f, 0, 10.0f, 0.0f},
    {"pw_turbb", "PW_TURBB", 65, 15.0f, 0, 50.0f, 0.0f},
    {"pw_reps", "PW_REPS", 62, 15.0f, 0, 0.0f, 100.0f},
    {"pw_repb", "PW_REPB", 63, 15.0f, 0, 0.0f, 300.0f},
    {"pw_stop", "PW_FREEZ", 56, 15.0f, 0, 0.0f, 0.0f},
    {"pw_godm", "PW_INV", 58, 5.0f, 0, 0.0f, 0.0f},
    {"pw_fastf", "PW_FAST", 57, 5.0f, 0, 0.0f, 0.0f},
}};

// The sum is clamped in 64 bits before narrowing. For example, 999950 + 100 = 1000050 gives
// 999999, and a fine of 50 on 20 gives 0.
std::int32_t clamp_money(std::int64_t money) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(money, 0, kMaxMoney));
}

// "PW_TURBS_03" matches "pw_turbs", because only the leading prefix.size() characters are
// compared.
const PowerUpKind* power_up_kind(std::string_view object_name) {
  for (const PowerUpKind& kind : kPowerUpKinds) {
    if (object_name.size() < kind.prefix.size()) continue;
    if (equals_ignore_ascii_case(object_name.substr(0, kind.prefix.size()), kind.prefix)) return &kind;
  }
  return nullptr;
}

// The mesh and texture come from the first frame of the stage animation named like the object. The
// pick-up radius is half the larger of the bounds' spans between indices 0 and 3 and between 2 and
// 5. Spans of 20 and 12 give 10. Without a mesh the radius stays at its default of 10.
std::vector<PowerUp> make_power_ups(const Stage& stage, MeshCache& meshes, TextureCache& textures) {
  std::vector<PowerUp> result;
  for (std::size_t i = 0; i < stage.objects.size(); ++i) {
    const TrackObject& object = stage.objects[i];
    if (object.kind != kObjectPowerUp) continue;
    PowerUp power_up;
    power_up.object = i;
    const StageAnim* anim = stage.find_anim(object.name);
    if (anim && !anim->frames.empty()) {
      power_up.mesh = meshes.get(anim->frames[0].mesh);
      power_up.texture = textures.get(anim->frames[0].texture);
    }
    if (power_up.mesh) {
      const auto& b = power_up.mesh->bounds;
      power_up.radius = std::max(b[3] - b[0], b[5] - b[2]) / 2.0f;
    }
    result.push_back(std::move(power_up));
  }
  return result;
}

std::vector<SpeedCamera> collect_speed_cameras(const Stage& stage) {
  std::vector<SpeedCamera> result;
  for (std::size_t i = 0; i < stage.objects.size(); ++i)
    if (stage.objects[i].kind == kObjectSpeedCamera) result.push_back({.object = i});
  return result;
}

// A new message replaces any message still showing and restarts the 3 s.
void BonusState::show(std::string text) {
  message = std::move(text);
  message_time = kMessageSeconds;
}

// Each camera has two parts, a pole bonus and a photo. A pole tilted over 45 degrees pays once and
// then stops the camera photographing. A photo is taken within 120 of the placed object at over 80
// km/h, and it is re-armed only once the player is 400 away again.
void update_speed_cameras(BonusState& bonus, const BonusFrame& frame, RaceService& service) {
  std::vector<CarState>& cars = *frame.cars;
  if (cars.empty() || cars[0].race_progress.status != kStatusRacing) return;
  const CarState& player = cars[0];
  const float speed = ground_kmh(player.velocity);

  for (SpeedCamera& camera : bonus.speed_cameras) {
    if (camera.object >= frame.stage->objects.size()) continue;
    const LooseObject* pole = nullptr;
    if (frame.loose) {
      auto it = frame.loose->by_placed_object.find(camera.object);
      if (it != frame.loose->by_placed_object.end() && it->second < frame.loose->objects.size())
        pole = &frame.loose->objects[it->second];
    }
    // The bonus is spent even when the pole falls more than 150 from the player (22500 = 150
    // squared), and in that case nothing is paid.
    if (pole && pole->tilt > 45.0f) {
      if (!camera.bonus) {
        camera.bonus = true;
        if (ground_distance2(pole->position, player.position) < 22500.0f) {
          bonus.money = clamp_money(static_cast<std::int64_t>(bonus.money) + 100);
          bonus.show(frame.texts->text(51, "FLITS BONUS  +100 EURO"));
        }
      }
      continue;
    }
    // Only a pole standing exactly upright again re-arms the pole bonus.
    if (pole && pole->tilt == 0.0f) camera.bonus = false;

    const float d2 = ground_distance2(frame.stage->objects[camera.object].position, player.position);
    if (d2 >= 14400.0f) {
      // Between 120 and 400 the flag is left alone, so one pass past a camera gives at most one
      // photo.
      if (d2 >= 160000.0f) camera.flashed = false;
      continue;
    }
    if (speed > 80.0f && !camera.flashed) {
      camera.flashed = true;
      service.play("PHOTO");
      bonus.flash_frames = 2;
      bonus.money = clamp_money(static_cast<std::int64_t>(bonus.money) - 50);
      bonus.fine_time = kMessageSeconds;
      call_police(cars, frame.police);
    }
  }
}

// Both type words are checked, so a chunk with both equal to 45 adds the allowance twice.
// last_ticked_second is reset so the time tick sounds again for the new limit.
void checkpoint_chunk(BonusState& bonus, const RoadChunk& chunk, RaceService& service) {
  for (std::int32_t word : {chunk.type1, chunk.type2}) {
    if (word != kCheckpointWord || bonus.checkpoint_allowance <= 0.0f) continue;
    bonus.time_limit += bonus.checkpoint_allowance;
    bonus.last_ticked_second = -1;
    service.play("CHECKPOINT");
  }
}

void update_display_timers(BonusState& bonus, float dt) {
  bonus.message_time = std::max(bonus.message_time - dt, 0.0f);
  bonus.fine_time = std::max(bonus.fine_time - dt, 0.0f);
}

void update_bonus_timers(BonusState& bonus, float dt) {
  bonus.stop_time = std::max(bonus.stop_time - dt, 0.0f);
  bonus.invincibility_time = std::max(bonus.invincibility_time - dt, bonus.invincible ? 0.5f : 0.0f);
}

// The reach is the front wheel pair's x offset, at least 8, plus 4, and then the power-up's radius
// is added. An offset of 6 and a radius of 10 give a pick-up distance of 22.
void update_power_ups(BonusState& bonus, const BonusFrame& frame, RaceService& service) {
  if (frame.cars->empty()) return;
  CarState& player = (*frame.cars)[0];
  const float reach = std::max(player.config.wheel_positions[0], 8.0f) + 4.0f;
  for (PowerUp& power_up : bonus.power_ups) {
    if (power_up.object >= frame.stage->objects.size()) continue;
    const TrackObject& object = frame.stage->objects[power_up.object];
    const PowerUpKind* kind = power_up_kind(object.name);
    if (power_up.state == 1) {
      // A taken power-up stays in state 1 for 3 s after taken_at, then becomes gone.
      if (frame.clock - power_up.taken_at >= 3.0f) power_up.state = 2;
    } else if (power_up.state == 2) {
      // Kinds with a negative reappear time, and names that match no kind, stay gone for the rest
      // of the race.
      if (kind && kind->reappear >= 0.0f && frame.clock - power_up.taken_at >= kind->reappear) power_up.state = 0;
    } else if (player.race_progress.status == kStatusRacing) {
      const float r = reach + power_up.radius;
      if (ground_distance2(object.position, player.position) >= r * r) continue;
      power_up.state = 1;
      power_up.taken_at = frame.clock;
      // An object without a known kind is still marked taken, but it gives nothing and shows no
      // message.
      if (!kind) continue;
      bonus.money = clamp_money(static_cast<std::int64_t>(bonus.money) + kind->money);
      bonus.turbo_charge = std::min(bonus.turbo_charge + kind->turbo, kMaxTurboCharge);
      player.damage = std::max(player.damage - kind->repair, 0.0f);
      if (kind->prefix == "pw_stop") bonus.stop_time = 6.0f;
      if (kind->prefix == "pw_godm") bonus.invincibility_time = 20.0f;
      if (kind->prefix == "pw_fastf" && frame.camera) frame.camera->start_wide_view();
      if (frame.trace) {
        print_out("race: picked up {} at {:.1f} s: money {}, turbo {:.0f}\n", object.name, frame.clock, bonus.money,
                  bonus.turbo_charge);
      }
      bonus.show(frame.texts->text(kind->text, ""));
      service.play(kind->sound);
    }
  }
}

}  // namespace torvane
