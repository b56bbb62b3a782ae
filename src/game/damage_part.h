#pragma once
// The breakable parts of a car's damage level.

#include <array>
#include <cstdint>
#include <string>

#include "engine/maths.h"
#include "engine/mesh.h"

namespace torvane {

// One breakable part of a damage level, as "damage.ini" gives it.
struct DamagePartDef {
  std::string anim;  // stage anim whose first frame is the part
  Point3 intact_pos;
  Point3 hit_pos;
  std::array<float, 3> hit_angles{};  // degrees
  std::int32_t hit_damage = 0;  // 0 or less: not a part; 1101 or more: never hit
  std::int32_t off_damage = 0;
  bool no_debris = false;
};

// A part of the car's active damage level.
struct DamagePart {
  DamagePartDef def;
  SharedMesh mesh;
  std::uint32_t texture = 0;
  std::int32_t state = 0;  // 0 intact, 1 hit (hanging), 2 came off
  float hit_time = 0.0f;   // race time of the hit
};

// A part that came off and lies on the road.
struct FallingPart {
  DamagePartDef def;
  SharedMesh mesh;
  std::uint32_t texture = 0;
  Point3 position;
  float heading = 0.0f;
};

}  // namespace torvane
