#include "media/avi.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace torvane {

namespace {

// LIST chunks nested deeper than this are not walked.
constexpr int kMaxListDepth = 16;

bool is_frame_id(const std::uint8_t* id) {
  return id[2] == 'd' && (id[3] == 'b' || id[3] == 'c');
}

// Walks the chunks of [start, end): appends the frame chunks, takes the frame
// rate from "avih", then walks the LIST contents in file order.
void walk_avi(Bytes file, std::uint64_t start, std::uint64_t end, int depth, std::vector<FilmChunk>& frames,
              float& fps) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> lists;
  ByteCursor c(file);
  std::uint64_t pos = start;
  while (pos <= end && end - pos >= 8 && c.seek(pos)) {
    Bytes id = c.bytes(4);
    const std::uint32_t size = c.u32le();
    if (!c.ok()) break;
    const std::uint64_t data = pos + 8;
    const std::uint64_t m = std::min<std::uint64_t>(size, end - data);
    if (std::memcmp(id.data(), "LIST", 4) == 0) {
      if (m > 3) lists.emplace_back(pos + 12, data + m);
    } else if (std::memcmp(id.data(), "avih", 4) == 0) {
      if (m > 3) {
        const std::uint32_t us = c.u32le();
        if (us != 0) fps = static_cast<float>(1000000.0 / us);
      }
    } else if (is_frame_id(id.data())) {
      frames.push_back({data, m});
    }
    pos = data + m + (m & 1);
  }
  if (depth >= kMaxListDepth) return;
  for (const auto& [s, e] : lists) walk_avi(file, s, e, depth + 1, frames, fps);
}

}  // namespace

bool read_avi_frames(Bytes file, std::vector<FilmChunk>& frames, float& fps) {
  ByteCursor c(file);
  if (file.size() <= 11 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "AVI ", 4) != 0) {
    return false;
  }
  c.seek(4);
  const std::uint64_t end = std::min<std::uint64_t>(file.size(), std::uint64_t{c.u32le()} + 8);
  walk_avi(file, 12, end, 0, frames, fps);
  return true;
}

}  // namespace torvane
