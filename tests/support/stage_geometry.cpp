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

CentreLine& CentreLine::close() {
  points.back() = points.front();
  return *this;
}

float CentreLine::distance_along(const Point3& p) const {
  float best = std::numeric_limits<float>::infinity(), at = 0.0f, walked = 0.0f;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const float dx = points[i + 1].x - points[i].x, dz = points[i + 1].z - points[i].z;
    const float length = std::hypot(dx, dz);
    const float px = p.x - points[i].x, pz = p.z - points[i].z;
    const float t = length > 0.0f ? std::clamp((px * dx + pz * dz) / (length * length), 0.0f, 1.0f) : 0.0f;
    const float off = std::hypot(px - t * dx, pz - t * dz);
    if (off < best) {
      best = off;
      at = walked + t * length;
    }
    walked += length;
  }
  return at;
}

std::vector<RoadChunk> road_along(const CentreLine& line, float width, float wall_height, bool end_walls) {
  std::vector<Point3> left, right;
  for (std::size_t i = 0; i < line.points.size(); ++i) {
    const float h = line.headings[i];
    const Point3 across{std::cos(h) * width / 2.0f, 0.0f, -std::sin(h) * width / 2.0f};  // to the right
    left.push_back({line.points[i].x - across.x, 0.0f, line.points[i].z - across.z});
    right.push_back({line.points[i].x + across.x, 0.0f, line.points[i].z + across.z});
  }
  std::vector<RoadChunk> chunks = road_between(left, right, wall_height);
  if (end_walls && !chunks.empty()) {
    chunks.front().polygons[1].push_back(wall_quad(left.front(), right.front(), wall_height));
    chunks.back().polygons[1].push_back(wall_quad(right.back(), left.back(), wall_height));
  }
  return chunks;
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
