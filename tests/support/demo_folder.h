#pragma once
// A game folder to look at: the synthetic ring with road and wall textures,
// a sky around the camera and a few placed objects (trees and turned rocks).
// The race view flies along it without the CD. No test framework here, so
// the folder tool and the benchmarks can use it too.

#include <cstdint>
#include <string>
#include <vector>

#include "support/game_folder.h"
#include "support/media_writers.h"
#include "support/stage_writer.h"

namespace torvane::test {

struct DemoOptions {
  std::int32_t stage = 0;
  std::int32_t chunks = 48;
  // Without them the road draws untextured, in its vertex colours.
  bool road_textures = true;
};

// The asphalt colour of the road texture (most of its pixels), as an RGBA
// word with red in the lowest byte.
inline constexpr std::uint32_t kDemoAsphalt = 0xFF5A4B46u;

struct DemoStage {
  SyntheticStage synthetic;
  std::int32_t chunks = 0;
  std::int32_t quads = 0;
  std::int32_t objects = 0;
  // The line the race view prints for it (with its line break).
  std::string stage_line;
};

// A coloured mesh put together from boxes and quads.
struct MeshParts {
  std::vector<MeshVertexSpec> vertices;
  std::vector<std::uint16_t> indices;

  void triangle(std::size_t a, std::size_t b, std::size_t c);
  // A box from (x0, y0, z0) to (x1, y1, z1) in one colour.
  void box(float x0, float y0, float z0, float x1, float y1, float z1, float r, float g, float b);
  // The quad a, b, c, d (two triangles) in one colour.
  void quad(const Point3& a, const Point3& b, const Point3& c, const Point3& d, float r, float g, float bl);
  std::vector<std::uint8_t> bytes() const;
};

// Adds the demo stage, its textures, meshes and sky to the folder.
DemoStage add_demo_stage(GameFolder& folder, const DemoOptions& options = {});
// Counts the stage's objects again (after more were added) and remakes the
// stage line.
void count_demo_objects(DemoStage& demo);

}  // namespace torvane::test
