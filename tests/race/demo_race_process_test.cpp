// The whole race as a user gets it: `torvane --race 0` on the demo race
// folder, listened to through SDL's disk audio (the horn on H, no clipping
// while driving into walls) and looked at through GL screenshots (the
// requesters' key hints); and a race from the menu, on the player's keys.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.h"
#include "support/demo_race.h"
#include "support/image_tools.h"
#include "support/menu_process.h"
#include "support/process.h"
#include "support/script_pace.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;  // the disk driver's rate, stereo f32
constexpr double kWindow = 0.1;

// The mono mix of a disk-audio file.
std::vector<float> read_mono(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<float> stereo;
  float pair[2];
  while (in.read(reinterpret_cast<char*>(pair), sizeof pair)) stereo.push_back(0.5f * (pair[0] + pair[1]));
  return stereo;
}

// The amplitude of the tone of `hz` in each 0.1 s window (Goertzel over a
// Hann window, so that tones 40 Hz away and sudden starts leak little).
std::vector<double> tone_levels(const std::vector<float>& mono, double hz) {
  const auto n = static_cast<std::size_t>(kWindow * kRate);
  const double coeff = 2.0 * std::cos(2.0 * std::numbers::pi * hz / kRate);
  std::vector<double> hann(n);
  for (std::size_t i = 0; i < n; ++i) hann[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (n - 1));
  std::vector<double> levels;
  for (std::size_t start = 0; start + n <= mono.size(); start += n) {
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double s0 = mono[start + i] * hann[i] + coeff * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    // The Hann window passes half of a steady tone.
    levels.push_back(4.0 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2)) / static_cast<double>(n));
  }
  return levels;
}

// Seconds of the first window from `from` on whose level is above `level`.
std::optional<double> onset(const std::vector<double>& levels, double level, double from = 0.0) {
  for (auto k = static_cast<std::size_t>(std::max(0.0, from / kWindow)); k < levels.size(); ++k)
    if (levels[k] > level) return static_cast<double>(k) * kWindow;
  return std::nullopt;
}

// The share of the windows from a to b (seconds) whose level is above `level`.
double share_above(const std::vector<double>& levels, double level, double a, double b) {
  std::size_t above = 0, all = 0;
  for (auto k = static_cast<std::size_t>(std::max(0.0, a / kWindow)); k < levels.size() && k * kWindow < b; ++k) {
    above += levels[k] > level;
    ++all;
  }
  return all ? static_cast<double>(above) / static_cast<double>(all) : 0.0;
}

constexpr double kHeard = 0.02;  // a tone at this amplitude stands out of silence

// `torvane --race 0` on a game folder with a script, the computer driving
// until the race clock passes `limit` seconds, a trace line every second
// unless `env` says otherwise; its working folder is dir/cwd.
test::ProcessResult run_demo_race(const test::TempDir& dir, const std::string& game, const std::string& script,
                                  const std::string& limit, const std::map<std::string, std::optional<std::string>>& env,
                                  std::function<void(std::string_view)> on_output = {}) {
  test::ProcessOptions o;
  o.cwd = dir.sub("cwd");
  fs::create_directories(o.cwd);
  test::write_text(dir.sub("script.txt"), script);
  o.args = {"--data", game, "--script", dir.sub("script.txt"), "--race", "0"};
  o.env = {{"QX_AUTOPILOT", "1"}, {"QX_TRACE", "1"}, {"QX_RACE_LIMIT", limit}};
  for (const auto& [name, value] : env) o.env[name] = value;
  o.on_output = std::move(on_output);
  return test::run_process(o);
}

// The race's clock in the disk audio: how much audio the file held when each
// trace line came out, a line every 0.2 s of race clock (QX_TRACE=2). A
// sound started before a trace line is in the file by the time the line
// comes out (the mixer writes every few milliseconds); a sound started after
// it cannot be. So the race's clock is read off the audio however slowly
// the race's frames ran.
struct AudioClock {
  std::string file;
  std::string pending;     // output after the last line break
  std::vector<double> at;  // seconds of audio at the trace line of 1.0 + 0.2 k s of race

  void take(std::string_view out) {
    pending += out;
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      if (pending.rfind("t ", 0) != 0) continue;
      std::error_code ec;
      const auto bytes = fs::file_size(file, ec);
      at.push_back(ec ? 0.0 : static_cast<double>(bytes) / (8.0 * kRate));
    }
  }

  // Seconds of audio when the race's clock had passed `clock` seconds (1 s
  // or more); none when the race ended before.
  std::optional<double> when(double clock) const {
    const auto k = static_cast<std::size_t>(std::ceil((clock - 1.0) / 0.2 - 1e-3));
    if (k >= at.size()) return std::nullopt;
    return at[k];
  }
};

