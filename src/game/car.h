#pragma once
// A vehicle of a race: its configuration from "CAR_CFG.INI" and "VDYNS.DAT",
// its motion state, lap counting, AI and the race's bookkeeping.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/road.h"
#include "game/ai_driver.h"
#include "game/damage_part.h"
#include "game/model_set.h"
#include "game/race_rules.h"
#include "res/byte_cursor.h"
#include "res/files.h"

namespace torvane {

struct Ini;
struct CollisionWorld;
struct Stage;

// Size of one car's record in "VDYNS.DAT".
inline constexpr std::uint64_t kVdynsRecordSize = 616;

struct CarConfig {
  std::string name;          // car line field 0
  std::string model_set;     // field 1: the stage anim with the car's meshes
  std::string text2;         // field 2, kept
  std::string engine_sound;  // field 3
  std::string damage_model;  // field 8: key in damage.ini [Damage Models]
  std::array<float, 6> gear_ratios{2.8f, 2.2f, 1.3f, 1.0f, 0.8f, 0.0f};
  std::int32_t positions_key = 0;  // field 5
  std::int32_t vdyns_index = 0;    // field 7
  // Front wheel x y z, rear wheel x y z (model units: x sideways, y up, z forward).
  std::array<float, 6> wheel_positions{7.5f, 0.0f, 13.0f, 7.5f, 0.0f, -15.0f};
  // Front light x y z, rear light x y z.
  std::array<float, 6> light_positions{6.0f, 8.0f, 20.0f, 6.0f, 8.0f, -20.0f};
  float mass = 600.0f;       // kg
  float top_speed = 100.0f;  // km/h without turbo
  float grip = 0.7f;
  float tyre_stiffness = 3.8f;
  float brake_factor = 1.0f;
  std::int32_t gear_count = 5;  // gears in use, 1..6

  // Loads car `car_index` of `section` ("league0", "traffic", ...) from the
  // game folder with the given tuning levels (each clamped to 0..4; a bonus
  // above 0 gives the stronger brakes). Empty text on success, else
  // "cannot read CAR_CFG.INI", "CAR_CFG.INI [{}] has no car {}" or
  // "cannot read VDYNS.DAT".
  std::string load(const GameFiles& game, std::string_view section, std::int32_t car_index, std::int32_t speed_level,
                   std::int32_t gearbox_level, std::int32_t grip_level, std::int32_t bonus);

  // The "CAR_CFG.INI" part of load on a document already read: the car
  // line's texts and numbers, then its light and wheel positions.
  std::string read_car_line(const Ini& cfg, std::string_view section, std::int32_t car_index);
  // The "VDYNS.DAT" part of load on the file's bytes, for record vdyns_index.
  std::string read_dynamics(Bytes vdyns, std::int32_t speed_level, std::int32_t gearbox_level, std::int32_t grip_level,
                            std::int32_t bonus);
};

// The index of the first car of `section` whose name equals `name` ignoring
// ASCII case; -1 when there is none or "CAR_CFG.INI" cannot be read.
std::int32_t car_cfg_find(const GameFiles& game, std::string_view section, std::string_view name);
// The same on a document already read.
std::int32_t car_cfg_find(const Ini& cfg, std::string_view section, std::string_view name);

// The f32 at record_index x 616 + offset; 0 when those bytes are not all in
// the data (also for a negative index).
float vdyns_read_f32(Bytes vdyns, std::int32_t record_index, std::uint32_t offset);

// What drives a car for one physics step.
struct CarControls {
  float steer = 0.0f;     // -1..1, positive turns towards larger headings
  float throttle = 0.0f;  // 0..1
  float brake = 0.0f;     // 0..1; at low or negative speed above 0.5 reverses
  bool hold = false;      // the car stands
  bool turbo = false;     // top speed x 1.4, full drive at double strength
  bool handbrake = false;
};

// Who drives a car.
enum ControlKind : std::int32_t {
  kControlRacer = 0,
  kControlPoliceHolding = 1,
  kControlPoliceChasing = 2,
  kControlPoliceOut = 3,
};

// One entry of a car's recovery history.
struct RecoveryPoint {
  Point3 position;
  float heading = 0.0f;
  float race_time = 0.0f;
};

// A police car's tactic state.
struct CopTactic {
  std::int32_t step = 0;
  std::int32_t tactic = -1;
  float time_left = 0.0f;
  float side = 1.0f;
  bool megaphone = false;
};

struct CarState {
  // Identity.
  std::int32_t car_index = 0;  // index in its CAR_CFG.INI section
  bool is_player = false;
  bool is_traffic = false;
  std::int32_t control_kind = kControlRacer;
  std::optional<std::size_t> path;  // the track path a path police car runs
  bool parked = false;
  bool on_path = false;

