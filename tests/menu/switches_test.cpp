/*
 * Checks how switches are read from a name lookup, using a map in place of the real environment.
 * The first test checks that each race variable is copied unchanged into its own RaceEnv field,
 * and that unset, empty and "0" values stay distinct. The second test runs a table of values
 * through the three rules for turning a switch on: the variable exists, it begins with "1", or
 * env_switch accepts its text. It also checks that no switch turns on another.
 */
#include "menu/switches.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace torvane {
namespace {

using Env = std::map<std::string, std::string>;

// Adapts the map to the lookup callback: a name missing from the map reads as unset (nullopt), and
// a name present returns its value, even an empty one. The lambda holds env by reference, so it
// may only be used during this call.
Switches read(const Env& env) {
  return read_switches([&](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
}

TEST(Switches, EachValueLandsInItsOwnFieldAsItIs) {
  using Field = std::optional<std::string> RaceEnv::*;
  // A table of pointers to members lets a single loop set and check every race field by its
  // variable name.
  const std::pair<const char*, Field> fields[] = {
      {"QX_AUTOPILOT", &RaceEnv::autopilot}, {"QX_LAPS", &RaceEnv::laps},
      {"QX_CHECKPOINT_SPEED", &RaceEnv::checkpoint_speed}, {"QX_TRACE", &RaceEnv::trace},
      {"QX_RACE_LIMIT", &RaceEnv::race_limit}, {"QX_RIVALS", &RaceEnv::rivals},
      {"QX_START", &RaceEnv::start}, {"QX_DAMAGE", &RaceEnv::damage},
      {"QX_TRAFFIC", &RaceEnv::traffic}, {"QX_POLICE", &RaceEnv::police},
      {"QX_SOUND", &RaceEnv::sound},
  };
  // Every variable set to a value of its own: no field takes another's.
  Env all{{"QX_TOUR_START", "tour"}};
  // Each variable gets a value that contains its own name, so two swapped fields would fail the
  // comparison.
  for (const auto& [name, field] : fields) all[name] = std::string("value of ") + name;
  const Switches s = read(all);
  for (const auto& [name, field] : fields) EXPECT_EQ(s.race.*field, std::string("value of ") + name) << name;
  EXPECT_EQ(s.tour_start, "tour");

  // Unset stays unset; an empty value and "0" are kept, since the race
  // tells them apart.
  const Switches none = read({});
  for (const auto& [name, field] : fields) EXPECT_FALSE(none.race.*field) << name;
  EXPECT_FALSE(none.tour_start);
  // Both the empty value and "0" must come through unchanged rather than being read as unset.
  for (const char* value : {"", "0"}) {
    Env env;
    for (const auto& [name, field] : fields) env[name] = value;
    env["QX_TOUR_START"] = value;
    const Switches kept = read(env);
    for (const auto& [name, field] : fields) EXPECT_EQ(kept.race.*field, value) << name;
    EXPECT_EQ(kept.tour_start, value);
  }
}

TEST(Switches, EachSwitchCountsByItsOwnRule) {
  struct Case {
    const char* name;
    std::optional<std::string> value;
    bool on;
  };
  // The table covers three rules. QX_MENU_TRACE and QX_TRACE_WALLS are on whenever they exist.
  // QX_INTRO is on only when its value begins with "1". QX_AUTOPILOT and QX_TRACE go through
  // env_switch, so they are on when the value is not empty and does not begin with "0".
  const Case cases[] = {
      // Counts whenever it exists.
      {"QX_MENU_TRACE", std::nullopt, false},
      {"QX_MENU_TRACE", "", true},
      {"QX_MENU_TRACE", "0", true},
      {"QX_TRACE_WALLS", std::nullopt, false},
      {"QX_TRACE_WALLS", "", true},
      {"QX_TRACE_WALLS", "0", true},
      // Counts only when it begins with "1".
      {"QX_INTRO", std::nullopt, false},
      {"QX_INTRO", "", false},
      {"QX_INTRO", "0", false},
      {"QX_INTRO", "yes", false},
      {"QX_INTRO", " 1", false},
      {"QX_INTRO", "1", true},
      {"QX_INTRO", "10", true},
      // Counts when not empty and not beginning with "0" (valid text).
      {"QX_AUTOPILOT", std::nullopt, false},
      {"QX_AUTOPILOT", "", false},
      {"QX_AUTOPILOT", "0", false},
      {"QX_AUTOPILOT", "07", false},
      {"QX_AUTOPILOT", "1\xff", false},
      {"QX_AUTOPILOT", "1", true},
      {"QX_AUTOPILOT", "yes", true},
      {"QX_TRACE", "", false},
      {"QX_TRACE", "0", false},
      {"QX_TRACE", "2", true},
  };
  for (const Case& c : cases) {
    Env env;
    // Leaving a case's value as nullopt keeps the variable out of the map, which tests the unset
    // path.
    if (c.value) env[c.name] = *c.value;
    const Switches s = read(env);
    const std::string name = c.name;
    bool on = false;
    if (name == "QX_MENU_TRACE") on = s.menu_trace;
    if (name == "QX_TRACE_WALLS") on = s.race.trace_walls;
    if (name == "QX_INTRO") on = s.intro;
    if (name == "QX_AUTOPILOT") on = env_switch(s.race.autopilot);
    if (name == "QX_TRACE") on = env_switch(s.race.trace);
    EXPECT_EQ(on, c.on) << c.name << " = " << c.value.value_or("(unset)");
    // A switch turns on nothing but itself.
    EXPECT_EQ(s.menu_trace && name != "QX_MENU_TRACE", false) << c.name;
    EXPECT_EQ(s.race.trace_walls && name != "QX_TRACE_WALLS", false) << c.name;
    EXPECT_EQ(s.intro && name != "QX_INTRO", false) << c.name;
  }
}

}  // namespace
}  // namespace torvane
