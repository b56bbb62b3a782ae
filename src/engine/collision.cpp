/*
 * Builds a collision world with one chunk per road chunk from road polygons and placed meshes,
 * then answers nearest-chunk, floor-height and wall-push queries around a chunk hint. Every added
 * triangle is sorted by its unit normal: mostly vertical normals make floor triangles facing up,
 * the rest become wall segments kept as their longest ground edge, each corner's position along it
 * and its heights. Queries scan only a window of chunks around the hint, wrapped onto the ring, so
 * results depend on the hint lying near the point. build must run before add_mesh, which does
 * nothing while there are no chunks. placed_object_matrix and collision_transform_vertices share
 * one rotation order, so drawn and colliding geometry agree.
 */
#include "engine/collision.h"

#include <algorithm>
#include <cmath>

#include "res/output.h"

namespace torvane {

namespace {

// Heights a wall must span to count.
constexpr float kMinWallHeight = 4.0f;
// Tolerance on edge positions along a wall, so a point projecting onto a corner still matches an
// edge despite rounding.
constexpr float kEdgeSlack = 0.0001f;

using Mat3 = std::array<std::array<float, 3>, 3>;

// Row-major 3x3 product a times b.
Mat3 mul(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  }
  return r;
}

// The chunks hint - reach .. hint + reach, wrapped onto the ring, in order.
template <typename F>
void for_window(std::int64_t hint, std::int64_t reach, std::int64_t n, F&& f) {
  // Visits 2 * reach + 1 indices in increasing k; a ring with fewer chunks yields some indices
  // more than once.
  for (std::int64_t k = -reach; k <= reach; ++k) f(wrap_chunk_index(hint + k, n));
}

}  // namespace

GlMatrix placed_object_matrix(const std::array<float, 3>& angles, const Point3& position) {
  // Angles are in degrees; the combined rotation ry * rx * rz applies z first, then x, then y to a
  // vertex.
  float ax = angles[0] * kDegreesToRadians, ay = angles[1] * kDegreesToRadians, az = angles[2] * kDegreesToRadians;
  float cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay), cz = std::cos(az),
        sz = std::sin(az);
  Mat3 rz{{{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}}};
  Mat3 rx{{{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}}};
  Mat3 ry{{{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}}};
  Mat3 r = mul(ry, mul(rx, rz));
  GlMatrix m{};
  // Stored column-major with the translation in 12..14, the layout OpenGL expects.
  for (int col = 0; col < 3; ++col) {
    for (int row = 0; row < 3; ++row) m[static_cast<std::size_t>(col * 4 + row)] = r[row][col];
  }
  m[12] = position.x;
  m[13] = position.y;
  m[14] = position.z;
  m[15] = 1.0f;
  return m;
}

std::vector<Point3> collision_transform_vertices(std::span<const Point3> positions, const std::array<float, 3>& angles,
                                                 const Point3& position) {
  float ax = angles[0] * kDegreesToRadians, ay = angles[1] * kDegreesToRadians, az = angles[2] * kDegreesToRadians;
  float cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay), cz = std::cos(az),
        sz = std::sin(az);
  std::vector<Point3> out;
  out.reserve(positions.size());
  for (Point3 v : positions) {
    // The same z, then x, then y rotation as placed_object_matrix, applied per vertex before the
    // translation.
    v = {v.x * cz - v.y * sz, v.x * sz + v.y * cz, v.z};
    v = {v.x, v.y * cx - v.z * sx, v.y * sx + v.z * cx};
    v = {v.x * cy + v.z * sy, v.y, -v.x * sy + v.z * cy};
    out.push_back({v.x + position.x, v.y + position.y, v.z + position.z});
  }
  return out;
}

