// The traffic types of a stage from arbitrary "traffic.ini", "CAR_CFG.INI"
// and "VDYNS.DAT" contents: the input is split at its first two zero bytes
// into the three files, written into a folder made once per run.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "plix/inifile.h"
#include "race/traffic.h"
#include "run_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& folder = torvane::fuzz::run_folder("fuzz_traffic");
  const std::uint8_t* end = data + size;
  const std::uint8_t* first = std::find(data, end, std::uint8_t{0});
  const std::uint8_t* second = first == end ? end : std::find(first + 1, end, std::uint8_t{0});
  torvane::fuzz::write_in(folder, "traffic.ini", data, first);
  torvane::fuzz::write_in(folder, "CAR_CFG.INI", first == end ? end : first + 1, second);
  torvane::fuzz::write_in(folder, "VDYNS.DAT", second == end ? end : second + 1, end);

  const torvane::Ini game_ini;
  const torvane::Traffic traffic = torvane::read_traffic(folder, game_ini, 0, std::nullopt);
  std::int64_t total = 0;
  for (const auto& type : traffic.types) {
    if (type.weight < 1) __builtin_trap();
    total += type.weight;
  }
  if (total != traffic.total_weight) __builtin_trap();
  if (!traffic.types.empty()) {
    for (std::uint32_t value : {0u, 7u, 0xFFFFFFFFu}) {
      const auto pick = torvane::pick_traffic_type(traffic.types, traffic.total_weight, value);
      if (!pick || *pick >= traffic.types.size()) __builtin_trap();
    }
  }
  return 0;
}