  CarConfig config;

  // Motion.
  Point3 position;  // x, y (up), z of the reference point on the ground
  float heading = 0.0f;             // 0 faces +z; forward is (sin, cos) in (x, z)
  Point3 velocity;  // m/s
  float yaw_rate = 0.0f;            // rad/s
  float steer_angle = 0.0f;         // front wheel angle, rad
  Point3 ground_normal{0.0f, 1.0f, 0.0f};
  float wheel_spin = 0.0f;
  std::int32_t gear = 1;
  float rpm = 0.0f;
  std::int32_t chunk = -1;   // nearest road chunk, -1 before the first placement
  float wall_impact = 0.0f;  // strongest speed into a wall in the last step, m/s
  bool off_road = false;
  bool airborne = false;
  bool wall_contact = false;

  // Drawing.
  float brightness = 255.0f;
  ModelSet model_set;  // loaded at set-up from config.model_set

  // Race.
  RaceProgress race_progress;
  std::vector<RecoveryPoint> recovery;  // at most 20
  float last_reset_time = -100.0f;
  float stand_time = 0.0f;
  // Damage settings copied from the race's damage table.
  std::vector<std::string> damage_level_names;
  std::array<float, 4> contact_thresholds{70000.0f, 90000.0f, 50000.0f, 90000.0f};
  std::array<std::int32_t, 2> damage_limits{1101, 1101};
  bool damage_flag = true;
  float damage = 0.0f;  // 0..1100
  std::int32_t damage_level = 0;
  std::vector<DamagePart> damage_parts;  // of the active damage level
  float last_wall_hit = -1.0f;
  CopTactic cop;
  AiDriver ai;
  std::size_t chase_target = 0;
  float chase_time = 0.0f;
  std::uint32_t siren_voice = 0;  // mixer voice of its siren, 0 none
  float stop_time = 0.0f;
  float path_t = 0.0f;
  std::uint32_t engine_voice = 0;  // mixer voice of its engine loop, 0 none
  float irritation = 0.0f;
  float attack_time = 0.0f;
  float base_skill = 1.0f;
  std::int32_t radio_kind = 0;
  std::int32_t radio_ahead = -1;
  bool arrested = false;
  bool supercop = false;
  bool irritating = false;
};

// One physics step of `dt` seconds: steering, tyre, drive and brake forces,
// yaw, movement, walls, ground following, jumps and falls, the gearbox. The
// caller clears wall_impact before the call and reads it afterwards. A step
// whose result would not be finite is undone, leaving the car at rest where
// it stood.
void car_step(CarState& car, const CollisionWorld& world, const CarControls& controls, float dt);

// A contact between two cars, settled.
struct CarContact {
  bool hit = false;
  // How fast the cars closed along the line between them, m/s; 0 when they
  // were not closing.
  float impact = 0.0f;
  Point3 point;  // midway between the two cars, 5 units up
};

// The contact of cars a and b (in the race's list order) after a step: each
// car is two circles on its centre line, and the first overlapping pair of
// circles (front b on front a, rear b on front a, front b on rear a, rear b
// on rear a) pushes the cars apart by half the overlap each; cars closing
// along the line between those circles get the impulse of a 30 % bounce
// between their masses. No contact when their heights differ by more than
// 15 units.
CarContact settle_car_contact(CarState& a, CarState& b);

// Puts the car down at rest on road chunk `chunk` (wrapped onto the ring),
// `lateral` world units to its side, facing the next chunk. Nothing happens
// on a stage without chunks.
void car_place_on_road(CarState& car, const CollisionWorld& world, const Stage& stage, std::int64_t chunk,
                       float lateral);

// Puts the car down at rest at `position` (its height taken from the floor
// there when one is found) with `heading`.
void car_place_at(CarState& car, const CollisionWorld& world, const Point3& position, float heading);

}  // namespace torvane
