/*
 * Tests loose track objects from end to end. Mass, friction, restitution and a looped sample are
 * read per name from Bonus.dso bytes, and a LooseObject is built for each placed object whose
 * kind, anim and mesh qualify. The tests then collide these objects with a car's front and rear
 * circles, step their sliding, tipping and sleeping, and draw those whose chunk lies within a
 * window around the player on the ring. The World fixture owns a strip stage, the mesh and texture
 * caches and the LooseObjects under test. place adds stage objects before init builds from them,
 * and of() maps a placed index to its built object.
 */
#include "game/loose_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/collision.h"
#include "game/car.h"
#include "game/track.h"
#include "support/bonus_writer.h"
#include "support/car_pose.h"
#include "support/engine_harness.h"
#include "support/game_folder.h"
#include "support/gl_recorder.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using test::BonusFunction;

// Step length in seconds for every step() call; the per-step friction and damping figures below
// are worked out for this size.
constexpr float kDt = 0.01f;

// ---------------------------------------------------------------- Bonus.dso

TEST(BonusDso, EntriesReadBack) {
  std::vector<BonusFunction> functions{
      {.name = "Barrel_A", .numbers = {250, 0.8, 0.35, 7}, .samples = {"drum_loop", "other"}, .frame_call_body = 60},
      {.name = "crate", .numbers = {40, 1.2, 0.1}, .samples = {}, .frame_call_body = 48},
      {.name = "bell", .numbers = {5, 1, 0.5}, .samples = {"bell"}},
  };
  // Each of the three functions gives an entry, keyed by its name in lower case.
  const BonusEntries entries = read_bonus_entries(test::bonus_dso_bytes(functions));
  ASSERT_EQ(entries.size(), 3u);
  const BonusEntry& barrel = entries.at("barrel_a");
  EXPECT_EQ(barrel.mass, 250.0f);
  EXPECT_EQ(barrel.friction, 0.8f);
  EXPECT_EQ(barrel.restitution, 0.35f);
  EXPECT_EQ(barrel.sample, "drum_loop");
  EXPECT_TRUE(barrel.looped);
  EXPECT_EQ(entries.at("crate").sample, "");
  EXPECT_FALSE(entries.at("crate").looped);  // 48 bytes are not more than 48
  EXPECT_FALSE(entries.at("bell").looped);
  EXPECT_EQ(entries.at("bell").sample, "bell");
}

// Each case lacks something an entry needs: a third number, the mark after the numbers, or a mark
// whose last byte is 0 as in the 3C 03 00 searched for below.
TEST(BonusDso, FunctionsThatGiveNoEntry) {
  struct Case {
    const char* what;
    BonusFunction function;
  };
  const Case cases[] = {
      {"two numbers", {.name = "a", .numbers = {1, 2}}},
      {"no mark", {.name = "a", .numbers = {1, 2, 3}, .mark = std::nullopt}},
      {"mark 3C 03 01", {.name = "a", .numbers = {1, 2, 3}, .mark = 1}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(read_bonus_entries(test::bonus_dso_bytes({c.function})).empty()) << c.what;
  }
  // A later function of the same name (ignoring case) replaces the entry.
  const BonusEntries twice = read_bonus_entries(
      test::bonus_dso_bytes({{.name = "Cone", .numbers = {1, 2, 3}}, {.name = "CONE", .numbers = {4, 5, 6}}}));
  ASSERT_EQ(twice.size(), 1u);
  // The later CONE wins, taking mass 4 from its first number.
  EXPECT_EQ(twice.at("cone").mass, 4.0f);
}

TEST(BonusDso, CutAndHostileBytes) {
  const std::vector<std::uint8_t> whole = test::bonus_dso_bytes(
      {{.name = "barrel", .numbers = {250, 0.8, 0.35}, .samples = {"drum_loop"}, .frame_call_body = 60}});
  // Every cut reads without fault. A cut file's last function runs to two
  // bytes before its end, and a mark counts with 13 bytes of room.
  std::size_t mark = 0;
  while (!(whole[mark] == 0x3C && whole[mark + 1] == 3 && whole[mark + 2] == 0)) ++mark;
  // mark is the offset of the first 3C 03 00 in the file. With 13 bytes of room after the mark
  // plus the 2 trailing bytes, any cut shorter than mark + 15 bytes must give nothing, and every
  // longer cut gives the entry.
  for (std::size_t n = 0; n <= whole.size(); ++n) {
    const BonusEntries e = read_bonus_entries(Bytes(whole.data(), n));
    EXPECT_EQ(e.empty(), n < mark + 15) << n;
  }
  // A text length past the function's end takes no sample.
  std::vector<std::uint8_t> bytes = test::bonus_dso_bytes({{.name = "x", .numbers = {1, 2, 3}, .samples = {"abc"}}});
  // Sets to 0xFF the byte that follows the 03 01 03 _ 03 run, the text length named in the comment
  // above, so the sample text would run past the function.
  for (std::size_t i = 0; i + 5 < bytes.size(); ++i) {
    if (bytes[i] == 3 && bytes[i + 1] == 1 && bytes[i + 2] == 3 && bytes[i + 4] == 3) bytes[i + 5] = 0xFF;
  }
  const BonusEntries e = read_bonus_entries(bytes);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e.at("x").sample, "");
  // Bare fragments of the name prefix and the mark, with nothing after them, must read as no
  // entries.
  for (const char* text : {"OnInit_", "OnInit_abc", "OnInit_\x3C\x03", "xxOnInit_OnInit_On"}) {
    const std::string s(text);
    EXPECT_TRUE(read_bonus_entries(Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size())).empty());
  }
}

