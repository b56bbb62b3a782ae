#include "support/stage_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace torvane::test {

namespace {

RoadVertex vertex(const Point3& p, float u, float v, std::uint32_t colour) { return {p.x, p.y, p.z, u, v, colour}; }

Point3 raised(Point3 p, float dy) {
  p.y += dy;
  return p;
}

// A vertical quad from `from` to `to`; its face looks to the left of the
// direction from -> to (heading convention: forward (sin h, cos h), left
// (-cos h, sin h)).
RoadPolygon wall_quad(const Point3& from, const Point3& to, float height) {
  RoadPolygon poly;
  poly.vertices = {vertex(from, 0, 0, 0xFF808080u), vertex(to, 1, 0, 0xFF808080u),
                   vertex(raised(to, height), 1, 1, 0xFF808080u), vertex(raised(from, height), 0, 1, 0xFF808080u)};
  poly.corners = {0, 1, 2, 0, 2, 3};
  return poly;
}

// Chunks between edge points left[i], right[i] and left[i + 1], right[i + 1]
// (left and right seen in the direction of travel).
std::vector<RoadChunk> road_between(const std::vector<Point3>& left, const std::vector<Point3>& right,
                                    float wall_height) {
  std::vector<RoadChunk> chunks(left.size() - 1);
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    RoadChunk& chunk = chunks[i];
    RoadPolygon road;
    road.vertices = {vertex(left[i], 0, 0, 0xFFFFFFFFu), vertex(right[i], 1, 0, 0xFFFFFFFFu),
                     vertex(right[i + 1], 1, 1, 0xFFFFFFFFu), vertex(left[i + 1], 0, 1, 0xFFFFFFFFu)};
    chunk.polygons[0].push_back(road);
    if (wall_height > 0.0f) {
      chunk.polygons[1].push_back(wall_quad(right[i], right[i + 1], wall_height));
      chunk.polygons[1].push_back(wall_quad(left[i + 1], left[i], wall_height));
    }
    chunk.centre = {(left[i].x + right[i].x + left[i + 1].x + right[i + 1].x) / 4.0f, 0.0f,
                    (left[i].z + right[i].z + left[i + 1].z + right[i + 1].z) / 4.0f};
    chunk.lists[0] = {static_cast<std::int32_t>(i)};
  }
  return chunks;
}

void mark(std::vector<RoadChunk>& chunks, std::int32_t index, std::int32_t type) {
  if (index >= 0 && static_cast<std::size_t>(index) < chunks.size()) chunks[static_cast<std::size_t>(index)].type1 = type;
}

}  // namespace

std::vector<RoadChunk> strip_road(const StripOptions& o) {
  std::vector<Point3> left, right;
  for (std::int32_t i = 0; i <= o.chunks; ++i) {
    float z = static_cast<float>(i) * o.chunk_length;
    left.push_back({-o.width / 2.0f, 0.0f, z});
    right.push_back({o.width / 2.0f, 0.0f, z});
  }
  std::vector<RoadChunk> chunks = road_between(left, right, o.wall_height);
  mark(chunks, o.start_chunk, kStartChunkType);
  mark(chunks, o.finish_chunk, kFinishChunkType);
  return chunks;
}

std::vector<RoadChunk> ring_road(const RingOptions& o) {
  // Travelling with growing angle, the ring's middle lies to the right.
  std::vector<Point3> left, right;
  for (std::int32_t i = 0; i <= o.chunks; ++i) {
    double a = 2.0 * std::numbers::pi * (i % o.chunks) / o.chunks;
    auto at = [&](float r) {
      return Point3{static_cast<float>(r * std::sin(a)), 0.0f, static_cast<float>(r * std::cos(a))};
    };
    left.push_back(at(o.radius + o.width / 2.0f));
    right.push_back(at(o.radius - o.width / 2.0f));
  }
  std::vector<RoadChunk> chunks = road_between(left, right, o.wall_height);
  mark(chunks, o.start_chunk, kStartChunkType);
  return chunks;
}

CentreLine& CentreLine::straight(float length, float step) {
  const Point3 from = points.back();
  const float h = headings.back();
  const int n = std::max(1, static_cast<int>(std::ceil(length / step)));
  for (int k = 1; k <= n; ++k) {
    const float d = length * static_cast<float>(k) / static_cast<float>(n);
    points.push_back({from.x + d * std::sin(h), 0.0f, from.z + d * std::cos(h)});
    headings.push_back(h);
  }
  return *this;
}

