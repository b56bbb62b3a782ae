/*
 * Builds the Switches from one lookup per QX_ variable. The race's values are copied into its
 * RaceEnv unchanged, while QX_MENU_TRACE, QX_TRACE_WALLS and QX_INTRO are turned into flags here.
 */
#include "menu/switches.h"

namespace torvane {

Switches read_switches(const EnvLookup& lookup) {
  Switches s;
  RaceEnv& race = s.race;
  race.autopilot = lookup("QX_AUTOPILOT");
  race.laps = lookup("QX_LAPS");
  race.checkpoint_speed = lookup("QX_CHECKPOINT_SPEED");
  race.trace = lookup("QX_TRACE");
  race.race_limit = lookup("QX_RACE_LIMIT");
  race.rivals = lookup("QX_RIVALS");
  race.start = lookup("QX_START");
  race.damage = lookup("QX_DAMAGE");
  race.traffic = lookup("QX_TRAFFIC");
  race.police = lookup("QX_POLICE");
  race.sound = lookup("QX_SOUND");
  race.trace_walls = lookup("QX_TRACE_WALLS").has_value();
  s.menu_trace = lookup("QX_MENU_TRACE").has_value();
  const std::optional<std::string> intro = lookup("QX_INTRO");
  // An unset or empty QX_INTRO leaves the intro off, and only the first character is checked, so
  // "10" or "1x" turns it on as "1" does.
  s.intro = intro && intro->starts_with('1');
  s.tour_start = lookup("QX_TOUR_START");
  return s;
}

}  // namespace torvane
