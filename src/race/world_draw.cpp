/*
 * Sets the fixed-function GL state for a race frame, then draws the sky, a window of road chunks
 * and placed objects. begin_world_frame loads the projection and view before any drawing. The
 * drawing calls push and pop the matrix around their own transforms, so the view is the same after
 * each one.
 */
#include "race/world_draw.h"

#include "engine/collision.h"
#include "engine/render.h"
#include "engine/texture.h"
#include "game/track.h"
#include "platform/gl.h"

namespace torvane {

float viewport_aspect(std::int32_t width, std::int32_t height) {
  return width > 0 && height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 4.0f / 3.0f;
}

GlMatrix perspective_projection(float focal, float aspect, double near_plane, double far_plane) {
  GlMatrix m{};
  m[0] = focal / aspect;
  m[5] = focal;
  // OpenGL-style depth mapping. With near 1 and far 3, m[10] = -2 and m[14] = -3, so z = -1 maps
  // to -1 and z = -3 maps to 3 / 3 = 1. m[11] = -1 carries -z into w.
  m[10] = static_cast<float>((far_plane + near_plane) / (near_plane - far_plane));
  m[11] = -1.0f;
  m[14] = static_cast<float>(2.0 * far_plane * near_plane / (near_plane - far_plane));
  return m;
}

void begin_world_frame(const GlMatrix& projection, const Point3& eye, const Point3& target) {
  gl.glMatrixMode(GL_PROJECTION);
  gl.glLoadMatrixf(projection.data());
  gl.glEnable(GL_DEPTH_TEST);
  gl.glDepthFunc(GL_LEQUAL);
  gl.glDisable(GL_CULL_FACE);
  gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl_look_at(eye.x, eye.y, eye.z, target.x, target.y, target.z);
}

void draw_sky(TextureCache& textures, MeshCache& meshes, const StageAnim* sky, const Point3& eye) {
  if (!sky || sky->frames.empty()) return;
  const StageAnimFrame& frame = sky->frames.front();
  const SharedMesh mesh = meshes.get(frame.mesh);
  if (!mesh) return;
  gl.glPushMatrix();
  // Centred on the eye so that the sky never comes nearer as the camera moves.
  gl.glTranslatef(eye.x, eye.y, eye.z);
  // Without depth writes the sky stays behind everything drawn after it.
  gl.glDepthMask(GL_FALSE);
  draw_mesh(textures, *mesh, textures.get(frame.texture));
  gl.glDepthMask(GL_TRUE);
  gl.glPopMatrix();
}

void draw_road_window(const TextureCache& textures, const Stage& stage, const std::array<std::uint32_t, 4>& ids,
                      std::int32_t centre, std::int32_t from, std::int32_t to) {
  const std::int32_t n = stage.chunk_count();
  if (n < 1) return;
  for (std::int32_t m = from; m <= to; ++m) {
    // With 10 chunks, centre 8 and offsets -2 to 3, this draws chunks 6, 7, 8, 9, 0 and 1.
    const auto c = static_cast<std::size_t>(wrap_chunk_index(std::int64_t{centre} + m, n));
    draw_road_chunk(textures, stage.road_chunks[c], ids);
  }
}

void draw_placed_object(const TextureCache& textures, const TrackObject& object, const Mesh& mesh,
                        std::uint32_t texture) {
  gl.glPushMatrix();
  gl.glTranslatef(object.position.x, object.position.y, object.position.z);
  // The rotation has no translation of its own, so the mesh turns about the object's position set
  // just before.
  const auto turn = placed_object_matrix(object.angles, Point3{});
  gl.glMultMatrixf(turn.data());
  draw_mesh(textures, mesh, texture);
  gl.glPopMatrix();
}

}  // namespace torvane
