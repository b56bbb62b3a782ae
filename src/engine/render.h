#pragma once
// The OpenGL helpers all 3-D drawing of a race rests on.

#include <array>
#include <cstdint>
#include <optional>

#include "engine/mesh.h"
#include "engine/road.h"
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

// Draws a road chunk in immediate mode: for each slot whose polygon list is
// not empty, one bind of ids[slot] and one GL_TRIANGLES run with colour,
// texture coordinate and vertex of every corner. Empty slots bind nothing.
// The current colour is left at the last vertex's colour.
void draw_road_chunk(const TextureCache& textures, const RoadChunk& chunk, const std::array<std::uint32_t, 4>& ids);

}  // namespace torvane
