// Car models and car drawing through the recording OpenGL table: which
// frame is the body, glass with and without reflections, the four wheels,
// light flares and beacons.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "engine/texture.h"
#include "game/car.h"
#include "game/model_set.h"
#include "game/track.h"
#include "race/car_draw.h"
#include "support/gl_recorder.h"

namespace torvane {
namespace {

// A mesh of `triangles` triangles, so that glDrawElements' count tells which
// frame was drawn.
SharedMesh mesh_of(std::size_t triangles, Point3 normal = {0, 1, 0}) {
  // Each vertex gets the given normal and alpha 128; the reflective glass test expects that alpha
  // back as 128/255 in glColor4f.
  auto mesh = std::make_shared<Mesh>();
  for (int k = 0; k < 3; ++k) {
    MeshVertex v;
    v.x = static_cast<float>(k);
    v.nx = normal.x, v.ny = normal.y, v.nz = normal.z;
    v.a = 128;
    mesh->vertices.push_back(v);
  }
  // Every triangle reuses the same three vertices, so only the index count grows with `triangles`.
  for (std::size_t t = 0; t < triangles; ++t) mesh->indices.insert(mesh->indices.end(), {0, 1, 2});
  return mesh;
}

// Frame k has k + 1 triangles and texture id 100 + k.
ModelSet model_set(std::size_t frames) {
  ModelSet set;
  for (std::size_t k = 0; k < frames; ++k) {
    set.frames.push_back({mesh_of(k + 1), static_cast<std::uint32_t>(100 + k)});
  }
  // Slots 0 to 2 take the first three frames, so a set with fewer than three frames leaves the
  // later slots empty.
  for (std::size_t k = 0; k < 3 && k < frames; ++k) set.slots[k] = set.frames[k];
  return set;
}

class CarDraw : public ::testing::Test {
 protected:
  // args[1] of glDrawElements is the index count, so dividing by 3 gives the triangle count, which
  // for these meshes is the frame index plus one.
  std::vector<double> draw_counts() const {
    std::vector<double> counts;
    for (const auto& call : recorder_.named("glDrawElements")) counts.push_back(call.args[1] / 3);
    return counts;
  }

