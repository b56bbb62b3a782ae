#pragma once
// The OpenGL helpers all 3-D drawing of a race rests on.

#include <array>
#include <cstdint>
#include <optional>

#include "engine/mesh.h"
#include "engine/texture.h"

namespace torvane {

// Draws the mesh's triangles in the current matrix from client vertex arrays,
// with the texture bound through the cache, in the given uniform colour or
// else in the vertices' own colours. A mesh without indices draws nothing.
void draw_mesh(const TextureCache& textures, const Mesh& mesh, std::uint32_t texture,
               std::optional<std::array<float, 4>> colour = std::nullopt);

// Loads the MODELVIEW matrix of a camera at the eye looking at the target.
// The world's z axis points the other way from OpenGL's.
void gl_look_at(float eye_x, float eye_y, float eye_z, float target_x, float target_y, float target_z);

}  // namespace torvane
