#pragma once
// Drawing a vehicle from its model set: body (by damage level), glass with
// reflections, four wheels, and the light flares and police beacons.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/mesh.h"
#include "engine/road.h"
#include "game/model_set.h"
#include "race/gl_matrix.h"

namespace torvane {

struct CarState;
struct TextureCache;

// What every drawing routine of the race receives: the race's texture
// cache, the eye of the frame (set after the view matrix is loaded) and the
// two car-drawing settings of the race.
struct DrawContext {
  TextureCache* textures = nullptr;
  Point3 eye;
  bool alpha_blending = true;
  std::uint32_t reflection_texture = 0;  // 0: glass drawn as a plain mesh
};

// A car's axes laid into its ground plane: side s, ground normal n and
// forward f' (the heading's forward vector without its part along n), and
// its position. Model x runs along s, y along n, z along f'.
struct CarFrame {
  Point3 side;
  Point3 normal;
  Point3 forward;
  Point3 position;
};

// f' for ground normal n and heading h: (sin h, 0, cos h) - n (n . f),
// divided by its length (a length of 0 divides by 1).
Point3 ground_forward(const Point3& normal, float heading);
CarFrame car_frame(const CarState& car);
// The matrix with columns s, n, f' and the position.
GlMatrix car_matrix(const CarFrame& frame);

using DrawColour = std::optional<std::array<float, 4>>;

// Draws one vehicle: the body of `damage_level` (frame 5 + level, else the
// frame-0 body), the glass when `glass` is set and blending is allowed, and
// the four wheels, in `colour` or the meshes' own colours.
void draw_car(const DrawContext& context, const CarState& car, const ModelSet& models, bool glass,
              std::int32_t damage_level, const DrawColour& colour);

// What the flare pass hands to draw_light_pair for one car.
struct LightContext {
  const DrawContext* draw = nullptr;
  const CarState* car = nullptr;  // its model set holds the flare frames
  CarFrame frame;
};

// Draws flare frame `frame` of the car's model set at (-x, y, z) and
// (x, y, z) in car coordinates, turned and scaled by the intensity; nothing
// for an intensity of 0 or less or a frame without mesh.
void draw_light_pair(const LightContext& light, std::size_t frame, float x, float y, float z, float intensity);

// Intensities of the front and rear flares and the beacons for
// q = f' . (view direction): negative while the car faces the camera.
float front_flare_intensity(float q);
float rear_flare_intensity(float q);
float beacon_scale(float q);

struct BeaconModel {
  SharedMesh mesh;  // none: police cars show no beacons
  std::uint32_t texture = 0;
};

// The flares of one car, and its beacons while its siren plays, seen along
// `view` (the camera's unit view direction); blending is already set up.
void draw_car_lights(const LightContext& light, const Point3& view, const BeaconModel& beacon, float race_clock);

// The largest distance of a vertex of the body (slot 0) from its origin; 0
// without body mesh or vertices. Vertices that are not numbers are passed
// over.
float body_radius(const ModelSet& models);

}  // namespace torvane
