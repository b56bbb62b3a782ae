#pragma once
// Contacts and damage in a race: the damage table of "damage.ini", the
// damage rule shared by walls, cars and loose objects, the pushes and
// impulses between cars, the contact sounds and the race's side of the
// loose objects.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mesh.h"
#include "engine/collision.h"
#include "engine/texture.h"
#include "game/car.h"
#include "game/damage_part.h"
#include "game/loose_objects.h"
#include "race/race_service.h"

namespace torvane {

struct Ini;
struct Stage;

// What a car model gets from "damage.ini".
struct DamageModel {
  std::vector<std::string> level_names;  // lower-cased groups, level 0 first
  std::array<float, 4> thresholds{70000.0f, 90000.0f, 50000.0f, 90000.0f};
  std::array<std::int32_t, 2> draw_limits{1101, 1101};
  bool flag = true;
};

struct DamageTable {
  std::int32_t damage_min = 25;
  std::int32_t damage_max = 45;
  std::map<std::string, DamageModel> models;                   // by lower-cased model key
  std::map<std::string, std::vector<DamagePartDef>> part_defs;  // by lower-cased group
};

// The table from "damage.ini"; an empty document gives the defaults.
DamageTable read_damage_table(const Ini& ini);

// The car's model (its configuration's damage model key) or the defaults.
void apply_damage_model(CarState& car, const DamageTable& table);

// The player's starting damage from QX_DAMAGE (its number, clamped to
// 0..1098) when it holds any text.
std::optional<float> starting_damage(const std::optional<std::string>& value);

// A car's soft and hard contact energy.
std::array<float, 2> contact_thresholds(const CarState& car);

// What the damage rule needs of the race.
struct DamageRules {
  std::int32_t damage_min = 25;
  std::int32_t damage_max = 45;
  float now = 0.0f;                  // race clock
  float step = 0.01f;                // length of the simulation step
  float invincibility_time = 0.0f;  // the player takes no damage while above 0
};

struct DamageOutcome {
  bool damaged = false;
  bool sparks = false;  // the energy reached a third of the soft threshold
  float since = 0.0f;   // seconds since the car's previous contact
};

// The damage rule for a contact of energy `energy`; traffic cars are never
// damaged (nor is their contact time kept).
DamageOutcome apply_damage_rule(CarState& car, float energy, const DamageRules& rules);

// The contact sample for a hit of strength `strength`, none when it is too
// weak. `random` is the contact sounds' own state.
std::optional<std::string> car_hit_sound(float soft, float hard, float strength, bool scrape, float since,
                                         std::uint32_t& random);
// The contact sounds' state of the whole run of the program (starts at 1).
std::uint32_t& contact_sound_random();

// The damage rule with its effects at the contact point: sparks once when
// the energy reaches a third of the soft threshold (four times when the car
// was damaged) and debris when it was damaged.
DamageOutcome damage_at(CarState& car, float energy, const Point3& point, const DamageRules& rules,
                        RaceService& service);

// Wall damage of a car after its dynamics step, and the player's hit sound.
void wall_contact(CarState& car, const DamageRules& rules, const std::array<float, 2>& player_thresholds,
                  RaceService& service);

// Car-to-car contacts of every pair (pushes, impulses, damage, sounds,
// radio).
void car_contacts(std::vector<CarState>& cars, const DamageRules& rules,
                  const std::array<float, 2>& player_thresholds, RaceService& service);

// Car-to-object contacts of every car that is not parked (hit sounds,
// bursts of particles, damage).
void object_contacts(std::vector<CarState>& cars, LooseObjects& objects, const Stage& stage,
                     const DamageRules& rules, const std::array<float, 2>& player_thresholds, RaceService& service);

// After the objects' step: objects far from the player go back to where
// they were placed, and poles that fell over sound.
void reset_and_ground_hits(LooseObjects& objects, const Stage& stage, const CarState& player,
                           std::int32_t chunk_count, RaceService& service);

// Where the parts of a damage level come from.
struct PartSources {
  const DamageTable* table = nullptr;
  const Stage* stage = nullptr;
  MeshCache* meshes = nullptr;
  TextureCache* textures = nullptr;
};

// Makes `level` the car's damage level and builds its parts from the
// level's group (each part's mesh and texture: the first frame of its anim).
void select_damage_level(CarState& car, std::int32_t level, const PartSources& sources);

// Damage level 0 for every car whose model set has a body for it (six
// entries or more).
void select_first_damage_levels(std::vector<CarState>& cars, const PartSources& sources);

// What the parts' update needs of the race.
struct DamagePartsFrame {
  float now = 0.0f;                 // race clock
  std::uint32_t* random = nullptr;  // the race's own state
  const CollisionWorld* world = nullptr;
  PartSources sources;
};

// Once per frame for a car with parts: parts are hit, come off (leaving a
// falling part unless they leave no debris) and, once all are off, the
// next level follows.
void update_damage_parts(CarState& car, const DamagePartsFrame& frame, std::vector<FallingPart>& falling,
                         RaceService& service);

}  // namespace torvane
