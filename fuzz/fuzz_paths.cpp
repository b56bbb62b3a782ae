// The ".pth" track path reader on arbitrary bytes, and the curve of every
// path read.
#include <cstdint>

#include "game/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto paths = torvane::read_paths(torvane::Bytes(data, size));
  std::size_t points = 0;
  for (const auto& p : paths) {
    points += p.points.size();
    if (!(p.duration >= 0.1f)) __builtin_trap();
    for (float t : {-1.0f, 0.0f, 0.37f, 0.995f, 1.0f, 2.0f}) p.sample(t);
    p.in_trigger_window(p.start_chunk, 40);
    p.in_trigger_window(5, 1);
  }
  if (!paths.empty() && size < 8 + paths.size() * torvane::kPathHeaderBytes + points * torvane::kPathPointBytes)
    __builtin_trap();
  return 0;
}
