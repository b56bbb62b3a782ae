// The race's picture through a real OpenGL context (SDL's offscreen driver,
// Mesa's software renderer) on the demo race folder: golden pictures of the
// countdown, of racing with police, traffic, a power-up and skid marks in
// view, and of the finish; police and traffic cars move between two frames;
// the dashboard's texts after a lap record and at the finish stand apart.
// TORVANE_UPDATE_GOLDEN=1 writes the golden pictures anew.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "platform/gl.h"
#include "race/race_state.h"
#include "race/standings.h"
#include "support/demo_race.h"
#include "support/font_oracle.h"
#include "support/platform_session.h"
#include "support/race_fixture.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

// Golden pictures are kept at half size (each pixel the mean of four), and
// a few pixels may differ by more than the tolerance: other Mesa versions
// rasterise edges a little differently.
constexpr int kTolerance = 12;
constexpr std::size_t kAllowedPixels = 600;

std::vector<std::uint32_t> half_size(const std::vector<std::uint32_t>& pixels, int width, int height) {
  std::vector<std::uint32_t> out;
  for (int y = 0; y + 1 < height; y += 2) {
    for (int x = 0; x + 1 < width; x += 2) {
      std::uint32_t word = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        std::uint32_t sum = 0;
        for (int k = 0; k < 4; ++k)
          sum += (pixels[static_cast<std::size_t>((y + k / 2) * width + x + k % 2)] >> shift) & 0xFFu;
        word |= ((sum + 2) / 4) << shift;
      }
      out.push_back(word);
    }
  }
  return out;
}

class RacePicture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session_.ok()) << SDL_GetError();
    test::GameFolder folder(dir_.path());
    demo_ = test::add_demo_race(folder, {.engine_sounds = false});
    folder.write();
    ASSERT_EQ(test::set_up_race(race_, folder.game_dir()), "");
  }

  // One frame as the race draws it, rows from the top, RGBA words.
  std::vector<std::uint32_t> frame() {
    place_camera(race_);
    return drawn(true);
  }

  // The HUD alone, over black.
  std::vector<std::uint32_t> hud_frame() { return drawn(false); }

  std::vector<std::uint32_t> drawn(bool world) {
    update_hud_values(race_);
    const Platform::GlFrame f = Platform::begin_gl_frame();
    EXPECT_TRUE(f.ok);
    if (world) draw_world_passes(race_, f.width, f.height);
    draw_race_hud(race_);
    width_ = f.width;
    height_ = f.height;
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(f.width * f.height));
    gl.glReadPixels(0, 0, f.width, f.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    Platform::end_gl_frame();
    std::vector<std::uint32_t> pixels(rows.size());
    for (int y = 0; y < f.height; ++y)
      std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>((f.height - 1 - y) * f.width), f.width,
                  pixels.begin() + static_cast<std::ptrdiff_t>(y * f.width));
    for (std::uint32_t& p : pixels) p |= 0xFF000000u;
    return pixels;
  }

  std::string golden(const std::string& name, const std::vector<std::uint32_t>& pixels) {
    return test::check_golden(name, half_size(pixels, width_, height_), width_ / 2, height_ / 2, kTolerance,
                              kAllowedPixels);
  }

  void run(float seconds, float dt = 0.02f) {
    for (float t = 0.0f; t < seconds; t += dt) {
      race_.frame_time = dt;
      advance_race_status(race_);
      simulate_frame(race_);
    }
  }

  // A point of the ring at chunk position c, `out` outward, and the road's
  // heading there.
  Point3 ring_at(float c, float out) const {
    const float a = 2.0f * kPi * c / static_cast<float>(race_.stage.chunk_count());
    return {(800.0f + out) * std::sin(a), 0.0f, (800.0f + out) * std::cos(a)};
  }
  float heading_at(float c) const { return 2.0f * kPi * c / static_cast<float>(race_.stage.chunk_count()) + kPi / 2.0f; }

  // Racing: the player brakes hard on the way to the first power-up, a
  // police car chases it from ahead and a traffic car comes the other way.
  void racing_scene() {
    for (CarState& car : race_.cars) {
      car.race_progress.status = kStatusRacing;
      car.race_progress.race_time = 12.0f;
    }
    race_.cars.resize(race_.racers + 2);  // the waiting and the path police car
    CarState& player = race_.cars[0];
    car_place_at(player, race_.world, ring_at(43.0f, 0.0f), heading_at(43.0f));
    player.velocity = Point3{std::sin(player.heading), 0.0f, std::cos(player.heading)} * 30.0f;
    for (std::size_t i = 1; i < race_.racers; ++i)  // the rivals far ahead
      car_place_at(race_.cars[i], race_.world, ring_at(20.0f + 2.0f * i, 0.0f), heading_at(20.0f + 2.0f * i));
    race_.player_controls.brake = 1.0f;  // all the way: the marks reach the car
    run(0.4f);

    CarState& cop = race_.cars[race_.racers];
    const float at = static_cast<float>(player.chunk) + 3.0f;
    car_place_at(cop, race_.world, ring_at(at, 30.0f), heading_at(at));
    cop.control_kind = kControlPoliceChasing;
    cop.chase_target = 0;
    cop_tactic_start(cop.cop, race_.police.config.tactics, race_.police.config.tactics_for_car(cop.config.name),
                     race_.police.random);

    CarState traffic;
    traffic.is_traffic = true;
    traffic.config = race_.traffic.types[0].config;
    traffic.model_set = *race_.traffic.types[0].models;
    traffic.race_progress.status = kStatusRacing;
    car_place_at(traffic, race_.world, ring_at(at + 1.0f, -30.0f), heading_at(at + 1.0f) + kPi);
    traffic.velocity = Point3{std::sin(traffic.heading), 0.0f, std::cos(traffic.heading)} * 12.0f;
    traffic.ai.skill = -0.4f;
    race_.cars.push_back(traffic);
    run(0.1f);
    race_.camera.start_behind(player);
  }

  // The pixels of one car colour (its texture, shaded by the road).
  static std::vector<bool> mask(const std::vector<std::uint32_t>& pixels, bool police) {
    std::vector<bool> out;
    for (std::uint32_t p : pixels) {
      const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
      out.push_back(police ? b > 60 && b > 2 * r && b * 2 > 3 * g : r > 60 && std::abs(r - g) * 7 < r && b * 5 < 2 * r);
    }
    return out;
  }
  static std::size_t count(const std::vector<bool>& m) { return static_cast<std::size_t>(std::count(m.begin(), m.end(), true)); }

  test::PlatformSession session_;
  test::TempDir dir_;
  test::DemoRace demo_;
  RaceState race_;
  int width_ = 0;
  int height_ = 0;
};

