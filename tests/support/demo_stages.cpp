#include "support/demo_stages.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/maths.h"
#include "support/path_writer.h"
#include "support/race_fixture.h"
#include "support/stage_writer.h"

namespace torvane::test {

namespace {

constexpr std::int32_t kOldTownStage = 1;
constexpr std::int32_t kChaseStage = 2;
constexpr float kRoadWidth = 140.0f;
constexpr float kWallHeight = 12.0f;  // as the ring's: low enough to see beyond

// A stage on a centre line: its road, one waypoint per chunk, and the
// placed objects added along it.
struct LineStage {
  CentreLine line;
  Stage stage;

  std::int32_t chunks() const { return static_cast<std::int32_t>(stage.road_chunks.size()); }

  // The point `out` units to the right of the centre line at chunk
  // position c (chunks, fractional), `y` high.
  Point3 at(float c, float out, float y = 0.0f) const {
    const auto n = static_cast<std::int32_t>(line.points.size()) - 1;
    const auto i = std::clamp(static_cast<std::int32_t>(std::floor(c)), 0, n - 1);
    const float f = c - static_cast<float>(i);
    const Point3& a = line.points[static_cast<std::size_t>(i)];
    const Point3& b = line.points[static_cast<std::size_t>(i) + 1];
    const float h = heading(c);
    return {a.x + (b.x - a.x) * f + out * std::cos(h), y, a.z + (b.z - a.z) * f - out * std::sin(h)};
  }
  float heading(float c) const {
    const auto n = static_cast<std::int32_t>(line.points.size()) - 1;
    const auto i = static_cast<std::size_t>(std::clamp(static_cast<std::int32_t>(std::floor(c)), 0, n - 1));
    return (line.headings[i] + line.headings[i + 1]) / 2.0f;
  }

  // An object in the middle of chunk `chunk`, `out` to the right, turned
  // with the road.
  void place(std::string name, std::int32_t kind, std::int32_t chunk, float out, float y = 0.0f) {
    TrackObject o;
    o.name = std::move(name);
    o.kind = kind;
    o.chunk = chunk;
    const float c = static_cast<float>(chunk) + 0.5f;
    o.position = at(c, out, y);
    o.angles = {0.0f, heading(c) * kRadiansToDegrees, 0.0f};
    stage.objects.push_back(o);
  }

  // Trees and rocks beside the road, alternating sides.
  void scenery(std::int32_t from, std::int32_t step) {
    for (std::int32_t c = from; c < chunks(); c += step) {
      const bool right = (c / step) % 2 == 0;
      place("Tree", 0, c, right ? 130.0f : -130.0f);
      if (c + step / 2 < chunks()) place("Rock", 0, c + step / 2, right ? -120.0f : 120.0f);
    }
  }

  // A path `out` to the right of chunk positions from .. to, `y` high,
  // with a point every chunk; the player entering chunks start .. end
  // starts it.
  TrackPath path(std::int32_t kind, float from, float to, float out, float y, std::int32_t start, std::int32_t end,
                 float seconds) const {
    TrackPath p;
    p.kind = kind;
    p.start_chunk = start;
    p.end_chunk = end;
    p.duration = seconds;
    const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(to - from))));
    for (int k = 0; k <= steps; ++k) p.points.push_back(at(from + (to - from) * static_cast<float>(k) / steps, out, y));
    return p;
  }
};

LineStage line_stage(CentreLine line, std::string file_name, std::string title, bool closed) {
  LineStage s;
  s.line = std::move(line);
  s.stage.file_name = std::move(file_name);
  s.stage.title = std::move(title);
  s.stage.road_textures = {"Road", "Wall", "Grass", "Kerb"};
  s.stage.music = 1;
  s.stage.road_chunks = road_along(s.line, kRoadWidth, kWallHeight, !closed);
  s.stage.waypoints = chunk_waypoints(s.stage.road_chunks, closed);
  return s;
}

void mark(Stage& stage, std::int32_t chunk, std::int32_t type) {
  stage.road_chunks[static_cast<std::size_t>(chunk)].type1 = type;
}

// Stage 1: a sprint through the old town. The grid stands on the first
// straight; the road bends left, right, left and right again and ends
// behind the finish line.
LineStage old_town() {
  CentreLine line;
  line.straight(700)
      .arc(-45, 240)
      .straight(150)
      .arc(90, 200)
      .straight(150)
      .arc(-90, 200)
      .straight(150)
      .arc(45, 240)
      .straight(400);
  LineStage s = line_stage(std::move(line), "Town01", "Old Town", false);
  const std::int32_t n = s.chunks();
  mark(s.stage, 7, kStartChunkType);
  mark(s.stage, n - 3, kFinishChunkType);
  s.scenery(2, 6);
  s.place("pw_5pts", 25, 10, 0.0f, 8.0f);
  s.place("pw_turbb", 25, n - 10, 0.0f, 8.0f);
  for (std::int32_t c : {14, 15}) {
    s.place("pion", 2, c, 50.0f);
    s.place("pion", 2, c, -50.0f);
  }
  s.place("vlag", 12, 7, 110.0f);
  s.place("vlag", 12, n - 3, -110.0f);
  return s;
}

