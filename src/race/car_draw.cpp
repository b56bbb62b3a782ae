/*
 * Vehicles are drawn in a frame laid onto their ground: car_frame builds side, ground normal and
 * flattened forward axes, and car_matrix turns them into a column-major matrix that each draw
 * multiplies onto the current modelview inside a push/pop pair. draw_car draws the body chosen by
 * damage level, the glass either as a plain mesh or with per-vertex reflection texture
 * coordinates, and both wheel pairs with mirrored left sides. Flares and police beacons are a
 * separate pass through draw_car_lights. Their size depends on how far the car's nose or tail
 * points at the camera, and each copy re-applies the car matrix.
 */
#include "race/car_draw.h"

#include <algorithm>
#include <cmath>

#include "engine/render.h"
#include "engine/texture.h"
#include "game/car.h"
#include "platform/gl.h"

namespace torvane {

namespace {

// Wheels stand this far above their configured position.
constexpr float kWheelLift = 3.5f;
// Flares and beacons show only when the car's nose or tail points at the
// camera within this much of the view direction's dot product.
constexpr float kLightThreshold = 0.6f;
// Gains applied above the threshold: a car facing straight at the camera (q = -1) gives a flare of
// (1 - 0.6) * 3.5 = 1.4 and a beacon scale of (1 - 0.6) * 12 = 4.8.
constexpr float kFlareGain = 3.5f;
constexpr float kBeaconGain = 12.0f;
// Degrees a flare turns per unit of intensity; beacons per second.
constexpr float kFlareTurn = 1500.0f * 360.0f / 1024.0f;
constexpr float kBeaconTurn = 6000.0f * 360.0f / 1024.0f;
// The beacon offset in car coordinates; its x is mirrored for the second beacon.
constexpr Point3 kBeaconOffset{3.2f, 15.0f, -2.8f};

void draw_frame(const DrawContext& context, const ModelFrame& frame, const DrawColour& colour) {
  draw_mesh(*context.textures, *frame.mesh, frame.texture, colour);
}

// The glass drawn vertex by vertex with the reflection texture: its
// coordinates are the view direction reflected at the glass.
void draw_reflective_glass(const DrawContext& context, const CarFrame& frame, const Mesh& glass,
                           const DrawColour& colour) {
  // Depth writes are off so the transparent glass does not hide what is drawn after it. Blending,
  // the depth mask and the current colour are reset at the end so later draws are unaffected.
  context.textures->bind(context.reflection_texture);
  gl.glEnable(GL_BLEND);
  gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.glDepthMask(GL_FALSE);
  gl.glBegin(GL_TRIANGLES);
  for (std::uint16_t index : glass.indices) {
    const MeshVertex& vertex = glass.vertices[index];
    const Point3 p{vertex.x, vertex.y, vertex.z};
    // Vertices are sent in model coordinates, since the caller's matrix already places them. The
    // reflection, however, is computed in world space, so each vertex and normal is carried
    // through the car frame here.
    const Point3 w = frame.side * p.x + frame.normal * p.y + frame.forward * p.z + frame.position;
    Point3 v = w - context.eye;
    if (const float len = length(v); len > 0.0f) v = v / len;
    const Point3 n = frame.side * vertex.nx + frame.normal * vertex.ny + frame.forward * vertex.nz;
    // This is the reflection of the unit eye-to-vertex direction: r = v - 2 (n . v) n. Its x and
    // z, in -1..1, are mapped to texture coordinates in 0..1.
    const Point3 r = v - n * (2.0f * dot(n, v));
    if (colour) {
      // With a colour override, the mesh's own alpha is still kept per vertex.
      gl.glColor4f((*colour)[0], (*colour)[1], (*colour)[2], static_cast<float>(vertex.a) / 255.0f);
    } else {
      gl.glColor4ub(vertex.r, vertex.g, vertex.b, vertex.a);
    }
    gl.glTexCoord2f(r.x * 0.5f + 0.5f, r.z * 0.5f + 0.5f);
    gl.glVertex3f(p.x, p.y, p.z);
  }
  gl.glEnd();
  gl.glDepthMask(GL_TRUE);
  gl.glDisable(GL_BLEND);
  gl.glColor4f(1, 1, 1, 1);
}

void draw_wheel(const DrawContext& context, const ModelFrame& wheel, const DrawColour& colour, float x, float y,
                float z, const float* steer, bool mirrored, float spin) {
  gl.glPushMatrix();
  // The mirrored wheel sits at -x and is turned half a turn about y to face outward. Its spin is
  // negated so that it still rolls the same way as the other wheel after that turn.
  gl.glTranslatef(mirrored ? -x : x, y + kWheelLift, z);
  if (steer) gl_rotate_y(*steer);
  if (mirrored) gl_rotate_y(kPi);
  gl_rotate_x(mirrored ? -spin : spin);
  draw_frame(context, wheel, colour);
  gl.glPopMatrix();
}

}  // namespace

// For ground normal (0,1,0) and heading 0, f = (0,0,1) is unchanged. When the normal is parallel
// to f, g is the zero vector and is returned as it is.
Point3 ground_forward(const Point3& normal, float heading) {
  const Point3 f{std::sin(heading), 0.0f, std::cos(heading)};
  Point3 g = f - normal * dot(normal, f);
  float len = length(g);
  if (len == 0.0f) len = 1.0f;
  return g / len;
}

CarFrame car_frame(const CarState& car) {
  CarFrame frame;
  frame.normal = car.ground_normal;
  frame.forward = ground_forward(frame.normal, car.heading);
  frame.side = cross(frame.normal, frame.forward);
  frame.position = car.position;
  return frame;
}

// Sixteen floats in the order glMultMatrixf reads them: columns side, normal, forward and
// position.
GlMatrix car_matrix(const CarFrame& f) {
  return {f.side.x,    f.side.y,    f.side.z,    0, f.normal.x,   f.normal.y,   f.normal.z,   0,
          f.forward.x, f.forward.y, f.forward.z, 0, f.position.x, f.position.y, f.position.z, 1};
}

void draw_car(const DrawContext& context, const CarState& car, const ModelSet& models, bool glass,
              std::int32_t damage_level, const DrawColour& colour) {
  const CarFrame frame = car_frame(car);
  const GlMatrix matrix = car_matrix(frame);
  gl.glPushMatrix();
  gl.glMultMatrixf(matrix.data());

  // The sum is taken in 64 bits so that any damage_level stays in range. An index outside the
  // frames, or a frame without a mesh, falls back to the body slot, and with neither no body is
  // drawn.
  const std::int64_t damaged = std::int64_t{damage_level} + static_cast<std::int64_t>(kModelDamagedBody);
  if (damaged >= 0 && damaged < static_cast<std::int64_t>(models.frames.size()) &&
      models.frames[static_cast<std::size_t>(damaged)].mesh) {
    draw_frame(context, models.frames[static_cast<std::size_t>(damaged)], colour);
  } else if (models.slots[kModelBody].mesh) {
    draw_frame(context, models.slots[kModelBody], colour);
  }

  const ModelFrame& glass_frame = models.slots[kModelGlass];
  if (glass && glass_frame.mesh && context.alpha_blending) {
    if (context.reflection_texture == 0) {
      draw_frame(context, glass_frame, colour);
    } else {
      draw_reflective_glass(context, frame, *glass_frame.mesh, colour);
    }
  }

  if (const ModelFrame& wheel = models.slots[kModelWheel]; wheel.mesh) {
    const auto& w = car.config.wheel_positions;
    // Pair 0 reads wheel_positions[0..2] and is the only pair that steers; pair 1 reads [3..5].
    // Each pair is drawn on both sides from the same x.
    for (std::size_t pair = 0; pair < 2; ++pair) {
      const float x = w[pair * 3], y = w[pair * 3 + 1], z = w[pair * 3 + 2];
      const float* steer = pair == 0 ? &car.steer_angle : nullptr;
      draw_wheel(context, wheel, colour, x, y, z, steer, true, car.wheel_spin);
      draw_wheel(context, wheel, colour, x, y, z, steer, false, car.wheel_spin);
    }
  }
  gl.glPopMatrix();
}

void draw_light_pair(const LightContext& light, std::size_t frame, float x, float y, float z, float intensity) {
  const ModelSet& models = light.car->model_set;
  // The check !(intensity > 0) also turns away NaN. Each side pushes the car matrix again, because
  // the pop discards it.
  if (!(intensity > 0.0f) || frame >= models.frames.size() || !models.frames[frame].mesh) return;
  const GlMatrix matrix = car_matrix(light.frame);
  for (float side : {-x, x}) {
    gl.glPushMatrix();
    gl.glMultMatrixf(matrix.data());
    gl.glTranslatef(side, y, z);
    gl_rotate_z(intensity * kFlareTurn * kDegreesToRadians);
    gl.glScalef(intensity, intensity, intensity);
    draw_mesh(*light.draw->textures, *models.frames[frame].mesh, models.frames[frame].texture);
    gl.glPopMatrix();
  }
}

// Only the negative part of q counts. q = -0.8 gives (0.8 - 0.6) * 3.5 = 0.7, while q = -0.5 or
// any positive q gives 0. Rear flares use -q, so they show while the tail faces the camera with q
// above 0.6.
float front_flare_intensity(float q) { return std::max(0.0f, (std::abs(std::min(q, 0.0f)) - kLightThreshold) * kFlareGain); }

float rear_flare_intensity(float q) { return front_flare_intensity(-q); }

// Unlike the flares, both directions count: q = 0.8 or q = -0.8 both give a scale of (0.8 - 0.6) *
// 12 = 2.4.
float beacon_scale(float q) { return std::max(0.0f, (std::abs(q) - kLightThreshold) * kBeaconGain); }

void draw_car_lights(const LightContext& light, const Point3& view, const BeaconModel& beacon, float race_clock) {
  const CarState& car = *light.car;
  const float q = dot(light.frame.forward, view);
  // Flares are drawn only while the damage is at most the second damage limit.
  if (static_cast<float>(car.damage_limits[1]) >= car.damage) {
    const auto& l = car.config.light_positions;
    draw_light_pair(light, kModelFrontLight, l[0], l[1], l[2], front_flare_intensity(q));
    draw_light_pair(light, kModelRearLight, l[3], l[4], l[5], rear_flare_intensity(q));
  }
  if (car.siren_voice == 0 || !beacon.mesh) return;
  const float b = beacon_scale(q);
  if (!(b > 0.0f)) return;
  const GlMatrix matrix = car_matrix(light.frame);
  for (float side : {-1.0f, 1.0f}) {
    gl.glPushMatrix();
    gl.glMultMatrixf(matrix.data());
    gl.glTranslatef(kBeaconOffset.x * side, kBeaconOffset.y, kBeaconOffset.z);
    // The two beacons turn in opposite directions, at an angle driven by the race clock.
    gl_rotate_y(race_clock * kBeaconTurn * side * kDegreesToRadians);
    gl.glScalef(b, b, b);
    draw_mesh(*light.draw->textures, *beacon.mesh, beacon.texture);
    gl.glPopMatrix();
  }
}

// Squared distances are compared and the square root is taken once at the end, so a body without
// vertices gives sqrt(0) = 0.
float body_radius(const ModelSet& models) {
  const SharedMesh& body = models.slots[kModelBody].mesh;
  if (!body) return 0.0f;
  float largest = 0.0f;
  for (const MeshVertex& v : body->vertices) {
    const float d = v.x * v.x + v.y * v.y + v.z * v.z;
    if (!std::isnan(d) && d > largest) largest = d;
  }
  return std::sqrt(largest);
}

}  // namespace torvane