TEST_F(RacePicture, GoldenCountdownRacingAndFinish) {
  EXPECT_EQ(golden("race_countdown.png", frame()), "");

  racing_scene();
  EXPECT_EQ(race_.service.effects.skid_strips.size(), 2u);
  EXPECT_EQ(golden("race_racing.png", frame()), "");

  CarState& player = race_.cars[0];
  player.race_progress.status = kStatusFinished;
  player.race_progress.race_time = 75.5f;
  player.race_progress.time_over = 1.0f;
  race_.frame_time = 0.5f;  // the flag waves on
  EXPECT_EQ(golden("race_finish.png", frame()), "");
}

TEST_F(RacePicture, ASirensBeaconsAreSmallLightsOnTheRoofAtEveryChaseDistance) {
  // A police car chasing the player, seen from behind by the chase camera
  // (55 units behind the player): its beacons at almost their largest.
  race_.cars.resize(race_.racers + 1);
  for (CarState& car : race_.cars) {
    car.race_progress.status = kStatusRacing;
    car.chunk = -1;  // placed anew on the whole ring
  }
  CarState& player = race_.cars[0];
  car_place_at(player, race_.world, ring_at(20.0f, 0.0f), heading_at(20.0f));
  for (std::size_t i = 1; i < race_.racers; ++i)  // the rivals far ahead
    car_place_at(race_.cars[i], race_.world, ring_at(30.0f + 2.0f * i, 0.0f), heading_at(30.0f + 2.0f * i));
  CarState& cop = race_.cars[race_.racers];
  race_.camera.start_behind(player);
  race_.frame_time = 0.0f;  // the chase camera stays where it starts
  struct Box {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    std::size_t pixels = 0;
    void add(int x, int y) {
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      ++pixels;
    }
  };
  // How far behind the player: the nearest leaves the police car's roof in
  // the lower third of the picture.
  for (float behind : {5.0f, 20.0f, 35.0f}) {
    SCOPED_TRACE(behind);
    const float chunks = behind / (2.0f * kPi * 800.0f / static_cast<float>(race_.stage.chunk_count()));
    car_place_at(cop, race_.world, ring_at(20.0f - chunks, 0.0f), heading_at(20.0f - chunks));
    cop.parked = true;  // not drawn
    cop.siren_voice = 0;
    const auto gone = frame();
    cop.parked = false;
    const auto quiet = frame();
    cop.siren_voice = 1;
    const auto siren = frame();
    Box car, beacons;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const auto k = static_cast<std::size_t>(y * width_ + x);
        if (gone[k] != quiet[k]) car.add(x, y);
        if (quiet[k] != siren[k]) beacons.add(x, y);
      }
    }
    // They show, on at most 5 % of the car (and, 20 units behind the
    // player, on 0.1 to 1.5 % of the picture), within the car's width and
    // no higher above it than their own height.
    EXPECT_GT(beacons.pixels, 100u);
    EXPECT_LT(beacons.pixels, car.pixels / 20) << car.pixels;
    if (behind == 20.0f) {
      EXPECT_GT(beacons.pixels, quiet.size() / 1000);
      EXPECT_LT(beacons.pixels, quiet.size() * 15 / 1000);
    }
    EXPECT_GE(beacons.x0, car.x0);
    EXPECT_LE(beacons.x1, car.x1);
    EXPECT_GE(beacons.y1, car.y0);
    EXPECT_LE(car.y0 - beacons.y0, beacons.y1 - beacons.y0);
  }
}

