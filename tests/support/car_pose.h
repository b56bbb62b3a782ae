#pragma once
// A harness car standing at a point of the ground plane, moving along its
// heading.

#include "game/car.h"

namespace torvane::test {

// Speed in m/s along the heading; the harness car configuration.
CarState car_moving(float x, float z, float heading, float speed);

}  // namespace torvane::test