TEST(BonusDso, LoadedFromTheGameFolder) {
  test::TempDir dir;
  test::GameFolder folder(dir.path());
  folder.add_file("BONUS.DSO", test::bonus_dso_bytes({{.name = "bell", .numbers = {5, 1, 0.5}}}));
  folder.write();
  // BONUS.DSO is found in the game folder, and a folder without it gives an empty map.
  EXPECT_EQ(load_bonus_entries(folder.game_dir()).size(), 1u);
  test::TempDir empty;
  EXPECT_TRUE(load_bonus_entries(empty.path()).empty());
}

// ---------------------------------------------------------------- objects

// A box mesh from (-w, 0, -w) to (w, h, w).
SharedMesh box_mesh(float w, float h) {
  // Corners are pushed with x outermost, then y, then z, so index 0 is (-w, 0, -w) and index 7 is
  // (w, h, w).
  auto m = std::make_shared<Mesh>();
  for (float x : {-w, w}) {
    for (float y : {0.0f, h}) {
      for (float z : {-w, w}) {
        MeshVertex v;
        v.x = x;
        v.y = y;
        v.z = z;
        m->vertices.push_back(v);
      }
    }
  }
  m->indices = {0, 1, 2, 1, 2, 3};
  return m;
}

// The strip with placed objects, their anims and meshes: "cone" (10 wide,
// 6 high: squat), "pole" (4 x 30: tall), "block" (20 x 8).
struct World {
  test::EngineHarness h = test::EngineHarness::strip();
  // Both caches get a null argument; the mesh map is filled by hand in the constructor instead.
  MeshCache meshes{nullptr};
  TextureCache textures{nullptr};
  LooseObjects loose;

