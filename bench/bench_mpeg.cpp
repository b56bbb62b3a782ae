// Decoding a 320x240 MPEG-1 film: its pictures (converted to RGBA as the
// intro film does) and its Layer II sound, each in a pass of its own.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "media/mpeg_audio.h"
#include "media/mpeg_video.h"
#include "support/shell.h"

namespace {

// Made once per run with ffmpeg: 2 seconds, 25 pictures/s, I/P/B, 44.1 kHz stereo.
const std::string& film_path() {
  // Built once, on the first call; every later call returns the same path.
  static const std::string path = [] {
    const std::string p = "/tmp/torvane_bench_mpeg_320x240.mpg";
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=2 "
        "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 -c:v mpeg1video -bf 2 "
        "-b:v 1000k -c:a mp2 -b:a 192k -f mpeg " + p;
    // A non-zero exit status from ffmpeg leaves the path empty.
    if (torvane::test::run_shell(command) != 0) return std::string();
    return p;
  }();
  return path;
}

void BM_MpegPictures(benchmark::State& state) {
  std::int64_t frames = 0;
  std::vector<std::uint8_t> rgba(320 * 240 * 4);
  for (auto _ : state) {
    // Opening is inside the timed loop, so every iteration decodes from the start of the file.
    auto mpeg = torvane::MpegDecoder::open(film_path());
    if (!mpeg) {
      state.SkipWithError("no film (ffmpeg missing?)");
      return;
    }
    // The picture pass zeroes the audio packet type and the sound pass zeroes the video one, so
    // each pass times a single stream.
    mpeg->demux->audio_packet_type = 0;
    while (auto f = mpeg->decode_video()) {
      // Rows are 4 * width bytes apart: 1280 for a 320-wide picture.
      torvane::frame_to_rgba(*f, rgba, 4 * static_cast<std::size_t>(f->width));
      ++frames;
    }
    benchmark::DoNotOptimize(rgba.data());
  }
  // Counts pictures over all iterations rather than setting a per-iteration figure.
  state.SetItemsProcessed(frames);
}

void BM_MpegSound(benchmark::State& state) {
  std::int64_t samples = 0;
  for (auto _ : state) {
    auto mpeg = torvane::MpegDecoder::open(film_path());
    if (!mpeg) {
      state.SkipWithError("no film (ffmpeg missing?)");
      return;
    }
    mpeg->demux->video_packet_type = 0;
    float mono = 0;
    while (const torvane::MpegSamples* s = mpeg->decode_audio()) {
      // Averages each left and right pair so that every decoded sample is read.
      for (std::uint32_t i = 0; i < s->count; ++i) mono += (s->interleaved[2 * i] + s->interleaved[2 * i + 1]) * 0.5f;
      samples += s->count;
    }
    benchmark::DoNotOptimize(mono);
  }
  state.SetItemsProcessed(samples);
}

BENCHMARK(BM_MpegPictures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MpegSound)->Unit(benchmark::kMillisecond);

}  // namespace