TEST_F(RacePicture, PoliceAndTrafficCarsMoveBetweenTwoFrames) {
  racing_scene();
  const auto first = frame();
  run(0.3f);
  race_.camera.start_behind(race_.cars[0]);
  const auto second = frame();
  for (bool police : {true, false}) {
    SCOPED_TRACE(police ? "police" : "traffic");
    const auto a = mask(first, police);
    const auto b = mask(second, police);
    EXPECT_GT(count(a), 100u);
    EXPECT_GT(count(b), 100u);
    EXPECT_NE(a, b);
  }
}

// The texts in the middle of the screen, as drawn: one box per run of rows
// holding pixels of one of the HUD's text colours (the game text's yellow,
// the race's own lines in green, white), between the radio and the
// speedometer.
struct TextBox {
  char colour;  // 'y', 'g' or 'w'
  int x0, y0, x1, y1;
};

char text_colour(std::uint32_t p) {
  const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
  if (g > 100 && r * 10 < g * 7 && b * 3 < g) return 'g';
  if (r > 100 && g * 10 > r * 7 && b * 2 < g) return 'y';
  if (r > 100 && std::abs(r - g) < 30 && std::abs(r - b) < 30) return 'w';
  return 0;
}

std::vector<TextBox> middle_text_boxes(const std::vector<std::uint32_t>& pixels, int width, int height) {
  const int left = width * 220 / 640, right = width * 420 / 640;
  std::vector<TextBox> boxes;
  for (char colour : {'y', 'g', 'w'}) {
    std::optional<TextBox> open;
    for (int y = 0; y < height; ++y) {
      int x0 = right, x1 = left - 1;
      for (int x = left; x < right; ++x) {
        if (text_colour(pixels[static_cast<std::size_t>(y * width + x)]) != colour) continue;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
      }
      if (x1 >= x0 && open) {
        open->x0 = std::min(open->x0, x0), open->x1 = std::max(open->x1, x1), open->y1 = y;
      } else if (x1 >= x0) {
        open = TextBox{colour, x0, y, x1, y};
      } else if (open) {
        boxes.push_back(*open);
        open.reset();
      }
    }
    if (open) boxes.push_back(*open);
  }
  return boxes;
}

std::string overlaps(const std::vector<TextBox>& boxes) {
  std::string out;
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      const TextBox& a = boxes[i];
      const TextBox& b = boxes[j];
      if (a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1)
        out += fmt::format("{} rows {}..{} and {} rows {}..{}; ", a.colour, a.y0, a.y1, b.colour, b.y0, b.y1);
    }
  return out;
}

std::size_t count_of(const std::vector<TextBox>& boxes, char colour) {
  return static_cast<std::size_t>(
      std::count_if(boxes.begin(), boxes.end(), [&](const TextBox& b) { return b.colour == colour; }));
}

TEST_F(RacePicture, FinishAndLapRecordTextsStandApart) {
  CarState& player = race_.cars[0];
  RaceProgress& p = player.race_progress;
  p.laps = 3;

  // A new lap record in the second lap: the game text, the lap's time and
  // the record.
  p.status = kStatusRacing;
  p.race_time = 40.0f;
  p.laps_done = 2;
  p.lap_times = {31.25f};
  p.lap_mark = 31.25f;
  update_lap_records(p, 0.0f, race_.lap_records, race_.hud);
  ASSERT_TRUE(race_.hud.new_record);
  std::vector<std::uint32_t> pixels = hud_frame();
  auto boxes = middle_text_boxes(pixels, width_, height_);
  EXPECT_EQ(count_of(boxes, 'y'), 1u);
  EXPECT_EQ(count_of(boxes, 'g'), 2u);
  EXPECT_EQ(overlaps(boxes), "");

  // The finish after three laps: the game text, the place, the race time,
  // a line per lap and the finish text.
  p.status = kStatusFinished;
  p.race_time = 95.5f;
  p.lap_times = {31.25f, 32.0f, 32.25f};
  p.time_over = 5.0f;  // the finish flag has stopped
  pixels = hud_frame();
  boxes = middle_text_boxes(pixels, width_, height_);
  EXPECT_EQ(count_of(boxes, 'y'), 1u);
  EXPECT_EQ(count_of(boxes, 'g'), 4u);
  EXPECT_EQ(count_of(boxes, 'w'), 2u);
  EXPECT_EQ(overlaps(boxes), "");
}

}  // namespace
}  // namespace torvane