void CollisionWorld::build(const std::vector<RoadChunk>& road) {
  // Chunks share the road's indices and centres, so a road chunk index is also a collision chunk
  // index.
  chunks.assign(road.size(), CollisionChunk{});
  for (std::size_t c = 0; c < road.size(); ++c) chunks[c].centre = road[c].centre;
  for (std::size_t c = 0; c < road.size(); ++c) {
    for (std::size_t slot = 0; slot < kRoadSlots; ++slot) {
      for (const auto& poly : road[c].polygons[slot]) {
        // Each road polygon is two triangles, corners listing three vertex indices per half; the
        // slot becomes the surface and the third vertex's colour the tag.
        for (std::size_t half = 0; half < 2; ++half) {
          const auto& k = poly.corners;
          const auto& v0 = poly.vertices[k[half * 3]];
          const auto& v1 = poly.vertices[k[half * 3 + 1]];
          const auto& v2 = poly.vertices[k[half * 3 + 2]];
          add_triangle(static_cast<std::int32_t>(c), {v0.x, v0.y, v0.z}, {v1.x, v1.y, v1.z}, {v2.x, v2.y, v2.z},
                       static_cast<std::int32_t>(slot), v2.colour);
        }
      }
    }
  }
}

void CollisionWorld::add_mesh(std::span<const Point3> positions, std::span<const std::uint16_t> indices,
                              const Point3& position, const std::array<float, 3>& angles, std::int64_t chunk) {
  if (chunks.empty() || positions.empty()) return;
  // The given chunk is wrapped onto the ring before use.
  std::int32_t c = wrap_chunk_index(chunk, chunk_count());
  std::vector<Point3> world = collision_transform_vertices(positions, angles, position);
  // An index past the vertex list reads vertex 0 instead.
  auto at = [&](std::uint16_t i) -> const Point3& { return world[i < world.size() ? i : 0]; };
  // Indices are taken in whole triples, one or two left over being ignored; mesh triangles get
  // surface 3 and tag 0xFFFFFFFF.
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    add_triangle(c, at(indices[i]), at(indices[i + 1]), at(indices[i + 2]), 3, 0xFFFFFFFFu);
  }
}

void CollisionWorld::add_mesh(const Mesh& mesh, const Point3& position, const std::array<float, 3>& angles,
                              std::int64_t chunk) {
  std::vector<Point3> positions;
  positions.reserve(mesh.vertices.size());
  for (const auto& v : mesh.vertices) positions.push_back({v.x, v.y, v.z});
  add_mesh(positions, mesh.indices, position, angles, chunk);
}

void CollisionWorld::add_triangle(std::int32_t chunk, const Point3& p0, const Point3& p1, const Point3& p2,
                                  std::int32_t surface, std::uint32_t tag) {
  // Triangles for a chunk outside 0..count-1 are dropped.
  if (chunk < 0 || chunk >= chunk_count()) return;
  CollisionChunk& target = chunks[static_cast<std::size_t>(chunk)];
  Point3 n = cross(p1 - p0, p2 - p0);
  float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // Drops near-zero-area triangles; a NaN length fails the >= test and is dropped too.
  if (!(length >= 1e-6f)) return;
  n = {n.x / length, n.y / length, n.z / length};

  // A unit normal with |y| over 0.75 (slopes under about 41 degrees) is floor; downward ones are
  // flipped so every floor normal points up.
  if (std::fabs(n.y) > 0.75f) {
    if (n.y < 0.0f) n = {-n.x, -n.y, -n.z};
    target.floors.push_back(FloorTriangle{p0, p1, p2, n, surface, tag});
    return;
  }

  float l01 = ground_distance2(p0, p1), l12 = ground_distance2(p1, p2), l20 = ground_distance2(p2, p0);
  // A wall needs some edge with ground_distance2 of at least 1.
  if (std::max({l01, l12, l20}) < 1.0f) return;
  const Point3* a = &p0;
  const Point3* b = &p1;
  // a..b becomes the longest edge; ties keep p0..p1, so lengths 4, 4, 1 pick p0..p1.
  if (l20 > l01 && l20 > l12) {
    a = &p2;
    b = &p0;
  } else if (l12 > l01) {
    a = &p1;
    b = &p2;
  }
  float horizontal = std::sqrt(n.x * n.x + n.z * n.z);
  float y_min = std::min({p0.y, p1.y, p2.y}), y_max = std::max({p0.y, p1.y, p2.y});
  // Walls spanning less than kMinWallHeight in y, or whose normal has no horizontal part, are
  // dropped.
  if (horizontal < 1e-6f || y_max - y_min < kMinWallHeight) return;

  WallSegment wall;
  wall.ax = a->x;
  wall.az = a->z;
  wall.bx = b->x;
  wall.bz = b->z;
  float dx = wall.bx - wall.ax, dz = wall.bz - wall.az;
  float len2 = dx * dx + dz * dz;
  const Point3* points[3] = {&p0, &p1, &p2};
  for (std::size_t k = 0; k < 3; ++k) {
    // Projects each corner onto a..b in x/z: a gives 0, b gives 1, the third corner may fall
    // anywhere, even outside 0..1.
    wall.t[k] = ((points[k]->x - wall.ax) * dx + (points[k]->z - wall.az) * dz) / len2;
    wall.y[k] = points[k]->y;
  }
  wall.y_min = y_min;
  wall.y_max = y_max;
  // The normal's horizontal part is rescaled to unit length in x/z.
  wall.normal_x = n.x / horizontal;
  wall.normal_z = n.z / horizontal;
  target.walls.push_back(wall);
}

