// The ".omp" placed-object reader, and the anim-list, objects-INI and
// anmtypes readers, on arbitrary bytes.
#include <cstdint>
#include <vector>

#include "game/track.h"
#include "plix/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto objects = torvane::read_track_objects(torvane::Bytes(data, size));
  if (!objects.empty() && size < 4 + objects.size() * torvane::kTrackObjectBytes) __builtin_trap();
  for (const auto& o : objects) {
    if (o.name.size() > 64) __builtin_trap();  // 32 Latin-1 bytes at most
  }
  torvane::Ini ini;
  ini.parse(std::vector<std::uint8_t>(data, data + size));
  torvane::StageAnimMap anims;
  torvane::add_anim_list(ini, anims);
  torvane::add_object_anims(ini, anims);
  auto types = torvane::read_anim_types(ini);
  if (types.size() > ini.lines.size()) __builtin_trap();
  return 0;
}