  test::GlRecorder recorder_;
  TextureCache textures_{nullptr};
  // The eye sits at (0, 0, -10), which the reflection test's expected texture coordinates rely on,
  // and alpha blending starts on.
  DrawContext context_{&textures_, {0, 0, -10}, true, 0};
  CarState car_;
};

TEST_F(CarDraw, BodyOfTheDamageLevelElseTheFrameZeroBody) {
  // The cases show which frame becomes the body: with 3 or 5 frames, level 0 draws frame 0; with 7
  // frames, level 0 draws frame 5 (6 triangles) and level 1 draws frame 6; level 2, a negative
  // level or a null frame-5 mesh fall back to frame 0; no frames draws nothing.
  struct Case {
    std::size_t frames;
    std::int32_t level;
    bool drop_level_mesh;
    double body_triangles;  // frame + 1; 0: no body
  } cases[] = {
      {3, 0, false, 1}, {5, 0, false, 1}, {7, 0, false, 6}, {7, 1, false, 7},
      {7, 2, false, 1}, {7, 0, true, 1},  {0, 0, false, 0}, {7, -9, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames, level " << c.level);
    ModelSet set = model_set(c.frames);
    // The frame entry stays but its mesh is null, showing that a damage frame needs a mesh and not
    // just a slot.
    if (c.drop_level_mesh) set.frames[5].mesh = nullptr;
    // Cleared for each case so the counts hold only this draw.
    recorder_.clear();
    draw_car(context_, car_, set, false, c.level, std::nullopt);
    const auto counts = draw_counts();
    if (c.body_triangles == 0) {
      EXPECT_TRUE(counts.empty());
      continue;
    }
    ASSERT_FALSE(counts.empty());
    // The first draw is always the body, so its triangle count identifies the chosen frame.
    EXPECT_EQ(counts.front(), c.body_triangles);
    // Then the four wheels (frame 1: 2 triangles).
    EXPECT_EQ(counts.size(), 5u);
    EXPECT_EQ(counts.back(), 2.0);
  }
}

TEST_F(CarDraw, GlassOnlyWithItsFlagAndBlending) {
  struct Case {
    bool flag, blending;
    std::size_t draws;
  } cases[] = {{true, true, 6}, {false, true, 5}, {true, false, 5}};
  const ModelSet set = model_set(3);
  for (const Case& c : cases) {
    context_.alpha_blending = c.blending;
    recorder_.clear();
    draw_car(context_, car_, set, c.flag, 0, std::nullopt);
    EXPECT_EQ(draw_counts().size(), c.draws) << c.flag << c.blending;
    // Without a reflection colour the glass goes through glDrawElements, so no immediate-mode
    // glBegin appears.
    EXPECT_TRUE(recorder_.named("glBegin").empty());
  }
}

TEST_F(CarDraw, ReflectiveGlassMirrorsTheViewDirection) {
  ModelSet set = model_set(3);
  // A copy of a one-triangle mesh, so its normals can be changed for this test alone.
  auto glass = std::make_shared<Mesh>(*mesh_of(1));
  glass->vertices[0].nz = -1, glass->vertices[0].ny = 0;  // faces the eye
  glass->vertices[1].ny = 1;                              // faces up
  set.slots[kModelGlass].mesh = glass;
  // A reflection texture together with a colour makes the glass draw in immediate mode, with one
  // glTexCoord2f per vertex.
  context_.reflection_texture = 7;
  draw_car(context_, car_, set, true, 0, std::array<float, 4>{0.5f, 0.25f, 1.0f, 1.0f});

  const auto texts = recorder_.texts();
  auto at = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) - texts.begin(); };
  const auto begin = at("glBegin(" + std::to_string(GL_TRIANGLES) + ")");
  ASSERT_LT(begin, static_cast<long>(texts.size()));
  // Blending must be on and depth writes off before the triangles, and depth writes come back on
  // only after them.
  EXPECT_LT(at("glEnable(" + std::to_string(GL_BLEND) + ")"), begin);
  EXPECT_LT(at("glDepthMask(0)"), begin);
  EXPECT_GT(at("glDepthMask(1)"), begin);
  const auto tex = recorder_.named("glTexCoord2f");
  ASSERT_EQ(tex.size(), 3u);
  // Eye at (0, 0, -10), vertex 0 at the car's origin: v = (0, 0, 1).
  EXPECT_FLOAT_EQ(tex[0].args[0], 0.5f);
  EXPECT_FLOAT_EQ(tex[0].args[1], 0.0f);
  // Vertex 1 at (1, 0, 0) with an upward normal: R = v.
  const float len = std::sqrt(101.0f);
  EXPECT_NEAR(tex[1].args[0], 0.5 + 0.5 / len, 1e-6);
  EXPECT_NEAR(tex[1].args[1], 0.5 + 5.0 / len, 1e-6);
  const auto colours = recorder_.named("glColor4f");
  // Red and green come from the given reflection colour, while alpha comes from the vertex's alpha
  // of 128.
  const bool vertex_alpha = std::any_of(colours.begin(), colours.end(), [](const test::GlCall& c) {
    return c.args[0] == 0.5 && c.args[1] == 0.25 && std::abs(c.args[3] - 128.0 / 255.0) < 1e-6;
  });
  EXPECT_TRUE(vertex_alpha);
  EXPECT_EQ(recorder_.named("glVertex3f").size(), 3u);
  // The body and four wheels still come from their meshes.
  EXPECT_EQ(draw_counts().size(), 5u);
}

TEST_F(CarDraw, MirroredWheelsTurnAroundAndSpinBackwardsOnlyFrontOnesSteer) {
  car_.steer_angle = 0.2f;
  car_.wheel_spin = 0.7f;
  draw_car(context_, car_, model_set(2), false, 0, std::nullopt);
  // Float pi is not exact, so the half turn holds -8.742278e-8 instead of 0 at index 8; the
  // expected matrices are therefore built with the same helper rather than written out as
  // literals.
  const GlMatrix half_turn = rotation_y(std::numbers::pi_v<float>);
  EXPECT_EQ(half_turn[0], -1.0f);
  EXPECT_FLOAT_EQ(half_turn[8], -8.742278e-8f);

  struct Wheel {
    float x, z;
    std::vector<GlMatrix> turns;
  } wheels[] = {
      {-7.5f, 13, {rotation_y(0.2f), half_turn, rotation_x(-0.7f)}},
      {7.5f, 13, {rotation_y(0.2f), rotation_x(0.7f)}},
      {-7.5f, -15, {half_turn, rotation_x(-0.7f)}},
      {7.5f, -15, {rotation_x(0.7f)}},
  };
  const auto& calls = recorder_.calls();
  std::size_t k = 0, wheel = 0;
  // Each glTranslatef opens a wheel, and the glMultMatrixf calls that follow it must match that
  // wheel's turns in order.
  for (; k < calls.size(); ++k) {
    if (calls[k].name != "glTranslatef") continue;
    ASSERT_LT(wheel, 4u);
    const Wheel& w = wheels[wheel++];
    EXPECT_EQ(calls[k].args, (std::vector<double>{w.x, 3.5, w.z}));
    for (const GlMatrix& m : w.turns) {
      ++k;
      ASSERT_EQ(calls[k].name, "glMultMatrixf");
      EXPECT_EQ(calls[k].data_f32(), std::vector<float>(m.begin(), m.end()));
    }
    EXPECT_NE(calls[k + 1].name, "glMultMatrixf");  // no further turn
  }
  EXPECT_EQ(wheel, 4u);
  // Five balanced push/pop pairs go with the body and the four wheels.
  EXPECT_EQ(recorder_.named("glPushMatrix").size(), 5u);
  EXPECT_EQ(recorder_.named("glPopMatrix").size(), 5u);
}

TEST_F(CarDraw, FlareAndBeaconIntensities) {
  struct Case {
    float q, front, rear, beacon;
  } cases[] = {
      {-1, 1.4f, 0, 4.8f}, {1, 0, 1.4f, 4.8f}, {0, 0, 0, 0}, {-0.6f, 0, 0, 0}, {-0.8f, 0.7f, 0, 2.4f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(front_flare_intensity(c.q), c.front, 1e-5) << c.q;
    EXPECT_NEAR(rear_flare_intensity(c.q), c.rear, 1e-5) << c.q;
    EXPECT_NEAR(beacon_scale(c.q), c.beacon, 1e-5) << c.q;
  }
}

TEST_F(CarDraw, LightsOfACarFacingTheCamera) {
  car_.model_set = model_set(5);
  car_.siren_voice = 3;
  const BeaconModel beacon{mesh_of(9), 55};
  struct Case {
    float damage;
    std::int32_t siren;
    Point3 view;
    std::vector<double> scales;
  } cases[] = {
      {0, 3, {0, 0, -1}, {1.4, 1.4, 4.8, 4.8}},  // nose to the camera: front flares, beacons
      {0, 0, {0, 0, 1}, {1.4, 1.4}},             // tail to the camera: rear flares
      {1200, 3, {0, 0, -1}, {4.8, 4.8}},         // lights broken: beacons only
      {0, 3, {1, 0, 0}, {}},                     // from the side: nothing
  };
  for (const Case& c : cases) {
    car_.damage = c.damage;
    car_.siren_voice = c.siren;
    recorder_.clear();
    draw_car_lights({&context_, &car_, car_frame(car_)}, c.view, beacon, 0.5f);
    std::vector<double> scales;
    // Rounding to five decimals lets computed float scales compare exactly with the table.
    for (const auto& s : recorder_.named("glScalef")) scales.push_back(std::round(s.args[0] * 1e5) / 1e5);
    EXPECT_EQ(scales, c.scales) << c.damage << " " << c.view.z;
  }
  // The front flares are frame 3 (4 triangles) at -x and +x of the light.
  recorder_.clear();
  car_.damage = 0;
  car_.siren_voice = 0;
  draw_car_lights({&context_, &car_, car_frame(car_)}, {0, 0, -1}, beacon, 0.0f);
  EXPECT_EQ(draw_counts(), (std::vector<double>{4, 4}));
  const auto moves = recorder_.named("glTranslatef");
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].args, (std::vector<double>{-6, 8, 20}));
  EXPECT_EQ(moves[1].args, (std::vector<double>{6, 8, 20}));
}

