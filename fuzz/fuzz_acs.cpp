#include <cstdint>

#include "menu_runtime/agent.h"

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
  // The raw bit stream on its own.
  torvane::acs_decompress(torvane::Bytes(data, size), 1 << 16);
  return 0;
}
