/*
 * Serialises synthetic stages into the binary and INI files the game loads and adds them to a test
 * game folder. Road chunks become an .rmp (polygons) and a .pmp (centres, types, lists), waypoints
 * a .dmp and objects an .omp, each a count followed by fixed-layout records, and the stage is
 * entered under MAPS in kVlugoIniFile. add_strip_stage and add_ring_stage build the geometry,
 * waypoints and a few trees, then write the anim files and the stage files.
 */
#include "support/stage_writer.h"

#include <fmt/core.h>

#include <cctype>
#include <cmath>
#include <numbers>

#include "support/bytes.h"

namespace torvane::test {

std::vector<std::uint8_t> rmp_bytes(const std::vector<RoadChunk>& chunks, std::int32_t version) {
  ByteWriter w;
  w.i32(version);
  // A negative version adds one zero word after it; only version -1 also stores a colour per
  // vertex, so other negative versions carry the word but no colours.
  if (version < 0) w.u32(0);
  w.i32(static_cast<std::int32_t>(chunks.size()));
  for (const auto& chunk : chunks) {
    for (const auto& slot : chunk.polygons) {
      // Each slot is written as its polygon count then its polygons, an empty slot as a plain 0.
      w.i32(static_cast<std::int32_t>(slot.size()));
      for (const auto& poly : slot) {
        for (const auto& v : poly.vertices) {
          w.f32(v.x).f32(v.y).f32(v.z).f32(v.u).f32(v.v);
          if (version == -1) w.u32(v.colour);
        }
        // No vertex or corner count is written: each polygon is just its vertices followed by its
        // corners.
        for (auto corner : poly.corners) w.u32(corner);
      }
    }
  }
  return w.bytes();
}

std::vector<std::uint8_t> pmp_bytes(const std::vector<RoadChunk>& chunks) {
  ByteWriter w;
  w.i32(static_cast<std::int32_t>(chunks.size()));
  for (const auto& chunk : chunks) {
    // strip_road and ring_road mark their start (and strip's finish) chunk through type1.
    w.f32(chunk.centre.x).f32(chunk.centre.y).f32(chunk.centre.z).i32(chunk.type1).i32(chunk.type2);
    for (const auto& list : chunk.lists) {
      w.i32(static_cast<std::int32_t>(list.size()));
      for (auto value : list) w.i32(value);
    }
  }
  return w.bytes();
}

std::vector<std::uint8_t> dmp_bytes(const std::vector<Waypoint>& waypoints) {
  ByteWriter w;
  w.i32(static_cast<std::int32_t>(waypoints.size()));
  for (const auto& p : waypoints) {
    w.u32(p.word0).i32(p.kind).f32(p.position.x).f32(p.position.y).f32(p.position.z).i32(p.next);
    for (auto word : p.words6_8) w.u32(word);
  }
  return w.bytes();
}

std::vector<std::uint8_t> omp_bytes(const std::vector<TrackObject>& objects) {
  ByteWriter w;
  w.i32(static_cast<std::int32_t>(objects.size()));
  for (const auto& o : objects) {
    w.i32(o.chunk).i32(o.kind).f32(o.position.x).f32(o.position.y).f32(o.position.z);
    for (float angle : o.angles) w.f32(angle);
    w.fixed(o.name, 32).i32(o.sound);
  }
  return w.bytes();
}

std::string maps_value(const Stage& s) {
  // Fifteen comma-separated fields in this fixed order, the flag as 1 or 0; for strip stage 3,
  // fields two to six read "Strip03,Road,Wall,Grass,Kerb".
  return fmt::format("{},{},{},{},{},{},{},{},{},{},{},{},{},{},{}", s.flag ? 1 : 0, s.file_name, s.road_textures[0],
                     s.road_textures[1], s.road_textures[2], s.road_textures[3], s.text6, s.text7, s.title, s.music,
                     s.value10, s.tint_red, s.tint_green, s.tint_blue, s.value14);
}

std::string anim_list_text(const std::vector<std::pair<std::string, StageAnim>>& anims) {
  // Lines end in CRLF; [config] lists the anim names by index, then one section per name lists its
  // frames as "j=mesh, texture".
  std::string text = fmt::format("[config]\r\ncount={}\r\n", anims.size());
  for (std::size_t i = 0; i < anims.size(); ++i) text += fmt::format("{}={}\r\n", i, anims[i].first);
  for (const auto& [name, anim] : anims) {
    text += fmt::format("[{}]\r\ncount={}\r\n", name, anim.frames.size());
    for (std::size_t j = 0; j < anim.frames.size(); ++j) {
      text += fmt::format("{}={}, {}\r\n", j, anim.frames[j].mesh, anim.frames[j].texture);
    }
  }
  return text;
}

std::string anmtypes_text(const std::vector<AnimType>& types) {
  std::string text = fmt::format("[general]\r\nNrAnims={}\r\n", types.size());
  for (std::size_t i = 0; i < types.size(); ++i) {
    std::string names;
    // Names are joined with ", ", so {"a", "b"} gives "a, b".
    for (const auto& name : types[i].names) names += (names.empty() ? "" : ", ") + name;
    text += fmt::format("[type{}]\r\nAnimNames={}\r\nNrFrames={}\r\n", i, names, types[i].frames.size());
    for (std::size_t j = 0; j < types[i].frames.size(); ++j) {
      text += fmt::format("Frame{}={},{}\r\n", j, types[i].frames[j].frame, types[i].frames[j].duration);
    }
  }
  return text;
}

// Swaps the case of ASCII letters and leaves other bytes alone: "Strip03.rmp" becomes
// "sTRIP03.RMP". add_stage_files applies it to every file name, so the folder's names differ in
// case from the stage's file_name.
std::string flip_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    auto u = static_cast<unsigned char>(c);
    if (std::isupper(u)) {
      c = static_cast<char>(std::tolower(u));
    } else if (std::islower(u)) {
      c = static_cast<char>(std::toupper(u));
    }
  }
  return out;
}

