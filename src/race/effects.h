#pragma once
// The race's visual effects: skid strips, sparks, crash debris, smoke puffs
// and particles (leaves, birds, mail, trash, paper, dirt, water).

#include <array>
#include <cstdint>
#include <vector>

#include "engine/mesh.h"
#include "engine/road.h"
#include "engine/texture.h"

namespace torvane {

struct Ini;
struct Stage;
struct CarState;
struct RaceService;

struct Spark {
  Point3 position, velocity;
  float age = 0.0f, life = 0.0f;
};

struct Debris {
  SharedMesh mesh;
  Point3 position, velocity;
  float a = 0.0f, b = 0.0f, c = 0.0f;  // degrees about x, y, z
  float spin = 0.0f;                   // degrees per second
  float age = 0.0f, life = 0.0f;
  float ground = 0.0f;
};

struct SmokePuff {
  Point3 position, velocity;
  float age = 0.0f, life = 0.0f;
  float size = 0.0f, growth = 0.0f;
  bool dark = false;  // from a damaged car, else from skidding
};

struct SkidStrip {
  std::vector<Point3> left, right;
  std::int32_t wheel = 0;  // 0 left rear, 1 right rear
  float start = 0.0f;      // race clock when it began
  std::int32_t shade = 0;  // 255 invisible, 0 black
  bool laying = true;
};

struct Particle {
  std::uint32_t kind = 0;
  Point3 position, velocity, push;
  Point3 rotation;  // radians about x, y, z
  Point3 scale{1.0f, 1.0f, 1.0f};
  float age = 0.0f, life = 0.0f;
  float ground = 0.0f;
  float frame_timer = 0.0f;
  std::int32_t frame = 0;
  bool flag = false;  // birds: the frames run backwards
  bool landed = false;
};

struct ParticleEmitter {
  std::size_t object = 0;  // index into the stage's placed objects
  std::int32_t kind = 0;
  float radius = 10.0f;
  bool inside = false;  // the player was within reach last frame
};

inline constexpr std::size_t kParticleKinds = 9;
inline constexpr std::size_t kMaxParticles = 4000;
inline constexpr std::size_t kMaxSmokePuffs = 140;
inline constexpr std::size_t kMaxSkidStrips = 20;
inline constexpr std::size_t kMaxSkidPairs = 49;

struct ParticleKind {
  const char* model_set;
  float count, spread, outward, rise_min, rise_max, life_min, life_max, gravity, spin_min, spin_max, push_decay;
  std::int32_t landing;  // 2 bounce, 4 end, else lie flat
};

extern const std::array<ParticleKind, kParticleKinds> kParticleKindTable;

struct Effects {
  std::vector<SharedMesh> debris_meshes;
  std::array<std::vector<SharedMesh>, kParticleKinds> kind_meshes;
  std::vector<Spark> sparks;
  std::vector<Debris> debris;
  std::vector<SmokePuff> smoke;
  std::vector<SkidStrip> skid_strips;
  std::vector<Particle> particles;
  std::uint32_t sfx_texture = 0;
  std::uint32_t smoke_texture = 0;
  std::array<float, kParticleKinds> stream_carry{};
  std::uint32_t random = 12345;
  bool particles_on = true;
  bool clouds_on = true;
  bool skidmarks_on = true;
  bool fade_skidmarks = true;

  // The options of [GFX OPTIONS], the textures and the meshes of the
  // debris and the particle kinds.
  void load(const Stage& stage, MeshCache& meshes, TextureCache& textures, const Ini& game_ini);
  // Only the four options.
  void read_options(const Ini& game_ini);

  // A draw of 0..1 from the effects' own generator.
  float next_random();

  void sparks_at(const Point3& position);
  void spawn_debris(const Point3& position, float heading, float impact, float ground);
  void spawn_particles(std::int32_t kind, const Point3& position, const Point3& direction, float speed, float dt);
  void add_skid(std::int32_t wheel, const Point3& position, const Point3& side, std::int32_t intensity, float clock);
  // A smoke puff; the oldest gives way when 140 exist.
  void add_smoke(const SmokePuff& puff);

  void update(float dt, float clock);
  void expire_debris();
  void expire_skid_strips(float clock);

  // Draws everything with the camera's right and up vectors.
  void draw(const TextureCache& textures, const Point3& right, const Point3& up, float clock) const;
};

// One emitter per placed object of the kinds 23, 24, 26 and 27.
std::vector<ParticleEmitter> make_particle_emitters(const Stage& stage, MeshCache& meshes);

// The race's state of the effects besides the Effects record.
struct EffectsState {
  std::vector<ParticleEmitter> emitters;
  float smoke_timer = 0.0f;
  float skid_smoke_timer = 0.0f;
  std::uint32_t skid_voice = 0;
  float player_body_radius = 0.0f;
};

// What the effects read of the race each frame.
struct EffectsFrame {
  const std::vector<CarState>* cars = nullptr;  // the player first
  const Stage* stage = nullptr;                 // the emitters' objects
  float dt = 0.0f;                              // frame time
  float clock = 0.0f;                           // race clock
  float player_brake = 0.0f;                    // the player's brake input, 0..1
  std::uint32_t* race_random = nullptr;         // the damage smoke draws from it
};

// Damage smoke, skid marks, the skid sound, the emitters and the update of
// the service's effects, once per frame after the steps.
void race_effects_frame(EffectsState& state, const EffectsFrame& frame, RaceService& service);

}  // namespace torvane
