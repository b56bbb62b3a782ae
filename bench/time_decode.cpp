// Runs one of torvane's decoders over one input file, single-threaded, for
// bench/compare.sh, which times this program against the reference tool on
// the same file.
//
//   time_decode <codec> <input> [output]
//   time_decode glyphs <font> <px> [output]
//
// Prints the number of units made (pictures, sample frames, ...) and the
// user + system CPU seconds that opening and decoding took (getrusage, as
// ffmpeg's -benchmark reports its own), so that start-up is left out; with an
// output path it also writes the output bytes there, so that two builds (or
// this program and the reference tool) can be checked for equal output.
// Add a codec by adding a row to kCodecs.

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "glyphs/font.h"
#include "media/mpeg_audio.h"
#include "media/mpeg_video.h"
#include "menu_runtime/film.h"
#include "support/bytes.h"
#include "support/glyph_raster.h"

namespace {

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

struct Output {
  std::uint64_t units = 0;
  std::FILE* file = nullptr;

  void add(const void* data, std::size_t size) {
    if (file != nullptr) std::fwrite(data, 1, size, file);
  }
};

// MPEG-1 system stream: every picture converted to RGBA, as the intro film does.
bool mpeg_video(const std::string& input, Output& out) {
  auto mpeg = torvane::MpegDecoder::open(input);
  if (!mpeg) return false;
  mpeg->demux->audio_packet_type = 0;
  std::vector<std::uint8_t> rgba;
  while (auto f = mpeg->decode_video()) {
    const std::size_t stride = 4 * static_cast<std::size_t>(f->width);
    rgba.resize(stride * static_cast<std::size_t>(f->height), 0xFF);
    if (!torvane::frame_to_rgba(*f, rgba, stride)) return false;
    out.add(rgba.data(), rgba.size());
    ++out.units;
  }
  return true;
}

// MPEG-1 system stream: its Layer II sound as interleaved stereo floats.
bool mpeg_audio(const std::string& input, Output& out) {
  auto mpeg = torvane::MpegDecoder::open(input);
  if (!mpeg) return false;
  mpeg->demux->video_packet_type = 0;
  while (const torvane::MpegSamples* s = mpeg->decode_audio()) {
    out.add(s->interleaved.data(), 2 * s->count * sizeof(float));
    ++out.units;
  }
  return true;
}

// Cinepak AVI: every frame through the film player, one call a frame, as the
// menu shows a character film; the pictures as RGBA.
bool cinepak(const std::string& input, Output& out) {
  torvane::FilmPlayer film;
  if (!film.open(input)) return false;
  for (std::uint32_t n = 0; n < film.frames.size(); ++n) {
    const torvane::SharedImage image = film.decode_frame(n);
    out.add(image->pixels.data(), image->pixels.size() * sizeof(std::uint32_t));
    ++out.units;
  }
  return true;
}

// A TrueType font's glyphs of the printable ASCII and Latin-1 letters at an
// em of `px` pixels, 2000 passes, each glyph as the canvas draws it: its
// outline from the font reader, rasterised into a zeroed bitmap of its box.
// Units are glyphs drawn; the output is the first pass's bitmaps.
bool glyphs(const std::string& input, float px, Output& out) {
  std::vector<std::uint8_t> bytes = torvane::test::read_file(input);
  const float em = torvane::test::units_per_em(bytes);
  auto font = torvane::TrueTypeFont::open(std::move(bytes));
  if (!font || em <= 0 || !(px > 0)) return false;
  std::vector<std::uint32_t> indexes;
  for (std::uint32_t cp : torvane::test::latin_code_points()) indexes.push_back(font->glyph_index(cp));
  const float scale = px / em;
  out.units += torvane::test::draw_glyphs(*font, indexes, scale, [&out](const std::vector<std::uint8_t>& bitmap) {
    out.add(bitmap.data(), bitmap.size());
  });
  for (int pass = 1; pass < 2000; ++pass) {
    out.units += torvane::test::draw_glyphs(*font, indexes, scale, [](const std::vector<std::uint8_t>&) {});
  }
  return true;
}

struct Codec {
  std::string_view name;
  bool (*run)(const std::string& input, Output& out) = nullptr;
  // For a codec that also takes a size after the input.
  bool (*run_sized)(const std::string& input, float size, Output& out) = nullptr;
};

constexpr Codec kCodecs[] = {
    {"mpeg-video", mpeg_video},
    {"mpeg-audio", mpeg_audio},
    {"cinepak", cinepak},
    {"glyphs", nullptr, glyphs},
};

}  // namespace

int main(int argc, char** argv) {
  const auto usage = [] {
    std::fprintf(stderr,
                 "usage: time_decode <codec> <input> [output]\n"
                 "       time_decode glyphs <font> <px> [output]\ncodecs:");
    for (const Codec& c : kCodecs) std::fprintf(stderr, " %.*s", static_cast<int>(c.name.size()), c.name.data());
    std::fprintf(stderr, "\n");
    return 2;
  };
  if (argc < 3) return usage();
  const std::string_view name = argv[1];
  for (const Codec& c : kCodecs) {
    if (c.name != name) continue;
    // After the input: the size of a sized codec, then the output path.
    const int output_at = c.run_sized != nullptr ? 4 : 3;
    if (argc < output_at || argc > output_at + 1) return usage();
    float size = 0;
    if (c.run_sized != nullptr) size = std::strtof(argv[3], nullptr);
    Output out;
    if (argc == output_at + 1) {
      out.file = std::fopen(argv[output_at], "wb");
      if (out.file == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", argv[output_at]);
        return 1;
      }
    }
    const double start = cpu_seconds();
    const bool ok = c.run_sized != nullptr ? c.run_sized(argv[2], size, out) : c.run(argv[2], out);
    const double seconds = cpu_seconds() - start;
    if (out.file != nullptr && std::fclose(out.file) != 0) return 1;
    if (!ok) {
      std::fprintf(stderr, "cannot decode %s\n", argv[2]);
      return 1;
    }
    std::printf("%llu %.3f\n", static_cast<unsigned long long>(out.units), seconds);
    return 0;
  }
  std::fprintf(stderr, "unknown codec %s\n", argv[1]);
  return 2;
}