CentreLine& CentreLine::arc(float degrees, float radius, float step) {
  const Point3 from = points.back();
  const float h0 = headings.back();
  const float turn = degrees * std::numbers::pi_v<float> / 180.0f;
  // The arc's centre lies to the right of the heading for a right turn.
  const float side = turn >= 0.0f ? 1.0f : -1.0f;
  const Point3 centre{from.x + side * radius * std::cos(h0), 0.0f, from.z - side * radius * std::sin(h0)};
  const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(turn) * radius / step)));
  for (int k = 1; k <= n; ++k) {
    const float h = h0 + turn * static_cast<float>(k) / static_cast<float>(n);
    points.push_back({centre.x - side * radius * std::cos(h), 0.0f, centre.z + side * radius * std::sin(h)});
    headings.push_back(h);
  }
  return *this;
}

CentreLine& CentreLine::corner(float degrees, float step) {
  const Point3 at = points.back();
  const float h0 = headings.back();
  const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(degrees) / step)));
  for (int k = 1; k <= n; ++k) {
    points.push_back(at);
    headings.push_back(h0 +
                       degrees * std::numbers::pi_v<float> / 180.0f * static_cast<float>(k) / static_cast<float>(n));
  }
  return *this;
}

CentreLine& CentreLine::close() {
  points.back() = points.front();
  return *this;
}

namespace {

// The point of the line nearest to p: how far from p and how far along.
struct Nearest {
  float off = std::numeric_limits<float>::infinity();
  float along = 0.0f;
};

// Only the part of the line within `window` of `near` along it counts, and
// there a point nearer to `near` along the line wins over one up to a
// twentieth of their distance along the line nearer to p.
Nearest nearest_on(const std::vector<Point3>& points, const Point3& p, float near = 0.0f,
                   float window = std::numeric_limits<float>::infinity()) {
  Nearest best;
  float best_score = std::numeric_limits<float>::infinity();
  float walked = 0.0f;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const float dx = points[i + 1].x - points[i].x, dz = points[i + 1].z - points[i].z;
    const float length = std::hypot(dx, dz);
    if (walked + length < near - window || walked > near + window) {
      walked += length;
      continue;
    }
    const float px = p.x - points[i].x, pz = p.z - points[i].z;
    const float t = length > 0.0f ? std::clamp((px * dx + pz * dz) / (length * length), 0.0f, 1.0f) : 0.0f;
    const float off = std::hypot(px - t * dx, pz - t * dz);
    const float along = walked + t * length;
    const float score = std::isinf(window) ? off : off + std::fabs(along - near) / 20.0f;
    if (score < best_score) {
      best_score = score;
      best = {off, along};
    }
    walked += length;
  }
  return best;
}

}  // namespace

float CentreLine::distance_along(const Point3& p) const { return nearest_on(points, p).along; }

float CentreLine::distance_along(const Point3& p, float near, float window) const {
  return nearest_on(points, p, near, window).along;
}

float CentreLine::length() const {
  float walked = 0.0f;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    walked += std::hypot(points[i + 1].x - points[i].x, points[i + 1].z - points[i].z);
  }
  return walked;
}

Point3 CentreLine::point_at(float distance) const {
  float walked = 0.0f;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const float dx = points[i + 1].x - points[i].x, dz = points[i + 1].z - points[i].z;
    const float length = std::hypot(dx, dz);
    if (length > 0.0f && walked + length >= distance) {
      const float t = std::clamp((distance - walked) / length, 0.0f, 1.0f);
      return {points[i].x + t * dx, points[i].y, points[i].z + t * dz};
    }
    walked += length;
  }
  return points.back();
}

float CentreLine::heading_at(float distance) const {
  float walked = 0.0f, heading = headings.front();
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const float dx = points[i + 1].x - points[i].x, dz = points[i + 1].z - points[i].z;
    const float length = std::hypot(dx, dz);
    if (length > 0.0f) {
      heading = std::atan2(dx, dz);
      if (walked + length >= distance) break;
    }
    walked += length;
  }
  return heading;
}

namespace {

// The road's edges at each point of the line, left and right seen in the
// direction of travel.
void road_edges(const CentreLine& line, float width, std::vector<Point3>& left, std::vector<Point3>& right) {
  for (std::size_t i = 0; i < line.points.size(); ++i) {
    const float h = line.headings[i];
    const Point3 across{std::cos(h) * width / 2.0f, 0.0f, -std::sin(h) * width / 2.0f};  // to the right
    left.push_back({line.points[i].x - across.x, 0.0f, line.points[i].z - across.z});
    right.push_back({line.points[i].x + across.x, 0.0f, line.points[i].z + across.z});
  }
}

// The walls of the stretches of from -> to that keep at least `clear` from
// the centre line, each looking to the left of from -> to.
void clipped_walls(const std::vector<Point3>& centre, const Point3& from, const Point3& to, float clear, float height,
                   std::vector<RoadPolygon>& walls) {
  const float dx = to.x - from.x, dz = to.z - from.z;
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::hypot(dx, dz) / 2.0f)));
  const auto at = [&](int k) {
    const float t = static_cast<float>(k) / static_cast<float>(pieces);
    return Point3{from.x + t * dx, from.y, from.z + t * dz};
  };
  int start = -1;  // first piece of the stretch being kept
  for (int k = 0; k <= pieces; ++k) {
    bool keep = false;
    if (k < pieces) {
      const Point3 a = at(k), b = at(k + 1);
      keep = nearest_on(centre, Point3{(a.x + b.x) / 2.0f, 0.0f, (a.z + b.z) / 2.0f}).off >= clear;
    }
    if (keep && start < 0) start = k;
    if (!keep && start >= 0) {
      walls.push_back(wall_quad(at(start), at(k), height));
      start = -1;
    }
  }
}

}  // namespace