  World() {
    meshes.meshes["cone.msh"] = box_mesh(5, 6);
    meshes.meshes["pole.msh"] = box_mesh(2, 30);
    meshes.meshes["block.msh"] = box_mesh(10, 8);
    // A null mesh here, and an anim with no frames below, are both cases that must build no
    // object.
    meshes.meshes["broken.msh"] = nullptr;
    h.stage.anims["cone"].frames = {{"cone.msh", "cone"}};
    h.stage.anims["pole"].frames = {{"pole.msh", ""}};
    h.stage.anims["block"].frames = {{"block.msh", ""}};
    h.stage.anims["broken"].frames = {{"broken.msh", ""}};
    h.stage.anims["empty"] = {};
  }
  // Puts an object on the ground with chunk z / 100 truncated (500 gives 5, 2050 gives 20). It
  // returns the object's index in stage.objects, which is the key by_placed_object uses.
  std::size_t place(const std::string& name, std::int32_t kind, float x, float z, std::array<float, 3> angles = {}) {
    TrackObject o;
    o.name = name;
    o.kind = kind;
    o.position = {x, 0.0f, z};
    o.chunk = static_cast<std::int32_t>(z / 100.0f);
    o.angles = angles;
    h.stage.objects.push_back(o);
    return h.stage.objects.size() - 1;
  }
  void init(const BonusEntries& bonus = {}) { loose.init(h.stage, meshes, textures, bonus); }
  // Meant only for placed objects that were built, which is why KindsAndSkippedObjects checks
  // count first.
  LooseObject& of(std::size_t placed) { return loose.objects.at(loose.by_placed_object.at(placed)); }
  void steps(int n) {
    for (int i = 0; i < n; ++i) loose.step(kDt, h.world, h.stage);
  }
};

TEST(LooseObjects, KindsAndSkippedObjects) {
  World w;
  struct Case {
    const char* name;
    std::int32_t kind;
    bool built;
    float mass, friction, restitution;
    const char* hit_sound;
    bool fixed;
  };
  // Kinds 2, 3, 7, 10 and 18 to 22 build with the listed numbers, and only kind 18 is fixed. The
  // last five rows build nothing: kind 1, kind 29 with no Bonus.dso entry, a null mesh, an anim
  // with no frames, and a name with no anim.
  const Case cases[] = {
      {"cone", 2, true, 10, 1.0f, 0.6f, "PION_HIT_CAR", false},
      {"Pole", 3, true, 50, 0.9f, 0.2f, "PAAL_HIT_CAR", false},
      {"pole", 7, true, 150, 0.9f, 0.2f, "PAAL_HIT_CAR", false},
      {"block", 10, true, 2000, 1.4f, 0.2f, nullptr, false},
      {"block", 18, true, 2000, 0.9f, 0.0f, nullptr, true},
      {"block", 19, true, 2000, 0.9f, 0.2f, nullptr, false},
      {"block", 20, true, 500, 0.9f, 0.2f, nullptr, false},
      {"block", 21, true, 400, 0.9f, 0.2f, nullptr, false},
      {"cone", 22, true, 10, 0.9f, 0.2f, "PION_HIT_CAR", false},
      {"cone", 1, false},
      {"cone", 29, false},  // no Bonus.dso entry
      {"broken", 2, false},
      {"empty", 2, false},
      {"nothing", 2, false},
  };
  std::vector<std::size_t> placed;
  // All objects are placed at z 500, so each built one must report chunk 5. Pole in capitals still
  // finds the pole anim.
  for (const Case& c : cases) placed.push_back(w.place(c.name, c.kind, 0, 500));
  w.init();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    ASSERT_EQ(w.loose.by_placed_object.count(placed[i]), c.built ? 1u : 0u) << i;
    if (!c.built) continue;
    const LooseObject& o = w.of(placed[i]);
    EXPECT_EQ(o.placed_index, placed[i]);
    EXPECT_EQ(o.mass, c.mass) << i;
    EXPECT_EQ(o.friction, c.friction) << i;
    EXPECT_EQ(o.restitution, c.restitution) << i;
    EXPECT_EQ(o.hit_sound.has_value(), c.hit_sound != nullptr) << i;
    if (c.hit_sound) {
      EXPECT_EQ(*o.hit_sound, c.hit_sound) << i;
    }
    EXPECT_EQ(o.fixed, c.fixed) << i;
    EXPECT_FALSE(o.awake);
    EXPECT_EQ(o.chunk, 5);
    EXPECT_EQ(o.position.z, 500.0f);
  }
  // Nine of the fourteen rows build.
  EXPECT_EQ(w.loose.objects.size(), 9u);

  // Kind 29 from "Bonus.dso", by the object's name ignoring case.
  World b;
  const std::size_t bell = b.place("CONE", 29, 0, 100);
  // The entry's mass 0.25 comes out as 1.0, while friction, restitution and the looped sample pass
  // straight through. An object taken from Bonus.dso gets no hit sound.
  b.init({{"cone", {"ding", 0.25f, 0.7f, 0.4f, true}}});
  const LooseObject& o = b.of(bell);
  EXPECT_EQ(o.mass, 1.0f);
  EXPECT_EQ(o.friction, 0.7f);
  EXPECT_EQ(o.restitution, 0.4f);
  EXPECT_EQ(o.loop_sample, "ding");
  EXPECT_TRUE(o.looped_sound);
  EXPECT_FALSE(o.hit_sound);

  // Numbers that are not finite keep the defaults, so a hit cannot make a
  // car's position NaN.
  World nan;
  const std::size_t odd = nan.place("cone", 29, 0, 100);
  const float inf = std::numeric_limits<float>::infinity();
  // NaN mass, +inf friction and -inf restitution fall back to 100, 1.0 and 0.2.
  nan.init({{"cone", {"", std::nanf(""), inf, -inf, false}}});
  EXPECT_EQ(nan.of(odd).mass, 100.0f);
  EXPECT_EQ(nan.of(odd).friction, 1.0f);
  EXPECT_EQ(nan.of(odd).restitution, 0.2f);
  CarState car;
  // The front circle's centre is 13 ahead of the car and the rear circle's 15 behind. The car
  // drives at 20 into the cone, which stands 10 ahead of it.
  car.config.wheel_positions = {7.5f, 0.0f, 13.0f, 7.5f, 0.0f, -15.0f};
  car.position = {0.0f, 0.0f, 90.0f};
  car.velocity = {0.0f, 0.0f, 20.0f};
  nan.loose.collide_car(car);
  EXPECT_TRUE(std::isfinite(car.position.z) && std::isfinite(car.velocity.z));

  // init again starts from nothing.
  b.init();
  EXPECT_TRUE(b.loose.objects.empty());
  EXPECT_TRUE(b.loose.by_placed_object.empty());
}

