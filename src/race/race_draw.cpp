/*
 * Loads what the race draws with and draws its 3-D frame. The loaders fill DrawResources and the
 * DrawContext from the stage, game.ini and the mesh and texture caches, and they set every car's
 * model set. draw_world then takes a WorldFrame borrowed for one frame and runs fixed passes
 * around the player's chunk. Each pass tests whether its things lie within kDrawWindow chunks, or
 * kFlareWindow for flares. The blended passes switch depth writes and blending off again before
 * returning, so later passes start from opaque state.
 */
#include "race/race_draw.h"

#include <algorithm>
#include <cmath>

#include "engine/overlay.h"
#include "engine/render.h"
#include "game/loose_objects.h"
#include "platform/gl.h"
#include "race/bonuses.h"
#include "race/effects.h"
#include "race/loading.h"
#include "race/race_state.h"
#include "race/scenery.h"
#include "race/traffic.h"
#include "race/world_draw.h"
#include "res/text.h"

namespace torvane {

namespace {

// The shadow lies this far above the floor under it, probed from this high
// above the car.
constexpr float kShadowLift = 0.4f;
constexpr float kShadowProbe = 20.0f;
// A side-road car stands on the floor found from this high above its path.
constexpr float kPathCarProbe = 30.0f;
// The helicopter's rotor turns four times a second; power-ups turn
// 210.9375 degrees a second and pulse with a period of 2 s.
constexpr float kRotorDegreesPerSecond = 1440.0f;
constexpr float kPowerUpDegreesPerSecond = 600.0f * 360.0f / 1024.0f;

// Parked cars are never drawn, shadowed or lit.
bool car_in_window(const WorldFrame& frame, const CarState& car, std::int32_t pc, std::int32_t window) {
  return !car.parked && chunk_within(car.chunk, pc, frame.stage->chunk_count(), window);
}

void draw_placed_objects(const WorldFrame& frame, std::int32_t pc) {
  const Stage& stage = *frame.stage;
  const std::int32_t n = stage.chunk_count();
  TextureCache& textures = *frame.textures;
  for (std::size_t i = 0; i < stage.objects.size(); ++i) {
    const TrackObject& object = stage.objects[i];
    // Power-ups have their own pass; with police on, kinds 9 and 28 hold
    // waiting police cars; loose objects draw the objects they took over.
    if (object.kind == 25 || (frame.police_on && (object.kind == 9 || object.kind == 28))) continue;
    // Placed objects taken over by loose objects are drawn by the loose-object pass instead.
    if (frame.loose && frame.loose->by_placed_object.contains(i)) continue;
    if (!chunk_within(object.chunk, pc, n, kDrawWindow)) continue;
    const StageAnim* anim = stage.find_anim(object.name);
    if (!anim || anim->frames.empty()) continue;
    // The frame count is capped to fit int32; the empty check above keeps it at least 1, as
    // placed_object_frame needs.
    const auto m = static_cast<std::int32_t>(std::min<std::size_t>(anim->frames.size(), INT32_MAX));
    const std::int32_t f = placed_object_frame(object, i, m, frame.light_phase, frame.animated);
    const StageAnimFrame& picked = anim->frames[static_cast<std::size_t>(f)];
    if (SharedMesh mesh = frame.meshes->get(picked.mesh))
      draw_placed_object(textures, object, *mesh, textures.get(picked.texture));
  }
}

void draw_shadows(const WorldFrame& frame, std::int32_t pc) {
  // Depth writes are off so the translucent shadow quads do not hide what is drawn after them.
  // Black at half alpha darkens the ground through the shadow texture.
  frame.textures->bind(frame.resources->shadow_texture);
  gl.glDisable(GL_ALPHA_TEST);
  gl.glDepthMask(GL_FALSE);
  gl.glEnable(GL_BLEND);
  gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.glColor4f(0, 0, 0, 0.5f);
  const CollisionWorld& world = *frame.world;
  for (const CarState& car : *frame.cars) {
    const SharedMesh& body = car.model_set.slots[kModelBody].mesh;
    if (!body || !car_in_window(frame, car, pc, kDrawWindow)) continue;
    const CarFrame f = car_frame(car);
    // Bounds 0 and 3 span the car's side axis and bounds 2 and 5 its forward axis. The last two
    // values of each corner are texture coordinates. Each corner is dropped onto the floor
    // separately, so the shadow follows slopes; without a floor hit it keeps the car's height.
    const auto& b = body->bounds;
    const float corners[4][4] = {
        {b[0], b[2], 0, 0}, {b[0], b[5], 0, 1}, {b[3], b[5], 1, 1}, {b[3], b[2], 1, 0}};
    gl.glBegin(GL_TRIANGLE_FAN);
    for (const auto& c : corners) {
      const float x = car.position.x + f.side.x * c[0] + f.forward.x * c[1];
      const float z = car.position.z + f.side.z * c[0] + f.forward.z * c[1];
      float y = car.position.y;
      if (!world.chunks.empty()) {
        const FloorHit hit = world.floor_height(x, z, car.position.y + kShadowProbe, car.chunk);
        if (hit.found) y = hit.height;
      }
      gl.glTexCoord2f(c[2], c[3]);
      gl.glVertex3f(x, y + kShadowLift, z);
    }
    gl.glEnd();
  }
  // Restores the white colour, opaque blending and depth writes that the car pass expects.
  gl.glColor4f(1, 1, 1, 1);
  gl.glDisable(GL_BLEND);
  gl.glDepthMask(GL_TRUE);
}

void draw_cars(const WorldFrame& frame, std::int32_t pc) {
  const Stage& stage = *frame.stage;
  for (const CarState& car : *frame.cars) {
    if (!car_in_window(frame, car, pc, kDrawWindow)) continue;
    auto channel = [&](std::int32_t tint) {
      // Each channel is the stage tint plus the car's brightness, capped: a tint of 200 with
      // brightness 80 gives 255, that is 1.0.
      return std::min(static_cast<float>(tint) + car.brightness, 255.0f) / 255.0f;
    };
    const std::array<float, 4> colour{channel(stage.tint_red), channel(stage.tint_green), channel(stage.tint_blue),
                                      1.0f};
    // Glass is drawn while damage has not passed the first limit: with a limit of 30, damage 30
    // still has glass and 31 has none.
    const bool glass = static_cast<float>(car.damage_limits[0]) >= car.damage;
    draw_car(*frame.draw, car, car.model_set, glass, car.damage_level, colour);
    draw_damage_parts(car, *frame.textures);
  }
}

void draw_lights(const WorldFrame& frame, std::int32_t pc) {
  gl.glDepthMask(GL_FALSE);
  gl.glEnable(GL_BLEND);
  // This blend brightens the scene for flares; the standard alpha blend is put back afterwards.
  gl.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
  const Point3 view = normalised_or_self(frame.camera->target - frame.camera->eye);
  for (const CarState& car : *frame.cars) {
    if (!car_in_window(frame, car, pc, kFlareWindow)) continue;
    draw_car_lights({frame.draw, &car, car_frame(car)}, view, frame.resources->beacon, frame.clock);
  }
  gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.glDisable(GL_BLEND);
  gl.glDepthMask(GL_TRUE);
}

}  // namespace

void run_loading_screens(RaceState& race, const Overlay* overlay) {
  const std::uint32_t picture = race.textures->get(loading_picture_name(race.game, race.settings.stage));
  race.drawing.loading_picture = picture;
  // The picture is looked up once and kept for later. Each preload step redraws the loading screen
  // with its step as progress.
  preload_stage_models(race.stage, *race.meshes, *race.textures, [&](std::int32_t step) {
    draw_loading_screen(overlay, picture, *race.textures, step);
  });
}

void load_drawing_settings(RaceState& race) {
  race.gfx = GfxOptions::read(race.game_ini);
  race.draw.textures = race.textures.get();
  race.draw.alpha_blending = race.gfx.alpha_blending;
  // Reset first so a stage without "car_reflect" draws no reflection.
  race.draw.reflection_texture = 0;
  if (const StageAnim* reflect = race.stage.find_anim("car_reflect"); reflect && !reflect->frames.empty()) {
    race.draw.reflection_texture = race.textures->get(reflect->frames.front().texture);
  }
  for (std::size_t k = 0; k < race.drawing.road_textures.size(); ++k) {
    race.drawing.road_textures[k] = race.textures->get(race.stage.road_textures[k]);
  }
  race.drawing.sky = race.stage.find_anim("sky");
  for (CarState& car : race.cars) {
    car.model_set = load_model_set(race.stage, *race.meshes, *race.textures, car.config.model_set);
  }
}

void load_shadow_and_lights(RaceState& race) {
  DrawResources& d = race.drawing;
  d.shadow_texture = race.textures->get("s_shadow.pcx");
  // The player is cars[0]; with no cars the radius is 0.
  d.player_body_radius = race.cars.empty() ? 0.0f : body_radius(race.cars[0].model_set);
  d.beacon = {};
  if (const StageAnim* lights = race.stage.find_anim("coplights"); lights && !lights->frames.empty()) {
    const StageAnimFrame& f = lights->frames.front();
    d.beacon = {race.meshes->get(f.mesh), race.textures->get(f.texture)};
  }
  d.shadows_on = d.shadow_texture != 0 && race.gfx.alpha_blending;
}

std::int32_t placed_object_frame(const TrackObject& object, std::size_t index, std::int32_t frames,
                                 std::int32_t light_phase, const std::map<std::size_t, AnimatedObject>* animated) {
  if (animated) {
    // A scenery animation wins when its current entry is in range. Its frame is clamped to
    // 0..frames-1.
    if (auto it = animated->find(index); it != animated->end() && it->second.current < it->second.entries.size())
      return std::clamp(it->second.entries[it->second.current].frame, 0, frames - 1);
  }
  // Only kind-4 objects follow the traffic-light phase; others show frame 0.
  if (object.kind != 4) return 0;
  return std::min(frames - 1, light_phase_frame(light_phase));
}

void draw_damage_parts(const CarState& car, const TextureCache& textures) {
  if (car.damage_parts.empty()) return;
  gl.glPushMatrix();
  // The car's matrix is pushed once, so every part is placed in the car's own frame.
  gl.glMultMatrixf(car_matrix(car_frame(car)).data());
  for (const DamagePart& part : car.damage_parts) {
    // State 2 parts are not drawn. State 1 parts are placed at their hit position and rotated Y,
    // X, Z. Other parts sit at their intact position, one unit lower.
    if (!part.mesh || part.state == 2) continue;
    gl.glPushMatrix();
    if (part.state == 1) {
      const Point3& at = part.def.hit_pos;
      const auto& a = part.def.hit_angles;
      gl.glTranslatef(at.x, at.y, at.z);
      gl_rotate_y(a[1] * kDegreesToRadians);
      gl_rotate_x(a[0] * kDegreesToRadians);
      gl_rotate_z(a[2] * kDegreesToRadians);
    } else {
      const Point3& at = part.def.intact_pos;
      gl.glTranslatef(at.x, at.y - 1.0f, at.z);
    }
    draw_mesh(textures, *part.mesh, part.texture);
    gl.glPopMatrix();
  }
  gl.glPopMatrix();
}

void draw_path_vehicles(const WorldFrame& frame, std::int32_t pc) {
  if (!frame.vehicles || !frame.paths) return;
  for (const PathVehicle& vehicle : *frame.vehicles) {
    if (!vehicle.running || vehicle.path >= frame.paths->size()) continue;
    const TrackPath& path = (*frame.paths)[vehicle.path];
    // t is capped at 1 so the sample never runs past the path's end.
    const PathSample at = path.sample(std::min(vehicle.t, 1.0f));
    // Paths other than kind 6 draw a body mesh with an optional spinning rotor. Kind 6 draws a car
    // from the vehicle's traffic type, set on the floor.
    if (path.kind != 6) {
      if (!vehicle.body_mesh) continue;
      gl.glPushMatrix();
      gl.glTranslatef(at.position.x, at.position.y, at.position.z);
      gl_rotate_y(at.heading);
      draw_mesh(*frame.textures, *vehicle.body_mesh, vehicle.body_texture);
      if (vehicle.rotor_mesh) {
        // At 1440 degrees a second, the rotor is at 720 degrees after 0.5 s.
        gl_rotate_y(frame.clock * kRotorDegreesPerSecond * kDegreesToRadians);
        draw_mesh(*frame.textures, *vehicle.rotor_mesh, vehicle.rotor_texture);
      }
      gl.glPopMatrix();
      continue;
    }
    if (!vehicle.model_set || !frame.traffic_types || *vehicle.model_set >= frame.traffic_types->size()) continue;
    const TrafficType& type = (*frame.traffic_types)[*vehicle.model_set];
    if (!type.models) continue;
    CarState car;  // a stand-in with the default configuration
    car.position = at.position;
    car.heading = at.heading;
    // The floor is probed from 30 above the path point, with the chunk nearest to it found from
    // the player's chunk.
    if (!frame.world->chunks.empty()) {
      const std::int32_t chunk = frame.world->nearest_chunk(at.position.x, at.position.z, pc);
      const FloorHit floor = frame.world->floor_height(at.position.x, at.position.z, at.position.y + kPathCarProbe,
                                                       chunk);
      if (floor.found) car.position.y = floor.height;
    }
    // Drawn with glass, damage level 0 and no tint.
    draw_car(*frame.draw, car, *type.models, true, 0, std::nullopt);
  }
}

void draw_falling_parts(const std::vector<FallingPart>& parts, const TextureCache& textures) {
  for (const FallingPart& part : parts) {
    if (!part.mesh) continue;
    gl.glPushMatrix();
    gl.glTranslatef(part.position.x, part.position.y, part.position.z);
    gl_rotate_y(-part.heading);
    gl_rotate_x(part.def.hit_angles[0] * kDegreesToRadians);
    gl_rotate_z(part.def.hit_angles[2] * kDegreesToRadians);
    draw_mesh(textures, *part.mesh, part.texture);
    gl.glPopMatrix();
  }
}

void draw_power_ups(const WorldFrame& frame, std::int32_t pc) {
  if (!frame.power_ups) return;
  const Stage& stage = *frame.stage;
  const float t = frame.clock;
  for (const PowerUp& power_up : *frame.power_ups) {
    if (!power_up.mesh || power_up.state == 2 || power_up.object >= stage.objects.size()) continue;
    const TrackObject& object = stage.objects[power_up.object];
    if (!chunk_within(object.chunk, pc, stage.chunk_count(), kDrawWindow)) continue;
    // Names starting "pw_1pts" pulse by 20%, others by 30%, over sin(t·pi), which has a 2 s
    // period. A taken power-up then shrinks to nothing over 0.5 s: 0.25 s after taken_at it is at
    // half its pulsed size.
    const bool small = object.name.size() >= 7 && equals_ignore_ascii_case(object.name.substr(0, 7), "pw_1pts");
    float size = 1.0f + (small ? 0.2f : 0.3f) * std::sin(t * kPi);
    if (power_up.state == 1) size *= std::max(0.0f, 1.0f - 2.0f * (t - power_up.taken_at));
    gl.glPushMatrix();
    gl.glTranslatef(object.position.x, object.position.y, object.position.z);
    gl_rotate_y((t * kPowerUpDegreesPerSecond + object.angles[1]) * kDegreesToRadians);
    gl.glScalef(size, size, size);
    draw_mesh(*frame.textures, *power_up.mesh, power_up.texture);
    gl.glPopMatrix();
  }
}

void draw_world(const WorldFrame& frame, std::int32_t width, std::int32_t height) {
  const RaceCamera& camera = *frame.camera;
  begin_world_frame(race_projection(camera.fov, viewport_aspect(width, height)), camera.eye, camera.target);
  // The draw context gets this frame's textures and eye before any car pass reads it.
  frame.draw->textures = frame.textures;
  frame.draw->eye = camera.eye;

  draw_sky(*frame.textures, *frame.meshes, frame.resources->sky, camera.eye);
  const std::int32_t n = frame.stage->chunk_count();
  // Only the sky is drawn when the stage has no chunks or there are no cars.
  if (n < 1 || frame.cars->empty()) return;
  // A negative player chunk is treated as chunk 0.
  const std::int32_t pc = std::max((*frame.cars)[0].chunk, 0);
  draw_road_window(*frame.textures, *frame.stage, frame.resources->road_textures, pc, -kDrawWindow, kDrawWindow);
  draw_placed_objects(frame, pc);
  // Shadows come before the cars so the car bodies draw over them. Flares and power-ups come last,
  // after the opaque passes.
  if (frame.resources->shadows_on) draw_shadows(frame, pc);
  draw_cars(frame, pc);
  if (frame.loose) frame.loose->draw(*frame.textures, pc, n, kDrawWindow, *frame.stage);
  draw_path_vehicles(frame, pc);
  if (frame.falling_parts) draw_falling_parts(*frame.falling_parts, *frame.textures);
  if (frame.effects) {
    const CameraAxes axes = camera_axes(camera.eye, camera.target);
    frame.effects->draw(*frame.textures, axes.right, axes.up, frame.clock);
  }
  draw_lights(frame, pc);
  draw_power_ups(frame, pc);
}

}  // namespace torvane
