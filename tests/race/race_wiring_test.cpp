// The whole race on the demo race folder, in the process: every part of it
// connected to the frame, the drawing, the sound and the radio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "race/race_state.h"
#include "support/demo_race.h"
#include "support/gl_recorder.h"
#include "support/race_fixture.h"
#include "support/sound_probe.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

class DemoRaceWorld : public ::testing::Test {
 protected:
  void SetUp() override { build({}); }

  void build(const test::DemoRaceOptions& options, const RaceSettings& settings = {}) {
    probe_.reset();
    test::GameFolder folder(dir_.path());
    demo_ = test::add_demo_race(folder, options);
    folder.write();
    race_ = std::make_unique<RaceState>();
    ASSERT_EQ(test::set_up_race(*race_, folder.game_dir(), settings), "");
    probe_ = std::make_unique<test::SoundProbe>(race_->service);
  }

  RaceState& race() { return *race_; }
  CarState& player() { return race_->cars[0]; }

  // Frames of `dt` until the clock has run `seconds` more.
  void run(float seconds, float dt = 0.05f) {
    const float end = race_->clock + seconds;
    while (race_->clock < end) {
      race_->frame_time = dt;
      if (advance_race_status(*race_)) break;
      simulate_frame(*race_);
    }
  }

  // Puts the racing player's car on chunk c of the ring, `out` units
  // outward of the centre line, facing along the road, at rest.
  void put_player(float c, float out = 0.0f) {
    const std::int32_t n = race_->stage.chunk_count();
    const float a = 2.0f * kPi * c / static_cast<float>(n);
    car_place_at(player(), race_->world, {(800.0f + out) * std::sin(a), 0.0f, (800.0f + out) * std::cos(a)},
                 a + kPi / 2.0f);
    player().race_progress.status = kStatusRacing;
  }

  // GL calls of one frame's 3-D passes.
  std::vector<test::GlCall> draw() {
    place_camera(race());
    recorder_.clear();
    draw_world_passes(race(), 800, 600);
    return recorder_.calls();
  }
  std::size_t draws() {
    const auto calls = draw();
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(), [](const test::GlCall& c) { return c.name == "glDrawElements"; }));
  }
  // Whether the frame moved something to the point (x, z).
  bool translated_to(const std::vector<test::GlCall>& calls, float x, float z) const {
    return std::any_of(calls.begin(), calls.end(), [&](const test::GlCall& c) {
      return c.name == "glTranslatef" && std::fabs(c.args[0] - x) < 0.01 && std::fabs(c.args[2] - z) < 0.01;
    });
  }

  test::TempDir dir_;
  test::GlRecorder recorder_;
  test::DemoRace demo_;
  std::unique_ptr<RaceState> race_;
  std::unique_ptr<test::SoundProbe> probe_;
};

TEST_F(DemoRaceWorld, TheSetUpGivesEveryCarAModelSetAndTheRacersTheirFirstDamageLevel) {
  ASSERT_EQ(race().racers, 5u);
  std::size_t police = 0;
  for (const CarState& car : race().cars) {
    EXPECT_GE(car.model_set.frames.size(), 6u) << car.config.name;
    police += car.control_kind != kControlRacer;
  }
  EXPECT_EQ(police, 2u);  // the waiting car and the path car
  // Level 0 of "damage.ini": the bumper and the mirror, each with its mesh.
  ASSERT_EQ(player().damage_parts.size(), 2u);
  EXPECT_TRUE(player().damage_parts[0].mesh);
  EXPECT_EQ(race().traffic.types.size(), 2u);
  for (const TrafficType& type : race().traffic.types) ASSERT_TRUE(type.models) << type.config.name;
  EXPECT_EQ(race().traffic.types[0].models->frames.size(), 7u);
  EXPECT_EQ(race().bonus.speed_cameras.size(), 1u);
  EXPECT_FALSE(race().scenery.animated.empty());
  // The birds of the stage's [Sounds] and the fountain of "Bonus.dso".
  ASSERT_EQ(race().scenery.ambient.size(), 2u);
  EXPECT_FALSE(race().scenery.ambient[0].loose);
  EXPECT_TRUE(race().scenery.ambient[1].loose);
  EXPECT_EQ(race().scenery.ambient[1].sample, "water.wav");
}

