// The "Bonus.dso" scanner on arbitrary bytes.
#include <cstdint>

#include "game/loose_objects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto entries = torvane::read_bonus_entries(torvane::Bytes(data, size));
  for (const auto& [name, entry] : entries) {
    // Every entry has its function header, three numbers and a mark.
    if (name.size() > size || entry.sample.size() > 2 * size) __builtin_trap();
  }
  if (entries.size() * 7 > size) __builtin_trap();
  return 0;
}