constexpr double kCountdown = 3.0;  // seconds of race clock before "go"

// The runs of windows above `level`: (start, length) in seconds.
std::vector<std::pair<double, double>> runs_above(const std::vector<double>& levels, double level) {
  std::vector<std::pair<double, double>> runs;
  for (std::size_t k = 0; k < levels.size(); ++k) {
    if (levels[k] <= level) continue;
    std::size_t end = k;
    while (end < levels.size() && levels[end] > level) ++end;
    runs.emplace_back(static_cast<double>(k) * kWindow, static_cast<double>(end - k) * kWindow);
    k = end;
  }
  return runs;
}

TEST(DemoRaceProcess, SirenHornAndTurboReachTheSoundOutput) {
  test::TempDir dir;
  test::GameFolder folder(dir.sub("game"));
  test::add_demo_race(folder, {.engine_sounds = false});
  folder.write();

  // The horn twice for 1.5 s: on a loaded machine the first may still fall
  // into the countdown, when the horn does not sound.
  AudioClock clock{dir.sub("out.f32")};
  const test::ProcessResult r = run_demo_race(
      dir, folder.game_dir(), "wait 9000\nhold h 1500\nwait 5000\nhold h 1500\n", "17",
      {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", dir.sub("out.f32")}, {"QX_TRACE", "2"}},
      [&](std::string_view out) { clock.take(out); });
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::smatch fastf;
  ASSERT_TRUE(std::regex_search(r.out, fastf, std::regex(R"(picked up pw_fastf at (\d+\.\d) s)"))) << r.out;
  const double fastf_clock = std::stod(fastf[1]);
  ASSERT_TRUE(std::regex_search(r.out, std::regex(R"(police [1-9]/)"))) << r.out;

  const std::vector<float> mono = read_mono(dir.sub("out.f32"));
  ASSERT_GT(mono.size(), static_cast<std::size_t>(10 * kRate));

  // The horn sounds while its key is held, and at no other time (short
  // sounds near its tone can show in a window or two). It sounds from the
  // frame that finds the key held to the first frame after the release, so
  // a slow frame (a loaded machine) lengthens it by as much as that frame
  // takes: it is measured against the script instead. It never sounds in the
  // countdown, it lasts most of its 1.5 s hold unless the hold began in the
  // countdown, and it has stopped before the next hold, 5 s after the first.
  const auto go = onset(tone_levels(mono, test::kGoHz), kHeard);
  ASSERT_TRUE(go);
  std::vector<std::pair<double, double>> horn;
  for (const auto& [start, length] : runs_above(tone_levels(mono, test::kHornHz), kHeard))
    if (length > 0.5) horn.emplace_back(start, length);
  ASSERT_FALSE(horn.empty());
  ASSERT_LE(horn.size(), 2u);
  for (const auto& [start, length] : horn) {
    EXPECT_GE(start, *go - 2 * kWindow) << start;
    EXPECT_TRUE(start <= *go + 2 * kWindow || length > 1.0) << start << " " << length;
    EXPECT_LT(length, 5.0) << length;
  }

  // The turbo loop from the fast-forward power-up on (its pick-up sound
  // plays in the same frame), for its 4 s of race clock, and no longer
  // when the race ends. Its times are race clock, read off the trace lines.
  const auto turbo = tone_levels(mono, test::kTurboHz);
  const auto turbo_on = onset(turbo, kHeard);
  ASSERT_TRUE(turbo_on);
  const auto pickups = runs_above(tone_levels(mono, test::kPickupHz), kHeard);
  ASSERT_GE(pickups.size(), 2u);  // "pw_5pts", then "pw_fastf"
  // It starts a frame or two later: after 0.1 s of race clock.
  EXPECT_GT(*turbo_on, pickups[1].first - 0.2);
  const auto second_after = clock.when(fastf_clock + 1.0);
  const auto most_on = clock.when(fastf_clock + 0.5), most_off = clock.when(fastf_clock + 3.5);
  const auto over = clock.when(fastf_clock + 5.0);
  ASSERT_TRUE(second_after && most_on && most_off && over) << clock.at.size() << " trace lines";
  EXPECT_LT(*turbo_on, *second_after);
  EXPECT_GT(share_above(turbo, kHeard, *most_on, *most_off), 0.9);
  const auto finish = onset(tone_levels(mono, test::kFinishHz), kHeard, *turbo_on);
  ASSERT_TRUE(finish);
  EXPECT_EQ(share_above(turbo, kHeard, *over, *finish), 0.0);

  // The siren once a chase starts, in either of its tones: silent through
  // the countdown and the first seconds of the race (the player reaches
  // the waiting police car after more than 5 s of the race's clock),
  // sounding after.
  auto siren = tone_levels(mono, test::kSirenHz);
  const auto high = tone_levels(mono, test::kSirenHz * 1.3);
  for (std::size_t k = 0; k < siren.size(); ++k) siren[k] = std::max(siren[k], high[k]);
  // Short sounds near its tones can show in a window; the siren lasts.
  std::optional<double> siren_on;
  for (const auto& [start, length] : runs_above(siren, kHeard))
    if (!siren_on && length >= 1.0) siren_on = start;
  ASSERT_TRUE(siren_on);
  const auto five_after_go = clock.when(kCountdown + 5.0);
  ASSERT_TRUE(five_after_go);
  EXPECT_GT(*siren_on, *five_after_go);
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

TEST(DemoRaceProcess, TheFolderToolsGameRacesWithEverything) {
  test::TempDir dir;
  ASSERT_EQ(test::make_demo_folder(dir.sub("demo")).exit_code, 0);

  // The shot between 3.5 and about 8 s of the race's clock (the script's
  // lines count frames): racing, before the fast-forward power-up (at 9 s)
  // widens the view.
  const test::ProcessResult r = run_demo_race(
      dir, dir.sub("demo"), test::past_race_loading() + test::clock_wait(3500) + "glshot race.png\n", "15", {});
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("4 rivals"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("picked up pw_5pts"), std::string::npos) << r.out;
  // Traffic on the road, two police cars, and a chase before the end.
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(traffic [1-9]  police 0/2)"))) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(police 1/2)"))) << r.out;

  const auto shot = test::decode_with_imagemagick(dir.sub("cwd") + "/race.png");
  ASSERT_TRUE(shot.has_value());
  std::size_t red = 0, text = 0;
  for (std::uint32_t p : shot->pixels) {
    const std::uint32_t r8 = p & 0xFF, g8 = (p >> 8) & 0xFF, b8 = (p >> 16) & 0xFF;
    red += r8 > 150 && g8 < 60 && b8 < 60;
    text += r8 > 240 && g8 > 240 && b8 > 240;
  }
  EXPECT_GT(red, shot->pixels.size() / 100);  // the player's car
  EXPECT_GT(text, 500u);                       // the dashboard's texts
}

