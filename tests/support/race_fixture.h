#pragma once
// A game folder a whole race runs on: one of the synthetic stages, five cars
// in [league0] and the race's "game.ini", "opponent.ini", "intel.ini" and
// "behavior.ini".

#include <cstdint>
#include <string>

#include "support/game_folder.h"
#include "support/stage_writer.h"

namespace torvane::test {

enum class RaceTrack { Ring, Strip };

struct RaceFixtureOptions {
  RaceTrack track = RaceTrack::Ring;
  std::int32_t stage_number = 0;
  std::int32_t league_cars = 5;  // cars in [league0]
  // The stage's trees (beside the road) become solid objects with a mesh
  // in the race archive: a post 20 wide and 40 high.
  bool solid_trees = false;
  // Every car's model set as a stage anim of league 0 (a box body 40 long
  // with a red texture, wheels, glass and light flares), a shadow texture and a loading
  // picture for the stage.
  bool car_models = false;
  // Cars in CAR_CFG.INI [traffic] ("Traffic{i}"), all of them types of the
  // stage in "traffic.ini" with at most two cars each way.
  std::int32_t traffic_cars = 0;
  // Overrides of the synthetic stages' shapes.
  RingOptions ring{.chunks = 48, .radius = 400.0f};
  StripOptions strip{.chunks = 40, .start_chunk = 8, .finish_chunk = 30};
};

// The names the fixture gives car i of [league0] and its model set.
std::string race_car_name(std::int32_t i);
std::string race_car_model(std::int32_t i);

// The number of triangles of a car body of the fixture's model sets.
inline constexpr std::size_t kRaceCarBodyTriangles = 12;

// Adds the stage, the car files and the race's INI files to the folder.
SyntheticStage add_race_files(GameFolder& folder, const RaceFixtureOptions& options = {});

}  // namespace torvane::test
