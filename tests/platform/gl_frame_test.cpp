// The 3-D frame in the letterbox, its read-back for "glshot", the canvas on
// both presentation paths and mouse positions through the letterbox, with a
// real OpenGL context from SDL's offscreen driver; the window's scale on a
// display too small for it.
#include <gtest/gtest.h>

#include <filesystem>

#include "gfx/canvas.h"
#include "platform/gl.h"
#include "platform/input.h"
#include "support/gl_recorder.h"
#include "support/image_tools.h"
#include "support/platform_session.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

struct WindowCase {
  int w, h;
  Letterbox box;
};

void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.w << "x" << c.h; }

const WindowCase kWindows[] = {
    {800, 600, {0, 0, 800, 600}},
    {1000, 600, {100, 0, 800, 600}},
    {800, 1000, {0, 200, 800, 600}},
    {2400, 1800, {0, 0, 2400, 1800}},
};

class GlFrameTest : public ::testing::TestWithParam<WindowCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session.ok()) << SDL_GetError();
    // The offscreen driver's drawing surface keeps the size the window was
    // made with, so the test gives the context a window of the wanted size.
    PlatformAccess p;
    SDL_Window* window = SDL_CreateWindow("Torvane test", 0, 0, GetParam().w, GetParam().h,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    ASSERT_TRUE(window) << SDL_GetError();
    ASSERT_EQ(SDL_GL_MakeCurrent(window, p->gl_context), 0) << SDL_GetError();
    SDL_DestroyWindow(p->window);
    p->window = window;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(p->window, &w, &h);
    ASSERT_EQ(w, GetParam().w);
    ASSERT_EQ(h, GetParam().h);
  }
  test::PlatformSession session;
};

std::uint32_t read_pixel(int x, int y) {
  std::uint32_t pixel = 0;
  gl.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
  return pixel;
}

constexpr std::uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlack = 0xFF000000u;

TEST(WindowScale, TheLargestScaleThatFitsTheDisplayAtMostTheOneAskedFor) {
  struct Case {
    std::int32_t asked, width, height, scale;
  };
  const Case cases[] = {
      {1, 1024, 768, 1},  {2, 1024, 768, 1},  {2, 1600, 1200, 2}, {3, 1600, 1200, 2}, {3, 3840, 2100, 3},
      {9, 3840, 2100, 3}, {2, 3840, 1150, 1}, {2, 640, 480, 1},   {0, 1920, 1080, 1}, {2000000000, 1920, 1080, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitting_scale(c.asked, c.width, c.height), c.scale) << c.asked << " on " << c.width << "x" << c.height;
  }
}

TEST_P(GlFrameTest, GlshotHoldsTheLetterboxTopRowFirst) {
  const Letterbox want = GetParam().box;
  test::TempDir tmp;
  {
    PlatformAccess p;
    p->script_lines = {"glshot " + tmp.sub("frame.png")};
  }
  InputEvent input;
  Platform::poll(input);

  Platform::GlFrame frame = Platform::begin_gl_frame();
  ASSERT_TRUE(frame.ok);
  EXPECT_EQ(frame.width, want.width);
  EXPECT_EQ(frame.height, want.height);
  // Red over the letterbox (the scissor keeps it inside), green over its top quarter.
  gl.glClearColor(1, 0, 0, 0.5f);
  gl.glClear(GL_COLOR_BUFFER_BIT);
  int quarter = want.height / 4;
  gl.glScissor(want.x, want.y + want.height - quarter, want.width, quarter);
  gl.glClearColor(0, 1, 0, 0.5f);
  gl.glClear(GL_COLOR_BUFFER_BIT);
  gl.glScissor(want.x, want.y, want.width, want.height);
  // Black outside the letterbox.
  if (want.x > 0) {
    EXPECT_EQ(read_pixel(want.x - 1, GetParam().h / 2) | kBlack, kBlack);
  }
  if (want.y > 0) {
    EXPECT_EQ(read_pixel(GetParam().w / 2, want.y - 1) | kBlack, kBlack);
  }
  Platform::end_gl_frame();
  EXPECT_TRUE(PlatformAccess()->pending_glshot.empty());

  auto shot = test::decode_with_imagemagick(tmp.sub("frame.png"));
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->width, want.width);
  ASSERT_EQ(shot->height, want.height);
  std::size_t wrong = 0;
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x)
      wrong += shot->pixels[static_cast<std::size_t>(y) * want.width + x] != (y < quarter ? kGreen : kRed);
  EXPECT_EQ(wrong, 0u);

  // The shot is taken once.
  std::filesystem::remove(tmp.sub("frame.png"));
  ASSERT_TRUE(Platform::begin_gl_frame().ok);
  Platform::end_gl_frame();
  EXPECT_FALSE(std::filesystem::exists(tmp.sub("frame.png")));
}

