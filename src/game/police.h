#pragma once
// What a police car needs for a pursuit: the race's police configuration
// ("cops.ini" tactics, the tactics allowed per car on the stage, the numbers
// of "intel.ini"), the timed advance of a car's tactic, and the steering of
// a chase for one physics step.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/car.h"
#include "res/files.h"

namespace torvane {

struct Ini;
struct Stage;

enum TacticAction : std::uint8_t {
  kTacticBeside = 0,     // 28 to one side of the target's predicted position
  kTacticInto = 1,       // at the target's predicted position
  kTacticFront = 2,      // 70 ahead of it
  kTacticMegaphone = 3,  // as beside; the race plays the megaphone
  kTacticHandbrake = 4,  // as front, with a braking turn across the target's path
};

struct TacticStep {
  TacticAction action = kTacticInto;
  float seconds = 0.5f;  // at least 0.5
};

// A "Count" above this reads this many tactics.
inline constexpr std::int32_t kMaxCopTactics = 4096;

// Tactics by index, each its steps in order (possibly none).
using TacticList = std::vector<std::vector<TacticStep>>;

struct PoliceConfig {
  TacticList tactics;
  // Lower-cased car name to usable tactic indexes (in range, not empty).
  std::map<std::string, std::vector<std::int32_t>> allowed_tactics;
  float stop_speed = 7.0f;          // km/h
  float chase_time_limit = 120.0f;  // seconds
  std::int32_t give_up_dist = 20;   // road chunks
  std::int32_t cops_per_player = 4;
  std::int32_t cops_per_racer = 1;

  // Reads "cops.ini" and "intel.ini" of the game folder for stage `stage`
  // and difficulty 0..2; a missing file leaves its part as it was.
  void load(const GameFiles& game, std::int32_t stage, std::int32_t difficulty);
  // The "cops.ini" part on a document already read: the tactics and the
  // lists of section "Track {stage} Tactics".
  void read_cops(const Ini& cops, std::int32_t stage);
  // The "intel.ini" part: the numbers of section "GENERAL".
  void read_intel(const Ini& intel, std::int32_t difficulty);

  // The tactics a car may use: its own list, else the "default" list, else
  // none. The view lives as long as the configuration is unchanged.
  std::span<const std::int32_t> tactics_for_car(std::string_view car_name) const;
};

// Draws a new tactic for the state from the allowed list with the police
// random state `seed` (advanced once): no tactic (-1) when the list is
// empty; a random side; the megaphone flag cleared.
void cop_tactic_start(CopTactic& state, const TacticList& tactics, std::span<const std::int32_t> allowed,
                      std::uint32_t& seed);

// Advances the tactic by dt seconds, moving to the next step or drawing a
// new tactic when the time is up, and returns the action to drive. Without
// a tactic the state stays untouched and the action is INTO.
TacticAction cop_tactic_step(CopTactic& state, const PoliceConfig& config, std::span<const std::int32_t> allowed,
                             float dt, std::uint32_t& seed);

// The controls of a police car chasing `target` for one step of dt seconds
// with the given action and side (+1 or -1): far away it follows the
// waypoints, near it aims at a point by the target; it reverses out when
// stuck. Reads and writes the driver's stuck and reversing timers.
CarControls cop_chase_steer(AiDriver& ai, const Stage& stage, const CarState& police, const CarState& target, float dt,
                            TacticAction action, float side);

}  // namespace torvane
