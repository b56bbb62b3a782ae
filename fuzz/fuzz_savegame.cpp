#include <cstdint>
#include <vector>

#include "menu/savegame.h"

// The first byte picks the tour character count; the rest is a save file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t tour_chars = data[0];
  torvane::Bytes bytes(data + 1, size - 1);
  (void)torvane::SaveGame::decode_name(bytes);
  torvane::SaveGame game;
  const bool ok = game.decode(bytes, tour_chars);
  if (game.progress.size() != tour_chars) __builtin_trap();
  if (!ok) return 0;
  // A file that loads writes back to a file of the format's size for every
  // record it holds (those the tables know and those kept beyond them) that
  // loads into the same record.
  const auto written = game.encode();
  if (written.size() != torvane::save_game_size(tour_chars + game.extra_progress.size())) __builtin_trap();
  torvane::SaveGame again;
  if (!again.decode(written, tour_chars)) __builtin_trap();
  if (again.progress != game.progress || again.extra_progress != game.extra_progress || again.keys != game.keys ||
      again.spare != game.spare)
    __builtin_trap();
  return 0;
}