// Radius is 0.8 times the turned mesh's corner distance in x-z, with a floor of 2; height is the
// turned mesh's top. The upright pole's corners are √8 ≈ 2.83 out, giving radius 2.26. Lying down,
// the long side counts: √(30² + 2²) × 0.8 ≈ 24.05.
TEST(LooseObjects, RadiusAndHeightOfTheTurnedMesh) {
  World w;
  struct Case {
    std::array<float, 3> angles;
    float radius, height;
  };
  // The pole: 4 wide, 30 high.
  const Case cases[] = {
      {{0, 0, 0}, 0.8f * std::sqrt(8.0f), 30},
      {{0, 0, 90}, 0.8f * std::hypot(30.0f, 2.0f), 2},   // lying along -x
      {{90, 0, 0}, 0.8f * std::hypot(2.0f, 30.0f), 2},   // lying along +z
      {{0, 0, 180}, 0.8f * std::sqrt(8.0f), 0},          // upside down
      {{0, 77, 0}, 0.8f * std::sqrt(8.0f), 30},          // the y turn does not count
  };
  std::vector<std::size_t> placed;
  for (const Case& c : cases) placed.push_back(w.place("pole", 3, 0, 100, c.angles));
  // A mesh with no vertices gets the radius floor of 2 and height 0.
  w.meshes.meshes["dot.msh"] = std::make_shared<Mesh>();
  w.h.stage.anims["dot"].frames = {{"dot.msh", ""}};
  const std::size_t dot = w.place("dot", 2, 0, 100);
  w.init();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_NEAR(w.of(placed[i]).radius, std::max(cases[i].radius, 2.0f), 1e-3f) << i;
    EXPECT_NEAR(w.of(placed[i]).height, cases[i].height, 1e-3f) << i;
  }
  EXPECT_EQ(w.of(dot).radius, 2.0f);
  EXPECT_EQ(w.of(dot).height, 0.0f);
}

