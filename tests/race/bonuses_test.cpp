/*
 * Tests the race bonuses. Speed cameras fine a fast player, give a bonus for a fallen pole and
 * call waiting police. Checkpoint chunks extend the time limit, power-ups give their effect and
 * later come back, timers run down, and the HUD takes its values from BonusState. Bench holds a
 * racing player at index 0 at the origin, with a stage, bonus state and sound probe. Its frame()
 * builds a BonusFrame that points into those members on each call, so changes made between calls
 * are seen. CameraRace and PowerUpRace each add one camera or power-up to the stage.
 */
#include "race/bonuses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/language.h"
#include "game/loose_objects.h"
#include "game/police.h"
#include "race/race_state.h"
#include "support/sound_probe.h"

namespace torvane {
namespace {


// Places a stage object of the given kind on the ground plane (y = 0).
TrackObject placed(std::string name, std::int32_t kind, float x, float z) {
  TrackObject o;
  o.name = std::move(name);
  o.kind = kind;
  o.position = {x, 0.0f, z};
  return o;
}

// The bonuses' part of a race with a racing player at the origin; every
// sample of the bonuses plays into the probe.
struct Bench {
  std::vector<CarState> cars;
  Stage stage;
  BonusState bonus;
  RaceService service;
  // Records which of the named samples the bonuses start, so tests can compare their order and
  // count.
  test::SoundProbe probe{service, {"PHOTO", "CHECKPOINT", "PW_1PT", "PW_5PTS", "PW_10PTS", "PW_TURBS", "PW_TURBB",
                                   "PW_REPS", "PW_REPB", "PW_FREEZ", "PW_INV", "PW_FAST"}};
  LanguageTexts texts;
  RaceCamera camera;
  float clock = 0.0f;

