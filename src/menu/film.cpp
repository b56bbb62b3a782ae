/*
 * Decodes Cinepak-coded AVI films frame by frame into a kept pixel buffer, and plays an MPEG-1
 * film with its sound over the canvas. FilmPlayer::open_bytes walks the RIFF chunk tree to record
 * where each frame chunk lies and the frame rate, then takes the picture size from the first
 * frame. decode_frame runs decode_cinepak over the frames in order from next_frame, and keeps the
 * codebooks and pixels between calls, since blocks a frame skips keep the earlier frame's pixels.
 * play_film reads the whole sound track with one decoder, then opens a second decoder for the
 * picture and paces its frames by the time since start.
 */
#include "menu/film.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "audio/mixer.h"
#include "mpeg/mpeg_audio.h"
#include "mpeg/mpeg_system.h"
#include "mpeg/mpeg_video.h"
#include "platform/sys.h"
#include "res/files.h"

namespace torvane {

namespace {

// Opaque black in the packed layout that cinepak_colour builds: red in the low byte, then green,
// then blue, with alpha in the top byte.
constexpr std::uint32_t kBlack = 0xFF000000u;
// LIST chunks nested deeper than this are not walked.
constexpr int kMaxListDepth = 16;

// A 3-byte big-endian size, high byte first; bytes 01 02 03 give 0x010203 = 66051.
std::uint32_t u24be(ByteCursor& c) {
  const std::uint32_t hi = c.u8();
  return hi << 16 | c.u16be();
}

// Matches ids such as "00dc" or "01db"; the two leading characters are not checked, so frame
// chunks of every stream are collected.
bool is_frame_id(const std::uint8_t* id) {
  return id[2] == 'd' && (id[3] == 'b' || id[3] == 'c');
}

// Walks the chunks of [start, end): appends the frame chunks, takes the frame
// rate from "avih", then walks the LIST contents in file order.
void walk_avi(Bytes file, std::uint64_t start, std::uint64_t end, int depth, std::vector<FilmChunk>& frames,
              float& fps) {
  // LIST ranges found at this level, walked only after the loop, so the frames of this level come
  // before those nested inside its lists.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> lists;
  ByteCursor c(file);
  std::uint64_t pos = start;
  // pos <= end keeps end - pos from wrapping; each chunk needs 8 bytes for its id and size, and a
  // failed seek past the file stops the walk.
  while (pos <= end && end - pos >= 8 && c.seek(pos)) {
    Bytes id = c.bytes(4);
    const std::uint32_t size = c.u32le();
    if (!c.ok()) break;
    const std::uint64_t data = pos + 8;
    // The declared size is cut to what is left before end, so a chunk claiming more than its range
    // holds is read only up to end.
    const std::uint64_t m = std::min<std::uint64_t>(size, end - data);
    if (std::memcmp(id.data(), "LIST", 4) == 0) {
      // A LIST body opens with a 4-byte list type, so its children start 12 bytes past the chunk
      // start; a body too short for that type is not walked.
      if (m > 3) lists.emplace_back(pos + 12, data + m);
    } else if (std::memcmp(id.data(), "avih", 4) == 0) {
      if (m > 3) {
        // The first word of avih is microseconds per frame; 66667 gives about 15 fps, and 0 leaves
        // fps as it was.
        const std::uint32_t us = c.u32le();
        if (us != 0) fps = static_cast<float>(1000000.0 / us);
      }
    } else if (is_frame_id(id.data())) {
      frames.push_back({data, m});
    }
    // Chunk data are padded to an even length; with m = 5 the next chunk starts 6 bytes after
    // data.
    pos = data + m + (m & 1);
  }
  // Lists below this depth are collected but not entered, which bounds the recursion.
  if (depth >= kMaxListDepth) return;
  for (const auto& [s, e] : lists) walk_avi(file, s, e, depth + 1, frames, fps);
}

std::uint32_t clamp_byte(std::int32_t v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); }

// Y, U and V to a packed pixel; y = 100, u = 10, v = -20 give r = 60, g = 100 - 5 + 20 = 115, b =
// 120, each clamped to 0..255.
std::uint32_t cinepak_colour(std::uint8_t y, std::int8_t u, std::int8_t v) {
  const std::int32_t r = y + 2 * v;
  const std::int32_t g = y - u / 2 - v;
  const std::int32_t b = y + 2 * u;
  return clamp_byte(r) | clamp_byte(g) << 8 | clamp_byte(b) << 16 | kBlack;
}

// Reads 32-bit flag words most significant bit first.
struct FlagReader {
  // The same cursor the entries are read from, so flag words and entry bytes are taken in turn
  // from one stream.
  ByteCursor& data;
  std::uint32_t word = 0;
  std::uint32_t mask = 0;

