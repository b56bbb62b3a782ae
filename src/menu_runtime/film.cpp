/*
 * Plays the menu's two kinds of film. FilmPlayer keeps a whole AVI file in memory with its list of
 * frames, takes the picture size from its first frame, and decodes Cinepak frames in order into
 * one shared picture; decode_frame only moves forward and starts again from frame 0 when asked for
 * an earlier frame. For the intro film, open_intro_film reads the MPEG-1 file twice: a first
 * decoder with video off decodes the whole sound track to mono, and a second with sound off reads
 * the picture size. play_film then decodes pictures as wall-clock time passes, scales each onto
 * the canvas and plays the sound through the mixer.
 */
#include "menu_runtime/film.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "audio/mixer.h"
#include "media/mpeg_audio.h"
#include "media/mpeg_system.h"
#include "media/mpeg_video.h"
#include "platform/sys.h"
#include "res/files.h"

namespace torvane {

namespace {

// Alpha byte set and colour bytes zero: opaque black in canvas layout.
constexpr std::uint32_t kBlack = 0xFF000000u;

}  // namespace

// A failed read returns before anything is assigned, so the player keeps its earlier film.
bool FilmPlayer::open(const std::string& path) {
  FileRead file = read_whole_file(path, kMaxFilmFileBytes);
  if (!file) return false;
  return open_bytes(std::move(file.bytes));
}

bool FilmPlayer::open_bytes(Bytes file) {
  // When the copy cannot be made the player is left unchanged and the result is false.
  std::optional<ByteBuffer> copy = ByteBuffer::copy_of(file);
  return copy && open_bytes(std::move(*copy));
}

bool FilmPlayer::open_bytes(ByteBuffer file) {
  bytes = std::move(file);
  // Frames of an earlier file must not point into these bytes.
  frames.clear();
  // The frame list is emptied first so that, on failure, no chunk refers to the old file's
  // offsets.
  if (!read_avi_frames(bytes, frames, fps)) return false;
  // The size is read at bytes 4 to 7 of the first frame, so a first frame of 9 bytes or fewer
  // cannot give one.
  if (frames.empty() || frames.front().size <= 9) return false;

  ByteCursor c(bytes);
  c.seek(frames.front().offset + 4);
  const std::int32_t w = c.u16be();
  const std::int32_t h = c.u16be();
  // A new picture on every open: a screen still holding the previous one keeps its last frame
  // instead of seeing it overwritten or resized.
  picture = std::make_shared<Image>();
  // For example a 5000-wide film is refused, leaving width and height 0 and the new picture empty.
  if (w <= 0 || h <= 0 || w > kMaxFilmSide || h > kMaxFilmSide) {
    width = 0;
    height = 0;
    return false;
  }
  width = w;
  height = h;
  picture->pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), kBlack);
  picture->width = static_cast<std::uint32_t>(w);
  picture->height = static_cast<std::uint32_t>(h);
  next_frame = 0;
  return true;
}

SharedImage FilmPlayer::decode_frame(std::uint32_t n) {
  const std::uint64_t count = frames.size();
  // With 10 frames, n = 25 gives target 9; with no frames target is 0 and the loop below decodes
  // nothing.
  const std::uint64_t target = count == 0 ? 0 : std::min<std::uint64_t>(n, count - 1);
  std::vector<std::uint32_t>& pixels = picture->pixels;
  // Each Cinepak frame builds on the codebooks and picture left by the ones before it, so going
  // back means decoding again from frame 0 on black. With frame 4 last decoded (next_frame 5), n =
  // 4 does no work and n = 3 restarts.
  if (target + 1 < next_frame) {
    next_frame = 0;
    std::fill(pixels.begin(), pixels.end(), kBlack);
  }
  while (next_frame <= target && next_frame < count) {
    const FilmChunk& chunk = frames[next_frame];
    // A chunk lying outside the bytes is skipped but still counted, so the picture keeps the
    // previous frame for it.
    if (range_fits(chunk.offset, chunk.size, bytes.size())) {
      decode_cinepak(Bytes(bytes).subspan(chunk.offset, chunk.size), codebooks, pixels, width, height);
    }
    ++next_frame;
  }
  return picture;
}