// Stage 2: a long loop for the chase, round to the right, with a chicane
// on its far side: right, left and right again. A police car waits beside
// the road and another joins from the side.
LineStage chase_loop() {
  constexpr float r = 150.0f, chicane_r = 150.0f, chicane_straight = 60.0f, a = 100.0f, side = 350.0f;
  // The chicane ends where it began, as far on as its bends and straights
  // reach: so the near side is as long as the far side with it.
  const float chicane = (4.0f * chicane_r + 2.0f * chicane_straight) * std::sqrt(0.5f);
  CentreLine line;
  line.straight(a + chicane + a)
      .arc(90, r)
      .straight(side)
      .arc(90, r)
      .straight(a)
      .arc(45, chicane_r)
      .straight(chicane_straight)
      .arc(-90, chicane_r)
      .straight(chicane_straight)
      .arc(45, chicane_r)
      .straight(a)
      .arc(90, r)
      .straight(side)
      .arc(90, r)
      .close();
  LineStage s = line_stage(std::move(line), "Chase02", "The Chase", true);
  mark(s.stage, 6, kStartChunkType);
  s.scenery(1, 5);
  s.place("pw_1pts", 25, 9, 0.0f, 8.0f);
  s.place("pw_repb", 25, 26, 0.0f, 8.0f);
  for (std::int32_t c : {20, 21}) {
    s.place("pion", 2, c, 50.0f);
    s.place("pion", 2, c, -50.0f);
  }
  s.place(kPatrolModel, 9, 16, -45.0f);
  // Checkpoints on the way round.
  s.stage.road_chunks[14].type2 = 45;
  s.stage.road_chunks[30].type2 = 45;
  return s;
}

DemoStage write_stage(GameFolder& folder, std::int32_t number, LineStage& s, const std::vector<TrackPath>& paths) {
  Stage& stage = s.stage;
  folder.add_text(flip_case(stage.file_name + ".ini"),
                  "[objects]\r\ncount=1\r\n0=models\\Rock.msh, textures/Rock.tga, 0, 0, Rock\r\n");
  folder.add_file(flip_case(stage.file_name + ".pth"), pth_bytes(paths));
  add_stage_files(folder, number, stage);
  // The demo race's anims (sky, power-ups, cones, dashboard, police
  // beacons ...) serve every stage.
  folder.set_ini_value(kVlugoIniFile, "3D Anims", std::to_string(number), "DemoRace.ini");
  folder.set_ini_value(kVlugoIniFile, "wait_hi", std::to_string(number), "loading.tga");

  DemoStage out;
  out.synthetic = {number, stage};
  out.chunks = s.chunks();
  for (const RoadChunk& chunk : stage.road_chunks)
    for (const auto& slot : chunk.polygons) out.quads += static_cast<std::int32_t>(slot.size());
  count_demo_objects(out);
  return out;
}

}  // namespace

std::vector<DemoStage> add_demo_stages(GameFolder& folder) {
  std::vector<DemoStage> out;

  LineStage town = old_town();
  const std::int32_t town_chunks = town.chunks();
  // A helicopter follows the road over the bends.
  out.push_back(write_stage(folder, kOldTownStage, town,
                            {town.path(5, 9.0f, static_cast<float>(town_chunks - 6), 0.0f, 170.0f, 7, 8, 12.0f)}));

  LineStage chase = chase_loop();
  // A train beside the first straight, outside the loop, and a police car
  // that joins the road ahead of the player and chases.
  out.push_back(write_stage(folder, kChaseStage, chase,
                            {chase.path(4, 0.0f, 8.0f, -320.0f, 0.0f, 2, 3, 7.0f),
                             chase.path(15, 27.0f, 30.0f, 30.0f, 0.0f, 24, 25, 2.5f)}));
  folder.set_ini_value("cops.ini", fmt::format("Track {} Tactics", kChaseStage), "default", "0,1,2");
  return out;
}

void set_demo_tables(GameFolder& folder, const std::string& menu_dir) {
  // Track k runs on stage k (its INDEXINGAME).
  const std::string file = menu_dir + "/static.ini";
  folder.set_ini_value(file, "GENERAL", "TRACKCOUNT", "3");
  folder.set_ini_value(file, "QUICKRACE", "TRACKIX", "0,1,2");
  folder.set_ini_value(file, "TOURRACE", "TRACKIX", "0,1,2");
  // On the easy level every finisher on the ring qualifies.
  folder.set_ini_value(file, "TRACK0", "QUALIFYPOSITION", "4,2,1");
}

}  // namespace torvane::test