  // The next flag; false in `ok` when no whole word was left.
  bool next(bool& ok) {
    // A new word is read only when all 32 flags of the last one are used.
    if (mask == 0) {
      if (!data.has(4)) {
        ok = false;
        return false;
      }
      word = data.u32be();
      mask = 0x80000000u;
    }
    const bool bit = (word & mask) != 0;
    mask >>= 1;
    return bit;
  }
};

// Bit 0x02 of the id picks the v1 book, else v4; bit 0x04 means grey entries of 4 bytes with no
// chroma; bit 0x01 means a selective update guided by flag words. Id 0x20 thus replaces v4 colour
// entries of 6 bytes each.
void update_codebook(std::uint8_t id, ByteCursor& data, CinepakCodebooks& set) {
  auto& book = (id & 0x02) ? set.v1 : set.v4;
  const bool grey = (id & 0x04) != 0;
  const std::uint64_t entry_size = grey ? 4 : 6;
  auto read_entry = [&](CinepakEntry& e) {
    const Bytes b = data.bytes(entry_size);
    std::copy_n(b.begin(), 4, e.y.begin());
    // Grey entries have zero chroma, so each pixel gets red, green and blue all equal to its luma.
    e.u = grey ? 0 : static_cast<std::int8_t>(b[4]);
    e.v = grey ? 0 : static_cast<std::int8_t>(b[5]);
    for (std::size_t i = 0; i < 4; ++i) e.pixels[i] = cinepak_colour(e.y[i], e.u, e.v);
  };
  // A full update replaces entries from 0 onward until the data run short; entries not reached
  // keep their earlier values.
  if ((id & 0x01) == 0) {
    for (auto& e : book) {
      if (!data.has(entry_size)) return;
      read_entry(e);
    }
    return;
  }
  // A selective update takes one flag per entry in order: a set flag reads a new entry, a clear
  // one leaves the entry unchanged.
  FlagReader flags{data};
  for (auto& e : book) {
    bool ok = true;
    const bool set_entry = flags.next(ok);
    if (!ok) return;
    if (!set_entry) continue;
    if (!data.has(entry_size)) return;
    read_entry(e);
  }
}

// A view of row-major pixels, width words per row; it does not own them.
struct Picture {
  std::uint32_t* pixels;
  std::int32_t width;
  std::int32_t height;

  std::uint32_t* row(std::int32_t y) const {
    return pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
  }
  // A 4x4 block made of four 2x2 squares, top left, top right, bottom left,
  // bottom right; square q takes colour[corner[q]] at corner (c & 1, c >> 1)
  // of its own. Pixels outside the picture are left alone.
  template <class Colour>
  void block(std::int32_t x, std::int32_t y, Colour&& colour) const {
    // Fast path when the whole block lies inside the picture. Pixel (r = 3, c = 1) takes quarter
    // 2, the bottom left square, at its corner 3, bottom right.
    if (x + 4 <= width && y + 4 <= height) {
      for (int r = 0; r < 4; ++r) {
        std::uint32_t* out = row(y + r) + x;
        for (int c = 0; c < 4; ++c) out[c] = colour(((r >> 1) << 1) | (c >> 1), ((r & 1) << 1) | (c & 1));
      }
      return;
    }
    // Clipped path for blocks at the right or bottom edge: with width 10, a block at x = 8 writes
    // only columns 8 and 9.
    for (int r = 0; r < 4 && y + r < height; ++r) {
      std::uint32_t* out = row(y + r) + x;
      for (int c = 0; c < 4 && x + c < width; ++c) out[c] = colour(((r >> 1) << 1) | (c >> 1), ((r & 1) << 1) | (c & 1));
    }
  }
};

// Id 0x30: one flag per block chooses a v4 (set) or v1 (clear) block. Id 0x31: a first flag says
// whether the block changes at all, then a second flag chooses as in 0x30. Id 0x32: every block is
// v1 and no flags are read. Rows run from top up to bottom, which the caller clips to the picture
// height.
void decode_vectors(std::uint8_t id, ByteCursor& data, const CinepakCodebooks& set, const Picture& pic,
                    std::int32_t top, std::int32_t bottom) {
  FlagReader flags{data};
  for (std::int32_t y = top; y < bottom; y += 4) {
    for (std::int32_t x = 0; x < pic.width; x += 4) {
      bool ok = true;
      // A clear flag skips the block, so its pixels stay as the last frame left them.
      if (id == 0x31 && !flags.next(ok)) {
        if (!ok) return;
        continue;
      }
      // For id 0x32 the short circuit keeps flags.next from running, so no flag word is consumed.
      const bool v4 = id != 0x32 && flags.next(ok);
      if (!ok) return;
      if (v4) {
        if (!data.has(4)) return;
        const Bytes index = data.bytes(4);
        const CinepakEntry* e[4] = {&set.v4[index[0]], &set.v4[index[1]], &set.v4[index[2]], &set.v4[index[3]]};
        // Each quarter is one entry, its four lumas on the four pixels.
        pic.block(x, y, [&](int quarter, int corner) { return e[quarter]->pixels[static_cast<std::size_t>(corner)]; });
      } else {
        if (!data.has(1)) return;
        // One v1 entry per block: each of its four pixels fills a whole 2x2 square, so the entry
        // is shown at double size.
        const CinepakEntry& e = set.v1[data.u8()];
        // Each quarter is one luma of the entry.
        pic.block(x, y, [&](int quarter, int) { return e.pixels[static_cast<std::size_t>(quarter)]; });
      }
    }
  }
}

}  // namespace

