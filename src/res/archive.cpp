#include "res/archive.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "res/byte_cursor.h"
#include "res/files.h"
#include "res/text.h"

namespace torvane {

namespace {
constexpr std::uint64_t kRecordSize = 24;
constexpr std::uint64_t kNameSize = 16;
}  // namespace

ArchiveOpenResult Archive::open(const std::string& base, std::string_view name) {
  const std::string data_name = std::string(name) + ".IMG";
  const std::string index_name = std::string(name) + ".IND";
  const auto failed = [](const std::string& file, std::string_view why) {
    return ArchiveOpenResult{fmt::format("{}: {}", file, why)};
  };
  const std::string missing = std::system_category().message(ENOENT);
  data_path = resolve_path_nocase(base, data_name);
  if (data_path.empty()) return failed(data_name, missing);
  const std::string index_path = resolve_path_nocase(base, index_name);
  if (index_path.empty()) return failed(index_name, missing);
  const FileRead index = read_whole_file(index_path, kMaxArchiveIndexBytes);
  if (!index) return failed(index_name, index.error);
  // The entries are read from the data file later, at their offsets: what
  // is there is looked at now, so that an archive the game cannot use is
  // told at the start.
  const ReadableFile data(data_path);
  if (!data) return failed(data_name, data.error());
  // Past 4 GiB the last entry's size would not fit its 32 bits: such a file
  // is no archive of the game's.
  if (data.size() > kMaxArchiveDataBytes) {
    return failed(data_name, fmt::format("{}; an archive's data file holds at most {} bytes",
                                         too_large_reason(data.size()), kMaxArchiveDataBytes));
  }
  if (!parse_index(index.bytes, static_cast<std::uint32_t>(data.size()))) {
    return failed(index_name, "shorter than its count of entries says");
  }
  std::uint64_t last_offset = 0;
  for (const auto& e : entries) last_offset = std::max<std::uint64_t>(last_offset, e.offset);
  if (last_offset > data.size()) {
    return failed(data_name, fmt::format("{} bytes, shorter than its index says (an entry begins at byte {})",
                                         data.size(), last_offset));
  }
  // Each entry is read whole when it is asked for: one of gigabytes (a data
  // file grown past its last entry) would hold the game that long.
  for (const auto& e : entries) {
    if (e.size > kMaxArchiveEntryBytes) {
      return failed(data_name, fmt::format("the entry {} is {}", e.name, too_large_reason(e.size)));
    }
  }
  return {};
}

bool Archive::parse_index(Bytes index, std::uint32_t data_len) {
  ByteCursor cur(index);
  std::uint16_t count = cur.u16le();
  if (!cur.ok()) return false;

  if (!cur.has(count * kRecordSize)) return false;
  entries.clear();
  entries.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    Bytes field = cur.bytes(kNameSize);
    auto zero = std::find(field.begin(), field.end(), 0);
    ArchiveEntry entry;
    entry.name = latin1_to_string(Bytes(field.data(), static_cast<std::size_t>(zero - field.begin())));
    cur.skip(4);
    entry.offset = cur.u32le();
    entries.push_back(std::move(entry));
  }

  // Sizes from the sorted distinct offsets: each entry runs to the next
  // higher offset, or to the end of the data file.
  std::vector<std::uint32_t> offsets;
  offsets.reserve(entries.size());
  for (const auto& e : entries) offsets.push_back(e.offset);
  std::sort(offsets.begin(), offsets.end());
  for (auto& e : entries) {
    auto next = std::upper_bound(offsets.begin(), offsets.end(), e.offset);
    std::uint32_t end = data_len;
    if (next != offsets.end() && *next < end) end = *next;
    e.size = end > e.offset ? end - e.offset : 0;
  }
  return true;
}

const ArchiveEntry* Archive::find(std::string_view name) const {
  for (const auto& e : entries) {
    if (equals_ignore_ascii_case(e.name, name)) return &e;
  }
  return nullptr;
}

std::optional<ByteBuffer> Archive::read(std::string_view name) const {
  const ArchiveEntry* e = find(name);
  if (!e || e->size > kMaxArchiveEntryBytes) return std::nullopt;
  std::optional<ByteBuffer> out = ByteBuffer::zeroed(e->size);
  if (!out || e->size == 0) return out;
  const ReadableFile data(data_path);
  if (!data || !data.read_at(e->offset, *out)) return std::nullopt;
  return out;
}

std::optional<ByteBuffer> FileSource::read(std::string_view name, std::uint64_t limit) const {
  if (archive) {
    if (auto bytes = archive->read(name)) return bytes;
  }
  if (dir.empty()) return std::nullopt;
  FileRead file = read_file_nocase(dir, name, limit);
  if (!file) return std::nullopt;
  return std::move(file.bytes);
}

}  // namespace torvane
