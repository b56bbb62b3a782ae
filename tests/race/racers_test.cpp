/*
 * Exercises race control on small test stages: grid placement, start and finish chunks, waypoint
 * direction flags, putting cars back from waypoints or recovery history, automatic resets, rival
 * catch-up and attacks, player hints, stepping through the countdown, and solid and loose objects
 * as obstacles. World bundles a stage with its collision world and waypoint info. racers makes n
 * cars, with car 0 the player and each car_index equal to its position in the vector. The later
 * tests drive whole steps through step_car or an engine harness rather than calling single rules.
 */
#include "race/racers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "race/car_draw.h"
#include "support/engine_harness.h"
#include "support/stage_geometry.h"

namespace torvane {
namespace {

struct World {
  Stage stage;
  CollisionWorld world;
  WaypointInfo waypoints;

  // The collision world is built first because compute_waypoint_info reads it. Call build again
  // after the waypoints are relinked so that the flags follow the new links.
  void build() {
    world.build(stage.road_chunks);
    waypoints = compute_waypoint_info(stage, world);
  }
};

World ring_world() {
  World w;
  // The ring has one waypoint per chunk, looped back to the start; the flag tests below count 48
  // of them.
  w.stage.road_chunks = test::ring_road({});
  w.stage.waypoints = test::chunk_waypoints(w.stage.road_chunks, true);
  w.build();
  return w;
}

// A strip with two lanes of waypoints, at x = -30 and x = +30.
World two_lane_strip() {
  World w;
  w.stage.road_chunks = test::strip_road({});
  const std::int32_t n = w.stage.chunk_count();
  for (std::int32_t lane = 0; lane < 2; ++lane) {
    for (std::int32_t i = 0; i < n; ++i) {
      Waypoint wp;
      // Right lane first in the list, so the grid has to sort them.
      wp.position = {lane == 0 ? 30.0f : -30.0f, 0.0f, w.stage.road_chunks[static_cast<std::size_t>(i)].centre.z};
      // Lane 0 takes indices 0..n-1 and lane 1 takes n..2n-1. Each waypoint links to the next one
      // in its own lane, and the last one in each lane ends with -1. With n = 40, lane 1's
      // waypoint i = 5 is index 45 and links to 46.
      wp.next = i + 1 < n ? lane * n + i + 1 : -1;
      w.stage.waypoints.push_back(wp);
    }
  }
  w.build();
  return w;
}

std::vector<CarState> racers(std::size_t n) {
  std::vector<CarState> cars(n);
  cars[0].is_player = true;
  for (std::size_t i = 0; i < n; ++i) cars[i].car_index = static_cast<std::int32_t>(i);
  return cars;
}

// grid_slot counts car c back from the front chunk in rows of two, with rows two chunks apart,
// wrapping modulo the 48 chunks. Front 0 puts car 0 two rows back at -4, which wraps to 44. Front
// INT32_MAX gives 2147483643 mod 48 = 27, so the 64-bit front does not overflow.
TEST(Racers, GridSlotsFillRowsOfTwoFromTheFront) {
  struct Case {
    std::size_t c;
    std::int64_t front;
    std::int32_t chunk, side;
  } cases[] = {{4, 10, 10, 0}, {3, 10, 10, 1}, {2, 10, 8, 0}, {1, 10, 8, 1}, {0, 10, 6, 0}, {0, 0, 44, 0},
               {4, -1, 47, 0}, {0, 2147483647, 27, 0}};
  for (const Case& k : cases) {
    GridSlot s = grid_slot(k.c, 5, k.front, 48);
    EXPECT_EQ(s.chunk, k.chunk) << k.c << " " << k.front;
    EXPECT_EQ(s.side, k.side) << k.c << " " << k.front;
  }
  // With a single car, that car stands on the front chunk itself.
  EXPECT_EQ(grid_slot(0, 1, 5, 48).chunk, 5);
}

TEST(Racers, StartAndFinishChunks) {
  World ring = ring_world();
  // The ring's start and finish share chunk 2, while the strip has separate chunks 4 and 34.
  // Moving the type marks moves the start to chunk 7, and with no marks at all both fall back to
  // 0.
  EXPECT_EQ(find_start_finish(ring.stage).start, 2);
  EXPECT_EQ(find_start_finish(ring.stage).finish, 2);
  Stage strip;
  strip.road_chunks = test::strip_road({});
  EXPECT_EQ(find_start_finish(strip).start, 4);
  EXPECT_EQ(find_start_finish(strip).finish, 34);
  strip.road_chunks[4].type1 = 0;
  strip.road_chunks[7].type2 = 13;
  EXPECT_EQ(find_start_finish(strip).start, 7);
  for (RoadChunk& c : strip.road_chunks) c.type1 = c.type2 = 0;
  EXPECT_EQ(find_start_finish(strip).start, 0);
  EXPECT_EQ(find_start_finish(strip).finish, 0);
}

TEST(Racers, WaypointFlagsFollowTheRoad) {
  World ring = ring_world();
  ASSERT_EQ(ring.waypoints.flags->size(), 48u);
  for (std::size_t i = 0; i < 48; ++i) {
    // Each waypoint runs with the road, and ring waypoint i lies on chunk i.
    EXPECT_TRUE((*ring.waypoints.flags)[i]) << i;
    EXPECT_EQ(ring.waypoints.chunks[i], static_cast<std::int32_t>(i));
  }
  // The same waypoints linked backwards run against the road.
  for (std::size_t i = 0; i < 48; ++i) ring.stage.waypoints[i].next = static_cast<std::int32_t>((i + 47) % 48);
  ring.build();
  for (std::size_t i = 0; i < 48; ++i) EXPECT_FALSE((*ring.waypoints.flags)[i]) << i;
}

TEST(Racers, GridOnWaypointsOrOnTheRoad) {
  World strip = two_lane_strip();
  std::vector<CarState> cars = racers(3);
  // Three cars, 3 laps and a front chunk of 20. Cars 2 and 1 share chunk 20 and car 0 stands two
  // chunks back, at 18.
  place_grid(cars, 3, strip.stage, strip.world, strip.waypoints, 3, 20);
  // Cars 2 and 1 share the front row on the two lanes, left lane first.
  EXPECT_FLOAT_EQ(cars[2].position.x, -30.0f);
  EXPECT_FLOAT_EQ(cars[1].position.x, 30.0f);
  EXPECT_EQ(cars[2].chunk, 20);
  EXPECT_EQ(cars[0].chunk, 18);
  EXPECT_NEAR(cars[2].heading, 0.0f, 1e-6);
  for (const CarState& car : cars) {
    EXPECT_FALSE(car.race_progress.lapped);
    // On the strip the 3 requested laps become 1 and lapped stays false, whereas the ring below
    // keeps 3 laps.
    EXPECT_EQ(car.race_progress.laps, 1);
    EXPECT_EQ(car.race_progress.chunk_count, 40);
    EXPECT_EQ(car.race_progress.status, kStatusCountdown);
    // Every car shares the same flags object as the waypoint info, and its history starts as one
    // point at race time 0.
    EXPECT_EQ(car.ai.flags, strip.waypoints.flags);
    ASSERT_EQ(car.recovery.size(), 1u);
    EXPECT_EQ(car.recovery[0].race_time, 0.0f);
  }
  EXPECT_EQ(cars[0].race_progress.progress, 14.0f);
  EXPECT_EQ(cars[0].race_progress.last_chunk, 18);

  // One waypoint per chunk: the road centre, 22 units to either side.
  World ring = ring_world();
  cars = racers(2);
  // With no front chunk, both cars stand on chunk 0, 22 units either side of its centre across the
  // road heading h toward chunk 1.
  place_grid(cars, 2, ring.stage, ring.world, ring.waypoints, 3, std::nullopt);
  Point3 c0 = ring.stage.chunk_centre(0);
  float h = std::atan2(ring.stage.chunk_centre(1).x - c0.x, ring.stage.chunk_centre(1).z - c0.z);
  EXPECT_NEAR(cars[1].position.x, c0.x - 22.0f * std::cos(h), 1e-3);
  EXPECT_NEAR(cars[0].position.x, c0.x + 22.0f * std::cos(h), 1e-3);
  EXPECT_TRUE(cars[0].race_progress.lapped);
  EXPECT_EQ(cars[0].race_progress.laps, 3);
  EXPECT_EQ(cars[0].race_progress.progress, -2.0f);
}

TEST(Racers, ResetGoesToAWaypointAfterARecentResetElseToHistory) {
  World ring = ring_world();
  std::vector<CarState> cars = racers(1);
  place_grid(cars, 1, ring.stage, ring.world, ring.waypoints, 2, 10);
  CarState& car = cars[0];
  car.recovery = {{{1, 0, 1}, 0.1f, 1.0f}, {{5, 0, 5}, 0.5f, 5.0f}, {{9, 0, 9}, 0.9f, 9.0f}};
  car.ai.waypoint = 7;

  // No reset for a long time: the newest point at least 2 s old.
  reset_car(car, ring.world, 30.0f, ring.stage.waypoints);
  EXPECT_FLOAT_EQ(car.position.x, 9.0f);
  EXPECT_FLOAT_EQ(car.heading, 0.9f);
  EXPECT_EQ(car.ai.waypoint, -1);
  ASSERT_EQ(car.recovery.size(), 1u);
  EXPECT_FLOAT_EQ(car.recovery[0].race_time, 28.0f);
  EXPECT_EQ(car.last_reset_time, 30.0f);

  // A second reset within 20 s: the nearest waypoint that runs with the road.
  car.position = {ring.stage.waypoints[20].position.x + 3.0f, 0.0f, ring.stage.waypoints[20].position.z};
  car.velocity = {5, 0, 5};
  // This reset comes 5 s after the one at 30 s. The car snaps to the nearest forward-running
  // waypoint (20), targets the next one (21) and stops; its history point is stamped 33 s.
  reset_car(car, ring.world, 35.0f, ring.stage.waypoints);
  EXPECT_FLOAT_EQ(car.position.x, ring.stage.waypoints[20].position.x);
  EXPECT_FLOAT_EQ(car.position.z, ring.stage.waypoints[20].position.z);
  EXPECT_EQ(car.ai.waypoint, 21);
  EXPECT_EQ(car.velocity, (Point3{0, 0, 0}));
  EXPECT_FLOAT_EQ(car.recovery[0].race_time, 33.0f);

  // Only points newer than 2 s: the oldest.
  car.last_reset_time = -100.0f;
  car.recovery = {{{3, 0, 3}, 0.3f, 49.5f}, {{4, 0, 4}, 0.4f, 49.9f}};
  // With 49.5 and 49.9 both within 2 s of 50, the older point at x = 3 is chosen.
  reset_car(car, ring.world, 50.0f, ring.stage.waypoints);
  EXPECT_FLOAT_EQ(car.position.x, 3.0f);

  // Neither flags nor history: nothing moves.
  CarState lone;
  lone.position = {7, 0, 7};
  // Even when nothing moves, the reset time is recorded.
  reset_car(lone, ring.world, 5.0f, ring.stage.waypoints);
  EXPECT_EQ(lone.position, (Point3{7, 0, 7}));
  EXPECT_EQ(lone.last_reset_time, 5.0f);
}

TEST(Racers, ADriverThePutBackLeavesItsTargetMeasuresTheRedLineFromWhereItStands) {
  // The strip's waypoints every 100 units along +z; a stop line at
  // waypoint 20. A driver with the race's waypoint flags drives on past
  // the line under a green light; then the car is thrown far back, and the
  // race puts it back on a waypoint there: a second put-back within 20 s
  // leaves it its target. Under a red light it stops before the line.
  test::EngineHarness h = test::EngineHarness::strip();
  constexpr std::size_t kLine = 20;
  h.stage.waypoints[kLine].kind = 10;
  const float line_z = h.stage.waypoints[kLine].position.z;
  CarState& car = h.cars[h.add_car(test::harness_car_config(), 12, 0.0f, true)];
  car.ai.flags = compute_waypoint_info(h.stage, h.world).flags;
  car.ai.mode = 0;
  car.ai.skill = 0.3f;
  // Drive at most 3000 steps until the car is two waypoints past the line.
  for (int step = 0; step < 3000 && car.position.z < h.stage.waypoints[kLine + 2].position.z; ++step) h.step();
  ASSERT_GT(car.position.z, h.stage.waypoints[kLine + 2].position.z);

  const Point3& back = h.stage.waypoints[kLine - 5].position;
  car.position = {back.x + 10.0f, back.y, back.z + 20.0f};
  car.last_reset_time = 0.0f;
  // The last reset was at 0 s, 10 s before, so this counts as a quick second reset. The car snaps
  // to waypoint 15, dropping the 10 unit x and 20 unit z offsets, and targets waypoint 16.
  reset_car(car, h.world, 10.0f, h.stage.waypoints);
  ASSERT_EQ(car.ai.waypoint, static_cast<std::int32_t>(kLine - 4));
  ASSERT_EQ(car.position.z, back.z);

  car.ai.mode = kAiStopAtLines;
  int still = 0;
  // Run until the car has stood nearly still for 100 steps in a row, failing if it ever comes
  // within 5 units of the line.
  for (int step = 0; step < 3000 && still < 100; ++step) {
    h.step();
    ASSERT_LT(car.position.z, line_z - 5.0f) << step;
    still = std::hypot(car.velocity.x, car.velocity.z) < 0.01f ? still + 1 : 0;
  }
  EXPECT_EQ(still, 100);
}

TEST(Racers, CatchUpAndAttacks) {
  std::vector<CarState> cars = racers(3);
  // The player moves just above 80 km/h. Rival 1 leads by 30.5 and rival 2 by 45, which match the
  // 20% and 50% catch-up rows at difficulty 0 and scale the 0.9 base skill to 0.8 and 0.5 of it.
  cars[0].velocity = {0, 0, 80.0f / 3.6f + 0.01f};
  for (CarState& c : cars) c.base_skill = 0.9f;
  cars[1].race_progress.progress = 30.5f;
  cars[2].race_progress.progress = 45.0f;
  // After this update, irritation of 60 has become an attack of 3.5 s and has been reset to zero.
  cars[2].irritation = 60.0f;
  CatchUp catch_up;
  update_rivals(cars, catch_up, 0, 0.5f);
  EXPECT_FLOAT_EQ(cars[1].ai.skill, 0.8f * 0.9f);
  EXPECT_FLOAT_EQ(cars[2].ai.skill, 0.5f * 0.9f);
  EXPECT_FLOAT_EQ(cars[2].attack_time, 3.5f);
  EXPECT_EQ(cars[2].irritation, 0.0f);
  EXPECT_EQ(cars[0].ai.skill, 0.9f) << "the player is never slowed";

  // At difficulty 2 there is no slowdown, so skill returns to base. At 60 km/h the slowdown no
  // longer applies to rival 1 either.
  update_rivals(cars, catch_up, 2, 0.5f);
  EXPECT_FLOAT_EQ(cars[2].ai.skill, 0.9f);
  cars[0].velocity = {0, 0, 60.0f / 3.6f};
  update_rivals(cars, catch_up, 0, 0.5f);
  EXPECT_FLOAT_EQ(cars[1].ai.skill, 0.9f);
}

TEST(Racers, PlayerHints) {
  World ring = ring_world();
  std::vector<CarState> cars = racers(1);
  place_grid(cars, 1, ring.stage, ring.world, ring.waypoints, 2, 10);
  CarState& player = cars[0];
  PlayerHints hints;
  // Hints stay idle while the status is still the countdown.
  update_player_hints(player, ring.stage, 10.0f, 5.0f, hints);
  EXPECT_EQ(hints.slow_time, 0.0f) << "not racing yet";
  player.race_progress.status = kStatusRacing;
  // Three updates of 4 s standing still make 12 s, which raise the reset hint.
  for (int i = 0; i < 3; ++i) update_player_hints(player, ring.stage, 10.0f, 4.0f, hints);
  EXPECT_TRUE(hints.reset_hint);
  EXPECT_FALSE(hints.wrong_way);
  // Backwards along the road at 5 m/s.
  float h = player.heading;
  player.velocity = {-5.0f * std::sin(h), 0.0f, -5.0f * std::cos(h)};
  // Driving backwards sets wrong_way only on the second 1 s update, and doing so clears the reset
  // hint.
  update_player_hints(player, ring.stage, 10.0f, 1.0f, hints);
  EXPECT_FALSE(hints.wrong_way);
  update_player_hints(player, ring.stage, 10.0f, 1.0f, hints);
  EXPECT_TRUE(hints.wrong_way);
  EXPECT_FALSE(hints.reset_hint);
}

TEST(Racers, AutomaticResetsAndHistory) {
  World ring = ring_world();
  std::vector<CarState> cars = racers(2);
  place_grid(cars, 2, ring.stage, ring.world, ring.waypoints, 2, 10);
  for (CarState& c : cars) c.race_progress.status = kStatusRacing;
  auto before = cars[0].position;
  // Standing still: only the rival is put back after 8 s.
  for (int i = 0; i < 9; ++i) automatic_resets(cars, ring.world, 10.0f + i, ring.stage.waypoints, false, 1.0f);
  EXPECT_EQ(cars[0].position, before);
  EXPECT_GT(cars[0].stand_time, 8.0f);
  EXPECT_EQ(cars[1].last_reset_time, 18.0f);
  EXPECT_EQ(cars[1].stand_time, 0.0f);

  // A car falling faster than 40 m/s is put back at once.
  cars[0].airborne = true;
  cars[0].velocity = {0, -41.0f, 0};
  cars[0].position.y = -500.0f;
  // A 0.01 s step is enough here: falling faster than 40 m/s forces the reset without waiting, and
  // it also clears airborne.
  automatic_resets(cars, ring.world, 30.0f, ring.stage.waypoints, false, 0.01f);
  EXPECT_EQ(cars[0].last_reset_time, 30.0f);
  EXPECT_FALSE(cars[0].airborne);

  // History: a point when the newest is more than 0.5 s old, while on the
  // road and moving; at most 20.
  CarState& car = cars[1];
  car.recovery.clear();
  car.velocity = {0, 0, 10.0f};
  auto at = [](int i) { return 40.0f + 0.6f * static_cast<float>(i); };
  // Points come every 0.6 s, and only the last 20 are kept, so after 60 calls the history spans
  // calls 40 to 59.
  for (int i = 0; i < 60; ++i) record_recovery_points(cars, at(i));
  ASSERT_EQ(car.recovery.size(), 20u);
  EXPECT_EQ(car.recovery.back().race_time, at(59));
  EXPECT_EQ(car.recovery.front().race_time, at(40));
  // Only 0.5 s has passed, which is not more than 0.5 s, so no point is added.
  record_recovery_points(cars, at(59) + 0.5f);
  EXPECT_EQ(car.recovery.back().race_time, at(59));
  car.off_road = true;
  // Once the car is off the road, even 5 s later adds no point.
  record_recovery_points(cars, at(59) + 5.0f);
  EXPECT_EQ(car.recovery.back().race_time, at(59));
}

TEST(Racers, StepControlHoldsInTheCountdownAndStopsRivals) {
  World ring = ring_world();
  std::vector<CarState> cars = racers(2);
  place_grid(cars, 2, ring.stage, ring.world, ring.waypoints, 2, 10);
  StepInputs in;
  in.stage = &ring.stage;
  in.world = &ring.world;
  in.player.throttle = 1.0f;
  RaceService service;
  auto start = cars[0].position;
  for (int i = 0; i < 100; ++i)
    for (std::size_t c = 0; c < cars.size(); ++c) step_car(cars, c, in, 0.01f, service);
  EXPECT_NEAR(cars[0].position.x, start.x, 1e-3);
  EXPECT_NEAR(cars[0].position.z, start.z, 1e-3);
  EXPECT_NEAR(cars[0].race_progress.countdown, 2.0f, 1e-3);

  // Three more seconds take the race past the countdown, and both the player and the AI-driven
  // rival gain speed.
  for (int i = 0; i < 300; ++i)
    for (std::size_t c = 0; c < cars.size(); ++c) step_car(cars, c, in, 0.01f, service);
  EXPECT_EQ(cars[0].race_progress.status, kStatusRacing);
  EXPECT_GT(std::hypot(cars[0].velocity.x, cars[0].velocity.z), 3.0f);
  EXPECT_GT(std::hypot(cars[1].velocity.x, cars[1].velocity.z), 3.0f) << "the AI drives the rival";

  // A positive rivals_stop_time halts the rival in a single step.
  in.rivals_stop_time = 1.0f;
  for (std::size_t c = 0; c < cars.size(); ++c) step_car(cars, c, in, 0.01f, service);
  EXPECT_EQ(std::hypot(cars[1].velocity.x, cars[1].velocity.z), 0.0f);
}

TEST(Racers, CarPairGivesBothCarsInEitherOrder) {
  std::vector<CarState> cars = racers(3);
  // car_pair_mut returns the two cars in the order asked, and writes through them reach the
  // vector.
  auto [a, b] = car_pair_mut(cars, 2, 0);
  EXPECT_EQ(a.car_index, 2);
  EXPECT_TRUE(b.is_player);
  a.damage = 5.0f;
  EXPECT_EQ(cars[2].damage, 5.0f);
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

// A flat 20 x 10 plate at height 50, x 0..20 and z -5..5 in model units.
SharedMesh plate_mesh(float size_x = 20.0f) {
  auto mesh = std::make_shared<Mesh>();
  for (auto [x, z] : {std::pair{0.0f, -5.0f}, {size_x, -5.0f}, {size_x, 5.0f}, {0.0f, 5.0f}}) {
    MeshVertex v;
    v.x = x;
    v.y = 50.0f;
    v.z = z;
    mesh->vertices.push_back(v);
  }
  // Two triangles cover the quad, which add_solid_objects turns into two floors.
  mesh->indices = {0, 1, 2, 0, 2, 3};
  mesh->bounds = {0.0f, 50.0f, -5.0f, size_x, 50.0f, 5.0f};
  return mesh;
}

TEST(Racers, SolidObjectsJoinTheWorldAndBecomeObstacles) {
  Stage stage;
  stage.road_chunks = test::ring_road({});
  stage.anims["plate"] = StageAnim{{{"plate.msh", ""}}};
  stage.anims["wide"] = StageAnim{{{"wide.msh", ""}}};
  stage.anims["lost"] = StageAnim{{{"lost.msh", ""}}};
  auto object = [](std::string name, std::int32_t kind, std::int32_t chunk) {
    TrackObject o;
    o.name = std::move(name);
    o.kind = kind;
    o.chunk = chunk;
    o.position = {100.0f, 0.0f, 200.0f};
    o.angles = {0.0f, 90.0f, 0.0f};
    return o;
  };
  // Only the two plates and Wide have meshes in the cache: Lost's mesh is absent and Nameless has
  // no anim.
  stage.objects = {object("Plate", 5, 3), object("Plate", 2, 4), object("Wide", 14, 5), object("Lost", 15, 6),
                   object("Nameless", 17, 7)};
  MeshCache meshes(nullptr);
  meshes.meshes["plate.msh"] = plate_mesh();
  meshes.meshes["wide.msh"] = plate_mesh(400.0f);

  CollisionWorld world;
  world.build(stage.road_chunks);
  std::vector<std::size_t> floors_before;
  for (const CollisionChunk& c : world.chunks) floors_before.push_back(c.floors.size());
  add_solid_objects(stage, meshes, world);
  for (std::size_t i = 0; i < world.chunks.size(); ++i)
    EXPECT_EQ(world.chunks[i].floors.size(), floors_before[i] + (i == 3 || i == 5 ? 2u : 0u)) << i;

  std::vector<Obstacle> boxes = solid_object_obstacles(stage, meshes);
  ASSERT_EQ(boxes.size(), 1u) << "the prop, the 400-wide plate and the objects without a mesh are no obstacles";
  // The plate is turned 90 degrees, so its box centre at model x 10 ends up 10 units back along z:
  // 200 - 10 = 190.
  EXPECT_NEAR(boxes[0].x, 100.0f, 1e-3);
  EXPECT_NEAR(boxes[0].z, 190.0f, 1e-3);
  EXPECT_NEAR(boxes[0].heading, 1.5707963f, 1e-6);
  EXPECT_EQ(boxes[0].half_width, 10.0f);
  EXPECT_EQ(boxes[0].half_length, 5.0f);
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

TEST(Racers, HeavyStandingLooseObjectsJoinTheFramesObstacles) {
  Stage stage;
  stage.objects.resize(3);
  for (TrackObject& o : stage.objects) o.angles = {0.0f, 90.0f, 0.0f};
  LooseObjects loose;
  for (float mass : {300.0f, 100.0f, 300.0f}) {
    LooseObject o;
    o.mass = mass;
    o.mesh = plate_mesh();
    o.placed_index = loose.objects.size();
    o.position = {50.0f, 0.0f, 80.0f};
    loose.objects.push_back(o);
  }
  loose.objects[2].tilt = 70.0f;  // fallen over
  loose.objects[0].yaw = -90.0f;  // turned back from the placed 90 degrees
  const std::vector<Obstacle> fixed{Obstacle{}};
  // The fixed obstacles come first. Loose object 1 is too light at 100 and object 2 has fallen
  // over, which leaves only object 0.
  const auto boxes = frame_obstacles(fixed, loose, stage);
  ASSERT_EQ(boxes->size(), 2u) << "the fixed one and the heavy standing one";
  // Its placed 90 degrees plus a yaw of -90 gives heading 0, so the box centre at model x 10 lands
  // at x = 50 + 10 = 60.
  EXPECT_NEAR((*boxes)[1].heading, 0.0f, 1e-6);
  EXPECT_NEAR((*boxes)[1].x, 60.0f, 1e-3);  // the plate's box lies 10 along its x
  EXPECT_NEAR((*boxes)[1].z, 80.0f, 1e-3);
}

TEST(Racers, AnAttackingRivalSteersIntoThePlayer) {
  World ring = ring_world();
  std::vector<CarState> cars = racers(2);
  place_grid(cars, 2, ring.stage, ring.world, ring.waypoints, 2, 10);
  for (CarState& car : cars) car.race_progress.status = kStatusRacing;
  // The player beside the rival, to its right.
  const CarFrame f = car_frame(cars[1]);
  // The player is placed 40 units to the rival's side and 30 units ahead, taken from the rival's
  // own frame.
  cars[0].position = cars[1].position + f.side * 40.0f + f.forward * 30.0f;
  StepInputs in;
  in.stage = &ring.stage;
  in.world = &ring.world;
  RaceService service;
  std::vector<CarState> calm = cars;
  cars[1].attack_time = 2.0f;
  // A copy without attack_time is stepped alongside the attacking car. After 30 steps the attacker
  // must steer at least 0.1 further toward the player.
  for (int i = 0; i < 30; ++i) {
    step_car(calm, 1, in, 0.01f, service);
    step_car(cars, 1, in, 0.01f, service);
  }
  EXPECT_GT(cars[1].steer_angle, calm[1].steer_angle + 0.1f);
}

}  // namespace
}  // namespace torvane
