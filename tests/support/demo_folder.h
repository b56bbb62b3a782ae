#pragma once
// A game folder to look at: the synthetic ring with road and wall textures,
// a sky around the camera and a few placed objects (trees and turned rocks).
// The race view flies along it without the CD. No test framework here, so
// the folder tool and the benchmarks can use it too.

#include <cstdint>
#include <string>

#include "support/game_folder.h"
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

// Adds the demo stage, its textures, meshes and sky to the folder.
DemoStage add_demo_stage(GameFolder& folder, const DemoOptions& options = {});
// Counts the stage's objects again (after more were added) and remakes the
// stage line.
void count_demo_objects(DemoStage& demo);

}  // namespace torvane::test
