// The CD image reader over an in-memory image: descriptors, the root, the
// Data folder and the whole directory walk. Every path handed to the writer
// must stay below the target folder.
//
// Input: one flags byte (bit 0: raw 2352-byte sectors, bit 1: mode 2, bits
// 2-7: sectors less one of a directory at sector 16), then the image from
// sector 16 on (the system area is supplied as zeros). Besides the normal
// path through the descriptors, sector 16 on is also walked as a directory,
// so the walk is reached without a valid descriptor.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "res/discimage.h"
#include "support/iso_builder.h"

namespace {

// Takes the bytes and drops them.
class NullFile final : public torvane::DiscFile {
 public:
  std::string append(torvane::Bytes) override { return {}; }
  std::string finish() override { return {}; }
};

class CheckingWriter final : public torvane::DiscWriter {
 public:
  void make_folder(const std::string& path) override { check(path); }
  std::unique_ptr<torvane::DiscFile> create_file(const std::string& path, std::string&) override {
    check(path);
    return std::make_unique<NullFile>();
  }
  void remove_file(const std::string& path) override { check(path); }

 private:
  static void check(const std::string& path) {
    if (path.rfind("t", 0) != 0) __builtin_trap();
    std::size_t start = 1;
    while (start < path.size()) {
      if (path[start] != '/') __builtin_trap();
      std::size_t end = path.find('/', start + 1);
      if (end == std::string::npos) end = path.size();
      if (!torvane::is_safe_entry_name(std::string_view(path).substr(start + 1, end - start - 1))) __builtin_trap();
      start = end;
    }
  }
};

std::vector<std::uint8_t> make_image(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> plain(16 * torvane::kDiscSectorBytes, 0);
  plain.insert(plain.end(), data + 1, data + size);
  if (!(data[0] & 1)) return plain;
  std::vector<std::uint8_t> raw;
  for (std::size_t at = 0; at < plain.size(); at += torvane::kDiscSectorBytes) {
    std::uint8_t header[16] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 2, 0,
                               static_cast<std::uint8_t>(data[0] & 2 ? 2 : 1)};
    raw.insert(raw.end(), header, header + 16);
    if (data[0] & 2) raw.insert(raw.end(), 8, 0);
    std::size_t take = std::min(torvane::kDiscSectorBytes, plain.size() - at);
    raw.insert(raw.end(), plain.begin() + static_cast<std::ptrdiff_t>(at),
               plain.begin() + static_cast<std::ptrdiff_t>(at + take));
    if (!(data[0] & 2)) raw.insert(raw.end(), 8, 0);
    raw.insert(raw.end(), 280 + (torvane::kDiscSectorBytes - take), 0);
  }
  return raw;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::vector<std::uint8_t> bytes = make_image(data, size);
  torvane::DiscImage image = torvane::open_disc_image(torvane::test::memory_source(bytes));
  CheckingWriter writer;
  image.writer = &writer;
  torvane::IsoDirectory folder;
  if (torvane::find_data_folder(image, "fuzz", folder).empty()) {
    std::uint64_t count = 0;
    (void)torvane::unpack_iso_dir(image, folder.extent, folder.size, "t", count);
  }
  torvane::DiscImage walk = torvane::open_disc_image(torvane::test::memory_source(bytes));
  walk.writer = &writer;
  std::uint64_t count = 0;
  auto sectors = static_cast<std::uint32_t>((data[0] >> 2) + 1);
  (void)torvane::unpack_iso_dir(walk, 16, sectors * torvane::kDiscSectorBytes, "t", count);
  return 0;
}
