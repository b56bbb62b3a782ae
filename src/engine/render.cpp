/*
 * Draws meshes from client vertex arrays, loads a look-at camera into the MODELVIEW matrix and
 * draws road chunks in immediate mode. Both drawing paths bind their texture through
 * TextureCache::bind before any vertex is sent, so texturing and the alpha test follow each
 * texture id.
 */
#include "engine/render.h"

#include <cmath>

#include "engine/maths.h"
#include "platform/gl.h"

namespace torvane {

void draw_mesh(const TextureCache& textures, const Mesh& mesh, std::uint32_t texture,
               std::optional<std::array<float, 4>> colour) {
  // Returning here comes before vertices.front() is read and before any client state is enabled.
  if (mesh.indices.empty()) return;
  constexpr GLsizei kStride = sizeof(MeshVertex);
  const MeshVertex& first = mesh.vertices.front();
  textures.bind(texture);
  gl.glEnableClientState(GL_VERTEX_ARRAY);
  gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  if (colour) {
    gl.glColor4f((*colour)[0], (*colour)[1], (*colour)[2], (*colour)[3]);
  } else {
    gl.glEnableClientState(GL_COLOR_ARRAY);
    // One stride of a whole MeshVertex walks the interleaved array, and four bytes are read from r
    // onwards.
    gl.glColorPointer(4, GL_UNSIGNED_BYTE, kStride, &first.r);
  }
  gl.glVertexPointer(3, GL_FLOAT, kStride, &first.x);
  gl.glTexCoordPointer(2, GL_FLOAT, kStride, &first.u);
  gl.glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_SHORT, mesh.indices.data());
  // Disabling the colour array in both cases is harmless, and resetting to white keeps a uniform
  // colour from tinting later drawing.
  gl.glDisableClientState(GL_COLOR_ARRAY);
  gl.glColor4f(1, 1, 1, 1);
  gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  gl.glDisableClientState(GL_VERTEX_ARRAY);
}

void gl_look_at(float eye_x, float eye_y, float eye_z, float target_x, float target_y, float target_z) {
  // A standard look-at in z-mirrored coordinates, followed by the mirror.
  const Point3 f = normalised_or_self({target_x - eye_x, target_y - eye_y, -target_z + eye_z});
  // Rotating f a quarter turn in the ground plane gives the side axis, so world y is up: f = (0,
  // 0, -1) gives s = (1, 0, 0) and u = (0, 1, 0).
  const Point3 s = normalised_or_self({-f.z, 0, f.x});
  const Point3 u = cross(s, f);
  // Column-major: the rows s, u, -f.
  const GLfloat rotation[16] = {s.x, u.x, -f.x, 0, s.y, u.y, -f.y, 0, s.z, u.z, -f.z, 0, 0, 0, 0, 1};
  // The eye is moved to the origin in mirrored coordinates, which is why its z enters as +eye_z.
  const GLfloat translation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -eye_x, -eye_y, eye_z, 1};
  const GLfloat mirror[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  gl.glMatrixMode(GL_MODELVIEW);
  // Each multiply applies to vertices before the matrices already loaded, so a vertex is mirrored
  // first, then translated, then rotated.
  gl.glLoadMatrixf(rotation);
  gl.glMultMatrixf(translation);
  gl.glMultMatrixf(mirror);
}

void draw_road_chunk(const TextureCache& textures, const RoadChunk& chunk, const std::array<std::uint32_t, 4>& ids) {
  for (std::size_t slot = 0; slot < kRoadSlots; ++slot) {
    const auto& polygons = chunk.polygons[slot];
    if (polygons.empty()) continue;
    textures.bind(ids[slot]);
    gl.glBegin(GL_TRIANGLES);
    for (const auto& poly : polygons) {
      for (auto corner : poly.corners) {
        // Masking with 3 keeps every index inside the four vertices.
        const RoadVertex& v = poly.vertices[corner & 3u];
        // The colour word's bytes from low to high are red, green and blue, and alpha is always
        // sent as 255.
        gl.glColor4ub(static_cast<GLubyte>(v.colour), static_cast<GLubyte>(v.colour >> 8),
                      static_cast<GLubyte>(v.colour >> 16), 255);
        gl.glTexCoord2f(v.u, v.v);
        gl.glVertex3f(v.x, v.y, v.z);
      }
    }
    gl.glEnd();
  }
}

}  // namespace torvane
