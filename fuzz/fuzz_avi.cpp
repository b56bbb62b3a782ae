/*
 * Opens arbitrary bytes as a character film from memory, decodes frames out of order, and traps on
 * a non-positive size or a wrong final pixel count.
 */
#include <cstdint>
#include <vector>

#include "menu_runtime/film.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::FilmPlayer film;
  if (!film.open_bytes(std::vector<std::uint8_t>(data, data + size))) return 0;
  if (film.width <= 0 || film.height <= 0) __builtin_trap();
  // Forward through the frames, then back to the start.
  film.decode_frame(2);
  // A frame number far past any real frame count.
  film.decode_frame(0xFFFFFFFFu);
  const torvane::SharedImage image = film.decode_frame(0);
  if (image->pixels.size() != static_cast<std::size_t>(image->width) * image->height) __builtin_trap();
  return 0;
}