// The frame header is 10 bytes: a flags byte, 7 skipped bytes (open_bytes reads the picture width
// and height at offsets 4 and 6), then the strip count.
void decode_cinepak(Bytes frame, std::vector<CinepakCodebooks>& codebooks, std::vector<std::uint32_t>& pixels,
                    std::int32_t width, std::int32_t height) {
  if (frame.size() <= 9 || width <= 0 || height <= 0 ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return;
  }
  ByteCursor header(frame);
  const std::uint8_t flags = header.u8();
  header.skip(7);
  const std::uint32_t strips = header.u16be();
  // Strips beyond those whose headers fit are never reached.
  const std::uint64_t reachable = std::min<std::uint64_t>(strips, (frame.size() - 10) / 12);
  // The codebooks only grow, so sets decoded in earlier frames carry over.
  if (codebooks.size() < reachable) codebooks.resize(reachable);

  const Picture pic{pixels.data(), width, height};
  std::uint64_t pos = 10;
  std::int32_t strip_top = 0;
  for (std::uint32_t i = 0; i < reachable && frame.size() - pos >= 12; ++i) {
    ByteCursor sh(frame, pos);
    sh.skip(1);
    // A declared size below 12 is taken as 12, so pos always moves past the header and the loop
    // ends.
    const std::uint64_t strip_size = std::max<std::uint32_t>(u24be(sh), 12);
    sh.skip(4);
    const std::uint32_t strip_height = sh.u16be();
    const std::uint64_t strip_end = std::min<std::uint64_t>(pos + strip_size, frame.size());
    // Capped at 2^30 so strip_top plus strip_height cannot overflow a 32-bit int over many strips.
    const std::int32_t strip_bottom = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{strip_top} + strip_height, std::int64_t{1} << 30));
    const std::int32_t rows_end = std::min(strip_bottom, height);
    // With flag bit 0 clear, each strip after the first starts from a copy of the previous strip's
    // codebooks as this frame left them; with it set, each strip keeps its own set from the last
    // frame.
    if ((flags & 0x01) == 0 && i > 0) codebooks[i] = codebooks[i - 1];

    std::uint64_t cpos = pos + 12;
    // Each chunk needs a 4-byte header, an id and a 24-bit size; a size below 4 is taken as 4, so
    // cpos always advances.
    while (strip_end >= cpos && strip_end - cpos >= 4) {
      ByteCursor ch(frame, cpos);
      const std::uint8_t id = ch.u8();
      const std::uint64_t chunk_size = std::max<std::uint32_t>(u24be(ch), 4);
      const std::uint64_t chunk_end = std::min(cpos + chunk_size, strip_end);
      // The body cursor ends at chunk_end, so the readers cannot run into the next chunk.
      ByteCursor body = ByteCursor(frame.first(chunk_end), cpos + 4);
      if (id >= 0x20 && id <= 0x27) {
        update_codebook(id, body, codebooks[i]);
      } else if (id >= 0x30 && id <= 0x32) {
        decode_vectors(id, body, codebooks[i], pic, strip_top, rows_end);
        // Only the first vector chunk of a strip is decoded; whatever follows in the strip is
        // passed over.
        break;
      }
      cpos = chunk_end;
    }
    pos = strip_end;
    // The next strip starts at this strip's bottom even when that lies below the picture.
    strip_top = strip_bottom;
  }
}

