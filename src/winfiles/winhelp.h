#pragma once
// The menu's Windows Help file "Menu.hlp", read for the plain text of its
// topics and its context map.
//
// Read (all numbers little-endian):
//   file header     u32 magic 0x00035F3F, u32 directory offset; 16 bytes
//   internal file   u32 reserved, u32 used size, u8 flags, then its data
//   directory       B-tree: u16 page size at +13, u16 root page at +35,
//                   u16 levels at +41, pages from +47; index pages hold their
//                   first child at byte 4; leaf pages: u16 count at 2, u16
//                   next page at 6 (0xFFFF none), entries from 8: name, NUL,
//                   u32 file offset
//   "|SYSTEM"       u16 minor version at 2, u16 flags at 10: block size and
//                   LZ77 compression of the topic blocks
//   "|TOPIC"        blocks of a 12-byte header (first topic link at 4) and
//                   topic data; the decompressed data joined together hold
//                   the linked records: i32 size, i32 text length, i32 prev,
//                   i32 next, i32 text start, u8 type (2 topic header; 1,
//                   32, 35 text)
//   "|CTXOMAP"      u16 count, then (i32 context, i32 topic offset) pairs
// A topic link p names joined byte (p >> 14) * n + (p & 0x3FFF) - 12, n
// being the decompressed block size.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "res/byte_cursor.h"

namespace torvane {

struct HelpTopic {
  std::string title;
  std::string text;  // paragraphs separated by line feeds
  std::int32_t offset = 0;  // block number * 0x8000 + character position
};

// Internal file name (bytes, compared exactly) to its offset in the file.
using HelpDirectory = std::map<std::string, std::uint32_t>;

// The largest help file read: the help files of the time run to a few
// megabytes, the game's to less.
inline constexpr std::uint64_t kMaxHelpFileBytes = std::uint64_t{64} << 20;

// The walks over a damaged file stop here at the latest.
inline constexpr int kHelpMaxDirectoryPages = 10000;
inline constexpr int kHelpMaxTopicRecords = 100000;

struct HelpFile {
  std::vector<HelpTopic> topics;
  std::map<std::int32_t, std::int32_t> contexts;

  // Reads the file (of at most kMaxHelpFileBytes) and fills topics and
  // contexts; true when at least one topic was found.
  bool load(const std::string& path);
  // The same for the file's bytes.
  bool parse(Bytes file);

  // The data of an internal file; none when the name is not in the directory
  // or its header does not fit in the file. The data stop at the file's end.
  static std::optional<Bytes> read_internal_file(const HelpDirectory& directory, Bytes file, std::string_view name);

  // Title and text of the topic for a context number; none when the context
  // is unknown or lies before every topic.
  std::optional<std::pair<std::string, std::string>> topic_for_context(std::int32_t context) const;
};

// The directory's entries. Each leaf page is visited once and its entries
// are read within the page.
HelpDirectory read_help_directory(Bytes file);

// Topic block size and compression from the "|SYSTEM" data.
struct HelpBlockLayout {
  std::uint32_t block_size = 2048;
  bool compressed = false;
  // The size every block's data has in the joined topic data.
  std::uint32_t decompressed_size() const { return compressed ? 16384u : block_size - 12u; }
};
HelpBlockLayout help_block_layout(Bytes system);

// LZ77 decompression of one topic block's data, at most `limit` bytes out.
std::vector<std::uint8_t> decompress_help_block(Bytes data, std::size_t limit);

}  // namespace torvane