void add_stage_files(GameFolder& folder, std::int32_t number, const Stage& stage) {
  folder.set_ini_value(kVlugoIniFile, "MAPS", std::to_string(number), maps_value(stage));
  folder.add_file(flip_case(stage.file_name + ".rmp"), rmp_bytes(stage.road_chunks));
  folder.add_file(flip_case(stage.file_name + ".pmp"), pmp_bytes(stage.road_chunks));
  folder.add_file(flip_case(stage.file_name + ".dmp"), dmp_bytes(stage.waypoints));
  folder.add_file(flip_case(stage.file_name + ".omp"), omp_bytes(stage.objects));
}

namespace {

// The anims both synthetic stages use: "Tree" from the general anim list and
// "Rock" from the stage's objects INI.
void add_synthetic_anims(GameFolder& folder, Stage& stage) {
  StageAnim tree{{{"tree.msh", "tree.tga"}}};
  folder.add_text(kGeneralAnimFile, anim_list_text({{"Tree", tree}}));
  folder.add_text(flip_case(stage.file_name + ".ini"),
                  "[objects]\r\ncount=1\r\n0=models\\Rock.msh, textures/Rock.tga, 0, 0, Rock\r\n");
  // stage.anims is keyed in lower case, while the folder's files name them "Tree" and "Rock".
  stage.anims["tree"] = tree;
  stage.anims["rock"] = StageAnim{{{"Rock.msh", "Rock.tga"}}};
}

// Only these fields are set here; geometry, waypoints and objects are filled in by add_strip_stage
// and add_ring_stage.
Stage synthetic_stage(std::string file_name, std::string title) {
  Stage stage;
  stage.file_name = std::move(file_name);
  stage.road_textures = {"Road", "Wall", "Grass", "Kerb"};
  stage.title = std::move(title);
  stage.music = 1;
  return stage;
}

TrackObject tree(std::int32_t chunk, Point3 position, float turn) {
  TrackObject o;
  o.name = "Tree";
  o.chunk = chunk;
  o.position = position;
  o.angles = {0.0f, turn, 0.0f};
  return o;
}

}  // namespace

SyntheticStage add_strip_stage(GameFolder& folder, std::int32_t number, const StripOptions& options) {
  // The number is padded to two digits, so number 3 gives "Strip03".
  SyntheticStage out{number, synthetic_stage(fmt::format("Strip{:02}", number), "Test Strip")};
  Stage& stage = out.stage;
  stage.road_chunks = strip_road(options);
  stage.waypoints = chunk_waypoints(stage.road_chunks, false);
  // A tree every ten chunks from chunk 5, 40 units outside the left edge at the chunk's z, each
  // turned 30 more per chunk index; with the default 40 chunks that is chunks 5, 15, 25 and 35.
  for (std::int32_t i = 5; i < options.chunks; i += 10) {
    Point3 at = stage.road_chunks[static_cast<std::size_t>(i)].centre;
    stage.objects.push_back(tree(i, {-options.width / 2.0f - 40.0f, 0.0f, at.z}, 30.0f * static_cast<float>(i)));
  }
  add_synthetic_anims(folder, stage);
  add_stage_files(folder, number, stage);
  return out;
}

SyntheticStage add_ring_stage(GameFolder& folder, std::int32_t number, const RingOptions& options) {
  SyntheticStage out{number, synthetic_stage(fmt::format("Ring{:02}", number), "Test Ring")};
  Stage& stage = out.stage;
  stage.road_chunks = ring_road(options);
  // Closed, so the last chunk's waypoint points back at chunk 0.
  stage.waypoints = chunk_waypoints(stage.road_chunks, true);
  // Trees stand 40 units beyond the outer edge at the middle angle (i + 0.5) of every eighth chunk
  // from chunk 4; with the default 48 chunks that is chunks 4, 12, 20, 28, 36 and 44.
  float r = options.radius + options.width / 2.0f + 40.0f;
  for (std::int32_t i = 4; i < options.chunks; i += 8) {
    double a = 2.0 * std::numbers::pi * (i + 0.5) / options.chunks;
    Point3 at{static_cast<float>(r * std::sin(a)), 0.0f, static_cast<float>(r * std::cos(a))};
    stage.objects.push_back(tree(i, at, 15.0f * static_cast<float>(i)));
  }
  add_synthetic_anims(folder, stage);
  add_stage_files(folder, number, stage);
  return out;
}

}  // namespace torvane::test
