// The overlay file reader on arbitrary bytes, its anims looked up in a
// fixed list and its meshes and textures absent.
#include <cstdint>
#include <vector>

#include "engine/overlay.h"
#include "plix/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::Ini ini;
  ini.parse(std::vector<std::uint8_t>(data, data + size));
  torvane::MeshCache meshes(nullptr);
  torvane::TextureCache textures(nullptr);
  auto anims = [](std::string_view name) {
    std::vector<torvane::OverlayAnimFrame> frames;
    if (name.size() < 4) frames.resize(name.size(), {std::string(name), std::string(name)});
    return frames;
  };
  torvane::Overlay overlay;
  const bool has_font = overlay.read(ini, anims, meshes, textures);
  if (has_font != !overlay.glyphs.empty()) __builtin_trap();
  for (const auto& [name, s] : overlay.strings) {
    if (!(s.scale > 0.0f)) __builtin_trap();
    if (!overlay.position_of(name)) __builtin_trap();
  }
  for (const auto& [name, e] : overlay.elements) {
    if (e.mesh) __builtin_trap();  // no archive, no meshes
  }
  return 0;
}
