#include "res/archive.h"

#include <algorithm>
#include <filesystem>

#include "res/byte_cursor.h"
#include "res/files.h"
#include "res/text.h"

namespace torvane {

namespace {
constexpr std::uint64_t kRecordSize = 24;
constexpr std::uint64_t kNameSize = 16;
}  // namespace

bool Archive::open(const std::string& base, std::string_view name) {
  data_path = resolve_path_nocase(base, std::string(name) + ".IMG");
  if (data_path.empty()) return false;
  auto index = read_file_nocase(base, std::string(name) + ".IND");
  if (!index) return false;
  std::error_code ec;
  std::uintmax_t file_size = std::filesystem::file_size(data_path, ec);
  return parse_index(*index, ec ? 0 : static_cast<std::uint32_t>(file_size));
}

bool Archive::parse_index(const std::vector<std::uint8_t>& index, std::uint32_t data_len) {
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

std::optional<std::vector<std::uint8_t>> Archive::read(std::string_view name) const {
  const ArchiveEntry* e = find(name);
  if (!e) return std::nullopt;
  std::vector<std::uint8_t> out(e->size);
  if (e->size == 0) return out;
  const ReadableFile data(data_path);
  if (!data || !data.read_at(e->offset, out)) return std::nullopt;
  return out;
}

std::optional<std::vector<std::uint8_t>> FileSource::read(std::string_view name) const {
  std::optional<std::vector<std::uint8_t>> bytes;
  if (archive) bytes = archive->read(name);
  if (!bytes && !dir.empty()) bytes = read_file_nocase(dir, name);
  return bytes;
}

}  // namespace torvane