TEST(LooseObjects, ConeHitAtWalkingSpeedSlidesAndSleeps) {
  World w;
  const std::size_t cone = w.place("cone", 2, 0, 1000);
  w.init();
  // The car's front circle (radius 7.5 + 3.5) reaches 13 ahead of its centre.
  CarState car = test::car_moving(0, 1000 - 13 - 11 - 4 + 0.5f, 0, 1.5f);
  const LooseContact contact = w.loose.collide_car(car);
  ASSERT_TRUE(contact.hit);
  EXPECT_EQ(contact.index, w.loose.by_placed_object.at(cone));
  // impact is the closing speed, here all of the car's 1.5.
  EXPECT_FLOAT_EQ(contact.impact, 1.5f);
  LooseObject& o = w.of(cone);
  EXPECT_TRUE(o.awake);
  EXPECT_GT(o.velocity.z, 1.5f);  // a light cone flies off faster than the car
  EXPECT_LT(car.velocity.z, 1.5f);
  EXPECT_GT(o.velocity.y, 0.0f);
  int steps = 0;
  // The loop is capped at 1000 steps, so a cone that never sleeps fails the checks below instead
  // of hanging the test.
  while (o.awake && steps < 1000) {
    w.steps(1);
    ++steps;
  }
  EXPECT_FALSE(o.awake);
  // The cone slides for more than 0.2 s. Going to sleep then zeroes its speed, spin and height.
  EXPECT_GT(steps, 20);
  EXPECT_EQ(o.velocity.x, 0.0f);
  EXPECT_EQ(o.velocity.z, 0.0f);
  EXPECT_EQ(o.spin, 0.0f);
  EXPECT_EQ(o.position.y, 0.0f);
  EXPECT_GT(o.position.z, 1001.0f);
  EXPECT_EQ(o.tilt, 0.0f);  // squat: no falling over
}

TEST(LooseObjects, FixedObjectOnlyFallsOver) {
  World w;
  const std::size_t post = w.place("block", 18, 0, 1000);
  w.init();
  // Closing at 3 m/s: pushed against, but it stands.
  CarState slow = test::car_moving(0, 1000 - 21 - 13 + 0.5f, 0, 3.0f);
  EXPECT_TRUE(w.loose.collide_car(slow).hit);
  LooseObject& o = w.of(post);
  EXPECT_EQ(o.position.z, 1000.0f);
  EXPECT_EQ(o.tilt_speed, 0.0f);
  // The fixed block stays put, and the car is pushed back instead.
  EXPECT_LT(slow.position.z, 1000 - 21 - 13 + 0.5f);
  w.steps(1);
  EXPECT_FALSE(o.awake);

  // At 10 m/s it falls over, away from the car, at 40 degrees per second or more.
  CarState fast = test::car_moving(0, 1000 - 21 - 13 + 0.5f, 0, 10.0f);
  w.loose.collide_car(fast);
  EXPECT_GE(o.tilt_speed, 40.0f);
  // A tilt axis of (1, 0) is a turn about x, away from a car driving along +z.
  EXPECT_EQ(o.tilt_axis[0], 1.0f);
  EXPECT_EQ(o.tilt_axis[1], 0.0f);
  int steps = 0;
  while (o.awake && steps < 1000) {
    w.steps(1);
    ++steps;
    // Falling over never moves a fixed object's position.
    EXPECT_EQ(o.position.z, 1000.0f);
  }
  // Tilt stops at exactly 90. The object is then marked fell and sleeps, all within 200 steps (2
  // s).
  EXPECT_EQ(o.tilt, 90.0f);
  EXPECT_TRUE(o.fell);
  EXPECT_FALSE(o.awake);
  EXPECT_LT(steps, 200);
  // Fallen objects take no more contacts.
  CarState again = test::car_moving(0, 1000 - 21 - 13 + 0.5f, 0, 10.0f);
  EXPECT_FALSE(w.loose.collide_car(again).hit);
}

