#pragma once
// MPEG-1 fixtures made by ffmpeg, and ffmpeg's own decoding of them: the
// second implementation our MPEG decoders are compared against.

#include <cstdint>
#include <string>
#include <vector>

#include "media/mpeg_system.h"

namespace torvane::test {

struct MpegFilmSpec {
  std::string source = "testsrc";  // the lavfi picture source: testsrc moves, smptebars stands still
  int width = 160;
  int height = 120;
  double seconds = 0.4;      // the length of video and sound
  std::string frame_rate = "25";
  int b_frames = 2;          // ffmpeg's -bf
  // Above 0, grey waves in place of testsrc: the left half (up to the middle
  // column) moves 2 pixels a frame to the left and the right half this many
  // pixels a frame to the right, so that neighbouring macroblocks' motion
  // vectors lie far apart.
  int split_scroll = 0;
  bool video = true;
  bool audio = true;
  int sample_rate = 44100;
  int channels = 2;
  int audio_kbps = 192;
  bool noise = false;  // tones with noise, different per channel (every sub-band busy), in place of a 440 Hz sine
  std::string audio_codec = "mp2";  // or e.g. "libtwolame -mode joint_stereo -error_protection 1"
  std::string container = "mpeg";  // "mpeg" (system stream), "mpeg1video" or "mp2" (elementary)
  bool audio_first = false;  // a system stream remuxed so that its sound comes first
};

// Runs ffmpeg to make the film at `path`; throws when ffmpeg fails.
void make_mpeg_film(const std::string& path, const MpegFilmSpec& spec);

// Runs ffmpeg to make an MPEG-1 system stream of video alone: the first
// `frames` pictures of the lavfi source (e.g. "mandelbrot=size=352x288"),
// coded by mpeg1video with the encoder options (e.g. "-g 1 -q:v 2") on one
// thread, so that every run makes the same bytes; throws when ffmpeg fails.
void make_mpeg_video(const std::string& path, const std::string& source, int frames, const std::string& options);

// Runs ffmpeg to make an AVI film with Cinepak video of testsrc pictures, 10
// frames a second, with the extra encoder options; throws when ffmpeg fails.
void make_cinepak_film(const std::string& path, int width, int height, int frames,
                       const std::string& options = {});

// ffmpeg's pictures of the film, each as Y, Cb, Cr planes (yuv420p) of the
// film's size, in display order.
std::vector<std::vector<std::uint8_t>> ffmpeg_yuv_frames(const std::string& path, int width, int height);

// ffmpeg's decoding of the film's sound with mp2float: 32-bit floats,
// interleaved when the sound has two channels.
std::vector<float> ffmpeg_audio_samples(const std::string& path);

// A bit buffer with no source, filled only by write().
BitBuffer bit_buffer_for_writing();

}  // namespace torvane::test
