#pragma once
// One loaded stage: its [MAPS] line of "Vlugo.ini", road chunks, placed
// objects, AI waypoints, 3D anims and anim types.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/road.h"
#include "res/byte_cursor.h"
#include "res/files.h"

namespace torvane {

struct Ini;

struct StageAnimFrame {
  std::string mesh;     // mesh entry of the race archive
  std::string texture;  // texture name; empty when none was given
};

// A named 3D anim: its frames in file order (possibly none).
struct StageAnim {
  std::vector<StageAnimFrame> frames;
};

struct AnimTypeFrame {
  std::int32_t frame = 0;     // index into the object's anim frames
  std::int32_t duration = 1;  // milliseconds, at least 1
};

struct AnimType {
  std::vector<std::string> names;  // lower-cased object names, file order
  std::vector<AnimTypeFrame> frames;
};

// Anims by lower-cased name.
using StageAnimMap = std::map<std::string, StageAnim>;

// One placed object of the ".omp" file.
struct TrackObject {
  std::string name;
  std::int32_t chunk = 0;
  std::int32_t kind = 0;
  Point3 position;
  std::array<float, 3> angles{};  // degrees
  std::int32_t sound = 0;
};

// One AI waypoint of the ".dmp" file, its nine words as stored.
struct Waypoint {
  std::uint32_t word0 = 0;
  std::int32_t kind = 0;  // 10: stop line
  Point3 position;
  std::int32_t next = -1;  // outside 0 .. count - 1: none
  std::array<std::uint32_t, 3> words6_8{};
};

inline constexpr std::size_t kWaypointBytes = 36;
inline constexpr std::size_t kTrackObjectBytes = 68;

struct Stage {
  // The fifteen fields of the stage's [MAPS] line.
  bool flag = false;
  std::string file_name;
  std::array<std::string, 4> road_textures;
  std::string text6;
  std::string text7;
  std::string title;
  std::int32_t music = 0;
  std::int32_t value10 = 10000;
  std::int32_t tint_red = 128;
  std::int32_t tint_green = 128;
  std::int32_t tint_blue = 128;
  std::int32_t value14 = 0;

  std::vector<RoadChunk> road_chunks;
  std::vector<TrackObject> objects;
  std::vector<AnimType> anim_types;
  std::vector<Waypoint> waypoints;
  StageAnimMap anims;
  // The stage's own files the stage goes without although they are there,
  // for the player to be told: "cannot read {name}: {reason}" for its
  // ".ini", ".dmp" and ".omp" files that cannot be read (missing ones are
  // none of these).
  std::vector<std::string> unreadable_files;

  // Loads stage `stage` of league `league` from the game folder. Returns the
  // error text, empty on success.
  std::string load(const GameFiles& game, std::int32_t stage, std::int32_t league);
  // Stores the fifteen fields of the stage's [MAPS] line of "Vlugo.ini".
  // Returns the error text when the line has fewer, empty on success.
  std::string read_maps_line(const Ini& vlugo, std::int32_t stage);

  std::int32_t chunk_count() const { return static_cast<std::int32_t>(road_chunks.size()); }
  // The chunk index i wrapped onto the ring (0 without chunks).
  std::int32_t wrap_chunk(std::int64_t i) const;
  // Centre of chunk i (wrapped): the mean of the vertices of its slot-0
  // polygons, else its stored centre; the origin without chunks.
  Point3 chunk_centre(std::int64_t i) const;

  const StageAnim* find_anim(std::string_view name) const;
  const AnimType* anim_type_by_name(std::string_view name) const;
};

// The part after the last "/" or "\".
std::string file_name_of(std::string_view path);

// Adds the anims of one anim-list file below the game folder to `anims`; a
// missing file changes nothing.
void load_anim_list(const GameFiles& game, std::string_view file, StageAnimMap& anims);
// The same from a document already loaded.
void add_anim_list(const Ini& ini, StageAnimMap& anims);

// The anim types of an "anmtypes.ini" document.
std::vector<AnimType> read_anim_types(const Ini& ini);

// Adds the one-frame anims of a stage objects INI's [objects] entries whose
// names are not anims yet.
void add_object_anims(const Ini& ini, StageAnimMap& anims);

// The whole records of a ".dmp" and an ".omp" file.
std::vector<Waypoint> read_waypoints(Bytes bytes);
std::vector<TrackObject> read_track_objects(Bytes bytes);

}  // namespace torvane
