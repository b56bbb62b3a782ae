#pragma once
// A game folder a whole race runs on: one of the synthetic stages, five cars
// in [league0] and the race's "game.ini", "opponent.ini", "intel.ini" and
// "behavior.ini".

#include <cstdint>
#include <string>
#include <vector>

#include "race/race_state.h"
#include "race/traffic.h"
#include "support/game_folder.h"
#include "support/stage_writer.h"

namespace torvane::test {

enum class RaceTrack { Ring, Strip };

struct RaceFixtureOptions {
  RaceTrack track = RaceTrack::Ring;
  std::int32_t stage_number = 0;
  std::int32_t league_cars = 5;  // cars in [league0]
  // The stage's trees (beside the road) become solid objects with a mesh
  // in the race archive: a post 20 wide and 40 high, four corners and two
  // faces with these vertex indices.
  bool solid_trees = false;
  std::vector<std::uint16_t> tree_faces{0, 1, 2, 0, 2, 3};
  // Every car's model set as a stage anim of league 0 (a box body 40 long
  // with a red texture, wheels, glass and light flares), a shadow texture and a loading
  // picture for the stage. Traffic cars are yellow, police cars blue.
  bool car_models = false;
  // With car_models: two more frames of every model set, the bodies of
  // damage levels 0 and 1 (darker, then black).
  bool damage_bodies = false;
  // With car_models: meshes (their bytes) of the body and the glass in
  // place of the boxes; empty keeps a box.
  std::vector<std::uint8_t> car_body;
  std::vector<std::uint8_t> car_glass;
  // Cars in CAR_CFG.INI [traffic] ("Traffic{i}"), all of them types of the
  // stage in "traffic.ini" with at most two cars each way.
  std::int32_t traffic_cars = 0;
  // Police cars in CAR_CFG.INI [traffic]: "COP0" for the path police and
  // "Patrol" whose model set kPatrolModel a waiting police car's placed
  // object names.
  bool police_cars = false;
  // Overrides of the synthetic stages' shapes.
  RingOptions ring{.chunks = 48, .radius = 400.0f};
  StripOptions strip{.chunks = 40, .start_chunk = 8, .finish_chunk = 30};
};

// The names the fixture gives car i of [league0] and its model set.
std::string race_car_name(std::int32_t i);
std::string race_car_model(std::int32_t i);
// The model sets of the traffic cars and of the police cars.
std::string traffic_car_model(std::int32_t i);
inline constexpr const char* kCopModel = "cop_model";
inline constexpr const char* kPatrolModel = "patrol_model";

// The body colours of the fixture's cars (RGBA words, red lowest).
inline constexpr std::uint32_t kRacerColour = 0xFF2020E0u;
inline constexpr std::uint32_t kTrafficColour = 0xFF20E0E0u;
inline constexpr std::uint32_t kPoliceColour = 0xFFE06020u;

// A box from (x0, y0, z0) to (x1, y1, z1), 12 triangles, in one colour.
std::vector<std::uint8_t> box_mesh(float x0, float y0, float z0, float x1, float y1, float z1, float r, float g,
                                   float b);

// The number of triangles of a car body of the fixture's model sets.
inline constexpr std::size_t kRaceCarBodyTriangles = 12;

// Opens the folder's race archive and runs the race's set-up on it (what
// run_race does before its first frame); the set-up error, empty when the
// race is ready. Two laps unless the settings say otherwise.
std::string set_up_race(RaceState& race, const std::string& game_dir, RaceSettings settings = {});

// Adds the stage, the car files and the race's INI files to the folder.
SyntheticStage add_race_files(GameFolder& folder, const RaceFixtureOptions& options = {});
// The same without the stage (options.track is not read), for a stage
// added otherwise.
void add_race_setup(GameFolder& folder, const RaceFixtureOptions& options);

// The light picture that stage objects of kind 4 show in the traffic's
// current light phase.
std::int32_t traffic_light_frame(const Traffic& traffic);

}  // namespace torvane::test
