// The whole binary racing on the synthetic ring and strip.

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "res/files.h"
#include "support/bytes.h"
#include "support/device_nodes.h"
#include "support/process.h"
#include "support/race_fixture.h"
#include "support/script_pace.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::RaceFixtureOptions;
using test::RaceTrack;
using test::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

using Env = std::map<std::string, std::optional<std::string>>;

struct RaceRun {
  RaceFixtureOptions fixture;
  Env env;
  std::string script;      // script lines, none when empty
  bool headless = false;   // --screenshot: no window, no OpenGL
  std::string stage = "0";
  std::vector<std::size_t> stop_lines;  // waypoints made stop lines
  // Changes the written game folder (given its path) before the run.
  std::function<void(const std::string&)> damage;
  bool without_root = false;  // the run goes as the user nobody
};

ProcessResult run_race_binary(const RaceRun& run) {
  TempDir dir;
  test::GameFolder folder(dir.sub("game"));
  test::SyntheticStage stage = test::add_race_files(folder, run.fixture);
  if (!run.stop_lines.empty()) {
    for (std::size_t w : run.stop_lines) stage.stage.waypoints.at(w).kind = 10;
    test::add_stage_files(folder, stage.number, stage.stage);
  }
  folder.write();
  if (run.damage) run.damage(folder.game_dir());
  if (run.without_root) {
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  }

  test::ProcessOptions o;
  o.cwd = dir.sub("cwd");
  fs::create_directories(o.cwd);
  o.without_root = run.without_root;
  o.args = {"--data", folder.game_dir()};
  if (run.headless) o.args.insert(o.args.end(), {"--screenshot", dir.sub("x.png")});
  if (!run.script.empty()) {
    test::write_text(dir.sub("script.txt"), run.script);
    o.args.insert(o.args.end(), {"--script", dir.sub("script.txt")});
  }
  o.args.insert(o.args.end(), {"--race", run.stage});
  o.env = run.env;
  return test::run_process(o);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct TraceLine {
  int t = 0;
  int chunk = 0;
  double kmh = 0;
  int pos = 0;
};

std::vector<TraceLine> trace_lines(const std::string& out) {
  static const std::regex kTrace(
      R"(t +(\d+) s  chunk +(-?\d+) +(-?[\d.]+) km/h  gear \d+  lap \d+  pos (\d+)  traffic \d+  police \d+/\d+  damage \d+(  grass)?(  air)?(  WALL)?)");
  std::vector<TraceLine> found;
  for (const std::string& line : lines_of(out)) {
    std::smatch m;
    if (std::regex_match(line, m, kTrace))
      found.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stod(m[3]), std::stoi(m[4])});
  }
  return found;
}

std::vector<std::string> matching(const std::string& out, const std::regex& re) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(out))
    if (std::regex_match(line, re)) found.push_back(line);
  return found;
}

// Presses Space every half second, so a race that is over ends at once
// instead of after its 15 seconds.
std::string space_presses(int count) {
  std::string script;
  for (int i = 0; i < count; ++i) script += "wait 500\nkey space\n";
  return script;
}

TEST(RaceProcess, HeadlessRunsTheSetUpAndEndsInTheFirstFrame) {
  RaceRun run;
  run.headless = true;
  run.env = {{"QX_TRACE", "1"}, {"QX_RIVALS", "0"}};
  ProcessResult r = run_race_binary(run);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(lines_of(r.out),
            (std::vector<std::string>{
                "race: stage 0 (Test Ring), car Racer0 (racer_model0): 950 kg, top speed 180 km/h, 5 gears; 0 rivals",
                "racer 0 (car 0): chunk 0, progress -2, 0 km/h (player)",
                "race: not finished, position 1 of 1, time 0:00:00",
            }));
}

