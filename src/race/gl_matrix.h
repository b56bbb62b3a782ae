#pragma once
// Rotation matrices (GlMatrix, column-major) for glMultMatrixf.

#include "engine/maths.h"

namespace torvane {

// Rotations by an angle in radians: about y turns +z to (sin a, 0, cos a),
// about x turns +y to (0, cos a, sin a), about z turns +x to (cos a, sin a, 0).
GlMatrix rotation_x(float radians);
GlMatrix rotation_y(float radians);
GlMatrix rotation_z(float radians);

// Multiplies the current matrix by a rotation (radians).
void gl_rotate_x(float radians);
void gl_rotate_y(float radians);
void gl_rotate_z(float radians);

}  // namespace torvane
