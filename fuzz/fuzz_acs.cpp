// Agent character files: the whole file, every animation played for a
// while, and the ACS bit-stream decompression on its own, with its output
// bound and a round trip through the fixtures' compressor.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "menu_runtime/agent.h"
#include "support/acs_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::AgentCharacter character;
  character.load_bytes(torvane::Bytes(data, size));
  for (const auto& image : character.images) {
    if (!image || image->pixels.size() != static_cast<std::size_t>(image->width) * image->height) __builtin_trap();
  }
  // Play every animation for a while.
  torvane::AgentPlayer player;
  player.character = std::make_shared<torvane::AgentCharacter>(std::move(character));
  player.state = torvane::AgentState::kIdle;
  for (const auto& [name, frames] : player.character->animations) {
    player.play(name);
    for (int i = 0; i < 20; ++i) {
      player.update(0.05f);
      player.current_image();
    }
  }
  // The raw bit stream on its own: never more than the limit.
  for (std::size_t limit : {std::size_t{0}, std::size_t{7}, std::size_t{1} << 16}) {
    if (torvane::acs_decompress(torvane::Bytes(data, size), limit).size() > limit) __builtin_trap();
  }
  // Compressed and decompressed again, the start of the input comes back
  // whole, and the end marker stops a larger limit. (The greedy compressor
  // is slow: a short start is enough.)
  const std::vector<std::uint8_t> start(data, data + std::min<std::size_t>(size, 1024));
  const std::vector<std::uint8_t> packed = torvane::test::acs_compress(start);
  if (torvane::acs_decompress(packed, start.size()) != start) __builtin_trap();
  if (torvane::acs_decompress(packed, start.size() + 100) != start) __builtin_trap();
  return 0;
}
