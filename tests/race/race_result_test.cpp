// run_race inside the test process, headless, with a result to fill.

#include <gtest/gtest.h>

#include <cstdlib>

#include "race/race.h"
#include "race/race_state.h"
#include "support/bytes.h"
#include "support/gl_recorder.h"
#include "support/platform_session.h"
#include "support/race_fixture.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

// Runs run_race inside the test process, with no window, on a game folder written fresh for each
// call under the fixture's temporary directory.
class RaceResultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears each of these variables before every test, so that none is left set from the
    // environment the tests run in.
    for (const char* name : {"QX_RIVALS", "QX_LAPS", "QX_START", "QX_TRACE", "QX_RACE_LIMIT", "QX_AUTOPILOT",
                             "QX_CHECKPOINT_SPEED"})
      unsetenv(name);
  }

  // Writes the fixture's game folder, opens the headless platform session and the folder's "rcs"
  // archive, then returns run_race's exit code. The folder must be written before the archive is
  // opened. The session stays alive until run_race returns.
  std::int32_t race(const RaceSettings& settings, RaceResult& result, const test::RaceFixtureOptions& fixture = {}) {
    test::GameFolder folder(dir_.sub("game"));
    test::add_race_files(folder, fixture);
    folder.write();
    test::PlatformSession session(WindowConfig{.headless = true});
    EXPECT_TRUE(session.ok());
    auto rcs = std::make_shared<Archive>();
    EXPECT_TRUE(rcs->open(folder.game_dir(), "rcs"));
    return run_race(folder.game_dir(), rcs, settings, RaceEnv{}, &result);
  }

  test::TempDir dir_;
};

// Car 2 is the player's car. The rows and lap times are filled in beforehand, so the test shows
// that run_race replaces them rather than appending to them.
TEST_F(RaceResultTest, ARaceEndedInItsFirstFrameCountsAsLeft) {
  RaceSettings s;
  s.car = 2;
  s.money = 1500;
  s.turbo_charge = 150.0f;
  RaceResult r;
  r.rows = {{7, 1.0f, 0}, {8, 2.0f, 0}};
  r.lap_times = {5.0f};
  ASSERT_EQ(race(s, r), 0);
  ASSERT_EQ(r.rows.size(), 5u);
  // Nobody has driven: the estimates keep the car-list order.
  std::int32_t want[] = {2, 0, 1, 3, 4};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(r.rows[i].car, want[i]);
    // The estimated times rise by a hundredth of a second for each row: 0, 0.01, 0.02, 0.03, 0.04.
    EXPECT_FLOAT_EQ(r.rows[i].time, 0.01f * static_cast<float>(i));
    EXPECT_EQ(r.rows[i].is_player, i == 0 ? 1 : 0);
  }
  EXPECT_TRUE(r.lap_times.empty());
  EXPECT_EQ(r.place, 1);
  EXPECT_EQ(r.money, 1500);
  // A turbo charge of 150 given in the settings comes back as 100.
  EXPECT_EQ(r.turbo_charge, 100.0f);
  EXPECT_TRUE(r.left);
  EXPECT_FALSE(r.finished || r.arrested || r.time_up || r.total_loss);
}

// With only three league cars the set-up asks for a car the list lacks and returns 1. Every field
// of the result keeps the value it had before the call.
TEST_F(RaceResultTest, AFailedSetUpLeavesTheResultAsItWas) {
  RaceSettings s;
  RaceResult r;
  r.rows = {{7, 1.0f, 1}};
  r.place = 3;
  r.money = 42;
  test::RaceFixtureOptions fixture;
  fixture.league_cars = 3;
  EXPECT_EQ(race(s, r, fixture), 1);
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0].car, 7);
  EXPECT_EQ(r.place, 3);
  EXPECT_EQ(r.money, 42);
  EXPECT_FALSE(r.left);
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

TEST(RaceSetUp, SolidObjectsFromTheRaceArchive) {
  // A face index past the post's four corners stands for its first corner:
  // the post still stands, is drawn and blocks the way.
  const std::vector<std::uint16_t> faces[] = {{0, 1, 2, 0, 2, 3}, {0, 1, 2, 4, 2, 3}, {0xFFFF, 1, 2, 0, 2, 3}};
  for (const auto& tree_faces : faces) {
    SCOPED_TRACE(::testing::PrintToString(tree_faces));
    test::TempDir dir;
    test::GameFolder folder(dir.sub("game"));
    test::RaceFixtureOptions fixture;
    fixture.solid_trees = true;
    fixture.tree_faces = tree_faces;
    test::SyntheticStage written = test::add_race_files(folder, fixture);
    folder.write();

    RaceState race;
    ASSERT_EQ(load_race(race, folder.game_dir(), RaceSettings{}, RaceEnv{}), "");
    auto rcs = std::make_shared<Archive>();
    ASSERT_TRUE(rcs->open(folder.game_dir(), "rcs"));
    race.rcs = rcs;
    prepare_race(race);

    // This world is built from the road chunks alone, as the baseline for counting the walls the
    // posts add to each chunk.
    CollisionWorld road_only;
    road_only.build(race.stage.road_chunks);
    ASSERT_FALSE(written.stage.objects.empty());
    ASSERT_EQ(race.fixed_obstacles->size(), written.stage.objects.size());
    for (std::size_t i = 0; i < written.stage.objects.size(); ++i) {
      const TrackObject& tree = written.stage.objects[i];
      EXPECT_NEAR((*race.fixed_obstacles)[i].x, tree.position.x, 1e-2);
      EXPECT_EQ((*race.fixed_obstacles)[i].half_width, 10.0f);
      // The post's two triangles stand in the collision world as walls of its chunk.
      std::size_t chunk = static_cast<std::size_t>(tree.chunk);
      EXPECT_EQ(race.world.chunks[chunk].walls.size(), road_only.chunks[chunk].walls.size() + 2) << chunk;
    }
    // With nothing else placed, the obstacles equal the fixed obstacles.
    EXPECT_EQ(race.obstacles, race.fixed_obstacles);

    // The posts near the player are drawn, each with its two triangles.
    test::GlRecorder recorder;
    // The camera is set behind the player's car first, so the posts near it are in view when the
    // passes are drawn.
    race.camera.update(race.cars[0], 0.0f, nullptr);
    draw_world_passes(race, 800, 600);
    const auto draws = recorder.named("glDrawElements");
    ASSERT_FALSE(draws.empty());
    // Every face list, including those with index 4 or 0xFFFF, must draw as 0,1,2,0,2,3: an index
    // past the four corners becomes 0.
    const auto post = test::ByteWriter().u16(0).u16(1).u16(2).u16(0).u16(2).u16(3).bytes();
    for (const auto& call : draws) EXPECT_EQ(call.data, post);
  }
}

}  // namespace
}  // namespace torvane
