/*
 * Tests the race's damage code end to end on small hand-built states. The checks cover reading the
 * damage table from INI text, putting a model's thresholds onto a car, and turning a contact
 * energy into damage within a time window. They also cover choosing hit samples, wall and
 * car-to-car contacts (pushes, impulses, sounds, radio, sparks), resetting loose track objects,
 * and parts that hang and then fall off. The helpers racer and two_cars give cars of mass 1000
 * with known thresholds, so each energy can be traced by hand. Recorder and PartsScene wrap a
 * RaceService with a SoundProbe so that the started samples can be read back.
 */
#include "race/damage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/track.h"
#include "support/ini_text.h"
#include "support/sound_probe.h"

namespace torvane {
namespace {

using test::ini_of;

// A car in the racing status, so the status checks in apply_damage_rule do not block it; player
// picks which threshold pair the rule reads.
CarState racer(bool player = false) {
  CarState car;
  car.is_player = player;
  car.race_progress.status = kStatusRacing;
  // The rule tests read a player against the last pair (50000 soft, 90000 hard) and a rival
  // against the first pair, as the rival case with {90000, 90000, 0, 0} shows.
  car.contact_thresholds = {70000.0f, 90000.0f, 50000.0f, 90000.0f};
  car.config.mass = 1000.0f;
  return car;
}

TEST(Damage, ReadsLimitsCarsPartsAndModels) {
  const DamageTable t = read_damage_table(ini_of(
      "[Damage Limits]\nmin=20\nmax=x\n"
      "[Damageable Cars]\ncount=3\n0=Bolide,900,950,Lvl0,,LVL1\n1=short,1\n2=bolide,800,850,second\n"
      "[Damageable Car Objects]\n0=Lvl0,bumper,1,2,3,4,5,6,7,8,9,300,500,0\n"
      "1a=lvl0,mirror,0,0,0,0,0,0,0,0,0,400,600,1\nx=lvl0,skip,0,0,0,0,0,0,0,0,0,1,2,0\n"
      "2=lvl0,short,1,2\n"
      "[Damage Models]\ncount=3\n0=Car1,100,200,300,400,bolide\n1=car2,1,2,3,4,missing,0\n2=car3,1,2\n"));
  EXPECT_EQ(t.damage_min, 20);
  // min=20 is read but the unreadable max keeps its default, so one bound can be set without the
  // other.
  EXPECT_EQ(t.damage_max, 45);

  ASSERT_EQ(t.part_defs.count("lvl0"), 1u);
  const auto& parts = t.part_defs.at("lvl0");
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].anim, "bumper");
  EXPECT_EQ(parts[0].intact_pos, (Point3{1, 2, 3}));
  EXPECT_EQ(parts[0].hit_pos, (Point3{4, 5, 6}));
  EXPECT_EQ(parts[0].hit_angles, (std::array<float, 3>{7, 8, 9}));
  EXPECT_EQ(parts[0].hit_damage, 300);
  EXPECT_EQ(parts[0].off_damage, 500);
  EXPECT_FALSE(parts[0].no_debris);
  // The mirror line ends in 1, which sets no_debris; the bumper's trailing 0 leaves it clear.
  EXPECT_TRUE(parts[1].no_debris);

  ASSERT_EQ(t.models.size(), 2u);
  const DamageModel& m1 = t.models.at("car1");
  EXPECT_EQ(m1.thresholds, (std::array<float, 4>{100, 200, 300, 400}));
  EXPECT_EQ(m1.draw_limits, (std::array<std::int32_t, 2>{800, 850}));  // the later "bolide" line
  EXPECT_EQ(m1.level_names, std::vector<std::string>{"second"});
  // car1's line has no flag field, and a missing flag reads as true; car2's explicit 0 reads as
  // false.
  EXPECT_TRUE(m1.flag);
  const DamageModel& m2 = t.models.at("car2");
  // car2 names a car missing from the cars section, so its draw limits fall back to 1101 for both
  // and it gets no level names.
  EXPECT_EQ(m2.draw_limits, (std::array<std::int32_t, 2>{1101, 1101}));
  EXPECT_TRUE(m2.level_names.empty());
  EXPECT_FALSE(m2.flag);

  const DamageTable empty = read_damage_table(ini_of(""));
  // With no sections at all, the limits default to 25 and 45.
  EXPECT_EQ(empty.damage_min, 25);
  EXPECT_EQ(empty.damage_max, 45);
  EXPECT_TRUE(empty.models.empty());