TEST_F(DemoRaceWorld, EachPassDrawsWhatItHolds) {
  for (CarState& car : race().cars) car.chunk = std::max(car.chunk, 0);
  const std::size_t base = draws();

  // A part lying on the road.
  FallingPart part;
  part.mesh = player().damage_parts[0].mesh;
  part.position = player().position;
  race().falling_parts.push_back(part);
  EXPECT_EQ(draws(), base + 1);

  // A hanging part is drawn in its car's matrix; one that came off is not.
  player().damage_parts[1].state = 2;
  EXPECT_EQ(draws(), base);
  player().damage_parts[1].state = 1;
  EXPECT_EQ(draws(), base + 1);

  // The train while it runs.
  PathVehicle& train = race().scenery.vehicles.at(0);
  train.running = true;
  train.t = 0.5f;
  EXPECT_EQ(draws(), base + 2);

  // The helicopter with its rotor.
  PathVehicle& heli = race().scenery.vehicles.at(1);
  ASSERT_TRUE(heli.rotor_mesh);
  heli.running = true;
  EXPECT_EQ(draws(), base + 4);

  // The car on the side road: body, glass and four wheels of a traffic type.
  PathVehicle& side = race().scenery.vehicles.at(2);
  side.running = true;
  side.model_set = 0;
  EXPECT_EQ(draws(), base + 10);

  // Debris of a crash (sparks and skid marks draw no meshes).
  race().service.effects.spawn_debris(player().position, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(draws(), base + 11);
}

TEST_F(DemoRaceWorld, PowerUpsShowUntilTakenAndGoneAfterwards) {
  const TrackObject* coin = nullptr;
  for (const TrackObject& o : race().stage.objects)
    if (o.name == demo_.power_up_name) coin = &o;
  ASSERT_NE(coin, nullptr);
  player().chunk = demo_.power_up_chunk;
  EXPECT_TRUE(translated_to(draw(), coin->position.x, coin->position.z));

  put_player(static_cast<float>(demo_.power_up_chunk) + 0.5f);
  run(0.05f);
  EXPECT_EQ(race().bonus.money, 500);
  run(3.1f);
  EXPECT_FALSE(translated_to(draw(), coin->position.x, coin->position.z));
}

TEST_F(DemoRaceWorld, WaitingPoliceCarsAreCarsNotScenery) {
  const TrackObject* patrol = nullptr;
  for (const TrackObject& o : race().stage.objects)
    if (o.kind == 9) patrol = &o;
  ASSERT_NE(patrol, nullptr);
  player().chunk = demo_.patrol_chunk;
  const auto with_police = draw();
  // Only the police car stands there, with its four wheels and no object.
  EXPECT_FALSE(translated_to(with_police, patrol->position.x, patrol->position.z));
  race().police.on = false;
  EXPECT_TRUE(translated_to(draw(), patrol->position.x, patrol->position.z));
}

TEST_F(DemoRaceWorld, TheFlagWavesAndTheTrafficLightChanges) {
  auto textures_at = [&](const std::string& name) {
    const TrackObject* object = nullptr;
    for (const TrackObject& o : race().stage.objects)
      if (o.name == name) object = &o;
    player().chunk = object->chunk;
    std::set<double> bound;
    const auto calls = draw();
    for (std::size_t k = 0; k + 1 < calls.size(); ++k) {
      if (calls[k].name != "glTranslatef" || std::fabs(calls[k].args[0] - object->position.x) > 0.01) continue;
      for (std::size_t j = k; j < calls.size() && calls[j].name != "glPopMatrix"; ++j)
        if (calls[j].name == "glBindTexture") bound.insert(calls[j].args[1]);
    }
    return bound;
  };
  const auto flag_before = textures_at("vlag");
  const auto light_before = textures_at("stoplicht");
  player().race_progress.status = kStatusCountdown;
  run(0.5f);
  EXPECT_NE(textures_at("vlag"), flag_before);
  run(4.6f);
  EXPECT_NE(textures_at("stoplicht"), light_before);
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

TEST_F(DemoRaceWorld, AWallCrashSparksAndALostPartLiesOnTheRoad) {
  // Facing the outer wall 30 units away, at full throttle.
  put_player(20.5f, 40.0f);
  const float a = 2.0f * kPi * 20.5f / static_cast<float>(race().stage.chunk_count());
  player().heading = a;
  player().velocity = {std::sin(a) * 30.0f, 0.0f, std::cos(a) * 30.0f};
  race().player_controls.throttle = 1.0f;
  std::size_t most_sparks = 0;
  for (int i = 0; i < 10; ++i) {
    run(0.05f);
    most_sparks = std::max(most_sparks, race().service.effects.sparks.size());
  }
  EXPECT_GT(most_sparks, 0u);
  EXPECT_GT(player().damage, 0.0f);
  EXPECT_FALSE(race().service.effects.debris.empty());

  run(6.0f);
  ASSERT_GT(player().damage, 100.0f);  // past the bumper's off damage
  race().player_controls.throttle = 0.0f;
  run(4.5f);  // the bumper hangs for 4 s, then comes off
  EXPECT_EQ(player().damage_parts[0].state, 2);
  ASSERT_FALSE(race().falling_parts.empty());
  const FallingPart& lying = race().falling_parts[0];
  EXPECT_TRUE(translated_to(draw(), lying.position.x, lying.position.z));
  // The part came off with one of the damage samples.
  const auto played = probe_->started();
  EXPECT_TRUE(std::any_of(played.begin(), played.end(), [](const std::string& s) { return s.starts_with("damage_"); }));
}

TEST_F(DemoRaceWorld, GodModeProtectsForItsTimeAndTheCheatSwitchesBack) {
  BonusState& bonus = race().bonus;
  put_player(18.5f);  // on "pw_godm"
  run(0.05f);
  EXPECT_NEAR(bonus.invincibility_time, 20.0f, 0.1f);
  const DamageRules rules{25, 45, race().clock, kRaceStep, bonus.invincibility_time};
  EXPECT_FALSE(apply_damage_rule(player(), 100000.0f, rules).damaged);
  put_player(30.5f);  // away from it: it comes back after 5 s
  run(20.0f);
  EXPECT_FLOAT_EQ(bonus.invincibility_time, 0.0f);

  // The cheat holds it while on and lets it run down once off.
  apply_cheat(Cheat::Invincibility, 0.0f, bonus, race().hud.texts);
  run(1.0f);
  EXPECT_GE(bonus.invincibility_time, 0.5f);
  apply_cheat(Cheat::Invincibility, 0.0f, bonus, race().hud.texts);
  run(1.0f);
  EXPECT_FLOAT_EQ(bonus.invincibility_time, 0.0f);
  player().last_wall_hit = -1.0f;
  const DamageRules later{25, 45, race().clock, kRaceStep, bonus.invincibility_time};
  EXPECT_TRUE(apply_damage_rule(player(), 100000.0f, later).damaged);
}

TEST_F(DemoRaceWorld, FastForwardWidensTheViewAndRunsTheTurboFree) {
  race().autopilot = true;
  put_player(static_cast<float>(demo_.fast_forward_chunk) + 0.5f);
  run(0.05f);
  EXPECT_FLOAT_EQ(race().camera.fov_target, kWideFov);
  EXPECT_GT(race().camera.wide_time, 3.5f);
  read_player_controls(race());  // no key held, the autopilot drives
  run(0.2f);
  for (int i = 0; i < 5; ++i) {
    read_player_controls(race());
    run(0.05f);
  }
  EXPECT_TRUE(race().player_controls.turbo);
  EXPECT_FLOAT_EQ(race().bonus.turbo_charge, 0.0f);
  EXPECT_EQ(probe_->playing("TURBO").size(), 1u);
  EXPECT_GT(race().camera.fov, 70.0f);
}

TEST_F(DemoRaceWorld, TheWarningViewLooksAtThePlayerFromBeyondThePoliceCar) {
  std::size_t cop = 0;
  for (std::size_t i = 0; i < race().cars.size(); ++i)
    if (race().cars[i].control_kind == kControlPoliceHolding && !race().cars[i].parked) cop = i;
  ASSERT_NE(cop, 0u);
  race().police.warning_shown = true;
  race().police.warning_cop = cop;
  race().freeze_time = 4.0f;
  place_camera(race());
  const Point3 p = player().position, c = race().cars[cop].position;
  EXPECT_NEAR(race().camera.target.x, p.x, 1e-3);
  EXPECT_NEAR(race().camera.target.z, p.z, 1e-3);
  EXPECT_NEAR(ground_distance(race().camera.eye, c), 40.0f, 0.01f);
  EXPECT_NEAR(race().camera.eye.y, c.y + 30.0f, 0.01f);
  race().freeze_time = 0.0f;
  place_camera(race());
  EXPECT_GT(ground_distance(race().camera.eye, c), 100.0f);
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

TEST_F(DemoRaceWorld, ARaceWithPoliceTrafficSirenAndRadio) {
  race().autopilot = true;
  std::set<std::string> shown;
  bool traffic_drawn = false;
  while (race().clock < 45.0f) {
    race().frame_time = 0.05f;
    if (advance_race_status(race())) break;
    simulate_frame(race());
    if (race().service.radio.current >= 0)
      shown.insert(race().service.radio.messages[static_cast<std::size_t>(race().service.radio.current)].name);
    if (!traffic_drawn) {
      for (const CarState& car : race().cars) {
        if (!car.is_traffic || !chunk_within(car.chunk, player().chunk, race().stage.chunk_count(), 25)) continue;
        const auto calls = draw();
        traffic_drawn = std::any_of(calls.begin(), calls.end(), [&](const test::GlCall& c) {
          return c.name == "glMultMatrixf" && c.data_f32()[12] == car.position.x && c.data_f32()[14] == car.position.z;
        });
        break;
      }
    }
  }
  EXPECT_TRUE(traffic_drawn);
  std::size_t chasing = 0;
  for (const CarState& car : race().cars) {
    chasing += car.control_kind == kControlPoliceChasing;
    // A chasing car's siren plays.
    if (car.control_kind == kControlPoliceChasing) {
      EXPECT_NE(probe_->voice(car.siren_voice), nullptr);
    }
  }
  EXPECT_GE(chasing, 1u);
  const auto started = probe_->started();
  EXPECT_TRUE(std::find(started.begin(), started.end(), "politie_sirene") != started.end());
  // The radio spoke about the chase, the road and the player's place.
  for (const char* name : {"WARNING_FROM_KWIBO", "GO_FOR_IT", "CALL_FOR_BACKUP"}) EXPECT_TRUE(shown.contains(name)) << name;
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

TEST_F(DemoRaceWorld, TheCheatMessageShowsOverTheRace) {
  player().race_progress.status = kStatusRacing;
  player().race_progress.race_time = 10.0f;
  // Corners of the glyphs at the top of the game text's line.
  const auto line = race().hud.overlay.position_of("STRING_GAME_TEXT");
  ASSERT_TRUE(line);
  auto text_corners = [&] {
    update_hud_values(race());
    recorder_.clear();
    draw_race_hud(race());
    std::size_t corners = 0;
    for (const auto& c : recorder_.calls()) corners += c.name == "glVertex2f" && c.args[1] == line->second;
    return corners;
  };
  const std::size_t before = text_corners();
  apply_cheat(Cheat::Invincibility, 10.0f, race().bonus, race().hud.texts);
  EXPECT_EQ(text_corners(), before + 2 * std::string("INVINCIBLE").size());
  run(3.1f);
  EXPECT_EQ(text_corners(), before);
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

TEST_F(DemoRaceWorld, BrakingHardLaysSkidMarksThatAreDrawn) {
  put_player(30.5f);
  const float a = 2.0f * kPi * 30.5f / static_cast<float>(race().stage.chunk_count()) + kPi / 2.0f;
  player().velocity = {std::sin(a) * 30.0f, 0.0f, std::cos(a) * 30.0f};
  auto strips = [&] {
    const auto calls = draw();
    return std::count_if(calls.begin(), calls.end(),
                         [](const test::GlCall& c) { return c.name == "glBegin" && c.args[0] == GL_TRIANGLE_STRIP; });
  };
  EXPECT_EQ(strips(), 0);
  race().player_controls.brake = 1.0f;
  run(0.2f);
  EXPECT_EQ(race().service.effects.skid_strips.size(), 2u);  // one per rear wheel
  EXPECT_EQ(strips(), 2);
  EXPECT_FALSE(probe_->playing("SLIP").empty());
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

// Whether two cars touch: each is two circles on its centre line, at its
// front and rear wheels, reaching 3.5 units beyond its wheels on either
// side; the race pushes cars apart whose circles overlap.
bool touching(const CarState& a, const CarState& b) {
  const auto circles = [](const CarState& c) {
    const auto& w = c.config.wheel_positions;
    const float fx = std::sin(c.heading), fz = std::cos(c.heading);
    const float front = std::fabs(w[2]), rear = std::fabs(w[5]);
    return std::array<std::array<float, 2>, 2>{
        {{c.position.x + front * fx, c.position.z + front * fz}, {c.position.x - rear * fx, c.position.z - rear * fz}}};
  };
  const auto radius = [](const CarState& c) {
    return std::max(c.config.wheel_positions[0], c.config.wheel_positions[3]) + 3.5f;
  };
  const float r = radius(a) + radius(b) + 1.0f;
  for (const auto& p : circles(a)) {
    for (const auto& q : circles(b)) {
      if (std::hypot(p[0] - q[0], p[1] - q[1]) < r) return true;
    }
  }
  return false;
}

TEST_F(DemoRaceWorld, TrafficWaitsAtTheLightsStopLinesAndGoesOnGreen) {
  // Long enough for traffic to come to the light in many of its phases.
  build({}, RaceSettings{.laps = 8});
  // Each lane's stop line and the way its traffic drives there.
  struct Line {
    Point3 at;
    float ux = 0.0f, uz = 0.0f;
  };
  std::array<Line, 2> lines;
  for (std::size_t k = 0; k < 2; ++k) {
    const Waypoint& w = race().stage.waypoints[static_cast<std::size_t>(demo_.stop_lines[k])];
    const Point3& next = race().stage.waypoints[static_cast<std::size_t>(w.next)].position;
    const float len = std::hypot(next.x - w.position.x, next.z - w.position.z);
    lines[k] = {w.position, (next.x - w.position.x) / len, (next.z - w.position.z) / len};
  }
  // A traffic car near a line, followed from frame to frame by its position.
  struct Seen {
    std::size_t lane = 0;  // 0 with the race, 1 against it
    Point3 at;
    float before = 0.0f;  // units before its lane's line
    float speed = 0.0f;
    // Held by the light: far enough from the line to stop 5 units before it,
    // braking at 6 m/s², when the light turned (or the car came), and not
    // hit or pushed by another car since (cars do not steer around cars, so
    // the next one may run into a waiting car, or push one that brakes).
    bool held = false;
    float waited = 0.0f;  // seconds standing before the line in this red phase
  };
  std::vector<Seen> seen;
  int ran_the_light = 0, waited_then_went = 0;
  std::array<int, 2> stopped{};
  race().autopilot = true;
  bool red = true;
  while (race().clock < 300.0f) {
    const bool was_red = red;
    red = (traffic_mode(race().traffic) & kAiStopAtLines) != 0;  // the mode of this frame's steps
    race().frame_time = 0.05f;
    if (advance_race_status(race())) break;
    simulate_frame(race());
    std::vector<Seen> now;
    for (const CarState& car : race().cars) {
      if (!car.is_traffic) continue;
      Seen s;
      s.lane = car.ai.skill > 0.0f ? 0 : 1;
      const Line& l = lines[s.lane];
      if (std::hypot(l.at.x - car.position.x, l.at.z - car.position.z) > 300.0f) continue;
      s.at = car.position;
      s.before = (l.at.x - car.position.x) * l.ux + (l.at.z - car.position.z) * l.uz;
      s.speed = std::hypot(car.velocity.x, car.velocity.z);
      const auto old = std::find_if(seen.begin(), seen.end(), [&](const Seen& o) {
        return o.lane == s.lane && std::hypot(o.at.x - s.at.x, o.at.z - s.at.z) < 20.0f;
      });
      const bool fresh = old == seen.end();
      if (!fresh) {
        s.held = old->held;
        s.waited = old->waited;
        // A change of speed that neither brakes nor engine give: a hit.
        if (std::fabs(s.speed - old->speed) > 1.0f) s.held = false;
        for (const CarState& other : race().cars) {
          if (&other != &car && touching(car, other)) s.held = false;
        }
        if (old->before > 0.0f && s.before <= 0.0f) {
          ran_the_light += red && s.held;
          waited_then_went += !red && s.waited >= 1.0f;
        }
        seen.erase(old);
      }
      if (!red) {
        s.held = false;
      } else if (!was_red || fresh) {
        s.held = s.before - 5.0f > s.speed * s.speed / 12.0f * 10.0f;
        s.waited = 0.0f;
      }
      if (red && s.held && s.speed < 0.5f && s.before > 5.0f && s.before < 25.0f) {
        stopped[s.lane] += s.waited == 0.0f;
        s.waited += 0.05f;
      }
      now.push_back(s);
    }
    seen = std::move(now);
  }
  EXPECT_EQ(ran_the_light, 0);
  // Cars of both lanes stopped, and one that waited went on green.
  EXPECT_GE(stopped[0], 1);
  EXPECT_GE(stopped[1], 1);
  EXPECT_GE(waited_then_went, 1);
}

}  // namespace
}  // namespace torvane
