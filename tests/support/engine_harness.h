#pragma once
// Cars on a synthetic stage without a window or OpenGL: the stage's road and
// waypoints in memory, its collision world, and cars placed on the road and
// stepped by their dynamics, lap rule and (optionally) AI driver. No test
// framework here, so benchmarks can use it too.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/collision.h"
#include "game/car.h"
#include "game/track.h"
#include "support/stage_geometry.h"

namespace torvane::test {

inline constexpr float kStepSeconds = 0.01f;

struct EngineHarness {
  Stage stage;
  CollisionWorld world;
  std::vector<CarState> cars;
  // Cars driven by their AI driver in step(); the others take the controls
  // of the step's callback.
  std::vector<bool> ai_driven;

  // The strip (start and finish chunk from the options) and the closed ring
  // (start and finish at the start chunk), waypoints at the chunk centres.
  static EngineHarness strip(const StripOptions& options = {});
  static EngineHarness ring(const RingOptions& options = {});
  // A road `width` wide along `line`, walled at both ends, waypoints at the
  // chunk centres; the start chunk is the first, the finish the last.
  static EngineHarness along(const CentreLine& line, float width = 140.0f);
  // The same with sharp corners and tight bends (road_around_corners).
  static EngineHarness around_corners(const CentreLine& line, float width = 140.0f);

  // Places a car at rest on `chunk`, `lateral` units to the side, ready to
  // race (status racing, laps of the stage, progress counted from the start
  // chunk). Returns its index.
  std::size_t add_car(const CarConfig& config, std::int32_t chunk, float lateral = 0.0f, bool ai = false);
  // The same at a spot, facing `heading`.
  std::size_t add_car_at(const CarConfig& config, const Point3& position, float heading, bool ai = false);

  // One 0.01 s step of every car: controls (from the AI or `controls`),
  // dynamics, then the lap rule; then, with `contacts` on, the contacts of
  // every pair of cars, as a race settles them.
  void step(const std::function<CarControls(std::size_t)>& controls = {});

  // Whether cars touching each other push and bounce off each other.
  bool contacts = false;
  // The contacts of the last step: the two cars (in list order) and how
  // fast they closed.
  struct Contact {
    std::size_t a = 0, b = 0;
    float impact = 0.0f;
  };
  std::vector<Contact> last_contacts;

  std::int32_t start_chunk = 0;
  std::int32_t finish_chunk = 0;
  std::int32_t laps = 1;

 private:
  std::size_t add_placed(CarState car, bool ai);
};

// A car configuration like a mid-range racer's: 1000 kg, 180 km/h, grip 1,
// five gears 3.0, 2.0, 1.5, 1.2, 1.0.
CarConfig harness_car_config();

}  // namespace torvane::test
