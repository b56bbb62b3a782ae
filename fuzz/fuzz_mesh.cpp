/*
 * Parses arbitrary bytes as a mesh; a loaded one must have whole triangles of indices, each naming
 * an existing vertex.
 */
#include <cstdint>

#include "engine/mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto mesh = torvane::parse_mesh(torvane::Bytes(data, size));
  if (!mesh) return 0;
  if (mesh->indices.size() % 3 != 0) __builtin_trap();
  for (auto i : mesh->indices) {
    if (i >= mesh->vertices.size()) __builtin_trap();
  }
  return 0;
}
