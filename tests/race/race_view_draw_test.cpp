// One race-view frame drawn through the recording OpenGL table, on the demo
// ring (48 chunks; trees in chunks 4, 12, ..., 44, then rocks in chunks 0,
// 10, ..., 40).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "engine/mesh.h"
#include "engine/texture.h"
#include "game/track.h"
#include "race/race_view.h"
#include "support/demo_folder.h"
#include "support/gl_recorder.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

// Each test loads stage 0 of the demo folder and its archive once in SetUp; draw then records one
// frame for a chosen camera chunk.
class RaceViewFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    test::GameFolder folder(dir_.path());
    test::add_demo_stage(folder);
    folder.write();
    // load returns an empty string on success and a message otherwise.
    ASSERT_EQ(stage_.load(folder.game_dir(), 0, 0), "");
    auto archive = std::make_shared<Archive>();
    ASSERT_TRUE(archive->open(folder.game_dir(), "rcs"));
    rcs_ = archive;
    centres_ = race_view_centres(stage_);
  }

  // Records one frame with the camera over `chunk`.
  void draw(std::int32_t chunk, std::int32_t width = 800, std::int32_t height = 600) {
    // Fresh caches per draw, so each recorded frame loads its textures and meshes itself.
    TextureCache textures(rcs_);
    MeshCache meshes(rcs_);
    // Road textures are filled in on the next line; the sky is the stage's animation named "sky".
    RaceViewScene scene{&stage_, &textures, &meshes, {}, stage_.find_anim("sky")};
    for (std::size_t k = 0; k < 4; ++k) scene.road_textures[k] = textures.get(stage_.road_textures[k]);
    camera_ = race_view_camera(centres_, chunk);
    // Clearing first leaves only this frame's calls in calls_.
    recorder_.clear();
    draw_race_view_frame(scene, camera_, width, height);
    calls_ = recorder_.calls();
  }

  // "Tree@12" for every placed object the frame moved to.
  std::set<std::string> drawn_objects() const {
    std::set<std::string> drawn;
    for (const auto& call : calls_) {
      // Any glTranslatef that matches no object position, such as the sky's move to the eye, adds
      // nothing.
      if (call.name != "glTranslatef") continue;
      for (const auto& o : stage_.objects) {
        if (std::abs(call.args[0] - o.position.x) < 1e-3 && std::abs(call.args[1] - o.position.y) < 1e-3 &&
            std::abs(call.args[2] - o.position.z) < 1e-3) {
          drawn.insert(o.name + "@" + std::to_string(o.chunk));
        }
      }
    }
    return drawn;
  }

  // Returns calls_.size() when no call has that text, so callers assert the index is below the
  // size.
  std::size_t index_of(const std::string& text) const {
    for (std::size_t k = 0; k < calls_.size(); ++k) {
      if (calls_[k].text() == text) return k;
    }
    return calls_.size();
  }

  // The first glTranslatef to p.
  std::size_t move_to(const Point3& p) const {
    for (std::size_t k = 0; k < calls_.size(); ++k) {
      const auto& a = calls_[k].args;
      // Exact comparison, since the sky is moved to the camera eye itself.
      if (calls_[k].name == "glTranslatef" && a[0] == p.x && a[1] == p.y && a[2] == p.z) return k;
    }
    return calls_.size();
  }

  test::TempDir dir_;
  Stage stage_;
  SharedArchive rcs_;
  std::vector<Point3> centres_;
  test::GlRecorder recorder_;
  RaceViewCamera camera_;
  std::vector<test::GlCall> calls_;
};

TEST_F(RaceViewFrame, ObjectsFromThreeChunksBehindToTwentyFiveAhead) {
  struct Case {
    std::int32_t camera;
    std::set<std::string> drawn;
  } cases[] = {
      {15, {"Tree@12", "Tree@20", "Tree@28", "Tree@36", "Rock@20", "Rock@30", "Rock@40"}},
      {16, {"Tree@20", "Tree@28", "Tree@36", "Rock@20", "Rock@30", "Rock@40"}},  // Tree@12 is 4 behind
      {14, {"Tree@12", "Tree@20", "Tree@28", "Tree@36", "Rock@20", "Rock@30"}},  // Rock@40 is 26 ahead
      {47, {"Tree@44", "Tree@4", "Tree@12", "Tree@20", "Rock@0", "Rock@10", "Rock@20"}},  // around the ring
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.camera);
    draw(c.camera);
    EXPECT_EQ(drawn_objects(), c.drawn);
  }
}