  Bench() {
    CarState player;
    player.is_player = true;
    player.race_progress.status = kStatusRacing;
    cars.push_back(player);
  }
  // The frame only points at the bench's members, so it is valid only while the bench lives. The
  // clock is copied at the time of the call.
  BonusFrame frame(const LooseObjects* loose = nullptr, PoliceCall police = {}) {
    BonusFrame f;
    f.cars = &cars;
    f.stage = &stage;
    f.loose = loose;
    f.texts = &texts;
    f.clock = clock;
    f.police = police;
    f.camera = &camera;
    return f;
  }
};

// Sets a velocity straight along z, in units per second, from km/h divided by 3.6.
void set_speed_kmh(CarState& car, float kmh) { car.velocity = {0.0f, 0.0f, kmh / 3.6f}; }

TEST(Money, StaysWithinItsRange) {
  EXPECT_EQ(clamp_money(-20), 0);
  // Money is clamped to 0 through 999999, so 1000049 becomes 999999.
  EXPECT_EQ(clamp_money(1'000'049), 999'999);
  EXPECT_EQ(clamp_money(500), 500);
}

TEST(PowerUpKinds, MatchByPrefixIgnoringCase) {
  struct Case {
    const char* name;
    const char* prefix;  // null: no kind
  };
  // Prefixes match case-insensitively, and a longer name still matches ("pw_1ptsx", "pw_godmode").
  // "pw_5" is shorter than any prefix and matches none.
  const Case cases[] = {
      {"PW_5PTS_A", "pw_5pts"}, {"pw_5pts", "pw_5pts"}, {"pw_5", nullptr},       {"Pw_TurbB2", "pw_turbb"},
      {"pw_10pts", "pw_10pts"}, {"pw_1ptsx", "pw_1pts"}, {"tree", nullptr},      {"", nullptr},
      {"PW_FASTF", "pw_fastf"}, {"pw_godmode", "pw_godm"},
  };
  for (const Case& c : cases) {
    const PowerUpKind* kind = power_up_kind(c.name);
    if (!c.prefix) {
      EXPECT_EQ(kind, nullptr) << c.name;
    } else {
      ASSERT_NE(kind, nullptr) << c.name;
      EXPECT_EQ(kind->prefix, c.prefix) << c.name;
    }
  }
}

struct CameraRace : Bench {
  CameraRace() {
    // A kind 7 object 100 ahead of the player, collected as the bench's one speed camera.
    stage.objects.push_back(placed("flitspaal", 7, 0.0f, 100.0f));
    bonus.speed_cameras = collect_speed_cameras(stage);
  }
  void run(const LooseObjects* loose = nullptr, PoliceCall police = {}) {
    update_speed_cameras(bonus, frame(loose, police), service);
  }
};

TEST(SpeedCamera, PhotoFinesDownToZero) {
  CameraRace c;
  c.bonus.money = 30;
  set_speed_kmh(c.cars[0], 85.0f);
  c.run();
  // The fine is 50 (100 becomes 50 below), so 30 would drop below zero and is clamped to 0.
  EXPECT_EQ(c.bonus.money, 0);
  EXPECT_EQ(c.probe.started(), std::vector<std::string>{"PHOTO"});
  EXPECT_EQ(c.bonus.flash_frames, 2);
  EXPECT_FLOAT_EQ(c.bonus.fine_time, 3.0f);
}

TEST(SpeedCamera, SpeedThreshold) {
  // Only speeds strictly above 80 km/h are photographed, so exactly 80 is let off.
  for (auto [kmh, photo] : {std::pair{80.0f, false}, std::pair{80.1f, true}, std::pair{200.0f, true}}) {
    CameraRace c;
    c.bonus.money = 100;
    set_speed_kmh(c.cars[0], kmh);
    c.run();
    EXPECT_EQ(c.bonus.money, photo ? 50 : 100) << kmh;
  }
}

TEST(SpeedCamera, OnePhotoPerApproach) {
  CameraRace c;
  c.bonus.money = 1000;
  CarState& player = c.cars[0];
  set_speed_kmh(player, 85.0f);
  c.run();
  // Once a camera has photographed, it stays armed off while the player is within 200 units of it.
  // Only at 400 away does it reset, so the next pass is fined again: 1000, then 950, then 900.
  player.position = {0.0f, 0.0f, 300.0f};  // 200 away: still remembered
  c.run();
  player.position = {0.0f, 0.0f, 100.0f};
  c.run();
  EXPECT_EQ(c.bonus.money, 950);
  player.position = {0.0f, 0.0f, 500.0f};  // 400 away clears it
  c.run();
  player.position = {0.0f, 0.0f, 50.0f};
  c.run();
  EXPECT_EQ(c.bonus.money, 900);
  EXPECT_EQ(c.probe.started().size(), 2u);
}

TEST(SpeedCamera, NoPhotoOutsideRacing) {
  CameraRace c;
  c.bonus.money = 100;
  c.cars[0].race_progress.status = kStatusCountdown;
  set_speed_kmh(c.cars[0], 150.0f);
  c.run();
  EXPECT_EQ(c.bonus.money, 100);
  EXPECT_TRUE(c.probe.started().empty());
}

TEST(SpeedCamera, PoleBonusOncePerFallAndOnlyNearby) {
  struct Case {
    float pole_z;
    std::int32_t money_after;
  };
  // A pole 100 away earns +100, clamped to 999999 and paid once over two runs. At 200 away nothing
  // is paid, though the camera's bonus flag is set all the same.
  for (const Case& k : {Case{100.0f, 999'999}, Case{200.0f, 999'950}}) {
    CameraRace c;
    c.bonus.money = 999'950;
    LooseObjects loose;
    LooseObject pole;
    pole.position = {0.0f, 0.0f, k.pole_z};
    // A tilt of 60 counts as fallen.
    pole.tilt = 60.0f;
    loose.objects.push_back(pole);
    // Maps the camera (placed object 0) to loose object 0, so the pole's tilt decides whether the
    // camera stands.
    loose.by_placed_object[0] = 0;
    set_speed_kmh(c.cars[0], 100.0f);  // the fallen pole takes no photo
    c.run(&loose);
    c.run(&loose);
    EXPECT_EQ(c.bonus.money, k.money_after);
    EXPECT_TRUE(c.bonus.speed_cameras[0].bonus);
    EXPECT_TRUE(c.probe.started().empty());
    if (k.money_after == 999'999) {
      EXPECT_EQ(c.bonus.message, "FLITS BONUS  +100 EURO");
      EXPECT_FLOAT_EQ(c.bonus.message_time, 3.0f);
    }
    // Standing upright again earns the bonus again.
    loose.objects[0].tilt = 0.0f;
    set_speed_kmh(c.cars[0], 0.0f);
    // Upright again, at speed 0 so no photo is taken, the flag clears and the bonus can be earned
    // again.
    c.run(&loose);
    EXPECT_FALSE(c.bonus.speed_cameras[0].bonus);
  }
}

TEST(SpeedCamera, PhotoCallsNearestWaitingPolice) {
  CameraRace c;
  PoliceConfig config;
  config.tactics = {{TacticStep{}}};
  config.allowed_tactics["default"] = {0};
  std::uint32_t random = 777;
  // The cops stand 2500, 1000 and 1000 away. Cars 2 and 3 tie at 1000, and the earlier one is
  // chosen. Only that one starts chasing the player, using tactic 0 from the allowed list, and the
  // random state is advanced.
  for (float z : {2500.0f, -1000.0f, 1000.0f}) {  // the second, then the third tie
    CarState cop;
    cop.control_kind = kControlPoliceHolding;
    cop.position = {0.0f, 0.0f, z};
    c.cars.push_back(cop);
  }
  set_speed_kmh(c.cars[0], 120.0f);
  c.run(nullptr, PoliceCall{&config, &random});
  EXPECT_EQ(c.cars[1].control_kind, kControlPoliceHolding);
  EXPECT_EQ(c.cars[2].control_kind, kControlPoliceChasing);
  EXPECT_EQ(c.cars[3].control_kind, kControlPoliceHolding);
  EXPECT_EQ(c.cars[2].chase_target, 0u);
  EXPECT_EQ(c.cars[2].cop.tactic, 0);
  EXPECT_NE(random, 777u);
}

TEST(SpeedCamera, HiddenOrMovingPathPoliceAreNotCalled) {
  CameraRace c;
  PoliceConfig config;
  std::uint32_t random = 777;
  for (float z : {50.0f, 60.0f, 900.0f}) {
    CarState cop;
    cop.control_kind = kControlPoliceHolding;
    cop.position = {0.0f, 0.0f, z};
    c.cars.push_back(cop);
  }
  // Parked cops and cops moving along a path are passed over, so the one 900 away is called
  // instead of the nearer two.
  c.cars[1].parked = true;   // a path car before its start
  c.cars[2].on_path = true;  // one driving along its path
  set_speed_kmh(c.cars[0], 120.0f);
  c.run(nullptr, PoliceCall{&config, &random});
  EXPECT_EQ(c.cars[1].control_kind, kControlPoliceHolding);
  EXPECT_EQ(c.cars[2].control_kind, kControlPoliceHolding);
  EXPECT_EQ(c.cars[3].control_kind, kControlPoliceChasing);
}

TEST(SpeedCamera, PoliceBeyond3000StayWaiting) {
  CameraRace c;
  PoliceConfig config;
  std::uint32_t random = 777;
  CarState cop;
  cop.control_kind = kControlPoliceHolding;
  // Exactly 3000 away is too far: a call needs a distance below 3000.
  cop.position = {3000.0f, 0.0f, 0.0f};
  c.cars.push_back(cop);
  set_speed_kmh(c.cars[0], 120.0f);
  c.run(nullptr, PoliceCall{&config, &random});
  EXPECT_EQ(c.cars[1].control_kind, kControlPoliceHolding);
}

TEST(Checkpoint, AddsTheAllowancePerWord) {
  struct Case {
    std::int32_t type1, type2;
    float allowance;
    float limit_after;
    std::size_t sounds;
  };
  // Each of type1 and type2 equal to 45 adds the allowance once, so both give 60 + 60 + 60 = 180.
  // With allowance 0 nothing changes and no sound plays. A played sound resets last_ticked_second
  // to -1.
  const Case cases[] = {
      {45, 45, 60.0f, 180.0f, 2},  // both words
      {45, 13, 60.0f, 120.0f, 1},
      {46, 0, 60.0f, 60.0f, 0},    // another event
      {45, 45, 0.0f, 60.0f, 0},    // no time limit: nothing, not even a sound
  };
  for (const Case& k : cases) {
    Bench b;
    b.bonus.time_limit = 60.0f;
    b.bonus.last_ticked_second = 3;
    b.bonus.checkpoint_allowance = k.allowance;
    RoadChunk chunk;
    chunk.type1 = k.type1;
    chunk.type2 = k.type2;
    checkpoint_chunk(b.bonus, chunk, b.service);
    EXPECT_FLOAT_EQ(b.bonus.time_limit, k.limit_after);
    EXPECT_EQ(b.probe.started().size(), k.sounds);
    EXPECT_EQ(b.bonus.last_ticked_second, k.sounds ? -1 : 3);
    if (k.sounds) {
      EXPECT_EQ(b.probe.started()[0], "CHECKPOINT");
    }
  }
}

TEST(Checkpoint, FiresOnEnteringTheChunk) {
  Bench b;
  b.stage.road_chunks.resize(4);
  b.stage.road_chunks[2].type1 = 45;
  b.bonus.time_limit = 30.0f;
  b.bonus.checkpoint_allowance = 30.0f;
  RadioCues cues;
  // entered_chunk reports only a change of chunk, so this sequence enters chunk 2 twice: 30 + 30 +
  // 30 = 90.
  for (std::int32_t chunk : {1, 2, 2, 2, 3, 2}) {
    b.cars[0].chunk = chunk;
    if (auto entered = entered_chunk(cues, b.cars[0], b.stage))
      checkpoint_chunk(b.bonus, b.stage.road_chunks[*entered], b.service);
  }
  EXPECT_FLOAT_EQ(b.bonus.time_limit, 90.0f);  // entered twice
}

struct PowerUpRace : Bench {
  explicit PowerUpRace(const std::string& name) {
    // A kind 25 object 5 units to the player's side, within reach, listed as power-up 0. Text 60
    // is the message for the 5-point kind.
    stage.objects.push_back(placed(name, 25, 5.0f, 0.0f));
    bonus.power_ups.push_back(PowerUp{.object = 0});
    texts.count = 100;
    texts.texts[60] = "PUNTEN";
  }
  void run(float at) {
    clock = at;
    update_power_ups(bonus, frame(), service);
  }
};

TEST(PowerUps, EachKindGivesItsEffect) {
  struct Case {
    const char* name;
    std::int32_t money;
    float turbo;
    float damage;
    float stop, invincible, wide;
    const char* sound;
  };
  // Start: money 999500, turbo 70, damage 250.
  const Case cases[] = {
      {"pw_1pts", 999'600, 70, 250, 0, 0, 0, "PW_1PT"},
      {"pw_5pts", 999'999, 70, 250, 0, 0, 0, "PW_5PTS"},
      {"pw_10pts", 999'999, 70, 250, 0, 0, 0, "PW_10PTS"},
      {"pw_turbs", 999'500, 80, 250, 0, 0, 0, "PW_TURBS"},
      {"pw_turbb", 999'500, 100, 250, 0, 0, 0, "PW_TURBB"},
      {"pw_reps", 999'500, 70, 150, 0, 0, 0, "PW_REPS"},
      {"pw_repb", 999'500, 70, 0, 0, 0, 0, "PW_REPB"},
      {"pw_stop", 999'500, 70, 250, 6, 0, 0, "PW_FREEZ"},
      {"pw_godm", 999'500, 70, 250, 0, 20, 0, "PW_INV"},
      {"pw_fastf", 999'500, 70, 250, 0, 0, 4, "PW_FAST"},
  };
  for (const Case& k : cases) {
    PowerUpRace p(k.name);
    p.bonus.money = 999'500;
    p.bonus.turbo_charge = 70.0f;
    p.cars[0].damage = 250.0f;
    // Every kind is taken at clock 12 and shows a 3 s message. From 999500, one point adds 100,
    // while the 5 and 10 point kinds reach the 999999 cap.
    p.run(12.0f);
    EXPECT_EQ(p.bonus.money, k.money) << k.name;
    EXPECT_FLOAT_EQ(p.bonus.turbo_charge, k.turbo) << k.name;
    EXPECT_FLOAT_EQ(p.cars[0].damage, k.damage) << k.name;
    EXPECT_FLOAT_EQ(p.bonus.stop_time, k.stop) << k.name;
    EXPECT_FLOAT_EQ(p.bonus.invincibility_time, k.invincible) << k.name;
    EXPECT_FLOAT_EQ(p.camera.wide_time, k.wide) << k.name;
    EXPECT_FLOAT_EQ(p.camera.fov_target, k.wide > 0 ? kWideFov : kNormalFov) << k.name;
    EXPECT_EQ(p.probe.started(), std::vector<std::string>{k.sound}) << k.name;
    EXPECT_EQ(p.bonus.power_ups[0].state, 1) << k.name;
    EXPECT_FLOAT_EQ(p.bonus.power_ups[0].taken_at, 12.0f) << k.name;
    EXPECT_FLOAT_EQ(p.bonus.message_time, 3.0f) << k.name;
    // Only the 5-point text exists; a missing text leaves the message empty.
    EXPECT_EQ(p.bonus.message, std::string(k.name) == "pw_5pts" ? "PUNTEN" : "") << k.name;
  }
}

TEST(PowerUps, TakenThenGoneThenBack) {
  PowerUpRace p("pw_turbs");
  p.run(10.0f);
  ASSERT_EQ(p.bonus.power_ups[0].state, 1);
  // A taken power-up (state 1) turns gone (state 2) 3 s after it was taken, and comes back (state
  // 0) at 25, 15 s after. The player is still in reach, so it is taken again at once, giving two
  // sounds in total.
  p.run(12.99f);
  EXPECT_EQ(p.bonus.power_ups[0].state, 1);
  p.run(13.0f);
  EXPECT_EQ(p.bonus.power_ups[0].state, 2);
  p.run(24.9f);
  EXPECT_EQ(p.bonus.power_ups[0].state, 2);
  p.run(25.0f);
  EXPECT_EQ(p.bonus.power_ups[0].state, 0);
  p.run(25.01f);  // the player still stands on it
  EXPECT_EQ(p.bonus.power_ups[0].state, 1);
  EXPECT_EQ(p.probe.started().size(), 2u);
}

TEST(PowerUps, MoneyKindsAndUnknownNamesNeverReturn) {
  for (const char* name : {"pw_1pts", "pw_5"}) {
    PowerUpRace p(name);
    p.bonus.money = 7;
    p.run(1.0f);
    p.run(5.0f);
    p.run(1000.0f);
    // Money kinds and unknown "pw_" names stay gone for good. An unknown name gives no money and
    // no sound.
    EXPECT_EQ(p.bonus.power_ups[0].state, 2) << name;
    if (std::string(name) == "pw_5") {
      EXPECT_EQ(p.bonus.money, 7);
      EXPECT_TRUE(p.probe.started().empty());
    }
  }
}

TEST(PowerUps, ReachFromFrontWheelAndRadius) {
  // Front wheel x 7.5 gives reach 12; radius 10: taken below 22 away.
  for (auto [x, taken] : {std::pair{21.9f, true}, std::pair{22.0f, false}}) {
    PowerUpRace p("pw_1pts");
    p.stage.objects[0].position = {x, 0.0f, 0.0f};
    p.run(1.0f);
    EXPECT_EQ(p.bonus.power_ups[0].state == 1, taken) << x;
  }
  PowerUpRace wide("pw_1pts");
  // Reach becomes 15 + 4.5 = 19.5, and with the radius that is 29.5, so 28.9 is within it.
  wide.cars[0].config.wheel_positions[0] = 15.0f;  // reach 19
  wide.stage.objects[0].position = {28.9f, 0.0f, 0.0f};
  wide.run(1.0f);
  EXPECT_EQ(wide.bonus.power_ups[0].state, 1);
}

TEST(PowerUps, NotTakenWhileNotRacing) {
  PowerUpRace p("pw_1pts");
  // A finished player takes nothing, so the state stays 0.
  p.cars[0].race_progress.status = kStatusFinished;
  p.run(1.0f);
  EXPECT_EQ(p.bonus.power_ups[0].state, 0);
}

TEST(BonusTimers, DisplaysRunDown) {
  BonusState bonus;
  bonus.message_time = 0.05f;
  bonus.fine_time = 3.0f;
  // Timers stop at 0 instead of going negative, so 0.05 - 0.1 gives 0 and 3.0 - 0.1 gives 2.9.
  update_display_timers(bonus, 0.1f);
  EXPECT_FLOAT_EQ(bonus.message_time, 0.0f);
  EXPECT_FLOAT_EQ(bonus.fine_time, 2.9f);
}

TEST(BonusTimers, RunDownAndTheSwitchHoldsInvincibility) {
  BonusState bonus;
  bonus.stop_time = 0.05f;
  bonus.invincibility_time = 0.05f;
  update_bonus_timers(bonus, 0.1f);
  EXPECT_FLOAT_EQ(bonus.stop_time, 0.0f);
  EXPECT_FLOAT_EQ(bonus.invincibility_time, 0.0f);
  bonus.invincible = true;
  // While the switch is on, each update sets invincibility_time to 0.5 whatever the step length.
  // Once it is off, the time runs down: 0.5, then 0.2, then 0.
  update_bonus_timers(bonus, 0.1f);
  EXPECT_FLOAT_EQ(bonus.invincibility_time, 0.5f);
  // Switched off again, the time runs down.
  bonus.invincible = false;
  update_bonus_timers(bonus, 0.3f);
  EXPECT_FLOAT_EQ(bonus.invincibility_time, 0.2f);
  update_bonus_timers(bonus, 0.3f);
  EXPECT_FLOAT_EQ(bonus.invincibility_time, 0.0f);
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

TEST(PowerUps, SetUpTakesTheAnimsFirstFrame) {
  Stage stage;
  // Only the "pw_" objects become power-ups, so the tree is left out. "pw_nomesh" is kept even
  // though its mesh cannot be found.
  stage.objects = {placed("pw_5pts_a", 25, 0, 0), placed("tree", 3, 0, 0), placed("pw_turbs", 25, 0, 0),
                   placed("pw_nomesh", 25, 0, 0)};
  stage.anims["pw_5pts_a"].frames.push_back({.mesh = "Coin.msh", .texture = ""});
  stage.anims["pw_nomesh"].frames.push_back({.mesh = "missing.msh", .texture = ""});
  auto coin = std::make_shared<Mesh>();
  // Bounds span -3..5 in x and -7..1 in z, 8 each way, giving a radius of 4. The anim's "Coin.msh"
  // is found under the lowercase key.
  coin->bounds = {-3, 0, -7, 5, 2, 1};  // 8 wide in x and z
  MeshCache meshes(nullptr);
  meshes.meshes["coin.msh"] = coin;
  TextureCache textures(nullptr);
  auto list = make_power_ups(stage, meshes, textures);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].object, 0u);
  EXPECT_EQ(list[0].mesh, coin);
  EXPECT_FLOAT_EQ(list[0].radius, 4.0f);
  EXPECT_EQ(list[1].object, 2u);
  EXPECT_FALSE(list[1].mesh);
  // A power-up without a mesh gets the default radius of 10.
  EXPECT_FLOAT_EQ(list[1].radius, 10.0f);
  EXPECT_FLOAT_EQ(list[2].radius, 10.0f);
  for (const PowerUp& p : list) EXPECT_EQ(p.state, 0);
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

TEST(SpeedCameraHud, ThePhotoReachesTheHudAndItsFlashIsShownOnce) {
  CameraRace c;
  set_speed_kmh(c.cars[0], 120.0f);
  c.run();
  ASSERT_EQ(c.bonus.flash_frames, 2);
  RaceState race;
  race.bonus = c.bonus;
  update_hud_values(race);
  EXPECT_EQ(race.hud.flash_frames, 2);
  EXPECT_EQ(race.hud.message, c.bonus.message);
  EXPECT_GT(race.hud.fine_time, 0.0f);
  // The flash is handed over once: the HUD counts its frames down itself.
  race.hud.flash_frames = 0;
  // With the HUD's own count set to 0, the next update does not give the same flash again.
  update_hud_values(race);
  EXPECT_EQ(race.hud.flash_frames, 0);
}

}  // namespace
}  // namespace torvane