TEST_F(CarDraw, LightPairNeedsAnIntensityAndAFlareMesh) {
  car_.model_set = model_set(4);
  const LightContext light{&context_, &car_, car_frame(car_)};
  // Zero intensity, a rear-light frame past the four frames, and a NaN intensity each emit no GL
  // call at all, not even a matrix push.
  draw_light_pair(light, kModelFrontLight, 1, 2, 3, 0.0f);
  draw_light_pair(light, kModelRearLight, 1, 2, 3, 1.0f);  // only 4 frames
  draw_light_pair(light, kModelFrontLight, 1, 2, 3, std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(recorder_.calls().empty());
  draw_light_pair(light, kModelFrontLight, 1, 2, 3, 1.0f);
  // A positive intensity with a flare mesh draws the pair as two meshes.
  EXPECT_EQ(draw_counts().size(), 2u);
}

TEST(CarFrame, GroundAlignedAxes) {
  CarState car;
  car.heading = 0.5f;
  car.position = {1, 2, 3};
  CarFrame f = car_frame(car);
  // With heading h, forward is (sin h, ·, cos h) and side is (cos h, ·, -sin h), so the pair stays
  // perpendicular on the ground.
  EXPECT_NEAR(f.forward.x, std::sin(0.5f), 1e-6);
  EXPECT_NEAR(f.forward.z, std::cos(0.5f), 1e-6);
  EXPECT_NEAR(f.side.x, std::cos(0.5f), 1e-6);
  EXPECT_NEAR(f.side.z, -std::sin(0.5f), 1e-6);
  const GlMatrix m = car_matrix(f);
  // The matrix's last column carries the car position with w = 1.
  EXPECT_EQ((std::vector<float>{m[12], m[13], m[14], m[15]}), (std::vector<float>{1, 2, 3, 1}));
  // Heading straight along the normal: the forward vector has no length left.
  const Point3 up = ground_forward({0, 0, 1}, 0.0f);
  // A zero vector rather than NaN means the degenerate case does not divide by the zero length.
  EXPECT_EQ(up.x, 0.0f);
  EXPECT_EQ(up.y, 0.0f);
  EXPECT_EQ(up.z, 0.0f);
}

TEST(ModelSet, FramesAndSlotsFromTheStageAnim) {
  test::GlRecorder recorder;
  Stage stage;
  // The "car" anim lists three frames, one of whose meshes is null; the "two" anim has only two.
  stage.anims["car"] = StageAnim{{{"body.msh", "Body.tga"}, {"missing.msh", ""}, {"glass.msh", "glass"}}};
  stage.anims["two"] = StageAnim{{{"body.msh", "Body.tga"}, {"body.msh", "Body.tga"}}};
  MeshCache meshes(nullptr);
  meshes.meshes["body.msh"] = mesh_of(1);
  meshes.meshes["glass.msh"] = mesh_of(2);
  meshes.meshes["missing.msh"] = nullptr;
  TextureCache textures(nullptr);
  textures.names["body"] = 11;
  textures.names["glass"] = 12;
  textures.names[""] = 0;

  // "CAR" finds the anim stored as "car", and "Body.tga" resolves through the texture entry "body"
  // to 11.
  const ModelSet set = load_model_set(stage, meshes, textures, "CAR");
  ASSERT_EQ(set.frames.size(), 3u);
  EXPECT_EQ(set.slots[kModelBody].mesh, meshes.meshes["body.msh"]);
  EXPECT_EQ(set.slots[kModelBody].texture, 11u);
  // A frame whose mesh is null still counts among the frames, but its slot has no mesh.
  EXPECT_EQ(set.slots[kModelWheel].mesh, nullptr);
  EXPECT_EQ(set.slots[kModelGlass].texture, 12u);

  const ModelSet two = load_model_set(stage, meshes, textures, "two");
  EXPECT_EQ(two.frames.size(), 2u);
  // With only two frames the glass slot stays empty, with texture 0.
  EXPECT_EQ(two.slots[kModelGlass].mesh, nullptr);
  EXPECT_EQ(two.slots[kModelGlass].texture, 0u);

  const ModelSet none = load_model_set(stage, meshes, textures, "nothing");
  // An unknown anim name yields an empty set with empty slots instead of failing.
  EXPECT_TRUE(none.frames.empty());
  EXPECT_EQ(none.slots[kModelBody].mesh, nullptr);
}

TEST(ModelSet, BodyRadiusSkipsVerticesThatAreNotNumbers) {
  ModelSet set;
  // No body mesh gives radius 0, and so does an empty body mesh.
  EXPECT_EQ(body_radius(set), 0.0f);
  auto body = std::make_shared<Mesh>();
  for (float x : {3.0f, std::numeric_limits<float>::quiet_NaN(), -1.0f}) {
    MeshVertex v;
    v.x = x;
    v.y = 4;
    body->vertices.push_back(v);
  }
  set.slots[kModelBody].mesh = body;
  // The NaN vertex is skipped. Of (3, 4) and (-1, 4) the longer gives 5, so the radius is the
  // largest vertex length.
  EXPECT_FLOAT_EQ(body_radius(set), 5.0f);
  set.slots[kModelBody].mesh = std::make_shared<Mesh>();
  EXPECT_EQ(body_radius(set), 0.0f);
}

}  // namespace
}  // namespace torvane
