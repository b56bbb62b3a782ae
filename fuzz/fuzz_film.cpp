// The menu's films read from a file: arbitrary bytes written to a file, then
// opened as a character film (AVI) and as the intro film (MPEG-1 system
// stream: its whole sound track, the picture size and the first pictures as
// the player draws them).
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "media/mpeg_video.h"
#include "menu_runtime/film.h"
#include "run_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& folder = torvane::fuzz::run_folder("fuzz_film");
  const std::string path = torvane::fuzz::write_in(folder, "film.bin", data, data + size);

  torvane::FilmPlayer avi;
  if (avi.open(path)) {
    if (avi.width <= 0 || avi.height <= 0 || avi.width > torvane::kMaxFilmSide || avi.height > torvane::kMaxFilmSide) {
      __builtin_trap();
    }
    const torvane::SharedImage image = avi.decode_frame(0xFFFFFFFFu);
    if (image->pixels.size() != static_cast<std::size_t>(image->width) * image->height) __builtin_trap();
  }

  std::optional<torvane::IntroFilm> film = torvane::open_intro_film(path);
  if (!film) return 0;
  if (film->width <= 0 || film->height <= 0 || !film->sound) __builtin_trap();
  for (float sample : film->sound->samples) {
    if (!std::isfinite(sample)) __builtin_trap();
  }
  // The player's picture has the size the sequence header gave; a picture of
  // another size is refused, never written past its end.
  const std::size_t stride = static_cast<std::size_t>(film->width) * 4;
  std::vector<std::uint8_t> picture(stride * static_cast<std::size_t>(film->height));
  for (int i = 0; i < 8; ++i) {
    const auto frame = film->mpeg.decode_video();
    if (!frame) break;
    const bool fits = frame->width <= film->width && frame->height <= film->height;
    if (torvane::frame_to_rgba(*frame, picture, stride) != fits && frame->width > 1 && frame->height > 1) {
      __builtin_trap();
    }
  }
  return 0;
}
