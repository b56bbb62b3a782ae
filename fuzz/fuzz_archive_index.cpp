// An archive opened from files: the index and its data file, then every
// entry small enough to read quickly, compared with the data file's bytes.
//
// Input: the index's length (u16, little-endian), a hole's length (u40,
// little-endian; the data file goes on that far past its bytes as a sparse
// file, so data files of gigabytes cost nothing), then the index, then the
// data file's bytes.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "res/archive.h"
#include "run_folder.h"

namespace {

constexpr std::size_t kHeaderBytes = 7;
// Entries read and compared; larger ones only have their bounds checked.
constexpr std::uint64_t kReadEntryBytes = std::uint64_t{1} << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderBytes) return 0;
  const std::size_t index_size = std::min<std::size_t>(std::size_t{data[0]} | std::size_t{data[1]} << 8, size - kHeaderBytes);
  std::uint64_t hole = 0;
  for (int i = 6; i >= 2; --i) hole = hole << 8 | data[i];
  const std::uint8_t* index = data + kHeaderBytes;
  const std::uint8_t* bytes = index + index_size;
  const std::uint64_t byte_count = static_cast<std::uint64_t>(data + size - bytes);

  const std::string& folder = torvane::fuzz::run_folder("fuzz_archive");
  // New files each time: the file system writes a file cut to nothing and
  // written again out to the disk at once, which would slow every run.
  for (const char* name : {"/a.IND", "/a.IMG"}) ::unlink((folder + name).c_str());
  torvane::fuzz::write_in(folder, "a.IND", index, bytes);
  const std::string image = torvane::fuzz::write_in(folder, "a.IMG", bytes, data + size);
  const std::uint64_t length = byte_count + hole;
  if (hole != 0 && ::truncate(image.c_str(), static_cast<off_t>(length)) != 0) return 0;

  torvane::Archive archive;
  if (!archive.open(folder, "a")) return 0;
  if (length > torvane::kMaxArchiveDataBytes) __builtin_trap();
  for (const auto& e : archive.entries) {
    if (e.size > torvane::kMaxArchiveEntryBytes || e.offset + std::uint64_t{e.size} > length) __builtin_trap();
    // The first entry of a name is the one read.
    if (archive.find(e.name) != &e || e.size > kReadEntryBytes) continue;
    const auto read = archive.read(e.name);
    if (!read || read->size() != e.size) __builtin_trap();
    for (std::uint64_t i = 0; i < e.size; ++i) {
      const std::uint64_t at = e.offset + i;
      if ((*read)[i] != (at < byte_count ? bytes[at] : 0)) __builtin_trap();
    }
  }
  return 0;
}
