#include "race/race_draw.h"

#include <algorithm>

#include "engine/overlay.h"
#include "engine/render.h"
#include "platform/gl.h"
#include "race/loading.h"
#include "race/race_state.h"
#include "race/world_draw.h"
#include "res/text.h"

namespace torvane {

namespace {

// The shadow lies this far above the floor under it, probed from this high
// above the car.
constexpr float kShadowLift = 0.4f;
constexpr float kShadowProbe = 20.0f;

bool car_in_window(const RaceState& race, const CarState& car, std::int32_t pc, std::int32_t window) {
  return !car.parked && chunk_within(car.chunk, pc, race.stage.chunk_count(), window);
}

void draw_placed_objects(RaceState& race, std::int32_t pc) {
  const Stage& stage = race.stage;
  const std::int32_t n = stage.chunk_count();
  TextureCache& textures = *race.textures;
  for (const TrackObject& object : stage.objects) {
    // Power-ups (kind 25) are drawn in their own pass.
    if (object.kind == 25) continue;
    // With police on, kinds 9 and 28 hold waiting police cars; loose
    // objects draw the placed objects they took over themselves.
    if (!chunk_within(object.chunk, pc, n, kDrawWindow)) continue;
    const StageAnim* anim = stage.find_anim(object.name);
    if (!anim || anim->frames.empty()) continue;
    const auto m = static_cast<std::int32_t>(std::min<std::size_t>(anim->frames.size(), INT32_MAX));
    // A scenery animation state picks the frame here; the traffic-light
    // phase takes the place of 0 once traffic runs.
    const std::int32_t frame = placed_object_frame(object.kind, m, 0);
    const StageAnimFrame& f = anim->frames[static_cast<std::size_t>(frame)];
    if (SharedMesh mesh = race.meshes->get(f.mesh)) draw_placed_object(textures, object, *mesh, textures.get(f.texture));
  }
}

void draw_shadows(RaceState& race, std::int32_t pc) {
  race.textures->bind(race.shadow_texture);
  gl.glDisable(GL_ALPHA_TEST);
  gl.glDepthMask(GL_FALSE);
  gl.glEnable(GL_BLEND);
  gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.glColor4f(0, 0, 0, 0.5f);
  for (const CarState& car : race.cars) {
    const SharedMesh& body = car.model_set.slots[kModelBody].mesh;
    if (!body || !car_in_window(race, car, pc, kDrawWindow)) continue;
    const CarFrame f = car_frame(car);
    const auto& b = body->bounds;
    const float corners[4][4] = {
        {b[0], b[2], 0, 0}, {b[0], b[5], 0, 1}, {b[3], b[5], 1, 1}, {b[3], b[2], 1, 0}};
    gl.glBegin(GL_TRIANGLE_FAN);
    for (const auto& c : corners) {
      const float x = car.position.x + f.side.x * c[0] + f.forward.x * c[1];
      const float z = car.position.z + f.side.z * c[0] + f.forward.z * c[1];
      float y = car.position.y;
      if (!race.world.chunks.empty()) {
        const FloorHit hit = race.world.floor_height(x, z, car.position.y + kShadowProbe, car.chunk);
        if (hit.found) y = hit.height;
      }
      gl.glTexCoord2f(c[2], c[3]);
      gl.glVertex3f(x, y + kShadowLift, z);
    }
    gl.glEnd();
  }
  gl.glColor4f(1, 1, 1, 1);
  gl.glDisable(GL_BLEND);
  gl.glDepthMask(GL_TRUE);
}

void draw_cars(RaceState& race, std::int32_t pc) {
  const Stage& stage = race.stage;
  for (const CarState& car : race.cars) {
    if (!car_in_window(race, car, pc, kDrawWindow)) continue;
    auto channel = [&](std::int32_t tint) {
      return std::min(static_cast<float>(tint) + car.brightness, 255.0f) / 255.0f;
    };
    const std::array<float, 4> colour{channel(stage.tint_red), channel(stage.tint_green), channel(stage.tint_blue),
                                      1.0f};
    const bool glass = static_cast<float>(car.damage_limits[0]) >= car.damage;
    draw_car(race.draw, car, car.model_set, glass, car.damage_level, colour);
    // The car's damage parts are drawn here in its matrix.
  }
}

void draw_lights(RaceState& race, std::int32_t pc) {
  gl.glDepthMask(GL_FALSE);
  gl.glEnable(GL_BLEND);
  gl.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
  const Point3 view = normalised_or_self(race.camera.target - race.camera.eye);
  for (const CarState& car : race.cars) {
    if (!car_in_window(race, car, pc, kFlareWindow)) continue;
    draw_car_lights({&race.draw, &car, car_frame(car)}, view, race.beacon, race.clock);
  }
  gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.glDisable(GL_BLEND);
  gl.glDepthMask(GL_TRUE);
}

}  // namespace

void run_loading_screens(RaceState& race, const Overlay* overlay) {
  const std::uint32_t picture = race.textures->get(loading_picture_name(race.game, race.settings.stage));
  race.loading_picture = picture;
  preload_stage_models(race.stage, *race.meshes, *race.textures, [&](std::int32_t step) {
    draw_loading_screen(overlay, picture, *race.textures, step);
  });
}

void load_drawing_settings(RaceState& race) {
  race.gfx = GfxOptions::read(race.game_ini);
  race.draw.textures = race.textures.get();
  race.draw.alpha_blending = race.gfx.alpha_blending;
  race.draw.reflection_texture = 0;
  if (const StageAnim* reflect = race.stage.find_anim("car_reflect"); reflect && !reflect->frames.empty()) {
    race.draw.reflection_texture = race.textures->get(reflect->frames.front().texture);
  }
  for (std::size_t k = 0; k < race.road_textures.size(); ++k) {
    race.road_textures[k] = race.textures->get(race.stage.road_textures[k]);
  }
  race.sky = race.stage.find_anim("sky");
  for (CarState& car : race.cars) {
    car.model_set = load_model_set(race.stage, *race.meshes, *race.textures, car.config.model_set);
  }
}

void load_shadow_and_lights(RaceState& race) {
  race.shadow_texture = race.textures->get("s_shadow.pcx");
  race.player_body_radius = race.cars.empty() ? 0.0f : body_radius(race.cars[0].model_set);
  race.beacon = {};
  if (const StageAnim* lights = race.stage.find_anim("coplights"); lights && !lights->frames.empty()) {
    const StageAnimFrame& f = lights->frames.front();
    race.beacon = {race.meshes->get(f.mesh), race.textures->get(f.texture)};
  }
  race.shadows_on = race.shadow_texture != 0 && race.gfx.alpha_blending;
}

std::int32_t placed_object_frame(std::int32_t kind, std::int32_t frames, std::int32_t light_phase) {
  if (kind != 4) return 0;
  static constexpr std::int32_t kPhaseFrames[3] = {2, 0, 1};
  const std::int32_t f = light_phase >= 0 && light_phase < 3 ? kPhaseFrames[light_phase] : 0;
  return std::min(frames - 1, f);
}

void draw_world_passes(RaceState& race, std::int32_t width, std::int32_t height) {
  RaceCamera& camera = race.camera;
  begin_world_frame(race_projection(camera.fov, viewport_aspect(width, height)), camera.eye, camera.target);
  race.draw.textures = race.textures.get();
  race.draw.eye = camera.eye;

  draw_sky(*race.textures, *race.meshes, race.sky, camera.eye);
  const std::int32_t n = race.stage.chunk_count();
  if (n < 1 || race.cars.empty()) return;
  const std::int32_t pc = std::max(race.cars[0].chunk, 0);
  draw_road_window(*race.textures, race.stage, race.road_textures, pc, -kDrawWindow, kDrawWindow);
  draw_placed_objects(race, pc);
  if (race.shadows_on) draw_shadows(race, pc);
  draw_cars(race, pc);
  // Loose objects, path vehicles, parts that came off cars and the effects
  // are drawn here, in that order.
  draw_lights(race, pc);
  // Power-ups are drawn here.
}

}  // namespace torvane
