#pragma once
// A vehicle's models: the frames of the stage anim its configuration names
// (body, wheel, glass, two light flares, then the bodies of the damage
// levels), loaded once at set-up.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/mesh.h"

namespace torvane {

struct Stage;
struct TextureCache;

// Frames of a vehicle's model set.
inline constexpr std::size_t kModelBody = 0;
inline constexpr std::size_t kModelWheel = 1;
inline constexpr std::size_t kModelGlass = 2;
inline constexpr std::size_t kModelFrontLight = 3;
inline constexpr std::size_t kModelRearLight = 4;
// Frame of the body at damage level k: kModelDamagedBody + k.
inline constexpr std::size_t kModelDamagedBody = 5;

struct ModelFrame {
  SharedMesh mesh;  // null when it did not load
  std::uint32_t texture = 0;
};

struct ModelSet {
  std::vector<ModelFrame> frames;
  // Body, wheel and glass: copies of frames 0, 1 and 2 when they exist.
  std::array<ModelFrame, 3> slots;
};

// The model set of the stage's anim of that name; empty when there is none.
ModelSet load_model_set(const Stage& stage, MeshCache& meshes, TextureCache& textures, std::string_view name);

}  // namespace torvane