// The rows of the requester's body (on the virtual screen 220..420 wide,
// 305..415 high) holding the green of the race's own texts, as runs: one
// per line of text.
std::size_t green_lines_in_requester(const test::DecodedImage& shot) {
  const auto at = [&](int x, int y) { return shot.pixels[static_cast<std::size_t>(y * shot.width + x)]; };
  const int x0 = shot.width * 220 / 640, x1 = shot.width * 420 / 640;
  std::size_t lines = 0;
  bool in_line = false;
  for (int y = shot.height * 305 / 480; y < shot.height * 415 / 480; ++y) {
    bool green = false;
    for (int x = x0; x < x1 && !green; ++x) {
      const std::uint32_t p = at(x, y);
      const std::uint32_t r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
      green = g > 150 && r * 10 < g * 7 && b * 3 < g;
    }
    lines += green && !in_line;
    in_line = green;
  }
  return lines;
}

TEST(DemoRaceProcess, DrivingIntoWallsDoesNotClipAndTheRequestersNameTheirKeys) {
  test::TempDir dir;
  ASSERT_EQ(test::make_demo_folder(dir.sub("demo")).exit_code, 0);
  // Full throttle until the race ends (25 s of race clock, however slow the
  // machine): round the ring's bends into the walls, with the turbo, the
  // horn and some steering; meanwhile, past the loading screens that drop
  // their input, the pause and the quit requesters.
  const std::string script =
      "hold up 600000\n" + test::past_race_loading() +
      "wait 8000\nhold ctrl 4000\nhold h 1500\nwait 4000\nhold right 3000\nwait 4000\n"
      "hold left 2500\nhold ctrl 2000\nwait 4000\n"
      "key p\nwait 300\nglshot pause.png\nwait 500\nkey a\nwait 300\n"
      "key escape\nwait 300\nglshot quit.png\nwait 500\nkey n\nwait 1000\nhold down 2000\nwait 3000\n"
      "hold right 5000\n";
  test::ProcessOptions o;
  o.cwd = dir.sub("cwd");
  fs::create_directories(o.cwd);
  test::write_text(dir.sub("script.txt"), script);
  o.args = {"--data", dir.sub("demo"), "--script", dir.sub("script.txt"), "--race", "0"};
  o.env = {{"SDL_AUDIODRIVER", "disk"},
           {"SDL_DISKAUDIOFILE", dir.sub("out.f32")},
           {"QX_TRACE", "1"},
           {"QX_RACE_LIMIT", "25"}};
  const test::ProcessResult r = test::run_process(o);
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("WALL"), std::string::npos) << r.out;

  // The output from the first sound on: at most one sample in a thousand
  // at full scale.
  std::ifstream in(dir.sub("out.f32"), std::ios::binary);
  std::size_t samples = 0, full = 0;
  for (float v; in.read(reinterpret_cast<char*>(&v), sizeof v);) {
    if (samples == 0 && v == 0.0f) continue;
    ++samples;
    full += std::fabs(v) >= 1.0f;
  }
  ASSERT_GT(samples, static_cast<std::size_t>(2 * kRate * 10));
  EXPECT_LE(full * 1000, samples) << full << " of " << samples;

  // Each requester says in two lines which keys answer it.
  for (const char* name : {"pause.png", "quit.png"}) {
    const auto shot = test::decode_with_imagemagick(dir.sub("cwd") + "/" + name);
    ASSERT_TRUE(shot.has_value()) << name;
    EXPECT_EQ(green_lines_in_requester(*shot), 2u) << name;
  }
}

