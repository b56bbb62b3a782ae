// What the race's sound and dashboard set-up report on standard error.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/bytes.h"
#include "support/media_writers.h"
#include "support/process.h"
#include "support/race_fixture.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

// Adds a car_snd.ini whose Car0 names a GearA sample that the archive lacks, and an idle sample
// stored as a four-sample WAV. It then runs the binary headless on stage 0. QX_RIVALS is set to 0
// on top of each case's variables.
test::ProcessResult run_headless_race(const std::map<std::string, std::optional<std::string>>& env) {
  test::TempDir dir;
  test::GameFolder folder(dir.sub("game"));
  test::add_race_files(folder);
  folder.add_text("car_snd.ini", "[Car0]\nGearA=NoSuchRev\nStat=idle\n");
  test::WavSpec wav;
  wav.data = test::s16_bytes({1, 2, 3, 4});
  folder.add_rcs_entry("idle.wav", test::wav_bytes(wav));
  folder.write();

  test::ProcessOptions o;
  o.cwd = dir.sub("cwd");
  fs::create_directories(o.cwd);
  o.args = {"--data", folder.game_dir(), "--screenshot", dir.sub("x.png"), "--race", "0"};
  o.env = env;
  o.env["QX_RIVALS"] = "0";
  return test::run_process(o);
}

// With sound on, standard error reports the missing sample after the dashboard line. With
// QX_SOUND=0, only the dashboard line is written.
TEST(RaceSoundProcess, MissingEngineSampleAndDashboardAreReported) {
  struct Case {
    const char* name;
    std::map<std::string, std::optional<std::string>> env;
    std::string err;
  } cases[] = {
      {"sound on", {}, "race: no overlay0.ini; no dashboard\nsound: no sample NoSuchRev\n"},
      {"QX_SOUND=0", {{"QX_SOUND", "0"}}, "race: no overlay0.ini; no dashboard\n"},
  };
  for (const Case& c : cases) {
    test::ProcessResult r = run_headless_race(c.env);
    EXPECT_EQ(r.exit_code, 0) << c.name << r.err;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

}  // namespace
}  // namespace torvane
