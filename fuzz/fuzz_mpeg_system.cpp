// A whole system stream: both decoders, alternately, until both give nothing.
#include <cstdint>
#include <vector>

#include "media/mpeg_audio.h"
#include "media/mpeg_video.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::MpegDecoder mpeg = torvane::MpegDecoder::open_memory(torvane::Bytes(data, size));
  std::vector<std::uint8_t> rgba;
  // At most 24 rounds, each asking once for a picture and once for audio samples.
  for (int i = 0; i < 24; ++i) {
    const auto frame = mpeg.decode_video();
    if (frame) {
      // Four bytes per pixel, with one row of them as the stride; conversion must succeed on every
      // frame the decoder gave.
      rgba.resize(4 * static_cast<std::size_t>(frame->width) * static_cast<std::size_t>(frame->height));
      if (!torvane::frame_to_rgba(*frame, rgba, 4 * static_cast<std::size_t>(frame->width))) __builtin_trap();
    }
    const torvane::MpegSamples* samples = mpeg.decode_audio();
    if (!frame && samples == nullptr) break;
  }
  return 0;
}
