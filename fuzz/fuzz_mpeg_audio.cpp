// An elementary MPEG-1 Layer II stream.
#include <cmath>
#include <cstdint>

#include "media/mpeg_audio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::AudioDecoder audio(torvane::BitBuffer::for_memory(torvane::Bytes(data, size)));
  for (int i = 0; i < 12; ++i) {
    const torvane::MpegSamples* s = audio.decode();
    if (s == nullptr) break;
    // A Layer II frame has at most 1152 samples per channel.
    if (s->count > 1152) __builtin_trap();
    for (float v : s->interleaved) {
      if (!std::isfinite(v)) __builtin_trap();
    }
  }
  return 0;
}
