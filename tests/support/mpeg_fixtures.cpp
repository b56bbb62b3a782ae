/*
 * Builds ffmpeg command lines from a spec or from arguments, runs them through the shell, and
 * decodes films back with ffmpeg into raw YUV frames or 32-bit float samples. Each runner throws
 * std::runtime_error when ffmpeg exits non-zero. The decoders write their output next to the film,
 * as path plus ".yuv" or ".f32", then read that file back whole. Those side files stay on disk.
 */
#include "support/mpeg_fixtures.h"

#include <fmt/format.h>

#include <cstring>
#include <stdexcept>

#include "res/files.h"
#include "support/media_writers.h"

namespace torvane::test {

namespace {

// The read is capped at kMaxGameFileBytes. Any failure becomes an exception that carries the
// reader's error text.
std::vector<std::uint8_t> read_output(const std::string& path) {
  const FileRead file = read_whole_file(path, kMaxGameFileBytes);
  if (!file) throw std::runtime_error("cannot read " + path + ": " + file.error);
  return {file.bytes.begin(), file.bytes.end()};
}

// ffmpeg reads keys from its standard input while it works ("q" stops it, "c"
// waits for a command): -nostdin, as well as the shell's /dev/null.
void run_ffmpeg(const std::string& args) {
  const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args;
  if (run_shell(command) != 0) throw std::runtime_error("ffmpeg failed: " + command);
}

}  // namespace

void make_mpeg_film(const std::string& path, const MpegFilmSpec& spec) {
  std::string inputs;
  std::string maps;
  std::string codecs;
  // index counts the inputs added so far, so each -map names its own input. Video is input 0;
  // audio is input 1 after video, or input 0 when there is no video.
  int index = 0;
  if (spec.video) {
    if (spec.split_scroll > 0) {
      // u: the column each pixel's wave value comes from in the first frame.
      const std::string u = fmt::format("if(lt(X,{}),X+2*N,X-{}*N)", spec.width / 2, spec.split_scroll);
      // The wave pattern is built from u rather than X, so the whole pattern shifts with the
      // scroll. Y stays fixed, so nothing moves vertically.
      const std::string lum = fmt::format("128+60*sin({0}/5+Y/9)*cos(Y/13-{0}/17)+40*sin({0}*{0}/900+Y/6)", u);
      inputs += " -f lavfi -i " +
                shell_quote(fmt::format("nullsrc=size={}x{}:rate={}:duration={},format=yuv420p,geq=lum='{}':cb=128:cr=128",
                                        spec.width, spec.height, spec.frame_rate, spec.seconds, lum));
    } else {
      // Without split_scroll, the named lavfi source is used unquoted, with the spec's size, rate
      // and length.
      inputs += fmt::format(" -f lavfi -i {}=size={}x{}:rate={}:duration={}", spec.source, spec.width, spec.height,
                            spec.frame_rate, spec.seconds);
    }
    maps += fmt::format(" -map {}:v", index++);
    // The minimum, maximum and target rates are all 400k, which holds the video to a constant
    // bitrate.
    codecs += fmt::format(" -c:v mpeg1video -bf {} -b:v 400k -minrate 400k -maxrate 400k -bufsize 320k", spec.b_frames);
  }
  if (spec.audio) {
    if (spec.noise) {
      // The '|' separates the two channel expressions. random(0) and random(1) draw different
      // noise for the left and right channels.
      inputs += fmt::format(
          " -f lavfi -i aevalsrc='0.3*sin(440*2*PI*t)+0.2*(random(0)-0.5)|0.2*sin(660*2*PI*t)+0.1*(random(1)-0.5)'"
          ":s={}:d={}",
          spec.sample_rate, spec.seconds);
    } else {
      inputs += fmt::format(" -f lavfi -i sine=frequency=440:sample_rate={}:duration={}", spec.sample_rate, spec.seconds);
    }
    maps += fmt::format(" -map {}:a", index++);
    codecs += fmt::format(" -ac {} -c:a {} -b:a {}k", spec.channels, spec.audio_codec, spec.audio_kbps);
  }
  // Here the spec's container picks the output format, so a system stream or an elementary stream
  // is written straight to path.
  if (!spec.audio_first) {
    run_ffmpeg(inputs + maps + codecs + " -f " + spec.container + " " + shell_quote(path));
    return;
  }
  // For audio_first, the film is first made as a system stream in a side file. It is then
  // stream-copied with the audio mapped before the video, so the output is always a system stream
  // and the spec's container is not used.
  const std::string made = path + ".first.mpg";
  run_ffmpeg(inputs + maps + codecs + " -f mpeg " + shell_quote(made));
  run_ffmpeg("-i " + shell_quote(made) + " -map 0:a -map 0:v -c copy -f mpeg " + shell_quote(path));
}

void make_mpeg_video(const std::string& path, const std::string& source, int frames, const std::string& options) {
  // The muxer's complaints about its buffer model (big pictures at a low mux
  // rate) are not failures: only fatal messages are shown.
  run_ffmpeg(fmt::format("-loglevel fatal -f lavfi -i {} -frames:v {} -threads 1 -c:v mpeg1video {} "
                         "-f mpeg {}",
                         shell_quote(source), frames, options, shell_quote(path)));
}

void make_cinepak_film(const std::string& path, int width, int height, int frames, const std::string& options) {
  run_ffmpeg(fmt::format("-f lavfi -i testsrc=size={}x{}:rate=10 -frames:v {} -c:v cinepak {} {}", width,
                         height, frames, options, shell_quote(path)));
}

std::vector<std::vector<std::uint8_t>> ffmpeg_yuv_frames(const std::string& path, int width, int height) {
  const std::string out = path + ".yuv";
  // -fps_mode passthrough passes each decoded picture through once, without frames being
  // duplicated or dropped to fit a rate.
  run_ffmpeg("-i " + shell_quote(path) + " -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt yuv420p " +
             shell_quote(out));
  const std::vector<std::uint8_t> all = read_output(out);
  // The yuv420p frame size rounds chroma up for odd sizes. For example, 160x120 gives 19200 +
  // 2*80*60 = 28800 bytes.
  const std::size_t frame_size =
      static_cast<std::size_t>(width) * height + 2 * static_cast<std::size_t>((width + 1) / 2) * ((height + 1) / 2);
  std::vector<std::vector<std::uint8_t>> frames;
  // Whole frames only: any trailing bytes shorter than one frame are dropped.
  for (std::size_t at = 0; at + frame_size <= all.size(); at += frame_size) {
    frames.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                        all.begin() + static_cast<std::ptrdiff_t>(at + frame_size));
  }
  return frames;
}

std::vector<float> ffmpeg_audio_samples(const std::string& path) {
  const std::string out = path + ".f32";
  // The -c:a before -i picks the mp2float decoder for the input.
  run_ffmpeg("-c:a mp2float -i " + shell_quote(path) + " -map 0:a -c:a pcm_f32le -f f32le " + shell_quote(out));
  const std::vector<std::uint8_t> bytes = read_output(out);
  // One float per 4 bytes; any trailing partial float is ignored.
  std::vector<float> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  return samples;
}

BitBuffer bit_buffer_for_writing() { return BitBuffer(); }

}  // namespace torvane::test
