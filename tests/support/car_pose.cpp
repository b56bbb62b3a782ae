/*
 * Places a car with the harness configuration on the ground plane, moving along its heading.
 */
#include "support/car_pose.h"

#include <cmath>

#include "support/engine_harness.h"

namespace torvane::test {

CarState car_moving(float x, float z, float heading, float speed) {
  CarState car;
  car.config = harness_car_config();
  car.position = {x, 0.0f, z};
  car.heading = heading;
  // Heading 0 moves along +z.
  car.velocity = {speed * std::sin(heading), 0.0f, speed * std::cos(heading)};
  return car;
}

}  // namespace torvane::test