namespace {

// The intro film's whole sound track, mixed down to mono; none when the file
// cannot be read to its end, and `why` says why.
SharedSound read_film_sound(const std::string& path, std::string& why) {
  // This decoder is only used for its sound; open_intro_film opens the file again for the
  // pictures.
  auto mpeg = MpegDecoder::open(path, &why);
  if (!mpeg) return nullptr;
  // With the video packet type set to 0, as the audio one is in open_intro_film, only the sound
  // stream is wanted in this pass.
  mpeg->demux->video_packet_type = 0;
  auto sound = std::make_shared<Sound>();
  if (mpeg->init_decoders() && mpeg->audio) {
    mpeg->take_queued(1);
    // The first frame header is read before any decoding so that the sample rate is known; with no
    // header the rate stays 0.
    if (!mpeg->audio->has_header) mpeg->audio->next_frame_size = mpeg->audio->decode_header();
    sound->rate = mpeg->audio->has_header ? mpeg_audio_sample_rate(mpeg->audio->samplerate_index) : 0;
  }
  while (const MpegSamples* frame = mpeg->decode_audio()) {
    // At most 1152 sample pairs per frame, each left and right pair averaged: 0.5 and -0.25 give
    // 0.125.
    const std::uint32_t count = std::min<std::uint32_t>(frame->count, 1152);
    for (std::uint32_t i = 0; i < count; ++i) {
      sound->samples.push_back((frame->interleaved[2 * i] + frame->interleaved[2 * i + 1]) * 0.5f);
    }
  }
  // The sound pass read the whole file: a read that failed on the way, or a
  // file that went on past a film's bound, makes no film.
  why = mpeg->demux->demuxer.buffer.read_error;
  if (!why.empty()) return nullptr;
  return sound;
}

// The picture's width or height from the video stream's sequence header; 0
// when there is none.
int film_picture_side(MpegDecoder& mpeg, bool want_height) {
  // 0xB3 is the MPEG-1 video sequence header start code; when no header has been decoded yet, the
  // buffer is searched for one and it is decoded here.
  if (!mpeg.init_decoders() || !mpeg.video) return 0;
  mpeg.take_queued(0);
  VideoDecoder& video = *mpeg.video;
  if (!video.has_sequence_header) {
    if (video.start_code != 0xB3) video.start_code = video.buffer.find_start_code(0xB3);
    if (video.start_code != 0xB3 || !video.decode_sequence_header()) return 0;
  }
  return want_height ? video.height : video.width;
}

// The picture scaled to the canvas width with its aspect kept, centred
// vertically, nearest neighbour, on black.
void draw_film_picture(Canvas& canvas, const std::vector<std::uint8_t>& picture, std::int32_t width,
                       std::int32_t height) {
  // A canvas whose pixel count does not match its size is left untouched.
  if (canvas.width <= 0 || canvas.height <= 0 ||
      canvas.pixels.size() != static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height)) {
    return;
  }
  std::fill(canvas.pixels.begin(), canvas.pixels.end(), kBlack);
  // On a 640x480 canvas a 352x240 film is 640 * 240 / 352 = 436 rows high, with top (480 - 436) /
  // 2 = 22.
  const auto scaled = static_cast<std::int32_t>(std::int64_t{canvas.width} * height / width);
  if (scaled <= 0) return;
  const std::int32_t top = (canvas.height - scaled) / 2;
  for (std::int32_t i = 0; i < scaled; ++i) {
    const std::int32_t row = top + i;
    // When the scaled picture is taller than the canvas, top is negative and only its middle rows
    // are drawn.
    if (row < 0 || row >= canvas.height) continue;
    const auto source_row = static_cast<std::size_t>(std::int64_t{height} * i / scaled);
    std::uint32_t* out = canvas.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(canvas.width);
    for (std::int32_t j = 0; j < canvas.width; ++j) {
      // Nearest source column: a 320-wide film on a 640-wide canvas maps column 3 to 1.
      const auto source_col = static_cast<std::size_t>(std::int64_t{j} * width / canvas.width);
      const std::uint8_t* p = picture.data() + (source_row * static_cast<std::size_t>(width) + source_col) * 4;
      // The RGBA bytes become a pixel word with red in the lowest byte and alpha forced to 0xFF.
      out[j] = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | kBlack;
    }
  }
}

}  // namespace

std::optional<IntroFilm> open_intro_film(const std::string& path, std::string* unreadable) {
  std::string why;
  SharedSound sound = read_film_sound(path, why);
  // The sound pass's reason is passed out even on success, when it is empty.
  if (unreadable) *unreadable = why;
  if (!sound) return std::nullopt;
  auto mpeg = MpegDecoder::open(path, unreadable);
  if (!mpeg) return std::nullopt;
  mpeg->demux->audio_packet_type = 0;
  const std::int32_t width = film_picture_side(*mpeg, false);
  const std::int32_t height = film_picture_side(*mpeg, true);
  // A film without a picture size gives none, while unreadable keeps whatever the two opens left
  // in it.
  if (width <= 0 || height <= 0) return std::nullopt;
  return IntroFilm{std::move(*mpeg), std::move(sound), width, height};
}

bool play_film(const std::string& path, const SharedCanvas& canvas, std::string* unreadable) {
  std::optional<IntroFilm> film = open_intro_film(path, unreadable);
  if (!film) return false;
  const SharedSound& sound = film->sound;
  MpegDecoder& mpeg = film->mpeg;
  const std::int32_t width = film->width;
  const std::int32_t height = film->height;

  // Four bytes per pixel; frame_to_rgba writes each row stride bytes after the previous one.
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> picture(stride * static_cast<std::size_t>(height), 0);
  std::uint32_t voice = 0;
  // A film without sound plays silently; voice 0 marks that there is nothing to stop afterwards.
  if (!sound->samples.empty()) voice = Mixer::play(sound, 1.0f, false, 1.0f, 0.0f);

  const std::uint32_t start = Platform::ticks();
  bool needs_draw = true;
  InputEvent event;
  for (;;) {
    if (Platform::quit_requested()) break;
    Platform::poll(event);
    // Events are polled once per pass; any key or a button release ends the film.
    if (event.key != 0 || event.button_released) break;
    const double elapsed = static_cast<double>(Platform::ticks() - start) / 1000.0;
    // Frames are decoded until the decoder's clock passes the elapsed seconds, each converted in
    // turn, so a slow pass catches up and draws only the newest frame.
    while (elapsed > mpeg.time) {
      const auto frame = mpeg.decode_video();
      if (!frame) break;
      frame_to_rgba(*frame, picture, stride);
      needs_draw = true;
    }
    // The end of the stream ends playback, and the sound is stopped below even if it has not
    // finished.
    if (mpeg.has_ended) break;
    if (needs_draw && canvas) {
      draw_film_picture(*canvas, picture, width, height);
      Platform::present_canvas(canvas->pixels.data());
    }
    // needs_draw is cleared so that a pass without a new frame does not present the same picture
    // again.
    Platform::delay(5);
    needs_draw = false;
  }
  if (voice != 0) Mixer::stop(voice);
  return true;
}

}  // namespace torvane
