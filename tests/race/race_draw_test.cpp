// The race's 3-D passes through the recording OpenGL table, on the race
// fixture's ring of 80 chunks with car models (trees in chunks 4, 12, ...,
// 76).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "race/race_draw.h"
#include "race/race_state.h"
#include "support/gl_recorder.h"
#include "support/race_fixture.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

// Renders a call in the recorder's text form, arguments joined by ", ": call_text("f", {1, 2})
// gives "f(1, 2)".
std::string call_text(const char* name, std::initializer_list<int> args) {
  std::string text = std::string(name) + "(";
  bool first = true;
  for (int a : args) {
    text += (first ? "" : ", ") + std::to_string(a);
    first = false;
  }
  return text + ")";
}

// Builds a one-lap race on an 80-chunk ring of radius 1200 with car models and solid trees; the
// set-up must yield five cars, all put on chunk 0 so each test moves only the car it examines.
class RaceWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    test::GameFolder folder(dir_.path());
    test::RaceFixtureOptions options;
    options.car_models = true;
    options.solid_trees = true;
    options.ring = {.chunks = 80, .radius = 1200.0f};
    test::add_race_files(folder, options);
    folder.write();
    RaceSettings settings;
    settings.laps = 1;
    ASSERT_EQ(test::set_up_race(race_, folder.game_dir(), settings), "");
    ASSERT_EQ(race_.cars.size(), 5u);
    for (CarState& car : race_.cars) car.chunk = 0;
  }

  // Places the camera on the player with zero elapsed time, clears the recorder so the lists hold
  // this frame alone, and draws at 800×600, the 4:3 aspect the projection check expects.
  void draw() {
    race_.camera.update(race_.cars[0], 0.0f, nullptr);
    recorder_.clear();
    draw_world_passes(race_, 800, 600);
    calls_ = recorder_.calls();
    texts_ = recorder_.texts();
  }

  // Returns texts_.size() when the text is absent, so a missing call orders after every recorded
  // one and loops starting there run empty.
  std::size_t index_of(const std::string& text, std::size_t from = 0) const {
    for (std::size_t k = from; k < texts_.size(); ++k) {
      if (texts_[k] == text) return k;
    }
    return texts_.size();
  }

  std::size_t count(const std::string& text) const { return std::count(texts_.begin(), texts_.end(), text); }

  // Chunks of the trees the frame moved to.
  std::set<std::int32_t> drawn_trees() const {
    // A translation matches an object only when all three coordinates are exactly equal, so a tree
    // is found only if the draw translates by its stored position as is.
    std::set<std::int32_t> drawn;
    for (const auto& call : calls_) {
      if (call.name != "glTranslatef") continue;
      for (const auto& o : race_.stage.objects) {
        if (call.args[0] == o.position.x && call.args[1] == o.position.y && call.args[2] == o.position.z) {
          drawn.insert(o.chunk);
        }
      }
    }
    return drawn;
  }

  // Each shadow is one triangle fan, so fans count shadows.
  std::size_t shadows() const { return count(call_text("glBegin", {GL_TRIANGLE_FAN})); }

  // glScalef calls after the flare blending began: one per flare or beacon.
  std::size_t flares() const {
    std::size_t n = 0;
    // If the flare blend never appears, index_of gives calls_.size() and the count is zero.
    for (std::size_t k = index_of(call_text("glBlendFunc", {GL_ONE, GL_ONE_MINUS_SRC_COLOR})); k < calls_.size(); ++k) {
      n += calls_[k].name == "glScalef";
    }
    return n;
  }

  test::TempDir dir_;
  test::GlRecorder recorder_;
  RaceState race_;
  std::vector<test::GlCall> calls_;
  std::vector<std::string> texts_;
};

