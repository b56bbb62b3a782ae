#pragma once
// Writes "cops.ini" and "intel.ini".

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/police.h"

namespace torvane::test {

// The action's word in "cops.ini".
const char* tactic_action_name(TacticAction action);

// A "cops.ini" with these tactics and, for one stage, lists of tactic
// indexes per car name.
std::string cops_ini_text(const TacticList& tactics, std::int32_t stage,
                          const std::vector<std::pair<std::string, std::vector<std::int32_t>>>& lists);

// An "intel.ini" holding the configuration's numbers under the keys of the
// given difficulty (the other difficulty's keys get other values).
std::string intel_ini_text(const PoliceConfig& numbers, bool hard);

}  // namespace torvane::test
