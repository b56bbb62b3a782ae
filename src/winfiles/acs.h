#pragma once
// The menu's helper character file: a Microsoft Agent character file
// (".acs") read into pictures and timed, branching animations.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "res/byte_cursor.h"
#include "res/image.h"

namespace torvane {

// Decoded pixels of all pictures of one character together, and frames of
// all its animations together; what lies beyond is not decoded.
inline constexpr std::uint64_t kMaxAgentPixels = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kMaxAgentFrames = std::uint64_t{1} << 20;
// The largest character file read: the largest characters made, with their
// sounds, run to some ten megabytes.
inline constexpr std::uint64_t kMaxAgentFileBytes = std::uint64_t{64} << 20;

struct AgentBranch {
  std::int32_t frame = 0;
  std::int32_t probability = 0;  // percent
};

struct AgentFrame {
  std::vector<std::uint32_t> images;  // the first is the picture shown
  std::int32_t duration_ms = 0;
  std::vector<AgentBranch> branches;
};

struct AgentCharacter {
  // One per entry of the file's image list; unreadable ones have no pixels.
  std::vector<SharedImage> images;
  // By upper-cased name.
  std::map<std::string, std::vector<AgentFrame>> animations;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  // Fills an empty character from the file (of at most kMaxAgentFileBytes);
  // true when its character information, palette, image and animation lists
  // were whole and at least one picture was read. What was read stays also
  // on false.
  bool load(const std::string& path);
  bool load_bytes(Bytes file);
};

using SharedAgentCharacter = std::shared_ptr<const AgentCharacter>;

// A counted UTF-16LE string with its terminator, the low byte of each unit
// taken as Latin-1; empty when it runs past the end (which fails the cursor).
std::string acs_read_string(ByteCursor& c);
// The ACS bit-stream decompression; stops once `limit` bytes are out.
std::vector<std::uint8_t> acs_decompress(Bytes data, std::size_t limit);

}  // namespace torvane
