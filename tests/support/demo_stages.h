#pragma once
// The demo's stages beside the ring of stage 0 (add_demo_race), and the
// menu's tables that offer them: stage 1, a sprint through the old town
// from a start line to a finish line with bends both ways, and stage 2, a
// long loop with bends both ways where the police wait and join the chase.
// Each has road, walls, trees and rocks, cones and power-ups, waypoints and
// a path. No test framework here, so the folder tool can use it too.

#include <cstdint>
#include <string>
#include <vector>

#include "support/demo_folder.h"
#include "support/game_folder.h"

namespace torvane::test {

// Adds stages 1 and 2 to a folder that already holds the demo race
// (add_demo_race on stage 0): their files, [MAPS] lines, anim lists,
// loading pictures and police tactics.
std::vector<DemoStage> add_demo_stages(GameFolder& folder);

// The menu's tables for the demo (after add_synthetic_menu): the quick race
// and the tour offer three tracks, track k on stage k.
void set_demo_tables(GameFolder& folder, const std::string& menu_dir = "MenuData");

}  // namespace torvane::test
