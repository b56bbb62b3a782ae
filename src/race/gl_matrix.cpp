/*
 * Builds column-major 4x4 rotation matrices about x, y and z from radians, and multiplies them
 * onto the current GL matrix through `glMultMatrixf`.
 */
#include "race/gl_matrix.h"

#include <cmath>

#include "platform/gl.h"

namespace torvane {

GlMatrix rotation_x(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}

GlMatrix rotation_y(float a) {
  const float c = std::cos(a), s = std::sin(a);
  // Elements 8..10 form the third column, (s, 0, c), the image of +z.
  return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}

GlMatrix rotation_z(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

void gl_rotate_x(float radians) { gl.glMultMatrixf(rotation_x(radians).data()); }
void gl_rotate_y(float radians) { gl.glMultMatrixf(rotation_y(radians).data()); }
void gl_rotate_z(float radians) { gl.glMultMatrixf(rotation_z(radians).data()); }

}  // namespace torvane