TEST(RaceProcess, SetUpFailuresEndWithExitCodeOne) {
  struct Case {
    const char* name;
    RaceRun run;
    std::string message;
  };
  Case one_chunk{"one chunk", {}, "the stage has no road"};
  one_chunk.run.fixture.track = RaceTrack::Strip;
  one_chunk.run.fixture.strip = {.chunks = 1, .start_chunk = 0, .finish_chunk = 0};
  Case no_maps{"no [MAPS] line", {}, "Vlugo.ini [MAPS] has no stage 5"};
  no_maps.run.stage = "5";
  Case four_cars{"four cars", {}, "CAR_CFG.INI [league0] has no car 4"};
  four_cars.run.fixture.league_cars = 4;
  for (Case c : {one_chunk, no_maps, four_cars}) {
    c.run.headless = true;
    ProcessResult r = run_race_binary(c.run);
    EXPECT_EQ(r.exit_code, 1) << c.name;
    // The player sees it in a message box, as when the menu starts a race.
    const std::string box = "The race cannot start: " + c.message + ".\n";
    EXPECT_EQ(r.err, "race: " + c.message + "\n" + box) << c.name;
    EXPECT_EQ(r.out, "message box: " + box) << c.name;
  }
  // With fewer rivals the fifth car is never asked for.
  Case fewer = four_cars;
  fewer.run.headless = true;
  fewer.run.env = {{"QX_RIVALS", "3"}};
  ProcessResult r = run_race_binary(fewer.run);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("3 rivals\n"));
}

// A file the race can do without (the stage's objects INI, waypoints,
// placed objects or paths, the game's INI files, anim lists, "Bonus.dso")
// that is there but cannot be read is told once, on standard error and in a
// message box before the race starts,
// with its name and reason, and the race goes on as without it: a named
// pipe, one larger than a stage file may be (64 GiB, sparse), one that never
// ends, one whose read fails, one the player may not read. One that is not
// there is left out without a word.
TEST(RaceProcess, AStageFileThatCannotBeReadIsToldAndLeftOut) {
  enum class Make { Missing, Pipe, Sparse, Endless, FailingRead, Closed };
  struct Case {
    const char* name;
    Make make;
    const char* reason;  // none: nothing told
  };
  const Case cases[] = {
      {"Ring00.pth", Make::Missing, nullptr},
      {"Ring00.dmp", Make::Pipe, "not a regular file"},
      {"Ring00.omp", Make::Sparse, "too large: 68719476736 bytes"},
      {"Ring00.dmp", Make::Endless, "too large: more than 67108864 bytes"},
      {"Ring00.pth", Make::FailingRead, "Invalid argument"},
      {"Ring00.ini", Make::Closed, "Permission denied"},
      {"game.ini", Make::Closed, "Permission denied"},
      {"opponent.ini", Make::Pipe, "not a regular file"},
      {"behavior.ini", Make::Pipe, "not a regular file"},
      {"intel.ini", Make::Pipe, "not a regular file"},
      {"damage.ini", Make::Pipe, "not a regular file"},
      {"gen_anim.ini", Make::Pipe, "not a regular file"},
      {"anmtypes.ini", Make::Pipe, "not a regular file"},
      {"Bonus.dso", Make::Sparse, "too large: 68719476736 bytes"},
  };
  std::string skipped;
  for (const Case& c : cases) {
    const std::string name = c.name;
    SCOPED_TRACE(name + " " + (c.reason ? c.reason : "missing"));
    const char* link_to = c.make == Make::Endless       ? test::kEndlessKernelFile
                          : c.make == Make::FailingRead ? test::kUnreadableKernelFile
                                                        : nullptr;
    if (link_to) {
      if (std::string why = test::kernel_file_problem(link_to); !why.empty()) {
        skipped += name + ": " + why + "\n";
        continue;
      }
    }
    RaceRun run;
    run.headless = true;
    run.without_root = c.make == Make::Closed;
    run.damage = [&](const std::string& game) {
      std::string path = resolve_path_nocase(game, name);
      if (path.empty()) path = game + "/" + name;
      if (c.make == Make::Sparse) {
        std::ofstream{path, std::ios::app};  // made where the fixture has none
        fs::resize_file(path, std::uint64_t{64} << 30);
      } else if (c.make == Make::Closed) {
        fs::permissions(path, fs::perms::none);
      } else {
        fs::remove(path);
        if (link_to) fs::create_symlink(link_to, path);
        if (c.make == Make::Pipe) {
          ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        }
      }
    };
    const ProcessResult r = run_race_binary(run);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("race: stage 0 (Test Ring)"));
    if (!c.reason) {
      EXPECT_THAT(r.err, Not(HasSubstr("cannot read")));
      continue;
    }
    const std::string told = "race: cannot read " + name + ": " + c.reason + "; the race goes on without it\n";
    EXPECT_THAT(r.err, HasSubstr(told));
    EXPECT_EQ(r.err.find(told), r.err.rfind(told)) << r.err;
    // The player sees it too, before the race starts.
    EXPECT_THAT(r.out, HasSubstr("message box: " + told));
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST(RaceProcess, GridPutsThePlayerLastOrAtTheGivenFrontRow) {
  RaceRun run;
  run.headless = true;
  run.env = {{"QX_TRACE", "1"}};
  ProcessResult r = run_race_binary(run);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Start chunk 2: the front row stands at chunk 0, the next row at 46
  // (two chunks back round the ring), the player alone at 44.
  EXPECT_THAT(r.out, HasSubstr("racer 0 (car 0): chunk 44, progress -6, 0 km/h (player)\n"
                               "racer 1 (car 1): chunk 46, progress -4, 0 km/h\n"
                               "racer 2 (car 2): chunk 46, progress -4, 0 km/h\n"
                               "racer 3 (car 3): chunk 0, progress -2, 0 km/h\n"
                               "racer 4 (car 4): chunk 0, progress -2, 0 km/h\n"
                               "race: not finished, position 5 of 5, time 0:00:00\n"));

  run.env["QX_START"] = "10";
  r = run_race_binary(run);
  EXPECT_THAT(r.out, HasSubstr("racer 0 (car 0): chunk 6, progress 4, 0 km/h (player)\n"));
  EXPECT_THAT(r.out, HasSubstr("racer 4 (car 4): chunk 10, progress 8, 0 km/h\n"));
}

TEST(RaceProcess, ForcedFinishEndsTheRaceASecondAfterTheLimit) {
  RaceRun run;
  run.env = {{"QX_RIVALS", "0"}, {"QX_RACE_LIMIT", "5"}, {"QX_TRACE", "1"}};
  ProcessResult r = run_race_binary(run);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<TraceLine> trace = trace_lines(r.out);
  ASSERT_GE(trace.size(), 5u) << r.out;
  ASSERT_LE(trace.size(), 6u) << r.out;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    EXPECT_EQ(trace[i].t, static_cast<int>(i) + 1);
    EXPECT_EQ(trace[i].pos, 1);
    // Without input the player's car stands where it started.
    EXPECT_EQ(trace[i].chunk, 0);
    EXPECT_LT(trace[i].kmh, 1.0);
  }
  EXPECT_THAT(lines_of(r.out).back(), ::testing::MatchesRegex("race: finished, position 1 of 1, time 0:0(1:9|2:[01])[0-9]"));
}