TEST_P(GlFrameTest, MousePositionsMapThroughTheLetterbox) {
  const Letterbox box = GetParam().box;
  struct Point {
    int wx, wy, cx, cy;
  };
  const Point points[] = {
      {box.x, box.y, 0, 0},
      {box.x + box.width / 2, box.y + box.height / 2, 400, 300},
      {box.x + box.width - 1, box.y + box.height - 1, (box.width - 1) * 800 / box.width,
       (box.height - 1) * 600 / box.height},
      {box.x - 50, box.y - 40, -50 * 800 / box.width, -40 * 600 / box.height},
  };
  for (const Point& pt : points) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = pt.wx;
    e.motion.y = pt.wy;
    SDL_PushEvent(&e);
    InputEvent input;
    Platform::poll(input);
    EXPECT_EQ(input.mouse_x, pt.cx) << pt.wx << "," << pt.wy;
    EXPECT_EQ(input.mouse_y, pt.cy) << pt.wx << "," << pt.wy;
  }
}

TEST_P(GlFrameTest, TheCanvasFillsTheLetterbox) {
  const Letterbox box = GetParam().box;
  Canvas canvas;
  // Top half blue, bottom half white; the alpha byte is not shown.
  for (std::size_t i = 0; i < canvas.pixels.size(); ++i) canvas.pixels[i] = i < canvas.pixels.size() / 2 ? 0x00FF0000u : 0x00FFFFFFu;
  Platform::present_canvas(canvas.pixels.data());
  // The shown picture is in the front buffer now.
  gl.glReadBuffer(GL_FRONT);
  int h = GetParam().h;
  // OpenGL counts rows from the bottom.
  EXPECT_EQ(read_pixel(box.x + 10, h - 1 - (box.y + 10)), 0xFFFF0000u);
  EXPECT_EQ(read_pixel(box.x + box.width - 10, h - 1 - (box.y + box.height - 10)), 0xFFFFFFFFu);
  if (box.x > 0) {
    EXPECT_EQ(read_pixel(box.x - 1, h / 2), kBlack);
  }
  if (box.y > 0) {
    EXPECT_EQ(read_pixel(10, box.y - 1), kBlack);
  }
  gl.glReadBuffer(GL_BACK);
}

INSTANTIATE_TEST_SUITE_P(Windows, GlFrameTest, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::to_string(info.param.w) + "x" + std::to_string(info.param.h); });

// A swap does not wait for the driver on every surface, so each 3-D frame
// waits until its pixels are drawn before it is shown: one read-back per
// frame (the "glshot" read-back does it for its frame).
TEST(GlFrameWait, EachFrameIsDrawnBeforeTheNextBegins) {
  test::PlatformSession session;
  ASSERT_TRUE(session.ok()) << SDL_GetError();
  test::TempDir tmp;
  test::GlRecorder recorder;
  for (int frame = 0; frame < 3; ++frame) {
    if (frame == 1) PlatformAccess()->pending_glshot = tmp.sub("frame.png");
    ASSERT_TRUE(Platform::begin_gl_frame().ok);
    recorder.clear();
    Platform::end_gl_frame();
    SCOPED_TRACE(frame);
    ASSERT_FALSE(recorder.calls().empty());
    EXPECT_EQ(recorder.calls().back().name, "glReadPixels");
    EXPECT_EQ(recorder.named("glReadPixels").size(), 1u);
  }
  EXPECT_TRUE(std::filesystem::exists(tmp.sub("frame.png")));
}

TEST(RendererPath, HasNoGlFrameButShowsTheCanvas) {
  test::PlatformSession session(WindowConfig{}, "dummy");
  ASSERT_TRUE(session.ok()) << SDL_GetError();
  ASSERT_FALSE(PlatformAccess()->gl_context);
  ASSERT_TRUE(PlatformAccess()->renderer);
  Platform::GlFrame frame = Platform::begin_gl_frame();
  EXPECT_FALSE(frame.ok);
  EXPECT_EQ(frame.width, 0);
  EXPECT_EQ(frame.height, 0);
  Platform::end_gl_frame();

  Canvas canvas;
  canvas.pixels[0] = 0xFF123456u;
  Platform::present_canvas(canvas.pixels.data());
  SDL_Renderer* renderer = PlatformAccess()->renderer;
  std::uint32_t pixel = 0;
  SDL_Rect one{0, 0, 1, 1};
  ASSERT_EQ(SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ABGR8888, &pixel, 4), 0) << SDL_GetError();
  EXPECT_EQ(pixel | 0xFF000000u, 0xFF123456u);

  // Positions are left to SDL's logical size on this path.
  std::int32_t x = 123, y = -7;
  window_to_canvas(*PlatformAccess(), x, y);
  EXPECT_EQ(x, 123);
  EXPECT_EQ(y, -7);
}

}  // namespace
}  // namespace torvane
