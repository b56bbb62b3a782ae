#pragma once
// Movable props: placed objects of some kinds (cones, poles, barrels, ...)
// become small rigid bodies that cars push and spin, that bounce off the
// ground and the walls, slide to a stop, push each other apart, fall over
// when hit hard and go to sleep when still.
//
// Units: positions in world units, velocities in m/s (a position moves by
// velocity x 10 x dt), angles in degrees, angular speeds in degrees per
// second, masses in kg.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/maths.h"
#include "engine/mesh.h"
#include "engine/texture.h"
#include "res/byte_cursor.h"
#include "res/files.h"

namespace torvane {

struct CarState;
struct CollisionWorld;
struct Stage;

// What "Bonus.dso" (a compiled script) gives for one object name.
struct BonusEntry {
  std::string sample;  // looped sample name
  float mass = 0.0f;
  float friction = 0.0f;
  float restitution = 0.0f;
  bool looped = false;
};

// Entries by ASCII lower-cased name.
using BonusEntries = std::map<std::string, BonusEntry>;

// The entries found in the bytes of "Bonus.dso".
BonusEntries read_bonus_entries(Bytes bytes);
// The entries of "Bonus.dso" in the game folder; none when it is missing
// or cannot be read, and then `error` (when given) says why (FileRead).
BonusEntries load_bonus_entries(const GameFiles& game, std::string* error = nullptr);

struct LooseObject {
  std::string loop_sample;  // kind 29: sample of its "Bonus.dso" entry
  std::size_t placed_index = 0;  // its object in the stage's list
  SharedMesh mesh;
  std::optional<std::string> hit_sound;  // played when a car hits it
  std::array<float, 2> tilt_axis{1.0f, 0.0f};  // horizontal (x, z) axis it falls over about
  std::uint32_t texture = 0;
  float mass = 100.0f;
  float friction = 1.0f;
  float restitution = 0.2f;
  float radius = 2.0f;  // collision circle, at least 2
  float height = 0.0f;  // extent above its position, at least 0
  Point3 position;
  Point3 velocity;
  float yaw = 0.0f;         // added to the placed object's second angle
  float spin = 0.0f;        // yaw speed
  float tilt = 0.0f;        // fallen over, 0..90
  float tilt_speed = 0.0f;  // positive while falling
  std::int32_t chunk = 0;   // nearest road chunk
  bool fixed = false;       // never moves; it can only fall over
  bool looped_sound = false;
  bool awake = false;       // simulated by step
  bool burst_done = false;  // set by the race
  bool fell = false;        // set on reaching 90 degrees; cleared by the race
};

// The strongest impact of a car against the objects in one call.
struct LooseContact {
  float impact = 0.0f;  // closing speed, m/s
  bool hit = false;
  std::size_t index = 0;  // object of the strongest impact
};

struct LooseObjects {
  std::vector<LooseObject> objects;
  // Index of a placed object in the stage's list to its loose object.
  std::map<std::size_t, std::size_t> by_placed_object;

  // Rebuilds the objects from the stage's placed objects; kind-29 objects
  // take their numbers from "Bonus.dso" in the game folder.
  void init(const Stage& stage, MeshCache& meshes, TextureCache& textures, const GameFiles& game);
  // The same with the "Bonus.dso" entries already read.
  void init(const Stage& stage, MeshCache& meshes, TextureCache& textures, const BonusEntries& bonus);

  // One physics step of dt seconds of the awake objects, then their
  // contacts with each other. The stage's placed objects must be the ones
  // init saw.
  void step(float dt, const CollisionWorld& world, const Stage& stage);

  // Separates the car's two circles from the objects and exchanges
  // impulses; moves and changes the velocity of both.
  LooseContact collide_car(CarState& car);

  // Draws the objects within `window` chunks of the player's chunk on the
  // ring of `chunk_count` chunks, in the current model-view matrix.
  void draw(const TextureCache& textures, std::int32_t player_chunk, std::int32_t chunk_count, std::int32_t window,
            const Stage& stage) const;
};

}  // namespace torvane
