#pragma once
// MPEG-1 audio Layer II (ISO/IEC 11172-3) at 32, 44.1 and 48 kHz: mono,
// stereo, dual channel and joint stereo.
//
// Entry points:
//   const MpegSamples* s = mpeg.decode_audio();   // one frame, or null
// or, over an elementary Layer II stream held in memory:
//   AudioDecoder a(BitBuffer::for_memory(bytes));
//   while (const MpegSamples* s = a.decode()) { ... }
//
// Each frame gives 1152 stereo pairs of floats (mono streams give equal
// left and right); frame k has the time 1152 k / rate. The first accepted
// frame header fixes bit rate, sample rate and mode (stereo and joint stereo
// may alternate): a later header that disagrees counts as a false sync and
// is passed over, as is anything between frames. Requantisation is 32-bit fixed point; the synthesis
// filter runs in single-precision floating point, its matrixing through a
// fast 32-point transform (mpeg_audio_kernels.h).

#include <array>
#include <cstdint>

#include "media/mpeg_audio_kernels.h"
#include "media/mpeg_system.h"

namespace torvane {

struct QuantizerClass {
  std::uint16_t levels = 0;
  bool grouped = false;
  std::uint8_t bits = 0;  // per code
};

struct MpegSamples {
  alignas(16) std::array<float, 2304> interleaved{};  // left, right, left, right, ...
  double time = 0;
  std::uint32_t count = 0;  // the pairs of the last frame: 1152 once one is decoded
};

// 44100, 48000, 32000 for samplerate_index 0..2; 0 for 3 (no header yet).
int mpeg_audio_sample_rate(int samplerate_index);

struct AudioDecoder {
  BitBuffer buffer;
  bool has_header = false;
  int bitrate_index = 0;
  int samplerate_index = 3;
  int mode = 0;  // of the last header: 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  int bound = 0;
  int next_frame_size = 0;
  std::int64_t samples_decoded = 0;
  double time = 0;

  std::array<std::array<const QuantizerClass*, 32>, 2> allocation{};
  std::array<std::array<std::uint8_t, 32>, 2> scale_factor_info{};
  std::array<std::array<std::array<int, 3>, 32>, 2> scale_factor{};
  // The requantised samples of the current granule: [channel][time slot][sub-band].
  alignas(16) std::array<std::array<std::array<std::int32_t, 32>, 3>, 2> sample{};
  alignas(16) std::array<float, 1024> window{};
  alignas(16) std::array<std::array<float, 1024>, 2> v{};
  int v_pos = 0;
  const AudioKernels* kernels = &best_audio_kernels();
  MpegSamples samples;

  // Fills the window and tries to read the first frame header.
  explicit AudioDecoder(BitBuffer b);

  // Finds and reads the next frame header: the frame's size after the header
  // (and CRC), or 0 when no acceptable header was found.
  int decode_header();
  // Decodes the next frame; null when more data is needed or at the end.
  const MpegSamples* decode();

 private:
  void decode_frame();
};

}  // namespace torvane