std::int32_t CollisionWorld::nearest_chunk(float x, float z, std::int64_t hint) const {
  std::int64_t n = chunk_count();
  // With no chunks 0 is returned, though no chunk exists.
  if (n == 0) return 0;
  float best_d = 1e30f;
  auto consider = [&](std::int32_t c, std::int32_t& best) {
    const Point3& centre = chunks[static_cast<std::size_t>(c)].centre;
    float dx = x - centre.x, dz = z - centre.z;
    float d = dx * dx + dz * dz;
    if (d < best_d) {
      best_d = d;
      best = c;
    }
  };
  // A hint outside the ring falls back to scanning every chunk; otherwise only the 13 chunks
  // within 6 of it compete, ties going to the earliest from hint - 6.
  if (hint < 0 || hint >= n) {
    std::int32_t best = 0;
    for (std::int32_t c = 0; c < n; ++c) consider(c, best);
    return best;
  }
  auto best = static_cast<std::int32_t>(hint);
  for_window(hint, 6, n, [&](std::int32_t c) { consider(c, best); });
  return best;
}

FloorHit CollisionWorld::floor_height(float x, float z, float limit, std::int64_t hint) const {
  FloorHit hit;
  if (chunks.empty()) return hit;
  for_window(hint, 2, chunk_count(), [&](std::int32_t c) {
    for (const auto& tri : chunks[static_cast<std::size_t>(c)].floors) {
      const Point3 &a = tri.p0, &b = tri.p1, &p = tri.p2;
      // Barycentric weights in the x/z plane; d near 0 means the triangle is edge-on from above
      // and is skipped.
      float d = (a.z - p.z) * (p.x - b.x) + (b.z - p.z) * (a.x - p.x);
      if (std::fabs(d) < 1e-9f) continue;
      float w0 = ((b.z - p.z) * (x - p.x) + (p.x - b.x) * (z - p.z)) / d;
      float w1 = ((a.x - p.x) * (z - p.z) + (p.z - a.z) * (x - p.x)) / d;
      float w2 = 1.0f - w0 - w1;
      // The small negative tolerance lets a point on a shared edge hit its neighbouring triangles
      // rather than fall between them.
      if (w0 < -0.0001f || w1 < -0.0001f || w2 < -0.0001f) continue;
      float height = w0 * a.y + w1 * b.y + w2 * p.y;
      // The highest floor not above limit wins, equal heights keeping the first found: floors at 3
      // and 8 under a limit of 5 give 3.
      if (height > limit || (hit.found && !(height > hit.height))) continue;
      hit = FloorHit{true, height, tri.normal, tri.surface, tri.tag};
    }
  });
  return hit;
}