TEST(LooseObjects, TallObjectsFallOnlyFromAStrongImpulse) {
  struct Case {
    const char* name;
    std::int32_t kind;
    float speed;
    bool falls;
  };
  // Pole: 50 kg, radius 2.26, 30 high. G = W / 50 with W about
  // 1.2 x speed x 47.6: above 1 from about 0.9 m/s.
  const Case cases[] = {
      {"pole", 3, 0.5f, false}, {"pole", 3, 3.0f, true}, {"block", 20, 20.0f, false},
  };
  for (const Case& c : cases) {
    World w;
    const std::size_t placed = w.place(c.name, c.kind, 0, 1000);
    w.init();
    const float r = w.of(placed).radius;
    // The car is placed so its front circle overlaps each object by 0.5, whatever the object's
    // radius.
    CarState car = test::car_moving(0, 1000 - 13 - 11 - r + 0.5f, 0, c.speed);
    ASSERT_TRUE(w.loose.collide_car(car).hit) << c.name;
    EXPECT_EQ(w.of(placed).tilt_speed > 0.0f, c.falls) << c.name << " " << c.speed;
  }
}

TEST(LooseObjects, FrontCircleCentreOnTheObjectTakesTheRearCircle) {
  World w;
  const std::size_t cone = w.place("cone", 2, 0, 1000);
  w.init();
  // Car centre 13 behind the cone: the front circle's centre is on it. The
  // rear circle (15 behind the centre) is 28 away, beyond 11 + 5.66.
  CarState car = test::car_moving(0, 987, 0, 5);
  EXPECT_FALSE(w.loose.collide_car(car).hit);
  // Closer to the rear: now the rear circle touches it from the front.
  w.loose.objects[0].position = {0, 0, 987 - 15 - 1};
  CarState rear = test::car_moving(0, 987, 0, -5);
  const LooseContact c = w.loose.collide_car(rear);
  EXPECT_TRUE(c.hit);
  EXPECT_LT(w.of(cone).velocity.z, 0.0f);
}

TEST(LooseObjects, PairsPushApartUnlessPlacedOverlapping) {
  for (bool overlapping : {false, true}) {
    World w;
    const std::size_t a = w.place("cone", 2, 0, 1000);
    // Each cone has radius 5.66, so centres closer than 11.31 overlap. Placed 6 apart they overlap
    // from the start; placed 30 apart they do not.
    const std::size_t b = w.place("cone", 2, overlapping ? 6 : 30, 1000);
    w.init();
    // Moved together: a slides into b.
    w.of(b).position.x = 9;
    w.of(a).awake = true;
    w.of(a).velocity = {2, 0, 0};
    w.steps(1);
    // A pair that overlapped when placed is left alone: b is neither woken nor moved.
    if (overlapping) {
      EXPECT_FALSE(w.of(b).awake);
      EXPECT_EQ(w.of(b).position.x, 9.0f);
    } else {
      EXPECT_TRUE(w.of(b).awake);
      EXPECT_GT(w.of(b).velocity.x, 0.0f);
      EXPECT_LT(w.of(a).velocity.x, 2.0f);
      // After one step the pair just touches, with centres exactly the sum of the radii apart.
      EXPECT_NEAR(w.of(b).position.x - w.of(a).position.x, w.of(a).radius + w.of(b).radius, 1e-3f);
    }
  }
}

TEST(LooseObjects, KindTwentyOneIsDamped) {
  // Kinds 20 and 21 differ only in mass and the damping of 21, which takes
  // 0.95^0.3 of its speed and spin each step on top of the friction.
  World w;
  const std::size_t plain = w.place("block", 20, -30, 1000);
  const std::size_t damped = w.place("block", 21, 30, 1000);
  w.init();
  for (std::size_t placed : {plain, damped}) {
    LooseObject& o = w.of(placed);
    o.awake = true;
    o.velocity = {0, 0, 5};
    o.spin = 100;
  }
  w.steps(1);
  const float c = std::pow(0.95f, 0.3f);
  // Friction of 0.9 takes 0.9 × 9.81 × 0.01 ≈ 0.088 of speed per step, and spin keeps 0.97 of
  // itself each step.
  const float friction = 0.9f * 9.81f * kDt;
  EXPECT_NEAR(w.of(plain).velocity.z, 5.0f - friction, 1e-4f);
  EXPECT_NEAR(w.of(damped).velocity.z, 5.0f * c - friction, 1e-4f);
  EXPECT_NEAR(w.of(plain).spin, 100.0f * 0.97f, 1e-3f);
  EXPECT_NEAR(w.of(damped).spin, 100.0f * c * 0.97f, 1e-3f);
}

