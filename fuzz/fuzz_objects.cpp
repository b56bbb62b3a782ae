// The stage loader's readers on arbitrary bytes: the ".omp" placed objects,
// the anim lists, the objects INI, "anmtypes.ini" and the stage's [MAPS] line
// of "Vlugo.ini".
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "game/track.h"
#include "plix/inifile.h"
#include "res/text.h"
#include "support/stage_writer.h"

namespace {

bool same_maps_fields(const torvane::Stage& a, const torvane::Stage& b) {
  return a.flag == b.flag && a.file_name == b.file_name && a.road_textures == b.road_textures && a.text6 == b.text6 &&
         a.text7 == b.text7 && a.title == b.title && a.music == b.music && a.value10 == b.value10 &&
         a.tint_red == b.tint_red && a.tint_green == b.tint_green && a.tint_blue == b.tint_blue &&
         a.value14 == b.value14;
}

}  // namespace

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

  // A [MAPS] line that loads reads back the same from the line its fields
  // make.
  for (std::int32_t stage : {0, 1, -1}) {
    torvane::Stage read;
    if (!read.read_maps_line(ini, stage).empty()) continue;
    const std::string text = fmt::format("[MAPS]\r\n{}={}\r\n", stage, torvane::test::maps_value(read));
    torvane::Ini again;
    again.parse(torvane::string_to_latin1(text));
    torvane::Stage reread;
    if (!reread.read_maps_line(again, stage).empty() || !same_maps_fields(read, reread)) __builtin_trap();
  }
  return 0;
}
