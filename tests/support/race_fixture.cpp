#include "support/race_fixture.h"

#include <fmt/core.h>

#include "support/car_writer.h"
#include "support/media_writers.h"

namespace torvane::test {

std::string race_car_name(std::int32_t i) { return fmt::format("Racer{}", i); }
std::string race_car_model(std::int32_t i) { return fmt::format("racer_model{}", i); }

SyntheticStage add_race_files(GameFolder& folder, const RaceFixtureOptions& options) {
  SyntheticStage stage = options.track == RaceTrack::Ring
                             ? add_ring_stage(folder, options.stage_number, options.ring)
                             : add_strip_stage(folder, options.stage_number, options.strip);
  if (options.solid_trees) {
    for (TrackObject& object : stage.stage.objects) object.kind = 5;
    folder.add_file(flip_case(stage.stage.file_name + ".omp"), omp_bytes(stage.stage.objects));
    std::vector<MeshVertexSpec> post{{-10, 0, 0}, {10, 0, 0}, {10, 40, 0}, {-10, 40, 0}};
    for (MeshVertexSpec& v : post) v.nz = 1.0f, v.ny = 0.0f;
    folder.add_rcs_entry("tree.msh", mesh_bytes(post, {0, 1, 2, 0, 2, 3}));
  }

  CarCfgWriter cfg;
  for (std::int32_t i = 0; i < options.league_cars; ++i) {
    CarLine line;
    line.name = race_car_name(i);
    line.model_set = race_car_model(i);
    line.vdyns_index = i % 2;
    cfg.car("league0", line);
  }
  std::string traffic = fmt::format("[Traffic Track {}]\r\nCOUNT={}\r\n", options.stage_number, options.traffic_cars);
  for (std::int32_t i = 0; i < options.traffic_cars; ++i) {
    CarLine line;
    line.name = fmt::format("Traffic{}", i);
    line.model_set = fmt::format("trafficcar{}", i);
    cfg.car("traffic", line);
    traffic += fmt::format("{}={},1\r\n", i, line.name);
  }
  if (options.traffic_cars > 0)
    folder.add_text("traffic.ini", traffic + "MAX_TRAFFIC_RIGHT=2\r\nMAX_TRAFFIC_LEFT=2\r\n");
  VdynsRecord light;
  light.mass = 950.0f;
  VdynsRecord heavy;
  heavy.mass = 1200.0f;
  heavy.top_speed = {170.0f, 175.0f, 180.0f, 185.0f, 190.0f};
  add_car_files(folder, cfg, {light, heavy});

  folder.add_text("GAME.INI",
                  "[OPTIONS]\r\nNrlaps=2\r\n"
                  "[PLAYER]\r\nRESETWAITTIME=10\r\ncheckpoint_value=1000\r\n"
                  "[INPUT]\r\nUP=38\r\nDOWN=40\r\nLEFT=37\r\nRIGHT=39\r\n");
  folder.add_text("Opponent.ini",
                  fmt::format("[OPTIONS]\r\nDifficulty=1\r\n"
                              "[Racer 1 Level 1]\r\n{0}=IRRITATING,SKILLED\r\n"
                              "[Racer 2 Level 1]\r\n{0}=,NOVICE\r\n",
                              options.stage_number));
  folder.add_text("intel.INI", "[GENERAL]\r\nCatchUpSpeed=70\r\nCatchUpFarChunk=40\r\n");
  folder.add_text("Behavior.ini",
                  fmt::format("[Default]\r\nFrontVisibilityRange=12\r\n[Track {} Behaviors]\r\nSupercop0=Default\r\n",
                              options.stage_number));
  return stage;
}

}  // namespace torvane::test
