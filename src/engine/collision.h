#pragma once
// The collision world of a race: per road chunk, the triangles one can stand
// on (floors) and the steep ones seen from above as line segments (walls).
// Queries look only at a few chunks around a chunk the caller was in last.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/mesh.h"
#include "engine/road.h"

namespace torvane {

struct FloorTriangle {
  Point3 p0, p1, p2;
  Point3 normal;  // unit length, pointing up
  std::int32_t surface = 0;  // road slot 0..3; 3 for placed objects
  std::uint32_t tag = 0;     // colour word of the third vertex; all bits for objects
};

struct WallSegment {
  float ax = 0.0f, az = 0.0f, bx = 0.0f, bz = 0.0f;  // ends in the ground plane
  std::array<float, 3> t{};  // the triangle's vertices projected onto a..b
  std::array<float, 3> y{};  // and their heights
  float y_min = 0.0f, y_max = 0.0f;
  float normal_x = 0.0f, normal_z = 0.0f;  // unit, on the side the wall pushes to
};

struct CollisionChunk {
  std::vector<FloorTriangle> floors;
  std::vector<WallSegment> walls;
  Point3 centre;
};

struct FloorHit {
  bool found = false;
  float height = 0.0f;
  Point3 normal;
  std::int32_t surface = 0;
  std::uint32_t tag = 0;
};

struct WallPush {
  bool hit = false;
  float sum_x = 0.0f;  // sum of the push directions, not normalised
  float sum_z = 0.0f;
};

// The rotation and move of a placed object: a turn about z by angles[2],
// about x by angles[0], about y by angles[1] (degrees), then the move to
// `position`. Column-major, as glMultMatrixf takes it.
GlMatrix placed_object_matrix(const std::array<float, 3>& angles, const Point3& position);

// Mesh positions turned and moved into the world the same way.
std::vector<Point3> collision_transform_vertices(std::span<const Point3> positions, const std::array<float, 3>& angles,
                                                 const Point3& position);

struct CollisionWorld {
  std::vector<CollisionChunk> chunks;
  // Every wall hit writes a line to stdout (QX_TRACE_WALLS).
  bool trace_walls = false;

  // Replaces the contents with the triangles of the road chunks.
  void build(const std::vector<RoadChunk>& road);
  // Adds a placed object's triangles (index triples into `positions`,
  // turned and moved like the object) to a chunk (wrapped onto the ring).
  void add_mesh(std::span<const Point3> positions, std::span<const std::uint16_t> indices, const Point3& position,
                const std::array<float, 3>& angles, std::int64_t chunk);
  // The same for a mesh of the race archive.
  void add_mesh(const Mesh& mesh, const Point3& position, const std::array<float, 3>& angles, std::int64_t chunk);
  // Classifies one triangle and files it under chunk (0 .. count - 1).
  void add_triangle(std::int32_t chunk, const Point3& p0, const Point3& p1, const Point3& p2, std::int32_t surface,
                    std::uint32_t tag);

  std::int32_t chunk_count() const { return static_cast<std::int32_t>(chunks.size()); }
  // The chunk whose centre is nearest in x and z: a valid hint searches the
  // 13 chunks around it, any other hint every chunk. 0 without chunks.
  std::int32_t nearest_chunk(float x, float z, std::int64_t hint) const;
  // The highest floor under (x, z) at or below `limit`, looking at the five
  // chunks around hint. The world must have a chunk.
  FloorHit floor_height(float x, float z, float limit, std::int64_t hint) const;
  // Pushes a circle of `radius` at (x, z), spanning heights y_low..y_high,
  // out of the walls of the five chunks around hint. The world must have a
  // chunk. With `trace_walls`, every hit writes a line to stdout.
  WallPush push_out_of_walls(float& x, float& z, float radius, float y_low, float y_high, std::int64_t hint) const;
};

}  // namespace torvane