bool FilmPlayer::open(const std::string& path) {
  auto file = read_whole_file(path);
  if (!file) return false;
  return open_bytes(std::move(*file));
}

bool FilmPlayer::open_bytes(std::vector<std::uint8_t> file) {
  bytes = std::move(file);
  // Frames of an earlier file must not point into these bytes.
  frames.clear();
  ByteCursor c(bytes);
  // Needs the "RIFF" tag, its size word and the "AVI " form type, 12 bytes in all.
  if (bytes.size() <= 11 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "AVI ", 4) != 0) {
    return false;
  }
  c.seek(4);
  // The RIFF size counts the bytes after its first 8; a size field of 1000 in a 2000-byte file
  // gives end 1008.
  const std::uint64_t end = std::min<std::uint64_t>(bytes.size(), std::uint64_t{c.u32le()} + 8);
  walk_avi(bytes, 12, end, 0, frames, fps);
  if (frames.empty() || frames.front().size <= 9) return false;

  // The first frame's header holds the width at offset 4 and the height at offset 6, big-endian.
  c.seek(frames.front().offset + 4);
  const std::int32_t w = c.u16be();
  const std::int32_t h = c.u16be();
  if (w <= 0 || h <= 0 || w > kMaxFilmSide || h > kMaxFilmSide) {
    width = 0;
    height = 0;
    pixels.clear();
    return false;
  }
  width = w;
  height = h;
  pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), kBlack);
  // Decoding starts over from frame 0 on the black picture just set.
  next_frame = 0;
  return true;
}

void FilmPlayer::decode_frame(std::uint32_t n, Image& image) {
  const std::uint64_t count = frames.size();
  // A request past the end is cut to the last frame: with 10 frames, n = 25 gives target 9.
  const std::uint64_t target = count == 0 ? 0 : std::min<std::uint64_t>(n, count - 1);
  // next_frame is one past the last decoded frame. After frames 0..5 (next_frame 6), n = 5 only
  // copies the picture, while n = 4 restarts from black, because each frame draws on top of the
  // one before.
  if (target + 1 < next_frame) {
    next_frame = 0;
    std::fill(pixels.begin(), pixels.end(), kBlack);
  }
  while (next_frame <= target && next_frame < count) {
    const FilmChunk& chunk = frames[next_frame];
    // A chunk lying outside the bytes is skipped but still counted as decoded.
    if (range_fits(chunk.offset, chunk.size, bytes.size())) {
      decode_cinepak(Bytes(bytes).subspan(chunk.offset, chunk.size), codebooks, pixels, width, height);
    }
    ++next_frame;
  }
  image.pixels = pixels;
  image.width = static_cast<std::uint32_t>(std::max(width, 0));
  image.height = static_cast<std::uint32_t>(std::max(height, 0));
}

