#include <cstdint>
#include <vector>

#include "res/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> index(data, data + size);
  torvane::Archive archive;
  std::uint32_t data_length = size >= 4 ? data[0] | (data[1] << 8) : 0;
  if (archive.parse_index(index, data_length)) {
    for (const auto& e : archive.entries) {
      if (e.size > 0 && (e.offset > data_length || e.size > data_length - e.offset)) __builtin_trap();
      (void)archive.find(e.name);
    }
  }
  return 0;
}
