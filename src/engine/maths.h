#pragma once
// The small maths a race shares: 3-D vectors and their operators, angle and
// speed conversions, 4x4 matrices and the ring of road chunks (the game's
// random step comes with res/numbers.h).

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "res/numbers.h"

namespace torvane {

// A point or a vector in world units: x and z span the ground, y points up.
struct Point3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  friend bool operator==(const Point3&, const Point3&) = default;
};

inline constexpr Point3 operator+(Point3 a, Point3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline constexpr Point3 operator-(Point3 a, Point3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline constexpr Point3 operator-(Point3 a) { return {-a.x, -a.y, -a.z}; }
inline constexpr Point3 operator*(Point3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline constexpr Point3 operator/(Point3 a, float k) { return {a.x / k, a.y / k, a.z / k}; }
inline constexpr Point3& operator+=(Point3& a, Point3 b) { return a = a + b; }
inline constexpr Point3& operator-=(Point3& a, Point3 b) { return a = a - b; }
inline constexpr float dot(Point3 a, Point3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline constexpr Point3 cross(Point3 a, Point3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Point3 a) { return std::sqrt(dot(a, a)); }
// a divided by its length; a itself when its length is 0.
inline Point3 normalised_or_self(Point3 a) {
  const float len = length(a);
  return len > 0.0f ? a / len : a;
}

// Length of the ground part (x and z) of a vector, and its square.
inline float ground_length(Point3 a) { return std::hypot(a.x, a.z); }
inline constexpr float ground_distance2(Point3 a, Point3 b) {
  return (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z);
}
inline float ground_distance(Point3 a, Point3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr float kDegreesToRadians = kPi / 180.0f;
inline constexpr float kRadiansToDegrees = 180.0f / kPi;

// Velocities are metres per second; km/h = 3.6 x m/s.
inline constexpr float kKmhPerMs = 3.6f;
// The ground speed of a velocity in km/h.
inline float ground_kmh(Point3 velocity) { return ground_length(velocity) * kKmhPerMs; }

// An angle taken into -pi..pi.
inline float wrap_angle(float angle) {
  constexpr float kTurn = 2.0f * kPi;
  return angle - kTurn * std::round(angle / kTurn);
}

// Column-major 4x4 matrices, as glMultMatrixf takes them.
using GlMatrix = std::array<float, 16>;

// The ring rule: ((i mod n) + n) mod n, in 64 bits so that indices at the
// ends of the 32-bit range wrap instead of overflowing. 0 when n is not
// above 0.
inline constexpr std::int32_t wrap_chunk_index(std::int64_t i, std::int64_t n) {
  if (n <= 0) return 0;
  return static_cast<std::int32_t>(((i % n) + n) % n);
}

}  // namespace torvane
