// The intro film over the whole canvas, with its sound on the mixer.

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "media/mpeg_system.h"
#include "media/mpeg_video.h"
#include "menu_runtime/film.h"
#include "platform/sys.h"
#include "support/bytes.h"
#include "support/mpeg_fixtures.h"
#include "support/platform_session.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;

// The film's pictures as our decoder gives them, in RGBA bytes.
std::vector<std::vector<std::uint8_t>> pictures(const std::string& path, int& width, int& height) {
  auto mpeg = MpegDecoder::open(path);
  std::vector<std::vector<std::uint8_t>> all;
  while (auto frame = mpeg->decode_video()) {
    width = frame->width;
    height = frame->height;
    all.emplace_back(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    frame_to_rgba(*frame, all.back(), static_cast<std::size_t>(width) * 4);
  }
  return all;
}

std::uint32_t pixel_at(const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
  const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | kBlack;
}

// Starts a short silent voice; its id.
std::uint32_t silent_voice() {
  return Mixer::play(std::make_shared<Sound>(Sound{{0.0f, 0.0f}, 22050}), 0.0f, false, 1.0f, 0.0f);
}

struct Played {
  std::shared_ptr<Canvas> canvas = std::make_shared<Canvas>();
  std::uint32_t voice_before = 0;  // the id of a voice started just before
  double seconds = 0;
};

// Opens the mixer and plays the film onto a fresh canvas.
Played play(const std::string& path) {
  Played run;
  EXPECT_TRUE(Mixer::open());
  run.voice_before = silent_voice();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(play_film(path, run.canvas));
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

TEST(PlayFilm, FilesWithoutPicturesPlayNothing) {
  test::TempDir dir;
  test::write_file(dir.sub("junk.mpg"), std::vector<std::uint8_t>(5000, 0x47));
  test::MpegFilmSpec sound_only;
  sound_only.video = false;
  test::make_mpeg_film(dir.sub("sound.mpg"), sound_only);
  test::PlatformSession session;
  ASSERT_TRUE(session.ok());
  auto canvas = std::make_shared<Canvas>();
  for (const char* name : {"missing.mpg", "junk.mpg", "sound.mpg"}) {
    EXPECT_FALSE(play_film(dir.sub(name), canvas)) << name;
  }
  for (std::uint32_t p : canvas->pixels) ASSERT_EQ(p, 0u);
}

struct Geometry {
  const char* name;
  int width, height;
  bool audio;
  int top, rows;  // where the picture lands on the 800x600 canvas
};

class PlayFilmGeometry : public ::testing::TestWithParam<Geometry> {};

TEST_P(PlayFilmGeometry, PlaysToTheEndAndLeavesTheLastPictureScaledToTheWidth) {
  const Geometry& g = GetParam();
  test::TempDir dir;
  const std::string path = dir.sub("intro.mpg");
  test::MpegFilmSpec spec;
  spec.width = g.width;
  spec.height = g.height;
  spec.audio = g.audio;
  spec.seconds = 1.5;  // long enough for passes after a slow first one
  test::make_mpeg_film(path, spec);
  int width = 0, height = 0;
  const auto all = pictures(path, width, height);
  ASSERT_EQ(width, g.width);
  ASSERT_GE(all.size(), 2u);

  test::PlatformSession session;
  ASSERT_TRUE(session.ok());
  Played run;
  std::shared_ptr<Canvas> canvas;

  // The picture of the last pass that drew: a late one, but the pass that
  // decodes the last pictures may also find the end before drawing.
  auto mismatches = [&](const std::vector<std::uint8_t>& picture) {
    int n = 0;
    for (int y = 0; y < canvas->height; ++y) {
      for (int x = 0; x < canvas->width; ++x) {
        const std::uint32_t got = canvas->pixels[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)];
        const bool inside = y >= g.top && y < g.top + g.rows;
        n += got != (inside ? pixel_at(picture, width, x * width / 800, height * (y - g.top) / g.rows) : kBlack);
      }
    }
    return n;
  };
  // The passes follow the clock, and on a loaded machine one pass (the
  // first above all, while the driver prepares its drawing) can outlast the
  // whole film, leaving no picture or only the first: then it plays again.
  std::size_t shown = all.size();
  for (int attempt = 0; attempt < 5 && (shown == 0 || shown == all.size()); ++attempt) {
    run = play(path);
    canvas = run.canvas;
    shown = all.size();
    for (std::size_t i = 0; i < all.size() && shown == all.size(); ++i) {
      if (mismatches(all[i]) == 0) shown = i;
    }
  }
  EXPECT_GE(run.seconds, 1.4);  // paced by the clock
  ASSERT_LT(shown, all.size());
  EXPECT_GT(shown, 0u);
  // The film's sound had the next voice and was stopped with the film.
  EXPECT_EQ(silent_voice(), run.voice_before + (g.audio ? 2u : 1u));
  if (g.audio) {
    EXPECT_FALSE(Mixer::is_playing(run.voice_before + 1));
  }
}

INSTANTIATE_TEST_SUITE_P(Films, PlayFilmGeometry,
                         ::testing::Values(Geometry{"quarter_size_with_sound", 160, 120, true, 0, 600},
                                           Geometry{"wide_silent", 352, 240, false, 27, 545}),
                         [](const auto& info) { return std::string(info.param.name); });

class PlayFilmInput : public ::testing::TestWithParam<const char*> {};

TEST_P(PlayFilmInput, EndsTheFilmAndItsSoundAtOnce) {
  test::TempDir dir;
  const std::string path = dir.sub("intro.mpg");
  test::MpegFilmSpec spec;
  spec.seconds = 4;
  test::make_mpeg_film(path, spec);
  // The script's first line runs at the first poll of the picture pass; the
  // input comes 200 ms later. The lines after it run in the passes that
  // follow (the "wait" holds the shot for a later pass than the quit's): a
  // film that went on after the input would take the second shot, however
  // slow its passes.
  test::write_text(dir.sub("script.txt"),
                   std::string("shot start\nwait 200\n") + GetParam() + "\nwait 1\nshot later\n");
  WindowConfig config;
  config.script_lines = read_script(dir.sub("script.txt")).lines;
  test::PlatformSession session(config);
  ASSERT_TRUE(session.ok());
  std::vector<std::string> shots;
  Platform::set_screenshot_callback([&](const std::string& name) {
    shots.push_back(name);
    return std::string();
  });
  const Played run = play(path);
  EXPECT_EQ(shots, std::vector<std::string>{"start"});
  EXPECT_EQ(silent_voice(), run.voice_before + 2);
  EXPECT_FALSE(Mixer::is_playing(run.voice_before + 1));
  EXPECT_EQ(run.canvas->pixels[0] >> 24, 0xFFu);  // a picture was drawn
}

INSTANTIATE_TEST_SUITE_P(Films, PlayFilmInput, ::testing::Values("key space", "click 10 10", "quit"),
                         [](const auto& info) { return std::string(info.param).substr(0, std::string(info.param).find(' ')); });

}  // namespace
}  // namespace torvane
