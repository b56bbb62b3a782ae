#pragma once
// The QX_ variables for testing and automation, read once at start-up and
// handed down: the race's part to every race, the rest to the menu.

#include <functional>
#include <optional>
#include <string>

#include "race/race_config.h"

namespace torvane {

struct Switches {
  RaceEnv race;
  bool menu_trace = false;  // QX_MENU_TRACE exists: clicks are traced
  bool intro = false;       // QX_INTRO begins with "1": the intro plays under a test script
  std::optional<std::string> tour_start;  // QX_TOUR_START: the tour's first track
};

// The value of one environment variable; none when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// Reads every switch through `lookup`. Values that carry a number or a
// switch with its own counting rule are kept as they are; QX_MENU_TRACE and
// QX_TRACE_WALLS count whenever they exist, QX_INTRO only when it begins
// with "1".
Switches read_switches(const EnvLookup& lookup);

}  // namespace torvane
