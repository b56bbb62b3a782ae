/*
 * Builds the text of the game's police INI files for tests, with CRLF line ends throughout.
 * cops_ini_text writes a "[Cop Tactics]" section of numbered tactics, each a comma list of action
 * words from tactic_action_name and seconds, then one "[Track N Tactics]" section of name=index
 * lists. intel_ini_text writes a "[GENERAL]" section whose keys follow the chosen difficulty.
 */
#include "support/police_writer.h"

#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace torvane::test {

const char* tactic_action_name(TacticAction action) {
  switch (action) {
    case kTacticBeside: return "BESIDE";
    case kTacticInto: return "INTO";
    case kTacticFront: return "FRONT";
    case kTacticMegaphone: return "MEGAPHONE";
    case kTacticHandbrake: return "HANDBRAKE";
  }
  // Reached only by a value outside the five listed actions.
  return "?";
}

std::string cops_ini_text(const TacticList& tactics, std::int32_t stage,
                          const std::vector<std::pair<std::string, std::vector<std::int32_t>>>& lists) {
  // Count is the number of tactics; line i is "i=" then ACTION,seconds pairs joined by commas, so
  // a tactic of INTO for 3 seconds then FRONT for 5 gives "0=INTO,3,FRONT,5".
  std::string text = fmt::format("[Cop Tactics]\r\nCount={}\r\n", tactics.size());
  for (std::size_t i = 0; i < tactics.size(); ++i) {
    text += fmt::format("{}=", i);
    for (std::size_t s = 0; s < tactics[i].size(); ++s) {
      text += fmt::format("{}{},{}", s ? "," : "", tactic_action_name(tactics[i][s].action), tactics[i][s].seconds);
    }
    text += "\r\n";
  }
  text += fmt::format("\r\n[Track {} Tactics]\r\n", stage);
  for (const auto& [name, list] : lists) text += fmt::format("{}={}\r\n", name, fmt::join(list, ","));
  return text;
}

std::string intel_ini_text(const PoliceConfig& numbers, bool hard) {
  const char* mine = hard ? "Hard" : "Easy";
  const char* other = hard ? "Easy" : "Hard";
  // Stop speed and chase time are rounded to the nearest integer; the other difficulty's ChaseTime
  // and CopsPerPlayer get 9999 and 99, so a reader that takes the wrong difficulty's keys ends up
  // with those values.
  return fmt::format(
      "[GENERAL]\r\nStopSpeed={}\r\nChaseTime{}={}\r\nChaseTime{}=9999\r\nGiveUpDist={}\r\n"
      "CopsPerPlayer{}={}\r\nCopsPerPlayer{}=99\r\nCopsPerRacer={}\r\n",
      std::lround(numbers.stop_speed), mine, std::lround(numbers.chase_time_limit), other, numbers.give_up_dist, mine,
      numbers.cops_per_player, other, numbers.cops_per_racer);
}

}  // namespace torvane::test
