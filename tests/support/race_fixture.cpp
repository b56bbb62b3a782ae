/*
 * Fills a test game folder with everything a race loads: a ring or strip stage, CAR_CFG entries
 * for league, traffic and police cars, their physics records and the race's INI files.
 * add_race_files adds the stage and then calls add_race_setup; add_race_setup adds car models, as
 * box meshes and 2x2 textures in the race archive, only when car_models is set. set_up_race then
 * opens that folder's "rcs" archive, loads the race and prepares it.
 */
#include "support/race_fixture.h"

#include <fmt/core.h>

#include "support/car_writer.h"
#include "support/media_writers.h"

namespace torvane::test {

std::vector<std::uint8_t> box_mesh(float x0, float y0, float z0, float x1, float y1, float z1, float r, float g,
                                   float b) {
  std::vector<MeshVertexSpec> v;
  // Bits of k choose each corner: bit 0 picks x1, bit 1 y1, bit 2 z1, so k = 5 is (x1, y0, z1).
  for (int k = 0; k < 8; ++k) {
    MeshVertexSpec s;
    s.x = k & 1 ? x1 : x0, s.y = k & 2 ? y1 : y0, s.z = k & 4 ? z1 : z0;
    s.r = r, s.g = g, s.b = b;
    v.push_back(s);
  }
  std::vector<std::uint16_t> indices;
  for (int axis = 0; axis < 3; ++axis) {
    // a and c are the bits of the two other axes; for axis 0, a = 2 and c = 4.
    const int a = 1 << ((axis + 1) % 3), c = 1 << ((axis + 2) % 3);
    // side is the face at the low or high end of the axis; with axis 0 and side 1 the two
    // triangles are 1,3,7 and 1,7,5. Three axes, two sides and two triangles each give 36 indices.
    for (int side : {0, 1 << axis}) {
      for (int t : {0, a, a | c, 0, a | c, c}) indices.push_back(static_cast<std::uint16_t>(side | t));
    }
  }
  return mesh_bytes(v, indices, MeshForm::kColoured);
}

namespace {

// A model set of the fixture in a colour ("red", "yellow", "blue"): body,
// wheel, glass, two flares and, with damage bodies, the bodies of damage
// levels 0 (as new) and 1 (dark).
StageAnim car_anim(const std::string& colour, bool damage_bodies) {
  const std::string body = "car_" + colour + ".tga";
  // Only the body frame has a texture, chosen by colour; the damage frames follow the two flares,
  // so they are frames 5 and 6.
  StageAnim anim{{{"car_body.msh", body},
                  {"car_wheel.msh", ""},
                  {"car_glass.msh", ""},
                  {"car_flare.msh", ""},
                  {"car_flare.msh", ""}}};
  if (damage_bodies) {
    anim.frames.push_back({"car_body.msh", body});
    anim.frames.push_back({"car_body.msh", "car_wreck.tga"});
  }
  return anim;
}

std::vector<std::uint8_t> plain_texture(std::uint32_t colour) { return tga_bytes(2, 2, {colour, colour, colour, colour}); }

void add_car_models(GameFolder& folder, const RaceFixtureOptions& options) {
  std::vector<std::pair<std::string, StageAnim>> anims;
  // Every model set names the same meshes; the cars differ only by their body texture.
  for (std::int32_t i = 0; i < options.league_cars; ++i)
    anims.push_back({race_car_model(i), car_anim("red", options.damage_bodies)});
  for (std::int32_t i = 0; i < options.traffic_cars; ++i)
    anims.push_back({traffic_car_model(i), car_anim("yellow", options.damage_bodies)});
  if (options.police_cars) {
    anims.push_back({kCopModel, car_anim("blue", options.damage_bodies)});
    anims.push_back({kPatrolModel, car_anim("blue", options.damage_bodies)});
  }
  folder.set_ini_value(kVlugoIniFile, "3D Anims", "league0", "CarAnims.ini");
  folder.add_text("CARANIMS.INI", anim_list_text(anims));
  // The loading picture is keyed by the stage number in the wait_hi section.
  folder.set_ini_value(kVlugoIniFile, "wait_hi", std::to_string(options.stage_number), "loading.tga");
  // The default body spans 16 across, 10 high (y 2 to 12) and 40 long; the glass box sits on top
  // of it, from y 12 to 16.
  folder.add_rcs_entry("car_body.msh",
                       options.car_body.empty() ? box_mesh(-8, 2, -20, 8, 12, 20, 0.9f, 0.1f, 0.1f) : options.car_body);
  folder.add_rcs_entry("car_wheel.msh", box_mesh(-1, -3.5f, -3.5f, 1, 3.5f, 3.5f, 0.1f, 0.1f, 0.1f));
  folder.add_rcs_entry("car_glass.msh",
                       options.car_glass.empty() ? box_mesh(-7, 12, -5, 7, 16, 8, 0.6f, 0.8f, 1.0f) : options.car_glass);
  folder.add_rcs_entry("car_flare.msh", box_mesh(-1, -1, -1, 1, 1, 1, 1.0f, 1.0f, 0.8f));
  folder.add_rcs_entry("s_shadow.tga", plain_texture(0xFFFFFFFFu));
  folder.add_rcs_entry("car_red.tga", plain_texture(kRacerColour));
  folder.add_rcs_entry("car_yellow.tga", plain_texture(kTrafficColour));
  folder.add_rcs_entry("car_blue.tga", plain_texture(kPoliceColour));
  folder.add_rcs_entry("car_wreck.tga", plain_texture(0xFF202020u));
  folder.add_rcs_entry("loading.tga", plain_texture(0xFF00FF00u));
}

}  // namespace

std::string race_car_name(std::int32_t i) { return fmt::format("Racer{}", i); }
std::string race_car_model(std::int32_t i) { return fmt::format("racer_model{}", i); }

// On a failed archive open the race is left untouched; prepare_race runs only when load_race
// reports no error.
std::string set_up_race(RaceState& race, const std::string& game_dir, RaceSettings settings) {
  auto archive = std::make_shared<Archive>();
  if (!archive->open(game_dir, "rcs")) return "cannot open the race archive";
  race.rcs = archive;
  if (settings.laps == 0) settings.laps = 2;
  std::string error = load_race(race, game_dir, settings, RaceEnv{});
  if (error.empty()) prepare_race(race);
  return error;
}

std::string traffic_car_model(std::int32_t i) { return fmt::format("trafficcar{}", i); }

SyntheticStage add_race_files(GameFolder& folder, const RaceFixtureOptions& options) {
  SyntheticStage stage = options.track == RaceTrack::Ring
                             ? add_ring_stage(folder, options.stage_number, options.ring)
                             : add_strip_stage(folder, options.stage_number, options.strip);
  // Every object of the stage gets kind 5, and the object file is written again under the stage
  // name with its letters' case flipped.
  if (options.solid_trees) {
    for (TrackObject& object : stage.stage.objects) object.kind = 5;
    folder.add_file(flip_case(stage.stage.file_name + ".omp"), omp_bytes(stage.stage.objects));
    // A quad 20 wide and 40 high in the z = 0 plane, its normals facing +z.
    std::vector<MeshVertexSpec> post{{-10, 0, 0}, {10, 0, 0}, {10, 40, 0}, {-10, 40, 0}};
    for (MeshVertexSpec& v : post) v.nz = 1.0f, v.ny = 0.0f;
    folder.add_rcs_entry("tree.msh", mesh_bytes(post, options.tree_faces));
  }
  add_race_setup(folder, options);
  return stage;
}

void add_race_setup(GameFolder& folder, const RaceFixtureOptions& options) {
  if (options.car_models) add_car_models(folder, options);

  CarCfgWriter cfg;
  for (std::int32_t i = 0; i < options.league_cars; ++i) {
    CarLine line;
    line.name = race_car_name(i);
    line.model_set = race_car_model(i);
    // Even cars use record 0 (light, 950 mass) and odd cars record 1 (heavy, 1200 mass with its
    // own top speeds), in the order passed to add_car_files.
    line.vdyns_index = i % 2;
    cfg.car("league0", line);
  }
  // Lines are index=name,1 per traffic car, e.g. "1=Traffic1,1"; the file is added only when there
  // is at least one traffic car.
  std::string traffic = fmt::format("[Traffic Track {}]\r\nCOUNT={}\r\n", options.stage_number, options.traffic_cars);
  for (std::int32_t i = 0; i < options.traffic_cars; ++i) {
    CarLine line;
    line.name = fmt::format("Traffic{}", i);
    line.model_set = traffic_car_model(i);
    cfg.car("traffic", line);
    traffic += fmt::format("{}={},1\r\n", i, line.name);
  }
  if (options.police_cars) {
    cfg.car("traffic", CarLine{.name = "COP0", .model_set = kCopModel});
    cfg.car("traffic", CarLine{.name = "Patrol", .model_set = kPatrolModel});
  }
  if (options.traffic_cars > 0)
    folder.add_text("traffic.ini", traffic + "MAX_TRAFFIC_RIGHT=2\r\nMAX_TRAFFIC_LEFT=2\r\n");
  VdynsRecord light;
  light.mass = 950.0f;
  VdynsRecord heavy;
  heavy.mass = 1200.0f;
  heavy.top_speed = {170.0f, 175.0f, 180.0f, 185.0f, 190.0f};
  add_car_files(folder, cfg, {light, heavy});

  // Two laps; UP, DOWN, LEFT and RIGHT get the Windows virtual-key codes of the arrow keys.
  folder.add_text("GAME.INI",
                  "[OPTIONS]\r\nNrlaps=2\r\n"
                  "[PLAYER]\r\nRESETWAITTIME=10\r\ncheckpoint_value=1000\r\n"
                  "[INPUT]\r\nUP=38\r\nDOWN=40\r\nLEFT=37\r\nRIGHT=39\r\n");
  // The stage number is the key in both racer sections: racer 1 gets IRRITATING,SKILLED and racer
  // 2 an empty first field and NOVICE.
  folder.add_text("Opponent.ini",
                  fmt::format("[OPTIONS]\r\nDifficulty=1\r\n"
                              "[Racer 1 Level 1]\r\n{0}=IRRITATING,SKILLED\r\n"
                              "[Racer 2 Level 1]\r\n{0}=,NOVICE\r\n",
                              options.stage_number));
  folder.add_text("intel.INI", "[GENERAL]\r\nCatchUpSpeed=70\r\nCatchUpFarChunk=40\r\n");
  folder.add_text("Behavior.ini",
                  fmt::format("[Default]\r\nFrontVisibilityRange=12\r\n[Track {} Behaviors]\r\nSupercop0=Default\r\n",
                              options.stage_number));
}

// The frame depends only on the traffic's current light phase.
std::int32_t traffic_light_frame(const Traffic& traffic) { return light_phase_frame(traffic.light_phase); }

}  // namespace torvane::test