TEST(DemoRaceProcess, TheFolderToolsCarViewLooksOverTheBonnetAtTheRoad) {
  test::TempDir dir;
  ASSERT_EQ(test::make_demo_folder(dir.sub("demo")).exit_code, 0);

  // C once, past the loading screens and 5 to about 11 s into the race's
  // clock (the script's lines count frames): the car view, from above the
  // driver's seat, a second of the race's clock later.
  const test::ProcessResult r =
      run_demo_race(dir, dir.sub("demo"),
                    test::past_race_loading() + test::clock_wait(5000) + "key c\n" + test::clock_wait(1000) +
                        "glshot car_view.png\n",
                    "15", {});
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto shot = test::decode_with_imagemagick(dir.sub("cwd") + "/car_view.png");
  ASSERT_TRUE(shot.has_value());
  // The road's asphalt fills much of the lower half, ahead of the bonnet.
  const std::size_t half = shot->pixels.size() / 2;
  std::size_t road = 0;
  for (std::size_t k = half; k < shot->pixels.size(); ++k) {
    const std::uint32_t p = shot->pixels[k];
    bool near = true;
    for (int shift = 0; shift < 24; shift += 8)
      near = near && std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((test::kDemoAsphalt >> shift) & 0xFF)) <= 8;
    road += near;
  }
  EXPECT_GT(road, half / 6) << road;
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

TEST(DemoRaceProcess, AMenuRaceOfANewPlayerSoundsTheHornOnHAndNotOnSpace) {
  test::TempDir dir;
  ASSERT_EQ(test::make_demo_folder(dir.sub("demo")).exit_code, 0);
  // A first start: a new player, then Next three times and OK on the start
  // information to the quick race on the ring. There Space is held for
  // 1.5 s, then H for 3 s, then the race is left.
  const std::string script =
      "wait 300\ntext Ann\nkey enter\nwait 300\n" + test::click_line("TfrmMainScreen", "btnNext") +
      test::click_line("TfrmDifficulty", "btnNext") + test::click_line("TfrmQuickRace", "btnNext") +
      test::click_line("TfrmStartInfoKeyBoard", "btnOk1") + test::past_race_loading() + test::clock_wait(4000) +
      "hold space 1500\n" + test::clock_wait(4000) + "hold h 3000\n" + test::clock_wait(5000) +
      "key escape\nwait 300\nkey j\nwait 300\nquit\n";
  test::ProcessOptions o;
  o.cwd = dir.sub("cwd");
  fs::create_directories(o.cwd);
  test::write_text(dir.sub("script.txt"), script);
  o.args = {"--data", dir.sub("demo"), "--save", dir.sub("save"), "--script", dir.sub("script.txt")};
  o.env = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", dir.sub("out.f32")}};
  const test::ProcessResult r = test::run_process(o);
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_NE(r.out.find("race: stage 0 ("), std::string::npos) << r.out;

  // One horn after the race's "go", as long as H was held.
  const std::vector<float> mono = read_mono(dir.sub("out.f32"));
  const auto go = onset(tone_levels(mono, test::kGoHz), kHeard);
  ASSERT_TRUE(go);
  std::vector<std::pair<double, double>> horn;
  for (const auto& [start, length] : runs_above(tone_levels(mono, test::kHornHz), kHeard))
    if (start > *go && length > 0.5) horn.emplace_back(start, length);
  ASSERT_EQ(horn.size(), 1u);
  EXPECT_GT(horn[0].second, 2.5);
  EXPECT_LT(horn[0].second, 4.0);
}

}  // namespace
}  // namespace torvane