void expect_autopilot_finish(const RaceRun& run, ProcessResult& r) {
  r = run_race_binary(run);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<TraceLine> trace = trace_lines(r.out);
  ASSERT_GE(trace.size(), 6u) << r.out;
  // Standing in the countdown, then driving away.
  EXPECT_LT(trace[1].kmh, 1.0);
  EXPECT_GT(trace[5].kmh, 20.0) << r.out;
  EXPECT_NE(trace[5].chunk, trace[1].chunk);
  EXPECT_EQ(matching(r.out, std::regex(R"(racer \d \(car \d\): chunk -?\d+, progress -?\d+, \d+ km/h( \(player\))?)")).size(),
            5u)
      << r.out;
  // One real lap: the race time is well above the clock at the end of the countdown.
  std::smatch m;
  std::string last = lines_of(r.out).back();
  ASSERT_TRUE(std::regex_match(last, m,
                               std::regex(R"(race: finished, position [1-5] of 5, time (\d+):(\d\d):\d\d; lap 1 (\d+):(\d\d):\d\d)")))
      << r.out;
  EXPECT_EQ(m[1].str() + m[2].str(), m[3].str() + m[4].str());
  EXPECT_GE(std::stoi(m[1]) * 60 + std::stoi(m[2]), 5);
}

TEST(RaceProcess, AutopilotDrivesALapOnTheRing) {
  RaceRun run;
  run.env = {{"QX_AUTOPILOT", "1"}, {"QX_LAPS", "1"}, {"QX_TRACE", "1"}};
  run.script = space_presses(200);
  ProcessResult r;
  expect_autopilot_finish(run, r);
}