TEST(LooseObjects, WallsAndGroundBounce) {
  World w;
  const std::size_t cone = w.place("cone", 2, 60, 1000);
  w.init();
  LooseObject& o = w.of(cone);
  o.awake = true;
  o.velocity = {8, 0, 0};  // towards the wall at x = 70
  o.position.y = 5;       // dropped from half a metre
  float peak_x = 0;
  bool bounced_up = false;
  float last_vy = 0;
  // 300 steps of 0.01 s make 3 s, long enough to reach the wall, come back off it and land.
  for (int i = 0; i < 300; ++i) {
    w.steps(1);
    peak_x = std::max(peak_x, o.position.x);
    // A bounce counts when the object rises right after falling faster than 2.
    if (o.velocity.y > 0 && last_vy < -2) bounced_up = true;
    last_vy = o.velocity.y;
  }
  // The cone's centre never reaches 70, because the wall turns it back first.
  EXPECT_LT(peak_x, 70.0f);
  EXPECT_LT(o.position.x, 60.0f);  // came back off the wall
  EXPECT_TRUE(bounced_up);
  EXPECT_GE(o.position.y, 0.0f);
}

TEST(LooseObjects, DrawsTheObjectsInTheWindow) {
  World w;
  w.place("cone", 2, 0, 150);   // chunk 1
  w.place("cone", 2, 0, 3950);  // chunk 39
  w.place("pole", 3, 0, 2050, {10, 20, 30});  // chunk 20
  w.init();
  // objects[2] is the pole, the third object built. It is tilted 45 about axis (0, 1) and given
  // yaw 5.
  w.loose.objects[2].tilt = 45;
  w.loose.objects[2].tilt_axis = {0, 1};
  w.loose.objects[2].yaw = 5;
  struct Case {
    std::int32_t player, window;
    std::size_t drawn;
  };
  // An object is drawn when its chunk's ring distance from the player, on 40 chunks, is at most
  // window. From player 0, chunks 1 and 39 are both 1 away; from 38, chunk 1 is 3 away. Player -30
  // counts as chunk 10.
  const Case cases[] = {{0, 1, 2}, {38, 2, 1}, {38, 3, 2}, {10, 9, 1}, {10, 10, 2}, {-30, 10, 2}, {20, 20, 3}};
  for (const Case& c : cases) {
    test::GlRecorder recorder;
    w.loose.draw(w.textures, c.player, 40, c.window, w.h.stage);
    EXPECT_EQ(recorder.named("glDrawElements").size(), c.drawn) << c.player << " " << c.window;
    EXPECT_EQ(recorder.named("glPushMatrix").size(), c.drawn);
    EXPECT_EQ(recorder.named("glPopMatrix").size(), c.drawn);
  }
  test::GlRecorder recorder;
  w.loose.draw(w.textures, 20, 40, 0, w.h.stage);
  ASSERT_EQ(recorder.named("glTranslatef").size(), 1u);
  // With window 0 at chunk 20, only the pole is drawn, translated to its placed position.
  EXPECT_EQ(recorder.named("glTranslatef")[0].text(), "glTranslatef(0, 0, 2050)");
  const auto turns = recorder.named("glMultMatrixf");
  ASSERT_EQ(turns.size(), 2u);
  // 45 degrees about +z, then the placed turn with the yaw added.
  const auto tilt = turns[0].data_f32();
  EXPECT_NEAR(tilt[0], std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(tilt[1], std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(tilt[4], -std::sqrt(0.5f), 1e-6f);
  EXPECT_EQ(tilt[10], 1.0f);
  // The second matrix is the placed turn with yaw 5 added to the y angle of 20, and no offset.
  const auto placed = placed_object_matrix({10, 25, 30}, Point3{});
  EXPECT_EQ(turns[1].data_f32(), std::vector<float>(placed.begin(), placed.end()));
}

}  // namespace
}  // namespace torvane
