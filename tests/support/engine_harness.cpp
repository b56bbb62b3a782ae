/*
 * Builds test stages in memory from generated roads and steps cars on them. make() fills the
 * stage's road and waypoints, builds the collision world from the same chunks, and records start,
 * finish and lap count. add_car and add_car_at place a car and hand it to add_placed, which copies
 * those values into its race progress, so they must be set before cars are added. step() then
 * moves every car in list order and settles contacts afterwards.
 */
#include "support/engine_harness.h"

#include "game/ai_driver.h"
#include "game/race_rules.h"

namespace torvane::test {

namespace {

EngineHarness make(std::vector<RoadChunk> road, bool closed, std::int32_t start, std::int32_t finish,
                   std::int32_t laps) {
  EngineHarness h;
  h.stage.road_chunks = std::move(road);
  h.stage.waypoints = chunk_waypoints(h.stage.road_chunks, closed);
  h.world.build(h.stage.road_chunks);
  h.start_chunk = start;
  h.finish_chunk = finish;
  h.laps = laps;
  return h;
}

}  // namespace

EngineHarness EngineHarness::strip(const StripOptions& options) {
  return make(strip_road(options), false, options.start_chunk, options.finish_chunk, 1);
}

EngineHarness EngineHarness::ring(const RingOptions& options) {
  // A ring passes start_chunk as both start and finish, so add_placed marks it lapped.
  return make(ring_road(options), true, options.start_chunk, options.start_chunk, 1);
}

EngineHarness EngineHarness::along(const CentreLine& line, float width) {
  std::vector<RoadChunk> road = road_along(line, width, 30.0f, true);
  // The finish is the last chunk of the built road.
  const auto last = static_cast<std::int32_t>(road.size()) - 1;
  return make(std::move(road), false, 0, last, 1);
}

EngineHarness EngineHarness::around_corners(const CentreLine& line, float width) {
  std::vector<RoadChunk> road = road_around_corners(line, width, 30.0f);
  const auto last = static_cast<std::int32_t>(road.size()) - 1;
  return make(std::move(road), false, 0, last, 1);
}

std::size_t EngineHarness::add_car(const CarConfig& config, std::int32_t chunk, float lateral, bool ai) {
  CarState car;
  car.config = config;
  car_place_on_road(car, world, stage, chunk, lateral);
  return add_placed(std::move(car), ai);
}

std::size_t EngineHarness::add_car_at(const CarConfig& config, const Point3& position, float heading, bool ai) {
  CarState car;
  car.config = config;
  car_place_at(car, world, position, heading);
  return add_placed(std::move(car), ai);
}

std::size_t EngineHarness::add_placed(CarState car, bool ai) {
  RaceProgress& p = car.race_progress;
  // At least 1, so a stage without chunks still gives a nonzero chunk count.
  p.chunk_count = std::max(stage.chunk_count(), 1);
  p.start_chunk = start_chunk;
  p.finish_chunk = finish_chunk;
  p.lapped = start_chunk == finish_chunk;
  p.laps = laps;
  p.countdown = 0.0f;
  p.status = kStatusRacing;
  p.last_chunk = start_chunk;
  // A zero-second update from the car's placed chunk seeds its progress against the start line
  // before any step.
  race_rules_track_progress(p, 0.0f, car.chunk);  // progress from the start line
  cars.push_back(std::move(car));
  ai_driven.push_back(ai);
  return cars.size() - 1;
}

void EngineHarness::step(const std::function<CarControls(std::size_t)>& controls) {
  for (std::size_t i = 0; i < cars.size(); ++i) {
    CarState& car = cars[i];
    CarControls c;
    // The AI takes precedence over the callback; a car with neither drives with
    // default-constructed controls.
    if (ai_driven[i]) {
      c = ai_follow_path(car.ai, stage, car, kStepSeconds);
    } else if (controls) {
      c = controls(i);
    }
    // Cleared each step before car_step, so wall_impact reports only this step's hit.
    car.wall_impact = 0.0f;
    car_step(car, world, c, kStepSeconds);
    race_rules_track_progress(car.race_progress, kStepSeconds, car.chunk);
  }
  last_contacts.clear();
  if (!contacts) return;
  // Contacts run after every car has moved, once per unordered pair with a before b; three cars
  // give pairs 0-1, 0-2 and 1-2.
  for (std::size_t a = 0; a < cars.size(); ++a) {
    for (std::size_t b = a + 1; b < cars.size(); ++b) {
      const CarContact c = settle_car_contact(cars[a], cars[b]);
      if (c.hit) last_contacts.push_back({a, b, c.impact});
    }
  }
}

CarConfig harness_car_config() {
  CarConfig c;
  c.name = "Harness";
  c.mass = 1000.0f;
  c.top_speed = 180.0f;
  c.grip = 1.0f;
  c.tyre_stiffness = 4.0f;
  c.gear_ratios = {3.0f, 2.0f, 1.5f, 1.2f, 1.0f, 0.0f};
  c.gear_count = 5;
  return c;
}

}  // namespace torvane::test