TEST(RaceProcess, AutopilotFinishesTheStripAtItsFinishChunk) {
  RaceRun run;
  run.fixture.track = RaceTrack::Strip;
  run.env = {{"QX_AUTOPILOT", "1"}, {"QX_TRACE", "1"}};
  run.script = space_presses(200);
  ProcessResult r;
  expect_autopilot_finish(run, r);
  if (HasFatalFailure()) return;
  // The player started 6 chunks behind the start line at chunk 8 and
  // finished at chunk 30, 22 chunks after it; then it brakes to a halt.
  std::smatch m;
  std::string out = r.out;
  ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(racer 0 \(car 0\): chunk (\d+), progress (\d+), \d+ km/h \(player\))")));
  EXPECT_GE(std::stoi(m[1]), 30);
  EXPECT_GE(std::stoi(m[2]), 22);
}

TEST(RaceProcess, ThrottleKeyDrivesAndEscapeYesLeaves) {
  RaceRun run;
  run.env = {{"QX_RIVALS", "0"}, {"QX_TRACE", "1"}};
  // From 4.5 to at most about 10 s of the race's clock, which runs slower
  // than the machine's when frames are slow (the script's lines count
  // frames); the throttle is held for longer than that takes. Driving
  // straight on, the car meets the ring's wall about 4 s after the start.
  run.script = "hold up 600000\n" + test::past_race_loading() + test::clock_wait(4500) + "key escape\nkey y\n";
  ProcessResult r = run_race_binary(run);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<TraceLine> trace = trace_lines(r.out);
  ASSERT_GE(trace.size(), 4u) << r.out;
  EXPECT_GT(std::max_element(trace.begin(), trace.end(), [](const TraceLine& a, const TraceLine& b) {
              return a.kmh < b.kmh;
            })->kmh,
            10.0)
      << r.out;
  EXPECT_THAT(lines_of(r.out).back(), HasSubstr("race: not finished, position 1 of 1, time 0:0"));
}

TEST(RaceProcess, HoldingLeftTurnsTheCarToTheLeftWall) {
  RaceRun run;
  run.fixture.track = RaceTrack::Strip;
  // Held for longer than the race lasts, however long the loading takes: the
  // race ends a second after 4 s of driving.
  run.env = {{"QX_RIVALS", "0"}, {"QX_RACE_LIMIT", "7"}, {"QX_TRACE_WALLS", "1"}};
  run.script = "hold up 600000\nhold left 600000\n";
  ProcessResult r = run_race_binary(run);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The strip runs along +z between walls at x = -70 (its left) and x = 70.
  static const std::regex kWall(R"( +wall chunk \d+ \((-?\d+) -?\d+\)-\((-?\d+) -?\d+\) .*)");
  std::set<std::string> walls;
  for (const std::string& line : lines_of(r.out)) {
    std::smatch m;
    if (std::regex_match(line, m, kWall)) walls.insert(m[1].str() + " " + m[2].str());
  }
  EXPECT_EQ(walls, (std::set<std::string>{"-70 -70"})) << r.out;
}

TEST(RaceProcess, PauseStopsTheClock) {
  RaceRun run;
  run.env = {{"QX_RIVALS", "0"}, {"QX_TRACE", "1"}};
  // Pause once the loading screens (which drop their input) are over, in
  // the first frames of the countdown; clicks, which the pause lets pass,
  // count out 3.5 s of frames; Esc closes the pause, the next Esc asks, "y"
  // leaves.
  run.script = test::past_race_loading() + "key p\n" + test::clock_wait(3500, "click 1 1") +
               "key escape\nkey escape\nkey y\n";
  ProcessResult r = run_race_binary(run);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(trace_lines(r.out).empty()) << r.out;
  EXPECT_THAT(lines_of(r.out).back(), HasSubstr("race: not finished, position 1 of 1, time 0:00:00"));
}

