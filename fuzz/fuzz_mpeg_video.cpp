// An elementary MPEG-1 video stream, decoded with the plain C++ kernels and,
// where the target has them, with the SSE2 ones: the same pictures.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "media/mpeg_video.h"

namespace {

// Same size and same bytes; std::equal over both ranges also fails when the byte counts differ.
bool same_plane(const torvane::MpegPlane& a, const torvane::MpegPlane& b) {
  return a.width == b.width && a.height == b.height &&
         std::equal(a.bytes.begin(), a.bytes.end(), b.bytes.begin(), b.bytes.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::VideoDecoder video(torvane::BitBuffer::for_memory(torvane::Bytes(data, size)));
  // The plain kernels are the reference; a second decoder over the same bytes runs only when SSE2
  // kernels are returned non-null, otherwise only the plain output is checked.
  video.kernels = &torvane::plain_video_kernels();
  const torvane::VideoKernels* sse2 = torvane::sse2_video_kernels();
  std::optional<torvane::VideoDecoder> other;
  if (sse2 != nullptr) {
    other.emplace(torvane::BitBuffer::for_memory(torvane::Bytes(data, size)));
    other->kernels = sse2;
  }
  for (int i = 0; i < 12; ++i) {
    const auto frame = video.decode();
    if (other) {
      const auto again = other->decode();
      // Both decoders must give or end a picture at the same step, with identical Y, Cb and Cr
      // planes.
      if (frame.has_value() != again.has_value()) __builtin_trap();
      if (frame && (!same_plane(frame->y, again->y) || !same_plane(frame->cb, again->cb) ||
                    !same_plane(frame->cr, again->cr))) {
        __builtin_trap();
      }
    }
    if (!frame) break;
    // The Y plane holds exactly width times height bytes, multiplied in size_t.
    if (frame->y.bytes.size() != static_cast<std::size_t>(frame->y.width) * static_cast<std::size_t>(frame->y.height)) {
      __builtin_trap();
    }
  }
  return 0;
}
