// An elementary MPEG-1 video stream.
#include <cstdint>

#include "mpeg/mpeg_video.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::VideoDecoder video(torvane::BitBuffer::for_memory(torvane::Bytes(data, size)));
  for (int i = 0; i < 12; ++i) {
    const auto frame = video.decode();
    if (!frame) break;
    if (frame->y.bytes.size() != static_cast<std::size_t>(frame->y.width) * static_cast<std::size_t>(frame->y.height)) {
      __builtin_trap();
    }
  }
  return 0;
}
