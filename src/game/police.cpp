/*
 * Builds the police side of a race from two INI documents and drives each police car with it.
 * PoliceConfig::load reads "cops.ini" into numbered tactics, each a list of timed actions, plus
 * the stage's per-car lists of usable tactic indexes. It then reads "intel.ini" into the pursuit
 * numbers. During the race, tactics_for_car picks a car's list, cop_tactic_start draws a tactic
 * from it with the shared random state, and cop_tactic_step advances that tactic each step and
 * hands its current action to cop_chase_steer, which turns action, side and the two cars' states
 * into controls.
 */
#include "game/police.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "game/track.h"
#include "plix/inifile.h"
#include "res/text.h"

namespace torvane {

namespace {

constexpr std::string_view kTacticsSection = "Cop Tactics";

// Matched exactly and case-sensitively against the five words, so "beside" gives none and
// read_cops skips that pair.
std::optional<TacticAction> action_named(std::string_view word) {
  static constexpr std::pair<std::string_view, TacticAction> kNames[] = {
      {"BESIDE", kTacticBeside},       {"INTO", kTacticInto},           {"FRONT", kTacticFront},
      {"MEGAPHONE", kTacticMegaphone}, {"HANDBRAKE", kTacticHandbrake},
  };
  for (const auto& [name, action] : kNames) {
    if (word == name) return action;
  }
  return std::nullopt;
}

// The value of a key written as a plain decimal number ("0", "17"), else none.
std::optional<std::int64_t> decimal_key(std::string_view key) {
  // Leading zeros are refused so "07" is not index 7, and at most ten digits keep v inside 64
  // bits; "17" runs 1, then 1*10+7 = 17.
  if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == '0')) return std::nullopt;
  std::int64_t v = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

void PoliceConfig::read_cops(const Ini& cops, std::int32_t stage) {
  // A negative Count ends as zero tactics through the max below, and every later index check
  // compares against this clamped count.
  const std::int32_t count = std::min(cops.get_int(kTacticsSection, "Count", 0), kMaxCopTactics);
  tactics.assign(static_cast<std::size_t>(std::max(count, 0)), {});
  // Each tactic from the first line whose key is its index in decimal.
  std::vector<bool> seen(tactics.size(), false);
  for (const IniLine& line : cops.lines) {
    if (!equals_ignore_ascii_case(line.section, kTacticsSection)) continue;
    auto i = decimal_key(line.key);
    // The seen flags make a repeated index line add nothing, so a tactic's steps come from one
    // line only.
    if (!i || *i >= count || seen[static_cast<std::size_t>(*i)]) continue;
    seen[static_cast<std::size_t>(*i)] = true;
    const std::vector<std::string> pieces = split_list(line.value, ',');
    // Pieces are read as action, seconds pairs; a trailing unpaired piece is dropped.
    for (std::size_t p = 0; p + 1 < pieces.size(); p += 2) {
      auto action = action_named(pieces[p]);
      // An unknown word drops only its own pair; the pairs after it are still read.
      if (!action) continue;
      const float seconds = static_cast<float>(parse_float(pieces[p + 1]));
      // Short times are raised to half a second: "BESIDE,0.2" becomes a 0.5 s beside step.
      tactics[static_cast<std::size_t>(*i)].push_back({*action, std::max(seconds, 0.5f)});
    }
  }

  // Every key's list comes from its first line; a later line of the same
  // key (ignoring case) would give the same list again.
  const std::string track = fmt::format("Track {} Tactics", stage);
  std::set<std::string> done;
  for (const IniLine& line : cops.lines) {
    if (line.key.empty() || !equals_ignore_ascii_case(line.section, track)) continue;
    std::string name = to_ascii_lower(line.key);
    if (done.contains(name)) continue;
    std::vector<std::int32_t> list;
    for (const std::string& piece : split_list(line.value, ',')) {
      // A piece that does not parse counts as index 0; with three tactics that all have steps,
      // "2,x,9" gives the list 2, 0, since 9 is out of range.
      const std::int32_t index = parse_int(piece).value_or(0);
      if (index >= 0 && static_cast<std::size_t>(index) < tactics.size() &&
          !tactics[static_cast<std::size_t>(index)].empty()) {
        list.push_back(index);
      }
    }
    // An empty list is still stored, and tactics_for_car then returns it rather than falling back
    // to "default".
    allowed_tactics[name] = std::move(list);
    done.insert(std::move(name));
  }
}

void PoliceConfig::read_intel(const Ini& intel, std::int32_t difficulty) {
  constexpr std::string_view kGeneral = "GENERAL";
  // Hard means difficulty 2; load clamps the difficulty, so higher values behave as 2.
  const bool hard = difficulty >= 2;
  stop_speed = static_cast<float>(intel.get_int(kGeneral, "StopSpeed", 7));
  chase_time_limit = static_cast<float>(intel.get_int(kGeneral, hard ? "ChaseTimeHard" : "ChaseTimeEasy", 120));
  give_up_dist = intel.get_int(kGeneral, "GiveUpDist", 20);
  cops_per_player = intel.get_int(kGeneral, hard ? "CopsPerPlayerHard" : "CopsPerPlayerEasy", 4);
  cops_per_racer = intel.get_int(kGeneral, "CopsPerRacer", 1);
}

void PoliceConfig::load(const GameFiles& game, std::int32_t stage, std::int32_t difficulty) {
  Ini ini;
  if (std::string path = resolve_path_nocase(game, "cops.ini"); !path.empty() && ini.load(path)) {
    // allowed_tactics is never cleared, so a second load keeps the lists of cars that are absent
    // from the new stage's section.
    read_cops(ini, stage);
  }
  if (std::string path = resolve_path_nocase(game, "intel.ini"); !path.empty() && ini.load(path)) {
    read_intel(ini, std::clamp(difficulty, 0, 2));
  }
}

std::span<const std::int32_t> PoliceConfig::tactics_for_car(std::string_view car_name) const {
  // Lower-cased to match the stored keys; the returned span points into the map's vector.
  auto it = allowed_tactics.find(to_ascii_lower(car_name));
  if (it == allowed_tactics.end()) it = allowed_tactics.find("default");
  if (it == allowed_tactics.end()) return {};
  return it->second;
}

void cop_tactic_start(CopTactic& state, const TacticList& tactics, std::span<const std::int32_t> allowed,
                      std::uint32_t& seed) {
  const std::uint32_t x = random_step(seed);
  state.step = 0;
  if (allowed.empty()) {
    state.tactic = -1;
    state.time_left = 0.0f;
  } else {
    // The top 16 bits of the draw choose the index, reduced modulo the list size only when too
    // large: x = 0x00050000 gives 5, and with three allowed tactics 5 % 3 = 2.
    std::uint32_t i = x >> 16;
    if (i >= allowed.size()) i %= static_cast<std::uint32_t>(allowed.size());
    state.tactic = allowed[i];
    state.time_left = 0.0f;
    // An allowed index with no steps here leaves time_left at 0, so the next cop_tactic_step moves
    // past it at once.
    if (state.tactic >= 0 && static_cast<std::size_t>(state.tactic) < tactics.size() &&
        !tactics[static_cast<std::size_t>(state.tactic)].empty()) {
      state.time_left = tactics[static_cast<std::size_t>(state.tactic)][0].seconds;
    }
  }
  // Bit 20 of the same draw sets the side, +1 or -1.
  state.side = (x & 0x100000u) ? 1.0f : -1.0f;
  state.megaphone = false;
}

TacticAction cop_tactic_step(CopTactic& state, const PoliceConfig& config, std::span<const std::int32_t> allowed,
                             float dt, std::uint32_t& seed) {
  auto current = [&]() -> const std::vector<TacticStep>* {
    if (state.tactic < 0 || static_cast<std::size_t>(state.tactic) >= config.tactics.size()) return nullptr;
    return &config.tactics[static_cast<std::size_t>(state.tactic)];
  };
  const std::vector<TacticStep>* steps = current();
  if (!steps) return kTacticInto;
  state.time_left -= dt;
  // A step's overshoot is not carried over: with 0.1 s left and dt 0.3, the next step starts with
  // its full seconds.
  if (state.time_left <= 0.0f) {
    state.step += 1;
    if (state.step >= 0 && static_cast<std::size_t>(state.step) < steps->size()) {
      state.time_left = (*steps)[static_cast<std::size_t>(state.step)].seconds;
      state.megaphone = false;
    } else {
      // Past the last step a new tactic is drawn (possibly the same one), and steps is fetched
      // again because state.tactic changed.
      cop_tactic_start(state, config.tactics, allowed, seed);
      steps = current();
      if (!steps) return kTacticInto;
    }
  }
  // A tactic without steps has no step 0, so it drives INTO until its zero time makes the next
  // call redraw.
  if (state.step < 0 || static_cast<std::size_t>(state.step) >= steps->size()) return kTacticInto;
  return (*steps)[static_cast<std::size_t>(state.step)].action;
}

CarControls cop_chase_steer(AiDriver& ai, const Stage& stage, const CarState& police, const CarState& target, float dt,
                            TacticAction action, float side) {
  const float px = police.position.x, pz = police.position.z;
  const float tx = target.position.x, tz = target.position.z;
  const float dx = tx - px, dz = tz - pz;
  const float distance = std::hypot(dx, dz);
  // Forward follows the atan2(x, z) heading convention used for the steering error; the side
  // vector is the forward vector at heading h + π/2.
  const float fwd_x = std::sin(target.heading), fwd_z = std::cos(target.heading);
  const float side_x = fwd_z, side_z = -fwd_x;  // (cos h, -sin h)
  const float along = dx * fwd_x + dz * fwd_z;  // positive when the police car is behind
  const float cs = ground_kmh(police.velocity);

  // Beyond 400 the waypoint follower steers; a police car already ahead of its target holds
  // ai.hold_speed, coasting in the 10 km/h band above it, while one behind drives flat out.
  if (distance > 400.0f) {
    CarControls c = ai_follow_path(ai, stage, police, dt);
    if (along < 0.0f) {
      c.throttle = cs < ai.hold_speed ? 1.0f : 0.0f;
      c.brake = cs > ai.hold_speed + 10.0f ? 1.0f : 0.0f;
    } else {
      c.throttle = 1.0f;
      c.brake = 0.0f;
    }
    return c;
  }

  CarControls c;
  const float ts = ground_kmh(target.velocity);
  // The lead grows with distance, from 0 at the target to 0.8 at 300 and beyond: at distance 150,
  // k = 0.4 and the aim is the target's position plus 4 times its velocity.
  const float k = 0.8f * std::min(distance / 300.0f, 1.0f);
  const float qx = tx + target.velocity.x * 10.0f * k;
  const float qz = tz + target.velocity.z * 10.0f * k;
  float gx = qx, gz = qz, want = ts;
  bool braking_turn = false;
  switch (action) {
    case kTacticBeside:
    case kTacticMegaphone:
      gx = qx + side * 28.0f * side_x;
      gz = qz + side * 28.0f * side_z;
      // Speed changes by 0.3 km/h per unit of along: 40 behind asks 12 above the target's speed,
      // and being far ahead is capped at 15 below.
      want = ts + std::clamp(0.3f * along, -15.0f, 25.0f);
      break;
    case kTacticInto:
      // Ramming: top speed until within 60, then 12 km/h faster than the target.
      want = distance > 60.0f ? police.config.top_speed : ts + 12.0f;
      break;
    case kTacticFront:
    case kTacticHandbrake:
      gx = qx + 70.0f * fwd_x;
      gz = qz + 70.0f * fwd_z;
      // Speeds match when the police car is exactly 70 ahead (along = -70); level with the target,
      // along 0 asks 28 above.
      want = ts + std::clamp(0.4f * (along + 70.0f), -20.0f, 30.0f);
      if (action == kTacticHandbrake) {
        // The braking turn starts only once the car is over 30 ahead and within 30 sideways of the
        // target's line, that is, across its path.
        braking_turn = along < -30.0f && std::fabs(dx * side_x + dz * side_z) < 30.0f;
      }
      break;
  }

  // Near a slow target the aim moves to 24 beside its actual, unpredicted position; within 12 of
  // that spot the car only brakes, otherwise it approaches at 0.6 of the distance capped at 60,
  // e.g. 30 km/h from 50 away.
  const bool slow_near = ts < 20.0f && distance < 200.0f;
  if (slow_near) {
    gx = tx + side * 24.0f * side_x;
    gz = tz + side * 24.0f * side_z;
    const float n = std::hypot(gx - px, gz - pz);
    if (n < 12.0f) {
      c.brake = 1.0f;
      return c;
    }
    want = std::min(60.0f, 0.6f * n);
    braking_turn = false;
  }

  const float err = wrap_angle(std::atan2(gx - px, gz - pz) - police.heading);
  // Steering saturates once the heading error exceeds 0.4 rad.
  c.steer = std::clamp(2.5f * err, -1.0f, 1.0f);
  // Throttle is given only while roughly facing the aim (within 1.2 rad), except on a slow near
  // approach under 25 km/h; brake is applied when 15 over the wanted speed or turning sharply
  // above 40.
  c.throttle = cs < want && (std::fabs(err) < 1.2f || (slow_near && cs < 25.0f)) ? 1.0f : 0.0f;
  c.brake = cs > want + 15.0f || (cs > 40.0f && std::fabs(err) > 1.6f) ? 1.0f : 0.0f;
  // The braking turn overrides the controls above: full brake with full lock towards side.
  if (braking_turn) {
    c.throttle = 0.0f;
    c.brake = 1.0f;
    c.steer = side;
  }

  // Under 1 km/h stuck time accumulates; a moving car clears it and returns, unless a reversing
  // phase is running, which then continues to its end.
  if (cs < 1.0f) {
    ai.stuck_time += dt;
  } else if (ai.reverse_time <= 0.0f) {
    ai.stuck_time = 0.0f;
    return c;
  }
  // After 1.5 s stuck, a one-second reversing phase starts: brake held, steering mirrored.
  if (ai.stuck_time > 1.5f && !braking_turn && ai.reverse_time <= 0.0f) ai.reverse_time = 1.0f;
  if (ai.reverse_time > 0.0f) {
    ai.reverse_time -= dt;
    c.throttle = 0.0f;
    c.brake = 1.0f;
    c.steer = -c.steer;
    // Ending the phase resets stuck time, so another 1.5 s must pass before the car reverses
    // again.
    if (ai.reverse_time <= 0.0f) ai.stuck_time = 0.0f;
  }
  return c;
}

}  // namespace torvane
