#pragma once
// 3-D models of the race archive.
//
// Binary mesh file (little-endian). Form A, first word >= 0: u32 vertex
// count, u32 face count, then the vertices. Form B, first word < 0: the
// marker (-1: vertices carry colours), u32 vertex count, u32 face count.
// Vertex record: x, y, z, normal x, y, z, u, v (f32), with colours also
// red, green, blue, alpha (f32, 0..1), then one unread byte: 33 or 49 bytes.
// Face record: three u16 vertex indices and 3 unread bytes. Bytes after the
// last face are ignored.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "res/archive.h"
#include "res/byte_cursor.h"

namespace torvane {

// One vertex as OpenGL reads it from the interleaved array.
struct MeshVertex {
  float x = 0, y = 0, z = 0;
  float nx = 0, ny = 0, nz = 0;
  float u = 0, v = 0;
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
};
static_assert(sizeof(MeshVertex) == 36, "the vertex array stride is 36 bytes");

struct Mesh {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint16_t> indices;  // three per triangle
  // min x, y, z, max x, y, z over the positions; all 0 without vertices.
  std::array<float, 6> bounds{};
};

using SharedMesh = std::shared_ptr<const Mesh>;

// Parses a mesh file; none when it is too short for its counts or has faces
// but no vertices. A face index at or past the vertex count becomes 0.
std::optional<Mesh> parse_mesh(Bytes bytes);

struct MeshCache {
  SharedArchive archive;
  // Lower-cased entry name to its mesh; null records a failed load.
  std::map<std::string, SharedMesh> meshes;

  explicit MeshCache(SharedArchive archive) : archive(std::move(archive)) {}
  // The mesh stored under that entry name, loaded on first use.
  SharedMesh get(std::string_view name);
};

}  // namespace torvane
