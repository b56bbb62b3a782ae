// Runs one of torvane's decoders over one input file, single-threaded, for
// bench/compare.sh, which times this program against the reference tool on
// the same file.
//
//   time_decode <codec> <input> [output]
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
#include <string>
#include <string_view>
#include <vector>

#include "media/mpeg_audio.h"
#include "media/mpeg_video.h"
#include "menu_runtime/film.h"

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

struct Codec {
  std::string_view name;
  bool (*run)(const std::string& input, Output& out);
};

constexpr Codec kCodecs[] = {
    {"mpeg-video", mpeg_video},
    {"mpeg-audio", mpeg_audio},
    {"cinepak", cinepak},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: time_decode <codec> <input> [output]\ncodecs:");
    for (const Codec& c : kCodecs) std::fprintf(stderr, " %.*s", static_cast<int>(c.name.size()), c.name.data());
    std::fprintf(stderr, "\n");
    return 2;
  }
  const std::string_view name = argv[1];
  for (const Codec& c : kCodecs) {
    if (c.name != name) continue;
    Output out;
    if (argc == 4) {
      out.file = std::fopen(argv[3], "wb");
      if (out.file == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
      }
    }
    const double start = cpu_seconds();
    const bool ok = c.run(argv[2], out);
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
