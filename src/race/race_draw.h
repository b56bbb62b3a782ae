#pragma once
// The race's 3-D frame: the drawing resources loaded at set-up and the
// passes that draw the world through the race camera.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/collision.h"
#include "engine/mesh.h"
#include "engine/texture.h"
#include "game/damage_part.h"
#include "game/paths.h"
#include "game/track.h"
#include "race/car_draw.h"
#include "race/race_camera.h"

namespace torvane {

struct RaceState;
struct Overlay;
struct CarState;
struct LooseObjects;
struct Effects;
struct PowerUp;
struct PathVehicle;
struct AnimatedObject;
struct TrafficType;

// Road, placed objects, shadows and cars are drawn within this many chunks
// of the player's chunk, light flares within kFlareWindow.
inline constexpr std::int32_t kDrawWindow = 25;
inline constexpr std::int32_t kFlareWindow = 12;

// What the race loads at set-up for its drawing.
struct DrawResources {
  std::uint32_t loading_picture = 0;
  std::array<std::uint32_t, 4> road_textures{};
  const StageAnim* sky = nullptr;  // the stage's "sky" anim
  std::uint32_t shadow_texture = 0;
  bool shadows_on = false;  // a shadow texture and alpha blending
  BeaconModel beacon;
  float player_body_radius = 0.0f;
};

// What the 3-D passes draw, borrowed from the race for one frame.
struct WorldFrame {
  const Stage* stage = nullptr;
  const CollisionWorld* world = nullptr;
  MeshCache* meshes = nullptr;
  TextureCache* textures = nullptr;
  DrawContext* draw = nullptr;  // its eye is set here
  const DrawResources* resources = nullptr;
  const RaceCamera* camera = nullptr;
  const std::vector<CarState>* cars = nullptr;  // the player first
  float clock = 0.0f;
  bool police_on = false;  // placed objects of kinds 9 and 28 hold waiting police cars
  std::int32_t light_phase = 0;
  const std::map<std::size_t, AnimatedObject>* animated = nullptr;
  const std::vector<PathVehicle>* vehicles = nullptr;
  const std::vector<TrackPath>* paths = nullptr;
  const std::vector<TrafficType>* traffic_types = nullptr;  // the side-road cars' model sets
  const std::vector<FallingPart>* falling_parts = nullptr;
  const LooseObjects* loose = nullptr;
  const Effects* effects = nullptr;
  const std::vector<PowerUp>* power_ups = nullptr;
};

// The loading screens while every placed object's models load: the stage's
// loading picture and the dashboard's progress bar (none without overlay).
void run_loading_screens(RaceState& race, const Overlay* overlay);

// "game.ini" [GFX OPTIONS], the reflection texture, the road textures, the
// sky and every car's model set.
void load_drawing_settings(RaceState& race);

// The shadow texture, the player's body radius and the police beacon.
void load_shadow_and_lights(RaceState& race);

// The frame of placed object `index` with an anim of m frames (m > 0): the
// current entry of its scenery animation, clamped to the anim; for a kind-4
// object the traffic-light phase (phase 0 frame 2, 1 frame 0, 2 frame 1, at
// most m - 1); else frame 0.
std::int32_t placed_object_frame(const TrackObject& object, std::size_t index, std::int32_t frames,
                                 std::int32_t light_phase, const std::map<std::size_t, AnimatedObject>* animated);

// Every pass of the 3-D frame in a viewport of width x height, with the
// camera's eye and target of this frame.
void draw_world(const WorldFrame& frame, std::int32_t width, std::int32_t height);

// The passes that draw the race's own things, each in its own GL state.
void draw_damage_parts(const CarState& car, const TextureCache& textures);
void draw_path_vehicles(const WorldFrame& frame, std::int32_t pc);
void draw_falling_parts(const std::vector<FallingPart>& parts, const TextureCache& textures);
void draw_power_ups(const WorldFrame& frame, std::int32_t pc);

}  // namespace torvane
