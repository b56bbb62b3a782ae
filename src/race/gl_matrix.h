#pragma once
// Column-major 4x4 matrices for glMultMatrixf, and small vector helpers of
// the race's drawing.

#include <array>

#include "engine/road.h"

namespace torvane {

using GlMatrix = std::array<float, 16>;

// Rotations by an angle in radians: about y turns +z to (sin a, 0, cos a),
// about x turns +y to (0, cos a, sin a), about z turns +x to (cos a, sin a, 0).
GlMatrix rotation_x(float radians);
GlMatrix rotation_y(float radians);
GlMatrix rotation_z(float radians);

// Multiplies the current matrix by a rotation (radians).
void gl_rotate_x(float radians);
void gl_rotate_y(float radians);
void gl_rotate_z(float radians);

inline constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

inline Point3 operator+(Point3 a, Point3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Point3 operator-(Point3 a, Point3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Point3 operator*(Point3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline Point3 operator/(Point3 a, float k) { return {a.x / k, a.y / k, a.z / k}; }
inline float dot(Point3 a, Point3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point3 cross(Point3 a, Point3 b);
float length(Point3 a);
// a divided by its length; a itself when its length is 0.
Point3 normalised_or_self(Point3 a);

}  // namespace torvane