std::vector<RoadChunk> road_along(const CentreLine& line, float width, float wall_height, bool end_walls) {
  std::vector<Point3> left, right;
  road_edges(line, width, left, right);
  std::vector<RoadChunk> chunks = road_between(left, right, wall_height);
  if (end_walls && !chunks.empty()) {
    chunks.front().polygons[1].push_back(wall_quad(left.front(), right.front(), wall_height));
    chunks.back().polygons[1].push_back(wall_quad(right.back(), left.back(), wall_height));
  }
  return chunks;
}

std::vector<RoadChunk> road_around_corners(const CentreLine& line, float width, float wall_height) {
  std::vector<Point3> left, right;
  road_edges(line, width, left, right);
  std::vector<RoadChunk> chunks = road_between(left, right, 0.0f);
  if (chunks.empty()) return chunks;
  // One floor under the whole road in every chunk: where the road's legs
  // meet, a car can stand on road whose chunk is far from its own in the
  // list.
  float x0 = left.front().x, x1 = x0, z0 = left.front().z, z1 = z0;
  for (const std::vector<Point3>* edge : {&left, &right}) {
    for (const Point3& p : *edge) {
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      z0 = std::min(z0, p.z);
      z1 = std::max(z1, p.z);
    }
  }
  RoadPolygon floor;
  floor.vertices = {vertex({x0, 0, z0}, 0, 0, 0xFFFFFFFFu), vertex({x1, 0, z0}, 1, 0, 0xFFFFFFFFu),
                    vertex({x1, 0, z1}, 1, 1, 0xFFFFFFFFu), vertex({x0, 0, z1}, 0, 1, 0xFFFFFFFFu)};
  const float clear = width / 2.0f - 5.0f;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    chunks[i].polygons[0] = {floor};
    std::vector<RoadPolygon>& walls = chunks[i].polygons[1];
    clipped_walls(line.points, right[i], right[i + 1], clear, wall_height, walls);
    clipped_walls(line.points, left[i + 1], left[i], clear, wall_height, walls);
    const Point3& p = line.points[i];
    if (std::hypot(line.points[i + 1].x - p.x, line.points[i + 1].z - p.z) > 0.0f) continue;
    // A chunk of a sharp corner is centred halfway out to its stretch of the
    // outer wall, so that the nearest chunk of a car in the corner holds the
    // walls around it.
    const bool right_turn = line.headings[i + 1] > line.headings[i];
    const std::vector<Point3>& outer = right_turn ? left : right;
    chunks[i].centre = {(2.0f * p.x + outer[i].x + outer[i + 1].x) / 4.0f, 0.0f,
                        (2.0f * p.z + outer[i].z + outer[i + 1].z) / 4.0f};
  }
  chunks.front().polygons[1].push_back(wall_quad(left.front(), right.front(), wall_height));
  chunks.back().polygons[1].push_back(wall_quad(right.back(), left.back(), wall_height));
  return chunks;
}

std::vector<Waypoint> waypoints_along(const CentreLine& line, float spacing, float anchor) {
  std::vector<Waypoint> out;
  const float length = line.length();
  const float first = anchor - std::floor(anchor / spacing) * spacing;
  for (int k = 0; first + static_cast<float>(k) * spacing <= length; ++k) {
    const float s = first + static_cast<float>(k) * spacing;
    Waypoint w;
    w.position = line.point_at(s);
    w.next = static_cast<std::int32_t>(out.size()) + 1;
    out.push_back(w);
  }
  if (!out.empty()) out.back().next = -1;
  return out;
}

std::vector<Waypoint> chunk_waypoints(const std::vector<RoadChunk>& chunks, bool closed) {
  std::vector<Waypoint> out;
  auto n = static_cast<std::int32_t>(chunks.size());
  for (std::int32_t i = 0; i < n; ++i) {
    Waypoint w;
    w.position = chunks[static_cast<std::size_t>(i)].centre;
    w.next = i + 1 < n ? i + 1 : (closed ? 0 : -1);
    out.push_back(w);
  }
  return out;
}

}  // namespace torvane::test
