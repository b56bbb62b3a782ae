#pragma once
// Writes "Bonus.dso" compiled scripts: for each object an "OnInit_{name}"
// function holding its numbers, its sample and the validity mark, and
// optionally an "OnFramecall_{name}" function.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torvane::test {

struct BonusFunction {
  std::string name;
  std::vector<double> numbers;  // mass, friction, restitution, ...
  std::vector<std::string> samples;  // text constants in order
  // The bytes 3C 03 and this one; none writes no mark.
  std::optional<std::uint8_t> mark = 0;
  // Body length of an "OnFramecall_{name}" function after it; none writes
  // no such function. Above 48 reads as a looped sound.
  std::optional<std::size_t> frame_call_body;
};

std::vector<std::uint8_t> bonus_dso_bytes(const std::vector<BonusFunction>& functions);

}  // namespace torvane::test
