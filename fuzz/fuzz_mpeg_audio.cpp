// An elementary MPEG-1 Layer II stream, decoded twice: with the kernels the
// program takes (SSE2 on x86-64) and with the plain ones. Each frame gives
// 1152 stereo pairs at the time 1152 k / rate, all finite, left equal to
// right in a mono stream, and the same floats bit for bit from both kernel
// sets, which do the same operations in the same order.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "media/mpeg_audio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const torvane::Bytes bytes(data, size);
  torvane::AudioDecoder audio(torvane::BitBuffer::for_memory(bytes));
  torvane::AudioDecoder plain(torvane::BitBuffer::for_memory(bytes));
  plain.kernels = &torvane::plain_audio_kernels();
  for (int frame = 0; frame < 12; ++frame) {
    const torvane::MpegSamples* s = audio.decode();
    const torvane::MpegSamples* p = plain.decode();
    if ((s == nullptr) != (p == nullptr)) __builtin_trap();
    if (s == nullptr) break;
    if (s->count != 1152 || p->count != 1152) __builtin_trap();
    const int rate = torvane::mpeg_audio_sample_rate(audio.samplerate_index);
    if (rate == 0 || s->time != 1152.0 * frame / rate || p->time != s->time) __builtin_trap();
    if (std::memcmp(s->interleaved.data(), p->interleaved.data(), sizeof(s->interleaved)) != 0) __builtin_trap();
    for (std::size_t i = 0; i < s->interleaved.size(); i += 2) {
      const float left = s->interleaved[i], right = s->interleaved[i + 1];
      if (!std::isfinite(left) || !std::isfinite(right)) __builtin_trap();
      if (audio.mode == 3 && left != right) __builtin_trap();
    }
  }
  return 0;
}
