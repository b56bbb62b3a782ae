// The "Bonus.dso" scanner on arbitrary bytes.
#include <cstdint>

#include "game/loose_objects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto entries = torvane::read_bonus_entries(torvane::Bytes(data, size));
  for (const auto& [name, entry] : entries) {
    // Latin-1 bytes take at most two UTF-8 bytes.
    if (name.size() > 2 * size || entry.sample.size() > 2 * size) __builtin_trap();
  }
  // Every entry has its own "OnInit_" and three numbers of 13 bytes.
  if (entries.size() * 46 > size) __builtin_trap();
  return 0;
}
