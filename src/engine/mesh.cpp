/*
 * Turns mesh-file bytes into vertex and index arrays, and keeps loaded meshes by lower-cased entry
 * name. parse_mesh checks the header counts against the byte size before reading any record, then
 * reads the vertices, then the faces, then computes the bounds. MeshCache::get reads an archive
 * entry once and stores the result, whether it loaded or not, so later calls for that name in any
 * letter case share one mesh.
 */
#include "engine/mesh.h"

#include <algorithm>

#include "res/text.h"

namespace torvane {

namespace {

// Record sizes: eight f32 plus one unread byte is 33, twelve f32 plus one byte is 49, and three
// u16 plus three bytes is 9.
constexpr std::uint64_t kPlainVertex = 33;
constexpr std::uint64_t kColouredVertex = 49;
constexpr std::uint64_t kFace = 9;
constexpr std::uint64_t kMaxCount = 0x80000000u;

// c x 255 rounded, clamped to a byte; NaN gives 0.
std::uint8_t colour_byte(float c) {
  const float v = c * 255.0f + 0.5f;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(v);
}

}  // namespace

std::optional<Mesh> parse_mesh(Bytes bytes) {
  if (bytes.size() <= 7) return std::nullopt;
  ByteCursor cur(bytes);
  const std::int32_t first = cur.i32le();
  std::uint64_t vertex_count, face_count, header;
  bool coloured = false;
  if (first >= 0) {
    vertex_count = static_cast<std::uint32_t>(first);
    face_count = cur.u32le();
    header = 8;
  } else {
    // Form B has a 12-byte header, so it needs more bytes than form A; any negative marker other
    // than -1 gives plain vertices.
    if (bytes.size() <= 11) return std::nullopt;
    coloured = first == -1;
    vertex_count = cur.u32le();
    face_count = cur.u32le();
    header = 12;
  }
  if (vertex_count >= kMaxCount || face_count >= kMaxCount) return std::nullopt;
  if (face_count > 0 && vertex_count == 0) return std::nullopt;
  // Example: a coloured mesh of 2 vertices and 1 face needs 12 + 2 x 49 + 9 = 119 bytes.
  const std::uint64_t stride = coloured ? kColouredVertex : kPlainVertex;
  // Counts below 2^31 keep this sum far from 64-bit overflow.
  if (header + vertex_count * stride + face_count * kFace > bytes.size()) return std::nullopt;

  Mesh mesh;
  mesh.vertices.resize(vertex_count);
  for (auto& v : mesh.vertices) {
    v.x = cur.f32le();
    v.y = cur.f32le();
    v.z = cur.f32le();
    v.nx = cur.f32le();
    v.ny = cur.f32le();
    v.nz = cur.f32le();
    v.u = cur.f32le();
    v.v = cur.f32le();
    if (coloured) {
      v.r = colour_byte(cur.f32le());
      v.g = colour_byte(cur.f32le());
      v.b = colour_byte(cur.f32le());
      v.a = colour_byte(cur.f32le());
    }
    cur.skip(1);
  }
  mesh.indices.resize(face_count * 3);
  for (std::uint64_t f = 0; f < face_count; ++f) {
    for (int k = 0; k < 3; ++k) {
      // An index past the vertices stands for the first vertex.
      const std::uint16_t index = cur.u16le();
      mesh.indices[f * 3 + k] = index < vertex_count ? index : 0;
    }
    cur.skip(3);
  }
  // Any failed cursor read drops the whole mesh.
  if (!cur.ok()) return std::nullopt;

  if (!mesh.vertices.empty()) {
    // Starting from far-off extremes lets the first vertex set both bounds; a mesh without
    // vertices keeps the zeroed bounds.
    mesh.bounds = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    for (const auto& v : mesh.vertices) {
      const float p[3] = {v.x, v.y, v.z};
      for (int k = 0; k < 3; ++k) {
        mesh.bounds[k] = std::min(mesh.bounds[k], p[k]);
        mesh.bounds[k + 3] = std::max(mesh.bounds[k + 3], p[k]);
      }
    }
  }
  return mesh;
}

SharedMesh MeshCache::get(std::string_view name) {
  std::string key = to_ascii_lower(name);
  // Failed loads are stored as null too, so the archive is not searched again for that name.
  if (auto it = meshes.find(key); it != meshes.end()) return it->second;
  SharedMesh mesh;
  if (archive) {
    if (auto bytes = archive->read(key)) {
      if (auto parsed = parse_mesh(*bytes)) mesh = std::make_shared<const Mesh>(std::move(*parsed));
    }
  }
  meshes.emplace(std::move(key), mesh);
  return mesh;
}

}  // namespace torvane