namespace {

// The intro film's whole sound track, mixed down to mono.
SharedSound read_film_sound(const std::string& path) {
  // Uses a decoder of its own, so play_film opens the file a second time for the picture.
  auto mpeg = MpegDecoder::open(path);
  if (!mpeg) return nullptr;
  mpeg->demux->video_packet_type = 0;
  auto sound = std::make_shared<Sound>();
  if (mpeg->init_decoders() && mpeg->audio) {
    mpeg->take_queued(1);
    // Reads a frame header first when none is held, so the sample rate is known; the rate is 0
    // when no header is found.
    if (!mpeg->audio->has_header) mpeg->audio->next_frame_size = mpeg->audio->decode_header();
    sound->rate = mpeg->audio->has_header ? mpeg_audio_sample_rate(mpeg->audio->samplerate_index) : 0;
  }
  while (const MpegSamples* frame = mpeg->decode_audio()) {
    // At most 1152 samples per frame, the frame length of MPEG-1 audio layers II and III.
    const std::uint32_t count = std::min<std::uint32_t>(frame->count, 1152);
    for (std::uint32_t i = 0; i < count; ++i) {
      // Left and right samples of each interleaved pair are averaged into one mono sample.
      sound->samples.push_back((frame->interleaved[2 * i] + frame->interleaved[2 * i + 1]) * 0.5f);
    }
  }
  return sound;
}

// The picture's width or height from the video stream's sequence header; 0
// when there is none.
int film_picture_side(MpegDecoder& mpeg, bool want_height) {
  if (!mpeg.init_decoders() || !mpeg.video) return 0;
  mpeg.take_queued(0);
  VideoDecoder& video = *mpeg.video;
  if (!video.has_sequence_header) {
    // 0xB3 is the MPEG-1 video sequence header start code; play_film calls this twice, and the
    // second call finds the header already decoded.
    if (video.start_code != 0xB3) video.start_code = video.buffer.find_start_code(0xB3);
    if (video.start_code != 0xB3 || !video.decode_sequence_header()) return 0;
  }
  return want_height ? video.height : video.width;
}

// The picture scaled to the canvas width with its aspect kept, centred
// vertically, nearest neighbour, on black.
void draw_film_picture(Canvas& canvas, const std::vector<std::uint8_t>& picture, std::int32_t width,
                       std::int32_t height) {
  if (canvas.width <= 0 || canvas.height <= 0 ||
      canvas.pixels.size() != static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height)) {
    return;
  }
  std::fill(canvas.pixels.begin(), canvas.pixels.end(), kBlack);
  // The picture height scaled to the canvas width: a 320 x 240 picture on a 640-wide canvas takes
  // 480 rows.
  const auto scaled = static_cast<std::int32_t>(std::int64_t{canvas.width} * height / width);
  if (scaled <= 0) return;
  // A picture taller than the canvas gets a negative top; its rows off the canvas are skipped
  // below.
  const std::int32_t top = (canvas.height - scaled) / 2;
  for (std::int32_t i = 0; i < scaled; ++i) {
    const std::int32_t row = top + i;
    if (row < 0 || row >= canvas.height) continue;
    // Nearest neighbour: with 240 source rows shown as 480, row 479 reads source row 240 * 479 /
    // 480 = 239.
    const auto source_row = static_cast<std::size_t>(std::int64_t{height} * i / scaled);
    std::uint32_t* out = canvas.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(canvas.width);
    for (std::int32_t j = 0; j < canvas.width; ++j) {
      const auto source_col = static_cast<std::size_t>(std::int64_t{j} * width / canvas.width);
      const std::uint8_t* p = picture.data() + (source_row * static_cast<std::size_t>(width) + source_col) * 4;
      // Source pixels are 4 bytes in red, green, blue order; the fourth byte is not read and the
      // result is made opaque.
      out[j] = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | kBlack;
    }
  }
}

}  // namespace

bool play_film(const std::string& path, const SharedCanvas& canvas) {
  const SharedSound sound = read_film_sound(path);
  if (!sound) return false;

  auto mpeg = MpegDecoder::open(path);
  if (!mpeg) return false;
  mpeg->demux->audio_packet_type = 0;
  const std::int32_t width = film_picture_side(*mpeg, false);
  const std::int32_t height = film_picture_side(*mpeg, true);
  if (width <= 0 || height <= 0) return false;

  // Four bytes per pixel in the buffer that frame_to_rgba fills.
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> picture(stride * static_cast<std::size_t>(height), 0);
  std::uint32_t voice = 0;
  // voice stays 0 when there is no sound, and then no stop is sent at the end.
  if (!sound->samples.empty()) voice = Mixer::play(sound, 1.0f, false, 1.0f, 0.0f);

  const std::uint32_t start = Platform::ticks();
  bool needs_draw = true;
  InputEvent event;
  for (;;) {
    if (Platform::quit_requested()) break;
    Platform::poll(event);
    if (event.key != 0 || event.button_released) break;
    const double elapsed = static_cast<double>(Platform::ticks() - start) / 1000.0;
    // Frames are decoded until the stream's time catches up with the wall clock; when behind,
    // several are decoded in one pass and only the last is drawn.
    while (elapsed > mpeg->time) {
      const auto frame = mpeg->decode_video();
      if (!frame) break;
      frame_to_rgba(*frame, picture, stride);
      needs_draw = true;
    }
    if (mpeg->has_ended) break;
    if (needs_draw && canvas) {
      draw_film_picture(*canvas, picture, width, height);
      Platform::present_canvas(canvas->pixels.data());
    }
    Platform::delay(5);
    // Cleared after each pass so an unchanged picture is not presented again.
    needs_draw = false;
  }
  if (voice != 0) Mixer::stop(voice);
  return true;
}

}  // namespace torvane
