#pragma once
// Drawing shared by the race and the race view: the frame state with its
// projection and view, the sky around the eye, a window of road chunks and
// one placed object.

#include <array>
#include <cstdint>

#include "engine/mesh.h"
#include "engine/road.h"
#include "race/gl_matrix.h"

namespace torvane {

struct Stage;
struct StageAnim;
struct TextureCache;
struct MeshCache;
struct TrackObject;

// width / height, or 4:3 for an empty viewport.
float viewport_aspect(std::int32_t width, std::int32_t height);

// The perspective projection, column-major, for a focal length
// 1 / tan(vertical field of view / 2), width / height = aspect and the near
// and far planes.
GlMatrix perspective_projection(float focal, float aspect, double near_plane, double far_plane);

// Loads the projection, sets depth test GL_LEQUAL, no culling, texture
// environment GL_MODULATE, and the view from the eye to the target.
void begin_world_frame(const GlMatrix& projection, const Point3& eye, const Point3& target);

// The first frame of the sky anim around the eye, with depth writes off;
// nothing when the anim is missing, has no frames or its mesh is missing.
void draw_sky(TextureCache& textures, MeshCache& meshes, const StageAnim* sky, const Point3& eye);

// Road chunks centre + from .. centre + to, around the ring (a stage without
// chunks draws nothing).
void draw_road_window(const TextureCache& textures, const Stage& stage, const std::array<std::uint32_t, 4>& ids,
                      std::int32_t centre, std::int32_t from, std::int32_t to);

// A mesh moved to the placed object's position and turned by its angles.
void draw_placed_object(const TextureCache& textures, const TrackObject& object, const Mesh& mesh,
                        std::uint32_t texture);

}  // namespace torvane
