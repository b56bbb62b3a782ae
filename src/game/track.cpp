/*
 * Loads a stage from the game folder in a fixed order: the [MAPS] line of "Vlugo.ini" gives
 * file_name, which names the road, objects INI, ".dmp" and ".omp" files read after it. An
 * unreadable Vlugo.ini, a short [MAPS] line or failing road files fail the load; the other files
 * only leave their parts empty, with unreadable ones noted. Anims gather in one map by lower-cased
 * name: anim-list files replace entries of the same name, while object anims only fill names still
 * free. Both binary files go through read_records, which stops at the stated count or at the last
 * whole record.
 */
#include "game/track.h"

#include <fmt/core.h>

#include <algorithm>

#include "plix/inifile.h"
#include "res/text.h"

namespace torvane {

namespace {

// A count for a loop that adds an entry even for a missing key: no more
// entries than the document has lines.
std::int64_t bounded_count(const Ini& ini, std::int64_t count) {
  return std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(ini.lines.size()));
}

std::string value_of(const Ini& ini, std::string_view section, std::string_view key) {
  return ini.get_string(section, key, "");
}

}  // namespace

std::string file_name_of(std::string_view path) {
  std::size_t cut = path.find_last_of("/\\");
  // Without a separator the whole path is kept; a trailing separator gives an empty name.
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

void add_anim_list(const Ini& ini, StageAnimMap& anims) {
  std::int64_t count = ini.get_int("config", "count", 0);
  for (std::int64_t i : present_indices(ini, "config", "", count)) {
    std::string name = value_of(ini, "config", std::to_string(i));
    if (name.empty()) continue;
    StageAnim anim;
    // Bounded because every frame index adds a frame even when its key is absent.
    std::int64_t frames = bounded_count(ini, ini.get_int(name, "count", 0));
    for (std::int64_t j = 0; j < frames; ++j) {
      std::vector<std::string> pieces = split_list(value_of(ini, name, std::to_string(j)), ',');
      StageAnimFrame frame;
      frame.mesh = pieces[0];
      if (pieces.size() > 1) frame.texture = pieces[1];
      anim.frames.push_back(std::move(frame));
    }
    // A later list's anim replaces the whole anim of the same name, so in Stage::load the league
    // list wins over the stage list and both win over the general one.
    anims[to_ascii_lower(name)] = std::move(anim);
  }
}

void load_anim_list(const GameFiles& game, std::string_view file, StageAnimMap& anims) {
  Ini ini;
  if (ini.load_nocase(game, file)) add_anim_list(ini, anims);
}

std::vector<AnimType> read_anim_types(const Ini& ini) {
  std::vector<AnimType> types;
  // A type is added for every index even when its section is absent, so type i always sits at
  // index i.
  std::int64_t count = bounded_count(ini, ini.get_int("general", "NrAnims", 0));
  for (std::int64_t i = 0; i < count; ++i) {
    std::string section = fmt::format("type{}", i);
    AnimType type;
    for (auto& name : split_list(value_of(ini, section, "AnimNames"), ',')) type.names.push_back(to_ascii_lower(name));
    std::int64_t frames = ini.get_int(section, "NrFrames", 0);
    for (std::int64_t j : present_indices(ini, section, "Frame", frames)) {
      std::vector<std::string> pieces = split_list(value_of(ini, section, fmt::format("Frame{}", j)), ',');
      if (pieces.size() < 2) continue;
      AnimTypeFrame entry;
      entry.frame = parse_int(pieces[0]).value_or(0);
      std::optional<std::int32_t> duration = parse_int(pieces[1]);
      // Unparsable or non-positive durations become 1 ms and an unparsable frame becomes 0: "3,0"
      // gives frame 3 lasting 1.
      entry.duration = duration && *duration > 1 ? *duration : 1;
      type.frames.push_back(entry);
    }
    types.push_back(std::move(type));
  }
  return types;
}

void add_object_anims(const Ini& ini, StageAnimMap& anims) {
  std::int64_t count = ini.get_int("objects", "count", 0);
  for (std::int64_t i : present_indices(ini, "objects", "", count)) {
    std::vector<std::string> fields = split_list(value_of(ini, "objects", std::to_string(i)), ',');
    // Field 0 is the mesh path, field 1 the texture path and field 4 the name; directories are
    // stripped from both paths.
    if (fields.size() < 5) continue;
    std::string key = to_ascii_lower(fields[4]);
    // Names already present win, whether they come from anim lists or from an earlier object line.
    if (anims.contains(key)) continue;
    StageAnim anim;
    anim.frames.push_back(StageAnimFrame{file_name_of(fields[0]), file_name_of(fields[1])});
    anims.emplace(std::move(key), std::move(anim));
  }
}

namespace {

// The whole records of a file made of a count word and fixed-size records:
// record i is taken while i is below the count and the file holds it.
template <typename T, typename ReadOne>
std::vector<T> read_records(Bytes bytes, std::size_t record_bytes, ReadOne read_one) {
  std::vector<T> out;
  ByteCursor c(bytes);
  std::int64_t count = c.i32le();
  // A negative count reads nothing; a cut file keeps its whole records.
  for (std::int64_t i = 0; i < count && c.has(record_bytes); ++i) out.push_back(read_one(c));
  return out;
}

}  // namespace

std::vector<Waypoint> read_waypoints(Bytes bytes) {
  return read_records<Waypoint>(bytes, kWaypointBytes, [](ByteCursor& c) {
    Waypoint w;
    // Nine four-byte words fill the 36-byte record.
    w.word0 = c.u32le();
    w.kind = c.i32le();
    w.position = {c.f32le(), c.f32le(), c.f32le()};
    w.next = c.i32le();
    for (auto& word : w.words6_8) word = c.u32le();
    return w;
  });
}

std::vector<TrackObject> read_track_objects(Bytes bytes) {
  return read_records<TrackObject>(bytes, kTrackObjectBytes, [](ByteCursor& c) {
    TrackObject o;
    o.chunk = c.i32le();
    o.kind = c.i32le();
    o.position = {c.f32le(), c.f32le(), c.f32le()};
    for (auto& angle : o.angles) angle = c.f32le();
    // The name field is 32 bytes, used up to its first zero byte or in full; with the eight words
    // before it and the sound after, the record is 68 bytes.
    Bytes name = c.bytes(32);
    std::size_t length = 0;
    while (length < name.size() && name[length] != 0) ++length;
    o.name = latin1_to_string(name.first(length));
    o.sound = c.i32le();
    return o;
  });
}

std::string Stage::read_maps_line(const Ini& vlugo, std::int32_t stage) {
  std::vector<std::string> fields = split_list(value_of(vlugo, "MAPS", std::to_string(stage)), ',');
  // Nothing is stored when the line is short, so the stage keeps its previous fields.
  if (fields.size() < 15) return fmt::format("Vlugo.ini [MAPS] has no stage {}", stage);
  auto number = [&](std::size_t i) { return parse_int(fields[i]).value_or(0); };
  // Unparsable numbers read as 0, and the flag is set only by exactly 1.
  flag = number(0) == 1;
  file_name = fields[1];
  for (std::size_t i = 0; i < road_textures.size(); ++i) road_textures[i] = fields[2 + i];
  text6 = fields[6];
  text7 = fields[7];
  title = fields[8];
  music = number(9);
  value10 = number(10);
  tint_red = number(11);
  tint_green = number(12);
  tint_blue = number(13);
  value14 = number(14);
  return {};
}

std::string Stage::load(const GameFiles& game, std::int32_t stage, std::int32_t league) {
  Ini vlugo;
  if (const ReadResult read = vlugo.load_nocase(game, "Vlugo.ini"); !read) {
    return fmt::format("cannot read Vlugo.ini: {}", read.error);
  }
  std::string error = read_maps_line(vlugo, stage);
  if (!error.empty()) return error;

  error = load_road_files(game, file_name, road_chunks);
  if (!error.empty()) return error;

  anims.clear();
  std::string general = value_of(vlugo, "3D Anims", "general");
  // The general list defaults to gen_anim.ini when the key is empty or missing.
  load_anim_list(game, general.empty() ? "gen_anim.ini" : general, anims);
  for (const std::string& key : {std::to_string(stage), fmt::format("league{}", league)}) {
    std::string list = value_of(vlugo, "3D Anims", key);
    if (!list.empty()) load_anim_list(game, list, anims);
  }

  unreadable_files.clear();
  const auto unread = [this](const std::string& name, const std::string& error) {
    if (std::string message = unread_message(name, error); !message.empty()) {
      unreadable_files.push_back(std::move(message));
    }
  };
  Ini objects_ini;
  const ReadResult objects_read = objects_ini.load_nocase(game, file_name + ".ini");
  // Object anims come after all anim lists, so they never replace a listed anim.
  if (objects_read) add_object_anims(objects_ini, anims);
  unread(file_name + ".ini", objects_read.error);

  Ini anmtypes;
  anim_types.clear();
  // Cleared first so a failed read leaves no types from an earlier stage; the same holds for
  // waypoints and objects below.
  if (anmtypes.load_nocase(game, "anmtypes.ini")) anim_types = read_anim_types(anmtypes);

  waypoints.clear();
  const FileRead dmp = read_file_nocase(game, file_name + ".dmp", kMaxStageFileBytes);
  if (dmp) waypoints = read_waypoints(dmp.bytes);
  unread(file_name + ".dmp", dmp.error);
  objects.clear();
  const FileRead omp = read_file_nocase(game, file_name + ".omp", kMaxStageFileBytes);
  if (omp) objects = read_track_objects(omp.bytes);
  unread(file_name + ".omp", omp.error);
  return {};
}

std::int32_t Stage::wrap_chunk(std::int64_t i) const { return wrap_chunk_index(i, chunk_count()); }

Point3 Stage::chunk_centre(std::int64_t i) const {
  if (road_chunks.empty()) return {};
  const RoadChunk& chunk = road_chunks[static_cast<std::size_t>(wrap_chunk(i))];
  const auto& polygons = chunk.polygons[0];
  if (polygons.empty()) return chunk.centre;
  double x = 0.0, y = 0.0, z = 0.0;
  for (const auto& poly : polygons) {
    for (const auto& v : poly.vertices) {
      x += v.x;
      y += v.y;
      z += v.z;
    }
  }
  // The divisor counts four vertices per polygon.
  double n = static_cast<double>(polygons.size() * 4);
  return {static_cast<float>(x / n), static_cast<float>(y / n), static_cast<float>(z / n)};
}

const StageAnim* Stage::find_anim(std::string_view name) const {
  auto it = anims.find(to_ascii_lower(name));
  return it == anims.end() ? nullptr : &it->second;
}

const AnimType* Stage::anim_type_by_name(std::string_view name) const {
  std::string key = to_ascii_lower(name);
  // The first type in file order that names the object wins.
  for (const auto& type : anim_types) {
    for (const auto& n : type.names) {
      if (n == key) return &type;
    }
  }
  return nullptr;
}

}  // namespace torvane