TEST_F(RaceViewFrame, ProjectionThenSkyAroundTheEyeThenRoadThenObjects) {
  struct Case {
    std::int32_t width, height;
    float aspect;
  } cases[] = {{1000, 600, 1000.0f / 600.0f}, {800, 600, 4.0f / 3.0f}, {0, 0, 4.0f / 3.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    draw(20, c.width, c.height);
    ASSERT_GE(calls_.size(), 7u);
    EXPECT_EQ(calls_[0].text(), "glMatrixMode(" + std::to_string(GL_PROJECTION) + ")");
    EXPECT_EQ(calls_[1].name, "glLoadMatrixf");
    auto projection = race_view_projection(c.aspect);
    // The whole projection matrix must match race_view_projection for the window's aspect.
    EXPECT_EQ(calls_[1].data_f32(), std::vector<float>(projection.begin(), projection.end()));
    EXPECT_EQ(calls_[2].text(), "glEnable(" + std::to_string(GL_DEPTH_TEST) + ")");
    EXPECT_EQ(calls_[3].text(), "glDepthFunc(" + std::to_string(GL_LEQUAL) + ")");
    EXPECT_EQ(calls_[4].text(), "glDisable(" + std::to_string(GL_CULL_FACE) + ")");
    EXPECT_EQ(calls_[5].text(), "glTexEnvi(" + std::to_string(GL_TEXTURE_ENV) + ", " +
                                    std::to_string(GL_TEXTURE_ENV_MODE) + ", " + std::to_string(GL_MODULATE) + ")");
    EXPECT_EQ(calls_[6].text(), "glMatrixMode(" + std::to_string(GL_MODELVIEW) + ")");
  }

  // The sky: moved to the eye, drawn with depth writes off, before the road.
  draw(20);
  // The sky is pushed, moved to the eye, drawn in exactly one glDrawElements between depth-mask
  // off and on, then popped.
  const std::size_t sky_move = move_to(camera_.eye);
  const std::size_t mask_off = index_of("glDepthMask(0)");
  const std::size_t mask_on = index_of("glDepthMask(1)");
  ASSERT_LT(sky_move, calls_.size());
  EXPECT_EQ(calls_[sky_move - 1].name, "glPushMatrix");
  EXPECT_EQ(mask_off, sky_move + 1);
  ASSERT_LT(mask_on, calls_.size());
  std::size_t sky_draws = 0;
  for (std::size_t k = mask_off; k < mask_on; ++k) sky_draws += calls_[k].name == "glDrawElements";
  EXPECT_EQ(sky_draws, 1u);
  EXPECT_EQ(calls_[mask_on + 1].name, "glPopMatrix");
  // The road follows the sky as immediate-mode triangles.
  const std::size_t road = index_of("glBegin(" + std::to_string(GL_TRIANGLES) + ")");
  EXPECT_GT(road, mask_on + 1);
  EXPECT_LT(road, calls_.size());

  // 28 chunks of road, each its road quad and two walls: 18 corners.
  std::size_t road_vertices = 0, first_object = calls_.size();
  for (std::size_t k = 0; k < calls_.size(); ++k) {
    if (calls_[k].name == "glVertex3f") {
      ++road_vertices;
      // Every road vertex must come before the first object matrix.
      EXPECT_LT(k, first_object);
    }
    // The first glMultMatrixf after the sky's depth mask comes back on marks the first object.
    if (calls_[k].name == "glMultMatrixf" && k > mask_on && first_object == calls_.size()) first_object = k;
  }
  EXPECT_EQ(road_vertices, 28u * 18u);
  EXPECT_LT(first_object, calls_.size());
  // The first road corner is the first corner of chunk 17, three behind.
  const auto first_vertex = recorder_.named("glVertex3f").front();
  // The first corner of slot 0's first polygon, looked up through its corner index; only x and z
  // are compared.
  const auto& v = stage_.road_chunks[17].polygons[0][0].vertices[stage_.road_chunks[17].polygons[0][0].corners[0]];
  EXPECT_FLOAT_EQ(static_cast<float>(first_vertex.args[0]), v.x);
  EXPECT_FLOAT_EQ(static_cast<float>(first_vertex.args[2]), v.z);
}

// The vector v turned about z by c, then about x by a, then about y by b
// (degrees), one axis at a time.
Point3 turned(Point3 v, float a, float b, float c) {
  // Degrees to radians: r = π / 180.
  const double r = std::acos(-1.0) / 180.0;
  const double ca = std::cos(a * r), sa = std::sin(a * r), cb = std::cos(b * r), sb = std::sin(b * r),
               cc = std::cos(c * r), sc = std::sin(c * r);
  Point3 z{static_cast<float>(v.x * cc - v.y * sc), static_cast<float>(v.x * sc + v.y * cc), v.z};
  Point3 x{z.x, static_cast<float>(z.y * ca - z.z * sa), static_cast<float>(z.y * sa + z.z * ca)};
  // The y turn: x' = x cos b + z sin b, z' = −x sin b + z cos b.
  return {static_cast<float>(x.x * cb + x.z * sb), x.y, static_cast<float>(-x.x * sb + x.z * cb)};
}

TEST_F(RaceViewFrame, ObjectsAreTurnedByTheirThreeAngles) {
  draw(20);
  std::size_t checked = 0;
  for (std::size_t k = 0; k + 1 < calls_.size(); ++k) {
    // An object is a glTranslatef directly followed by its rotation matrix.
    if (calls_[k].name != "glTranslatef" || calls_[k + 1].name != "glMultMatrixf") continue;
    const TrackObject* object = nullptr;
    for (const auto& o : stage_.objects) {
      // Matched by x and z only; if several objects match, the last one wins.
      if (std::abs(calls_[k].args[0] - o.position.x) < 1e-3 && std::abs(calls_[k].args[2] - o.position.z) < 1e-3)
        object = &o;
    }
    ASSERT_NE(object, nullptr);
    const auto m = calls_[k + 1].data_f32();
    ASSERT_EQ(m.size(), 16u);
    const Point3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (std::size_t axis = 0; axis < 3; ++axis) {
      // Column axis of the column-major matrix is the image of that unit axis, so m[axis·4 + 0..2]
      // must equal the turned axis.
      Point3 want = turned(axes[axis], object->angles[0], object->angles[1], object->angles[2]);
      EXPECT_NEAR(m[axis * 4 + 0], want.x, 1e-5);
      EXPECT_NEAR(m[axis * 4 + 1], want.y, 1e-5);
      EXPECT_NEAR(m[axis * 4 + 2], want.z, 1e-5);
    }
    // The matrix carries no translation (glTranslatef does that) and ends in 1.
    EXPECT_EQ(m[12], 0.0f);
    EXPECT_EQ(m[15], 1.0f);
    ++checked;
  }
  // From camera 20 the window is chunks 17 to 45.
  EXPECT_EQ(checked, 7u);  // trees in chunks 20, 28, 36, 44; rocks in 20, 30, 40
}

TEST(RaceViewFrameWithoutRoad, DrawsNoRoadAndNoObjects) {
  test::GlRecorder recorder;
  Stage stage;
  TrackObject object;
  object.name = "Tree";
  stage.objects.push_back(object);
  TextureCache textures(nullptr);
  MeshCache meshes(nullptr);
  // A stage with an object but no road chunks and a default camera: nothing is drawn, yet the
  // projection and view matrices are still loaded.
  draw_race_view_frame({&stage, &textures, &meshes, {}, nullptr}, {}, 800, 600);
  EXPECT_TRUE(recorder.named("glBegin").empty());
  EXPECT_TRUE(recorder.named("glTranslatef").empty());
  EXPECT_EQ(recorder.named("glLoadMatrixf").size(), 2u);  // projection and view
}

}  // namespace
}  // namespace torvane
