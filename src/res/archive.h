#pragma once
// Read-only archives of named files: an index "{name}.IND" and a data file
// "{name}.IMG" of the same base name.
//
// Index layout (little-endian):
//   offset 0           u16  count N
//   2 + 24*i           16   name of record i, Latin-1, zero padded (a name of
//                           16 non-zero bytes fills the field)
//   2 + 24*i + 16      4    unused
//   2 + 24*i + 20      u32  offset of record i's data in the .IMG file
// Bytes after the last record are ignored. Sizes are not stored: an entry
// runs from its offset to the next higher offset of any entry, or to the end
// of the data file. Offsets and sizes are 32-bit, so a data file longer than
// kMaxArchiveDataBytes holds bytes no entry can address.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "res/byte_buffer.h"

namespace torvane {

// The largest index read: 65535 records (the most its count can give) take
// 2 + 24 * 65535 bytes, which leaves room for bytes after the last record.
inline constexpr std::uint64_t kMaxArchiveIndexBytes = std::uint64_t{2} << 20;
// The longest data file: the most a 32-bit offset and size can reach.
inline constexpr std::uint64_t kMaxArchiveDataBytes = 0xFFFFFFFFu;
// The largest entry: the game's pictures and sounds, as its files read
// whole, are none of them larger than its CD (kMaxGameFileBytes).
inline constexpr std::uint64_t kMaxArchiveEntryBytes = std::uint64_t{1} << 30;

struct ArchiveEntry {
  std::string name;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

// How opening an archive went: an empty `error` when it is usable, else
// which of its files failed and why ("rcs.IMG: not a regular file").
struct ArchiveOpenResult {
  std::string error;
  explicit operator bool() const { return error.empty(); }
};

struct Archive {
  std::vector<ArchiveEntry> entries;
  std::string data_path;

  // Opens "{name}.IMG" and "{name}.IND" below `base` (path parts matched
  // ignoring ASCII case). The archive is usable when the index is whole and
  // the data file is a regular file that opens, holds every entry's offset,
  // is no longer than kMaxArchiveDataBytes and gives no entry more than
  // kMaxArchiveEntryBytes.
  ArchiveOpenResult open(const std::string& base, std::string_view name);
  // The data of the first entry of that name (ASCII case ignored); none when
  // there is no such entry, it is larger than kMaxArchiveEntryBytes or it
  // cannot be read whole.
  std::optional<ByteBuffer> read(std::string_view name) const;
  // Fills the entries from the index bytes and the data file's length.
  bool parse_index(Bytes index, std::uint32_t data_length);
  // The first entry of that name, or null.
  const ArchiveEntry* find(std::string_view name) const;
};

using SharedArchive = std::shared_ptr<const Archive>;

// Where named files are looked up: an archive first, then a folder.
struct FileSource {
  SharedArchive archive;  // may be null
  std::string dir;        // empty means no folder

  // The archive's entry of that name, else the file of that name in the
  // folder (both ignoring ASCII case) when it holds at most `limit` bytes;
  // none when neither has it.
  std::optional<ByteBuffer> read(std::string_view name, std::uint64_t limit) const;
};

}  // namespace torvane
