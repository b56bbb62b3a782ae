// Power-ups on the road of a whole race: the autopilot drives through a row
// of them and the trace reports every pick-up.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/bytes.h"
#include "support/process.h"
#include "support/race_fixture.h"
#include "support/stage_writer.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

TEST(BonusesProcess, AutopilotPicksUpPowerUpsOnTheStrip) {
  test::TempDir dir;
  test::GameFolder folder(dir.sub("game"));
  test::RaceFixtureOptions fixture;
  fixture.track = test::RaceTrack::Strip;
  test::SyntheticStage stage = test::add_race_files(folder, fixture);
  // A row of coins across the road at chunk 12 and turbo further on.
  const Point3 at = stage.stage.road_chunks[12].centre;
  const char* names[] = {"PW_1PTS_A", "pw_1pts_b", "pw_1pts_c", "pw_1pts_d", "pw_1pts_e"};
  for (int i = 0; i < 5; ++i) {
    TrackObject coin;
    coin.name = names[i];
    coin.kind = 25;
    coin.chunk = 12;
    coin.position = {at.x + 20.0f * static_cast<float>(i - 2), at.y, at.z};
    stage.stage.objects.push_back(coin);
  }
  folder.add_file(test::flip_case(stage.stage.file_name + ".omp"), test::omp_bytes(stage.stage.objects));
  folder.write();

  test::ProcessOptions o;
  o.cwd = dir.sub("cwd");
  std::filesystem::create_directories(o.cwd);
  o.args = {"--data", folder.game_dir(), "--race", "0"};
  o.env = {{"QX_RIVALS", "0"}, {"QX_AUTOPILOT", "1"}, {"QX_TRACE", "1"}, {"QX_RACE_LIMIT", "14"}};
  test::ProcessResult r = test::run_process(o);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  const std::regex pick(R"(race: picked up (\w+) at (\d+\.\d) s: money (\d+), turbo 0)");
  std::vector<int> money;
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), pick); it != std::sregex_iterator(); ++it) {
    EXPECT_GT(std::stod((*it)[2]), 3.0) << r.out;  // not during the countdown
    money.push_back(std::stoi((*it)[3]));
  }
  ASSERT_FALSE(money.empty()) << r.out;
  for (std::size_t i = 0; i < money.size(); ++i) EXPECT_EQ(money[i], 100 * static_cast<int>(i + 1)) << r.out;
  EXPECT_LE(money.size(), 3u) << r.out;  // only the coins near the car's line
}

}  // namespace
}  // namespace torvane