  // Counts far beyond the lines read the lines there are, without walking them.
  const DamageTable huge = read_damage_table(ini_of(
      "[Damageable Cars]\ncount=2147483647\n7=Bolide,900,950,Lvl0\n"
      "[Damage Models]\ncount=2147483647\n01=skipped,1,2,3,4,bolide\n3=Car1,100,200,300,400,bolide\n"));
  // Key 01 is not taken as 1, so only key 3 makes a model, and it picks up the limits from the
  // bolide line keyed 7.
  ASSERT_EQ(huge.models.size(), 1u);
  EXPECT_EQ(huge.models.at("car1").draw_limits, (std::array<std::int32_t, 2>{900, 950}));
}

TEST(Damage, ModelOntoCarOrDefaults) {
  DamageTable t;
  t.models["car1"].thresholds = {1, 2, 3, 4};
  t.models["car1"].level_names = {"a", "b"};
  CarState car;
  car.config.damage_model = "CAR1";
  // The model name is matched without regard to case, so CAR1 finds the entry car1.
  apply_damage_model(car, t);
  EXPECT_EQ(car.contact_thresholds, (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(car.damage_level_names.size(), 2u);
  car.config.damage_model = "other";
  // An unknown model restores the default thresholds and clears the level names, so nothing from
  // the previous model is left on the car.
  apply_damage_model(car, t);
  EXPECT_EQ(car.contact_thresholds, (std::array<float, 4>{70000, 90000, 50000, 90000}));
  EXPECT_TRUE(car.damage_level_names.empty());
}

TEST(Damage, RuleAddsScaledDamage) {
  struct Case {
    float energy;
    float added;
  } cases[] = {{70000.0f, 35.0f}, {200000.0f, 45.0f}, {50000.0f, 0.0f}, {90000.0f, 45.0f}, {50001.0f, 25.0f}};
  for (const Case& c : cases) {
    CarState player = racer(true);
    player.damage = 100.0f;
    apply_damage_rule(player, c.energy, DamageRules{25, 45, 5.0f, 0.0f});
    EXPECT_FLOAT_EQ(player.damage, 100.0f + c.added) << c.energy;
    // Each car takes its own fresh state, and the contact time is set to now (5.0) whether or not
    // damage was added.
    EXPECT_FLOAT_EQ(player.last_wall_hit, 5.0f);
  }
}

TEST(Damage, RuleWindowProtectionAndCap) {
  CarState car = racer(true);
  DamageRules rules{25, 45, 1.0f, 0.0f};
  // The first hard hit adds the full 45.
  EXPECT_TRUE(apply_damage_rule(car, 200000.0f, rules).damaged);
  rules.now = 1.05f;  // 0.05 s later: no damage, but the contact time moves
  DamageOutcome second = apply_damage_rule(car, 200000.0f, rules);
  EXPECT_FALSE(second.damaged);
  EXPECT_NEAR(second.since, 0.05f, 1e-5f);
  EXPECT_FLOAT_EQ(car.last_wall_hit, 1.05f);
  EXPECT_FLOAT_EQ(car.damage, 45.0f);

  // An invincibility time of 1.0 s at now 2.0 blocks damage. After that, the countdown and
  // finished statuses block it as well.
  rules.now = 2.0f;
  rules.invincibility_time = 1.0f;
  EXPECT_FALSE(apply_damage_rule(car, 200000.0f, rules).damaged);
  rules.invincibility_time = 0.0f;
  for (std::uint8_t status : {kStatusCountdown, kStatusFinished}) {
    car.race_progress.status = status;
    rules.now += 1.0f;
    EXPECT_FALSE(apply_damage_rule(car, 200000.0f, rules).damaged);
  }

  CarState rival = racer(false);
  rival.contact_thresholds = {90000.0f, 90000.0f, 0.0f, 0.0f};  // soft not below hard
  EXPECT_FALSE(apply_damage_rule(rival, 1e9f, rules).damaged);

  // 1090 + 45 would pass 1100, so the total is capped at 1100.
  CarState wreck = racer(false);
  wreck.damage = 1090.0f;
  apply_damage_rule(wreck, 1e9f, rules);
  EXPECT_FLOAT_EQ(wreck.damage, 1100.0f);

  CarState traffic = racer(false);
  traffic.is_traffic = true;
  EXPECT_FALSE(apply_damage_rule(traffic, 1e9f, rules).damaged);
  // Traffic takes no damage, and its contact time stays at the initial -1.
  EXPECT_FLOAT_EQ(traffic.last_wall_hit, -1.0f);
}

TEST(Damage, StartingDamageFromEnvironment) {
  // No variable means no starting damage; an empty value also gives none.
  EXPECT_EQ(starting_damage(std::nullopt), std::nullopt);
  // 5000 is clamped to 1098 and -3 to 0, while 300 passes through unchanged.
  EXPECT_EQ(starting_damage(std::string("5000")), 1098.0f);
  EXPECT_EQ(starting_damage(std::string("300")), 300.0f);
  // A number, not a switch: values that begin with "0" count too.
  EXPECT_EQ(starting_damage(std::string("0.5")), 0.5f);
  EXPECT_EQ(starting_damage(std::string("-3")), 0.0f);
  EXPECT_EQ(starting_damage(std::string("")), std::nullopt);
}

TEST(Damage, HitSoundBySampleStrengthAndScrape) {
  // Bit 16 of the state after one step picks sample 2 or 1.
  std::uint32_t r = 1;
  // One step of the linear congruential generator, from r = 1. The call must leave r at this
  // value.
  const std::uint32_t next = 1u * 1103515245u + 12345u;
  const std::string n = (next >> 16) & 1u ? "2" : "1";
  EXPECT_EQ(car_hit_sound(50000, 90000, 60000, false, 1.0f, r), "MID_CAR_HIT" + n);
  EXPECT_EQ(r, next);

  struct Case {
    float strength;
    bool scrape;
    float since;
    std::string prefix;  // "" none
  } cases[] = {
      {10000, true, 0.1f, "SCHUUR"},     {10000, true, 0.5f, ""},  {10000, false, 0.1f, ""},
      {20000, true, 0.1f, "SOFT_CAR_HIT"}, {49999, false, 1.0f, "SOFT_CAR_HIT"},
      {50000, false, 1.0f, "MID_CAR_HIT"}, {119999, false, 1.0f, "MID_CAR_HIT"},
      {120000, false, 1.0f, "HARD_CAR_HIT"},
  };
  for (const Case& c : cases) {
    // Strengths below 20000 give only the scrape sample, and only when scraping with since 0.1
    // rather than 0.5. Soft hits run from 20000 to 49999, mid hits from 50000 to 119999, and hard
    // hits start at 120000.
    auto name = car_hit_sound(50000, 90000, c.strength, c.scrape, c.since, r);
    if (c.prefix.empty()) {
      EXPECT_FALSE(name) << c.strength;
    } else {
      ASSERT_TRUE(name) << c.strength;
      EXPECT_EQ(name->rfind(c.prefix, 0), 0u) << *name;
    }
  }
}

// The contacts' sounds, radio and effects through a probe.
struct Recorder {
  RaceService service;
  // Only the sample names listed here are known to the probe, so every sound these contacts start
  // must be one of them.
  test::SoundProbe probe{service, {"RACER_COLLISION", "SCHUUR", "SOFT_CAR_HIT1", "SOFT_CAR_HIT2", "MID_CAR_HIT1",
                                   "MID_CAR_HIT2", "HARD_CAR_HIT1", "HARD_CAR_HIT2", "PAAL_HIT_GROUND"}};
  Recorder() {
    // Collision messages exist only for racers 0, 1, 4 and 5, which is enough for the radio cases
    // below.
    test::load_radio_probe(service.radio,
                           {"~racer0collision", "~racer1collision", "~racer4collision", "~racer5collision"});
  }
  std::vector<std::string> sounds() const { return probe.started(); }
  bool played(const std::string& s) const {
    const auto all = sounds();
    return std::find(all.begin(), all.end(), s) != all.end();
  }
  std::vector<std::string> radio() const { return test::radio_messages(service.radio); }
};

TEST(Damage, WallContactDamagesAndSoundsForThePlayer) {
  Recorder rec;
  CarState player = racer(true);
  player.wall_impact = 14.0f;  // 14 x 10 x 1000 x 0.5 = 70000
  wall_contact(player, DamageRules{25, 45, 3.0f, 0.0f}, {50000, 90000}, rec.service);
  // 70000 against the player's 50000/90000 pair gives 25 + 20 x 0.5 = 35.
  EXPECT_FLOAT_EQ(player.damage, 35.0f);
  ASSERT_EQ(rec.sounds().size(), 1u);
  EXPECT_EQ(rec.sounds()[0].rfind("MID_CAR_HIT", 0), 0u);
  // Damaged: sparks four times (five each) and debris at the wall.
  EXPECT_EQ(rec.service.effects.sparks.size(), 20u);

  // A light scrape right after: only the scrape sample.
  player.wall_impact = 1.0f;
  // At 3.1 s this is inside the window after the hit at 3.0, so the damage stays at 35 and only
  // the scrape sample starts.
  wall_contact(player, DamageRules{25, 45, 3.1f, 0.0f}, {50000, 90000}, rec.service);
  EXPECT_EQ(rec.sounds().back(), "SCHUUR");
  EXPECT_FLOAT_EQ(player.damage, 35.0f);

  CarState traffic = racer();
  traffic.is_traffic = true;
  traffic.wall_impact = 100.0f;
  wall_contact(traffic, DamageRules{25, 45, 3.0f, 0.0f}, {50000, 90000}, rec.service);
  // Even an impact of 100 leaves traffic undamaged.
  EXPECT_FLOAT_EQ(traffic.damage, 0.0f);
}

// Two cars side by side along x, the second closing on the first.
std::vector<CarState> two_cars(float gap, float closing) {
  // Car 0 is the player at the origin; car 1 is a rival.
  std::vector<CarState> cars{racer(true), racer()};
  for (CarState& c : cars) c.config.wheel_positions = {7.5f, 0.0f, 13.0f, 7.5f, 0.0f, -15.0f};  // radius 11
  // Both cars have radius 11, so they touch when their centres are closer than 22 along x.
  cars[1].position = {gap, 0.0f, 0.0f};
  cars[1].velocity = {-closing, 0.0f, 0.0f};
  return cars;
}

TEST(Damage, CarContactPushesApartAndExchangesImpulse) {
  Recorder rec;
  std::vector<CarState> cars = two_cars(20.0f, 4.0f);  // overlap 2
  car_contacts(cars, DamageRules{25, 45, 1.0f, 0.0f}, {50000, 90000}, rec.service);
  // The overlap of 22 - 20 = 2 is split evenly: each car moves 1 away from the other.
  EXPECT_NEAR(cars[0].position.x, -1.0f, 1e-4f);
  EXPECT_NEAR(cars[1].position.x, 21.0f, 1e-4f);
  // J = 1.3 x 4 / (2 / 1000) = 2600: each velocity changes by 2.6 m/s.
  EXPECT_NEAR(cars[0].velocity.x, -2.6f, 1e-4f);
  EXPECT_NEAR(cars[1].velocity.x, -4.0f + 2.6f, 1e-4f);
  // E = 4 x 10 x 1000 = 40000: below soft for both, but loud enough for a sound.
  EXPECT_FLOAT_EQ(cars[0].damage, 0.0f);
  EXPECT_TRUE(rec.played("RACER_COLLISION"));
  // The radio text is the sound name in capitals, and the rival (sender 0 here) is the one that
  // speaks.
  EXPECT_EQ(rec.radio(), std::vector<std::string>{"RACER0COLLISION"});
  EXPECT_EQ(rec.service.radio.queue[0].sender, 0);
  // Loud enough for sparks (a third of soft), not for damage: one burst of
  // five for each car.
  EXPECT_EQ(rec.service.effects.sparks.size(), 10u);

  std::vector<CarState> apart = two_cars(23.0f, 4.0f);
  car_contacts(apart, DamageRules{}, {50000, 90000}, rec.service);
  // At a gap of 23 the circles do not overlap, so nothing moves.
  EXPECT_FLOAT_EQ(apart[1].position.x, 23.0f);

  std::vector<CarState> stacked = two_cars(20.0f, 4.0f);
  // A vertical offset of 16 stops the contact even though the cars overlap along x.
  stacked[1].position.y = 16.0f;
  car_contacts(stacked, DamageRules{}, {50000, 90000}, rec.service);
  EXPECT_FLOAT_EQ(stacked[1].position.x, 20.0f);
}

TEST(Damage, CoincidingCirclesUseTheNextPair) {
  // Car j faces car i with its front circle exactly on i's front circle;
  // its rear circle (5 behind) lies 18 from i's front, inside 22.
  std::vector<CarState> cars = two_cars(0.0f, 0.0f);
  cars[1].position = {0.0f, 0.0f, 26.0f};
  cars[1].heading = 3.14159265f;
  cars[1].config.wheel_positions[5] = -5.0f;
  Recorder rec;
  car_contacts(cars, DamageRules{}, {50000, 90000}, rec.service);
  // The next pair overlaps by 22 - 18 = 4, so each car moves 2 along z, away from the other.
  EXPECT_NEAR(cars[0].position.z, -2.0f, 1e-3f);
  EXPECT_NEAR(cars[1].position.z, 28.0f, 1e-3f);
}

TEST(Damage, RadioOnlyForRacersBelowFive) {
  struct Case {
    bool traffic;
    std::int32_t control_kind;
    std::int32_t car_index;
    bool radio;
  } cases[] = {{false, kControlRacer, 4, true},
               {false, kControlRacer, 5, false},
               {true, kControlRacer, 1, false},
               {false, kControlPoliceChasing, 1, false}};
  // A fresh Recorder each time keeps radio messages from earlier cases out of the count. Only a
  // non-traffic car with the racer control kind and an index below 5 speaks.
  for (const Case& c : cases) {
    Recorder rec;
    std::vector<CarState> cars = two_cars(20.0f, 4.0f);
    cars[1].is_traffic = c.traffic;
    cars[1].control_kind = c.control_kind;
    cars[1].car_index = c.car_index;
    car_contacts(cars, DamageRules{}, {50000, 90000}, rec.service);
    EXPECT_EQ(rec.radio().size(), c.radio ? 1u : 0u) << c.car_index;
  }
}

TEST(Damage, IrritatingRivalGetsAngryOnHardHits) {
  Recorder rec;
  std::vector<CarState> cars = two_cars(20.0f, 4.0f);
  cars[1].irritating = true;
  car_contacts(cars, DamageRules{}, {50000, 90000}, rec.service);
  // A single contact at this closing speed raises the irritating rival's irritation to 30.
  EXPECT_FLOAT_EQ(cars[1].irritation, 30.0f);
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

TEST(Damage, LooseObjectsResetOutsideTheWindowAndPolesSoundWhenTheyFall) {
  Stage stage;
  TrackObject pole;
  pole.kind = 3;
  pole.chunk = 50;
  pole.position = {100.0f, 0.0f, 200.0f};
  stage.objects = {pole, pole};
  stage.objects[1].chunk = 5;
  LooseObjects loose;
  for (std::size_t i = 0; i < 2; ++i) {
    LooseObject k;
    k.placed_index = i;
    k.position = {130.0f, 0.0f, 200.0f};
    k.awake = true;
    k.tilt = 90.0f;
    k.burst_done = true;
    loose.objects.push_back(k);
  }
  CarState player;
  player.chunk = 10;
  player.position = {100.0f, 0.0f, 200.0f};
  Recorder rec;

  loose.objects[1].fell = true;
  // The window of 100 chunks is measured around the player's chunk 10.
  reset_and_ground_hits(loose, stage, player, 100, rec.service);
  // Object 0 (chunk 50) is 40 ahead and 60 behind: back in place.
  EXPECT_EQ(loose.objects[0].position, (Point3{100.0f, 0.0f, 200.0f}));
  EXPECT_FALSE(loose.objects[0].awake);
  EXPECT_FLOAT_EQ(loose.objects[0].tilt, 0.0f);
  EXPECT_FALSE(loose.objects[0].burst_done);
  // Object 1 (chunk 5) is within the window: it stays, and its fall sounds.
  EXPECT_FLOAT_EQ(loose.objects[1].position.x, 130.0f);
  // The fall flag is cleared once its sound has started, so a later call does not sound it again.
  EXPECT_FALSE(loose.objects[1].fell);
  ASSERT_EQ(rec.sounds(), std::vector<std::string>{"PAAL_HIT_GROUND"});
  // The ground-hit volume falls off with distance: the object is 30 from the player, giving 1 -
  // 30/500.
  EXPECT_NEAR(rec.probe.mixer.voices[0].volume, 1.0f - 30.0f / 500.0f, 1e-5f);
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

// The part falls from hit_pos, so the falling position can be checked against {2, 3, 4}.
DamagePartDef part_def(std::int32_t hit, std::int32_t off, bool no_debris = false) {
  DamagePartDef d;
  d.anim = "part";
  d.hit_pos = {2.0f, 3.0f, 4.0f};
  d.hit_damage = hit;
  d.off_damage = off;
  d.no_debris = no_debris;
  return d;
}

struct PartsScene {
  DamageTable table;
  Stage stage;
  MeshCache meshes{nullptr};
  TextureCache textures{nullptr};
  std::vector<FallingPart> falling;
  RaceService service;
  test::SoundProbe probe{service, {"DAMAGE_GLASS", "DAMAGE_DOP", "DAMAGE_GLASS2", "DAMAGE_METALBAR"}};
  // A fixed seed makes the sample choices repeat from run to run.
  std::uint32_t random = 12345;
  CarState car;

  PartsScene() {
    car.is_player = true;
    car.damage_level_names = {"l0", "l1"};
  }
  PartSources sources() { return PartSources{&table, &stage, &meshes, &textures}; }
  // The car's damage is set first, so each call to update_damage_parts sees the new total at time
  // now.
  void frame(float now, float damage) {
    car.damage = damage;
    update_damage_parts(car, DamagePartsFrame{now, &random, nullptr, sources()}, falling, service);
  }
};

TEST(DamageParts, LevelPartsHangThenFallAfterFourSeconds) {
  PartsScene s;
  s.table.part_defs["l0"] = {part_def(300, 500), part_def(0, 0), part_def(1200, 1300)};
  select_damage_level(s.car, 0, s.sources());
  ASSERT_EQ(s.car.damage_parts.size(), 2u);  // hit damage 0 is not a part
  // Only this part is given a mesh; the falling check below expects it to be the part that drops.
  s.car.damage_parts[0].mesh = std::make_shared<const Mesh>();

  s.frame(1.0f, 300.0f);
  // Damage must go above hit_damage: exactly 300 leaves the part in state 0, while 350 hangs it
  // (state 1).
  EXPECT_EQ(s.car.damage_parts[0].state, 0);
  s.frame(1.5f, 350.0f);
  EXPECT_EQ(s.car.damage_parts[0].state, 1);
  EXPECT_FLOAT_EQ(s.car.damage_parts[0].hit_time, 1.5f);
  s.frame(6.0f, 450.0f);  // 4 s on, but not past the off damage
  EXPECT_EQ(s.car.damage_parts[0].state, 1);
  s.frame(9.0f, 501.0f);
  // It comes off (state 2) only after 4 s have passed since the hit and the damage is above 500.
  EXPECT_EQ(s.car.damage_parts[0].state, 2);
  EXPECT_EQ(s.car.damage_parts[1].state, 0);  // never hit
  ASSERT_EQ(s.probe.started().size(), 1u);
  EXPECT_EQ(s.probe.started()[0].rfind("DAMAGE_", 0), 0u);
  ASSERT_EQ(s.falling.size(), 1u);
  EXPECT_EQ(s.falling[0].position, (Point3{2.0f, 3.0f, 4.0f}));
  EXPECT_EQ(s.car.damage_level, 0);  // a part still hangs on
}

TEST(DamageParts, NextLevelOnceEveryPartIsOffAndTheModelSetHasIt) {
  // The level advances only when the model set has a seventh frame; with six frames it stays at
  // level 0.
  for (std::size_t entries : {6u, 7u}) {
    PartsScene s;
    s.table.part_defs["l0"] = {part_def(100, 100, true)};
    s.table.part_defs["l1"] = {part_def(900, 1000), part_def(950, 1000)};
    s.car.model_set.frames.resize(entries);
    select_damage_level(s.car, 0, s.sources());
    // The single part hangs at time 0 with damage 200 and comes off at time 4. It is marked
    // no_debris, so nothing is added to falling.
    s.frame(0.0f, 200.0f);
    s.frame(4.0f, 200.0f);
    EXPECT_TRUE(s.falling.empty());  // no debris
    EXPECT_EQ(s.car.damage_level, entries == 7u ? 1 : 0) << entries;
    EXPECT_EQ(s.car.damage_parts.size(), entries == 7u ? 2u : 1u);
  }
}

}  // namespace
}  // namespace torvane
