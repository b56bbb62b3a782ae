#pragma once
// The menu's films: the character films (AVI files with Cinepak video, shown
// frame by frame inside a screen) and the intro film (an MPEG-1 system
// stream played over the whole canvas with its sound).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx/canvas.h"
#include "media/avi.h"
#include "media/cinepak.h"
#include "media/mpeg_system.h"
#include "res/byte_buffer.h"
#include "res/image.h"

namespace torvane {

struct Sound;

// Films wider or higher than this are refused.
inline constexpr std::int32_t kMaxFilmSide = 4096;

struct FilmPlayer {
  ByteBuffer bytes;
  std::vector<FilmChunk> frames;
  std::vector<CinepakCodebooks> codebooks;
  // The picture of the last decoded frame (canvas layout, alpha 0xFF). The
  // frames are decoded into it, so whoever shows it (the final screen's
  // overlay) shares it and sees each new frame without a copy; an open makes
  // a new one.
  std::shared_ptr<Image> picture = std::make_shared<Image>();
  std::uint32_t next_frame = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  float fps = 15.0f;

  // Reads the AVI file (of at most kMaxFilmFileBytes); true when its first
  // frame gives a picture size. An unreadable file leaves the film as it was.
  bool open(const std::string& path);
  // The same on the file's bytes.
  bool open_bytes(ByteBuffer file);
  bool open_bytes(Bytes file);
  // Decodes up to frame n (the last frame when n lies beyond it; from frame
  // 0 on a black picture when n lies before the last decoded frame) into
  // `picture`, and gives the picture.
  SharedImage decode_frame(std::uint32_t n);
};

// The intro film read for playing: its decoder with the sound stream off,
// its whole sound track mixed down to mono and the picture's size.
struct IntroFilm {
  MpegDecoder mpeg;
  std::shared_ptr<const Sound> sound;  // not null
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Reads the MPEG-1 film at `path` (of at most kMaxFilmFileBytes); none when
// the file cannot be read to its end or has no picture size. `unreadable`
// (when given) says why a file that is there could not be read, and is empty
// when it was (a film without a picture size is only damaged).
std::optional<IntroFilm> open_intro_film(const std::string& path, std::string* unreadable = nullptr);

// Plays the MPEG-1 film at `path` over the whole canvas with its sound until
// it ends, a key is pressed, the left button is released or the window
// closes. False when the file cannot be read (`unreadable` then says why, as
// for open_intro_film) or has no picture size.
bool play_film(const std::string& path, const SharedCanvas& canvas, std::string* unreadable = nullptr);

}  // namespace torvane
