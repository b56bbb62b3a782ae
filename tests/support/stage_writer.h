#pragma once
// Writers for every file of a stage, and the two synthetic stages that race
// tests drive on, written into a GameFolder with file names whose case
// differs from the names "Vlugo.ini" gives.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/track.h"
#include "support/game_folder.h"
#include "support/stage_geometry.h"

namespace torvane::test {

// Spelling of "Vlugo.ini" on disk; every writer of its sections uses it.
inline constexpr const char* kVlugoIniFile = "VLUGO.INI";
// Spelling of the general anim list on disk (Vlugo.ini names none, so the
// loader looks for "gen_anim.ini").
inline constexpr const char* kGeneralAnimFile = "GEN_ANIM.INI";

// ".rmp": version -1 writes colours; other negative versions an extra word
// and no colours; 0 or more no extra word and no colours.
std::vector<std::uint8_t> rmp_bytes(const std::vector<RoadChunk>& chunks, std::int32_t version = -1);
std::vector<std::uint8_t> pmp_bytes(const std::vector<RoadChunk>& chunks);
std::vector<std::uint8_t> dmp_bytes(const std::vector<Waypoint>& waypoints);
std::vector<std::uint8_t> omp_bytes(const std::vector<TrackObject>& objects);

// The [MAPS] value of a stage: its fifteen fields.
std::string maps_value(const Stage& stage);
// An anim-list INI file holding these anims in order.
std::string anim_list_text(const std::vector<std::pair<std::string, StageAnim>>& anims);
// An "anmtypes.ini" file.
std::string anmtypes_text(const std::vector<AnimType>& types);

// Every letter's case flipped ("Ring01.rmp" -> "rING01.RMP").
std::string flip_case(std::string_view text);

// Writes a stage's road, waypoint and object files (names in flipped case)
// and its [MAPS] line; `stage` supplies the [MAPS] fields and contents.
void add_stage_files(GameFolder& folder, std::int32_t number, const Stage& stage);

// What a synthetic stage wrote: its number and the contents a load must
// give back (anims excluded).
struct SyntheticStage {
  std::int32_t number = 0;
  Stage stage;
};

// A straight strip (40 chunks, start chunk 4, finish chunk 34, one waypoint
// per chunk, a few placed objects) as stage `number`.
SyntheticStage add_strip_stage(GameFolder& folder, std::int32_t number = 0, const StripOptions& options = {});
// A closed ring (48 chunks, start chunk 2, waypoints at chunk centres
// forming a loop, a few placed objects) as stage `number`.
SyntheticStage add_ring_stage(GameFolder& folder, std::int32_t number = 1, const RingOptions& options = {});

}  // namespace torvane::test