WallPush CollisionWorld::push_out_of_walls(float& x, float& z, float radius, float y_low, float y_high,
                                           std::int64_t hint) const {
  WallPush push;
  if (chunks.empty()) return push;
  for_window(hint, 2, chunk_count(), [&](std::int32_t c) {
    for (const auto& wall : chunks[static_cast<std::size_t>(c)].walls) {
      // Walls outside the y_low..y_high band are skipped before any geometry is computed.
      if (!(y_low <= wall.y_max && wall.y_min <= y_high)) continue;
      float ex = wall.bx - wall.ax, ez = wall.bz - wall.az;
      // s is the point's projection onto a..b, clamped to the segment, while corner t values may
      // lie beyond it.
      float s = ((x - wall.ax) * ex + (z - wall.az) * ez) / (ex * ex + ez * ez);
      s = std::clamp(s, 0.0f, 1.0f);

      // The wall's height range where the point meets it.
      bool matched = false;
      float bottom = 0.0f, top = 0.0f;
      // Each triangle edge whose t range covers s gives the wall's height there: interpolated, or
      // both end heights for an edge at one t; with corners at t 0 (y 0) and t 1 (y 10), s 0.5
      // gives 5.
      for (std::size_t k = 0; k < 3; ++k) {
        std::size_t k1 = (k + 1) % 3;
        float t0 = wall.t[k], t1 = wall.t[k1];
        if (s < std::min(t0, t1) - kEdgeSlack || s > std::max(t0, t1) + kEdgeSlack) continue;
        float lo, hi;
        if (std::fabs(t1 - t0) >= 1e-6f) {
          lo = hi = wall.y[k] + (s - t0) * (wall.y[k1] - wall.y[k]) / (t1 - t0);
        } else {
          lo = std::min(wall.y[k], wall.y[k1]);
          hi = std::max(wall.y[k], wall.y[k1]);
        }
        bottom = matched ? std::min(bottom, lo) : lo;
        top = matched ? std::max(top, hi) : hi;
        matched = true;
      }
      // The wall must overlap the car's height band at s and stand at least kMinWallHeight tall
      // there.
      if (!matched || !(y_low <= top && bottom <= y_high && top - bottom >= kMinWallHeight)) continue;

      float cx = wall.ax + s * ex, cz = wall.az + s * ez;
      float dx = x - cx, dz = z - cz;
      float dist2 = dx * dx + dz * dz;
      // Only points within radius and on the normal's side are pushed; a point behind the wall is
      // left alone.
      if (!(dist2 < radius * radius) || dx * wall.normal_x + dz * wall.normal_z < 0.0f) continue;

      if (trace_walls) {
        print_out(
            "        wall chunk {} ({:.0f} {:.0f})-({:.0f} {:.0f}) y {:.0f}..{:.0f} at t {:.2f}: {:.0f}..{:.0f}, "
            "car y {:.0f}..{:.0f}\n",
            c, wall.ax, wall.az, wall.bx, wall.bz, wall.y_min, wall.y_max, s, bottom, top, y_low, y_high);
      }
      float dist = std::sqrt(dist2);
      float dir_x = wall.normal_x, dir_z = wall.normal_z;
      // On the wall line itself the direction falls back to the wall normal.
      if (dist > 0.0001f) {
        dir_x = dx / dist;
        dir_z = dz / dist;
      }
      // Moves the point to exactly radius from the closest point, and later walls see the moved
      // point: radius 2 at distance 0.5 moves it 1.5.
      x += dir_x * (radius - dist);
      z += dir_z * (radius - dist);
      push.hit = true;
      // The sums add push directions, not distances.
      push.sum_x += dir_x;
      push.sum_z += dir_z;
    }
  });
  return push;
}

}  // namespace torvane