TEST(RaceProcess, ClosingTheWindowEndsTheRace) {
  RaceRun run;
  run.env = {{"QX_RIVALS", "1"}};
  run.script = "wait 300\nquit\n";
  ProcessResult r = run_race_binary(run);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Side by side on the front row: both share the first place.
  EXPECT_THAT(r.out, HasSubstr("race: not finished, position 1 of 2, time 0:00:00\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("racer ")));
}

// The traffic counts of the trace lines.
std::vector<int> traffic_counts(const std::string& out) {
  static const std::regex kTraffic(R"(t +\d+ s .*  traffic (\d+)  police .*)");
  std::vector<int> counts;
  for (const std::string& line : lines_of(out)) {
    std::smatch m;
    if (std::regex_match(line, m, kTraffic)) counts.push_back(std::stoi(m[1]));
  }
  return counts;
}

TEST(RaceProcess, TrafficAppearsAheadUnlessSwitchedOff) {
  RaceRun run;
  run.fixture.traffic_cars = 2;
  // Room for the whole window of traffic, 12 chunks behind to 40 ahead.
  run.fixture.ring = {.chunks = 120, .radius = 1000.0f};
  run.env = {{"QX_RIVALS", "0"}, {"QX_RACE_LIMIT", "4"}, {"QX_TRACE", "1"}};
  ProcessResult r = run_race_binary(run);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<int> counts = traffic_counts(r.out);
  ASSERT_GE(counts.size(), 3u) << r.out;
  // One car a pass, at most two with the race: the ring's waypoints all run with it.
  EXPECT_EQ(*std::max_element(counts.begin(), counts.end()), 2) << r.out;
  for (int c : counts) EXPECT_LE(c, 2);

  run.env["QX_TRAFFIC"] = "0";
  r = run_race_binary(run);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  counts = traffic_counts(r.out);
  ASSERT_GE(counts.size(), 3u) << r.out;
  for (int c : counts) EXPECT_EQ(c, 0);
}

// A traffic car a stop line holds, as the trace shows it.
struct HeldCar {
  int trace = 0;  // which trace line it follows
  int car = 0;    // its place in the car list
  double before = 0.0, speed = 0.0;
};

std::vector<HeldCar> held_cars(const std::string& out) {
  static const std::regex kHeld(R"(traffic (\d+): (-?[\d.]+) units before a stop line, ([\d.]+) m/s)");
  std::vector<HeldCar> held;
  int trace = -1;
  for (const std::string& line : lines_of(out)) {
    std::smatch m;
    if (line.rfind("t ", 0) == 0) ++trace;
    if (std::regex_match(line, m, kHeld)) held.push_back({trace, std::stoi(m[1]), std::stod(m[2]), std::stod(m[3])});
  }
  return held;
}

TEST(RaceProcess, TrafficWaitsStillAtARedStopLine) {
  // The light is red for the first five seconds of the race clock. On a
  // ring of radius 300 with a stop line at every fourth waypoint, a car too
  // fast for one stops at the next, in the bend; the player stands on the
  // grid.
  RaceRun run;
  run.fixture.traffic_cars = 2;
  run.fixture.ring = {.chunks = 48, .radius = 300.0f};
  for (std::size_t w = 0; w < 48; w += 4) run.stop_lines.push_back(w);
  run.env = {{"QX_RIVALS", "0"}, {"QX_RACE_LIMIT", "4"}, {"QX_TRACE", "2"}};
  const ProcessResult r = run_race_binary(run);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // A car standing (not creeping at a hundredth of a m/s) 5 to 30 units
  // before a line for a second (five trace lines at 0.2 s), moving less
  // than a unit meanwhile.
  const std::vector<HeldCar> held = held_cars(r.out);
  bool waited = false;
  for (const HeldCar& first : held) {
    if (first.speed > 0.0 || first.before < 5.0 || first.before > 30.0) continue;
    int seen = 0;
    for (const HeldCar& later : held) {
      seen += later.car == first.car && later.trace > first.trace && later.trace <= first.trace + 5 &&
              later.speed == 0.0 && std::fabs(later.before - first.before) < 1.0;
    }
    waited = waited || seen == 5;
  }
  EXPECT_TRUE(waited) << r.out;
}

// The player's speed on each trace line, km/h.
std::vector<double> player_speeds(const std::string& out) {
  static const std::regex kSpeed(R"(t +\d+ s  chunk +-?\d+ +(-?[\d.]+) km/h.*)");
  std::vector<double> speeds;
  for (const std::string& line : lines_of(out)) {
    std::smatch m;
    if (line.rfind("t ", 0) == 0) speeds.push_back(std::regex_match(line, m, kSpeed) ? std::stod(m[1]) : -1.0);
  }
  return speeds;
}

TEST(RaceProcess, ATrafficCarWaitingAtARedLineIsPushedOnByACarRunningIntoItAndWaitsWhereItStops) {
  // On a ring of radius 800 with a stop line at every third waypoint, the
  // player's car on the autopilot, heeding neither the lines nor the
  // traffic, runs at some 80 km/h into the back of traffic cars waiting at
  // lines, 13 and 14 s into the race. The light is red from 0 to 5 s of the
  // race clock and from 10 to 15.5 s; the trace lines come every 0.2 s from
  // 1 s on.
  RaceRun run;
  run.fixture.traffic_cars = 1;
  run.fixture.ring = {.chunks = 100, .radius = 800.0f};
  for (std::size_t w = 0; w < 100; w += 3) run.stop_lines.push_back(w);
  run.env = {{"QX_RIVALS", "0"}, {"QX_AUTOPILOT", "1"}, {"QX_RACE_LIMIT", "16"}, {"QX_TRACE", "2"}};
  const ProcessResult r = run_race_binary(run);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Whether the light is red from a quarter second before trace line k to
  // a quarter second after the next one.
  const auto red_on = [](int k) {
    const double from = 1.0 + 0.2 * k - 0.25, to = from + 0.7;
    return to < 5.0 || (from > 10.0 && to < 15.5);
  };
  const std::vector<HeldCar> held = held_cars(r.out);
  const std::vector<double> player = player_speeds(r.out);
  const auto find = [&](int trace, int car) -> const HeldCar* {
    const auto it = std::find_if(held.begin(), held.end(), [&](const HeldCar& h) { return h.trace == trace && h.car == car; });
    return it == held.end() ? nullptr : &*it;
  };
  // Every car standing before its line that something moves: it never goes
  // faster than the push left it, and once it stands again it stays there
  // while the light stays red. One of them is pushed on by the player's car
  // as a car is (not nudged, as a wall would be), stands again before the
  // light turns green, and the player's car goes on at a third of its speed
  // or more.
  bool pushed_and_waited = false;
  for (const HeldCar& before : held) {
    if (before.speed > 0.0 || before.before < 5.0 || before.before > 30.0 || !red_on(before.trace)) continue;
    const std::string where = fmt::format("traffic {} after trace line {}\n{}", before.car, before.trace, r.out);
    const HeldCar* h = find(before.trace + 1, before.car);
    ASSERT_NE(h, nullptr) << where;
    if (std::fabs(h->before - before.before) < 0.3) continue;
    const bool pushed_on = before.before - h->before >= 3.0;
    double slowest = player.at(static_cast<std::size_t>(before.trace));
    for (int k = before.trace + 1; k <= before.trace + 8 && static_cast<std::size_t>(k) < player.size(); ++k) {
      slowest = std::min(slowest, player[static_cast<std::size_t>(k)]);
    }
    const bool player_went_on = slowest >= player.at(static_cast<std::size_t>(before.trace)) / 3.0;
    int k = before.trace + 1;
    for (double speed = h->speed; h && h->speed > 0.0; h = find(++k, before.car)) {
      EXPECT_LE(h->speed, speed + 0.01) << "drove on, trace line " << k << ": " << where;
      speed = h->speed;
    }
    if (!h) continue;  // the light turned green before it stood
    bool waited = false;
    for (; red_on(k); ++k) {
      const HeldCar* next = find(k + 1, before.car);
      ASSERT_NE(next, nullptr) << "trace line " << k + 1 << ": " << where;
      EXPECT_EQ(next->speed, 0.0) << "trace line " << k + 1 << ": " << where;
      EXPECT_NEAR(next->before, h->before, 0.3) << "trace line " << k + 1 << ": " << where;
      waited = true;
    }
    pushed_and_waited = pushed_and_waited || (pushed_on && player_went_on && waited);
  }
  EXPECT_TRUE(pushed_and_waited) << r.out;
}

}  // namespace
}  // namespace torvane