TEST_F(RaceWorld, FrameStateThenRoadObjectsShadowsCarsAndFlares) {
  race_.camera.fov = 90.0f;
  draw();
  ASSERT_GT(calls_.size(), 6u);
  EXPECT_EQ(texts_[0], call_text("glMatrixMode", {GL_PROJECTION}));
  const auto projection = race_projection(90.0f, 4.0f / 3.0f);
  EXPECT_EQ(calls_[1].data_f32(), std::vector<float>(projection.begin(), projection.end()));
  EXPECT_EQ(texts_[3], call_text("glDepthFunc", {GL_LEQUAL}));
  EXPECT_EQ(race_.draw.eye.x, race_.camera.eye.x);

  // 51 chunks of road (a road quad and two walls each: 18 corners) before
  // the first object.
  const std::size_t first_shadow = index_of(call_text("glBegin", {GL_TRIANGLE_FAN}));
  std::size_t road_corners = 0;
  for (std::size_t k = 0; k < first_shadow; ++k) road_corners += calls_[k].name == "glVertex3f";
  EXPECT_EQ(road_corners, 51u * 18u);

  // Shadows with depth writes off, then the cars, then the flares, which
  // leave blending off and depth writes on.
  EXPECT_EQ(shadows(), 5u);
  EXPECT_LT(index_of("glDepthMask(0)"), first_shadow);
  const std::size_t flare_blend = index_of(call_text("glBlendFunc", {GL_ONE, GL_ONE_MINUS_SRC_COLOR}));
  std::size_t bodies = 0;
  for (std::size_t k = first_shadow; k < flare_blend; ++k) {
    bodies += calls_[k].name == "glDrawElements" && calls_[k].args[1] == 3 * test::kRaceCarBodyTriangles;
  }
  EXPECT_EQ(bodies, 5u * 6u);  // body, glass and four wheels of every car
  EXPECT_LT(flare_blend, calls_.size());
  // The third call from the end switches back to ordinary alpha blending after the flares.
  EXPECT_EQ(texts_[texts_.size() - 3], call_text("glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
  EXPECT_EQ(texts_.back(), "glDepthMask(1)");
  // The camera looks along the cars: the tails show their flares.
  EXPECT_EQ(flares(), 5u * 2u);
}

// Only car 4 moves. Ring distances wrap, so 55 and -25 lie 25 chunks away like 25 and keep a
// shadow, while 26 and 54 lose it; flares need 12 chunks or fewer, so at 13 that car's two flares
// drop out, ten becoming eight.
TEST_F(RaceWorld, WindowsOfTwentyFiveAndTwelveChunks) {
  struct Case {
    std::int32_t chunk;
    std::size_t shadows, flares;
  } cases[] = {{12, 5, 10}, {13, 5, 8}, {25, 5, 8}, {26, 4, 8}, {-25, 5, 8}, {55, 5, 8}, {54, 4, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chunk);
    race_.cars[4].chunk = c.chunk;
    draw();
    EXPECT_EQ(shadows(), c.shadows);
    EXPECT_EQ(flares(), c.flares);
  }
  race_.cars[4].chunk = 0;
  race_.cars[4].parked = true;
  draw();
  EXPECT_EQ(shadows(), 4u);
}

// Trees stand every 8 chunks from 4; from chunk 0 those within 25 either way are drawn, from chunk
// 40 those from 20 to 60. Giving the tree at index 1, on chunk 12, kind 25 drops it once chunk 12
// is back in the window.
TEST_F(RaceWorld, ObjectsWithinTheWindowExceptPowerUps) {
  draw();
  EXPECT_EQ(drawn_trees(), (std::set<std::int32_t>{4, 12, 20, 60, 68, 76}));
  race_.stage.objects[1].kind = 25;
  race_.cars[0].chunk = 40;
  draw();
  EXPECT_EQ(drawn_trees(), (std::set<std::int32_t>{20, 28, 36, 44, 52, 60}));
  race_.cars[0].chunk = 0;
  draw();
  EXPECT_EQ(drawn_trees(), (std::set<std::int32_t>{4, 20, 60, 68, 76}));
}

// Both loads must rerun after the INI change for it to reach the drawing state; then no fan is
// drawn and the glass meshes are gone.
TEST_F(RaceWorld, AlphaBlendingOffRemovesGlassAndShadows) {
  race_.game_ini.set("GFX OPTIONS", "alpha_blending", "0");
  load_drawing_settings(race_);
  load_shadow_and_lights(race_);
  EXPECT_FALSE(race_.drawing.shadows_on);
  draw();
  EXPECT_EQ(shadows(), 0u);
  std::size_t bodies = 0;
  for (const auto& call : calls_) bodies += call.name == "glDrawElements" && call.args[1] == 36;
  EXPECT_EQ(bodies, 5u * 5u + 10u);  // bodies, wheels and the flares, no glass
}

TEST_F(RaceWorld, DrawingResourcesOfTheSetUp) {
  EXPECT_NE(race_.drawing.shadow_texture, 0u);
  EXPECT_TRUE(race_.drawing.shadows_on);
  EXPECT_NE(race_.drawing.loading_picture, 0u);
  EXPECT_EQ(race_.draw.reflection_texture, 0u);
  EXPECT_EQ(race_.drawing.beacon.mesh, nullptr);
  // The body box reaches (8, 12, 20).
  EXPECT_FLOAT_EQ(race_.drawing.player_body_radius, std::sqrt(64.0f + 144.0f + 400.0f));
  for (const CarState& car : race_.cars) EXPECT_EQ(car.model_set.frames.size(), 5u);
  // The camera started 60 behind the player and 25 above.
  const CarState& p = race_.cars[0];
  RaceCamera start;
  start.start_behind(p);
  EXPECT_NEAR(start.chase_eye.y, p.position.y + 25.0f, 1e-4);
  EXPECT_NEAR(std::hypot(start.chase_eye.x - p.position.x, start.chase_eye.z - p.position.z), 60.0f, 1e-3);
}

// c and C both advance the mode 0→1→2→3→0 without ending the race; any other key leaves it.
TEST_F(RaceWorld, TheCKeyCyclesTheCameraModes) {
  for (std::int32_t mode : {1, 2, 3, 0, 1}) {
    race_.input.key = mode % 2 ? 'c' : 'C';
    EXPECT_FALSE(handle_race_keys(race_));
    EXPECT_EQ(race_.camera.mode, mode);
  }
  race_.input.key = 'x';
  handle_race_keys(race_);
  EXPECT_EQ(race_.camera.mode, 1);
}

// For kind 4 with three frames, phases 0, 1, 2 show frames 2, 0, 1; two frames at phase 0 show 1,
// one frame shows 0, and kind 5 at phase 0 shows 0.
TEST(RaceDraw, TrafficLightAndAnimatedObjectFrames) {
  struct Case {
    std::int32_t kind, frames, phase, frame;
  } cases[] = {{4, 3, 0, 2}, {4, 3, 1, 0}, {4, 3, 2, 1}, {4, 2, 0, 1}, {4, 1, 0, 0}, {5, 3, 0, 0}};
  for (const Case& c : cases) {
    const TrackObject object{.kind = c.kind};
    EXPECT_EQ(placed_object_frame(object, 0, c.frames, c.phase, nullptr), c.frame)
        << c.kind << " " << c.frames << " " << c.phase;
  }
  // An animated object shows its current entry's frame, clamped to the anim.
  std::map<std::size_t, AnimatedObject> animated;
  // The current entry's frame is used: entry 0 gives 1, entry 1 asks for 7 and is clamped to 3
  // with four frames, and index 2, absent from the map, gives 0.
  animated[3] = AnimatedObject{.entries = {{1, 100}, {7, 100}}};
  const TrackObject flag{.kind = 12};
  EXPECT_EQ(placed_object_frame(flag, 3, 4, 0, &animated), 1);
  animated[3].current = 1;
  EXPECT_EQ(placed_object_frame(flag, 3, 4, 0, &animated), 3);
  EXPECT_EQ(placed_object_frame(flag, 2, 4, 0, &animated), 0);
}

}  // namespace
}  // namespace torvane
