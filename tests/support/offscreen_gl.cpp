/*
 * Creates one hidden SDL window with an OpenGL context on the offscreen driver the first time a
 * test asks for it, and keeps that context's loaded function table. Each OffscreenGl test copies
 * the table into the global gl and clears the window in SetUp, and TearDown puts back the table
 * saved beforehand.
 */
#include "support/offscreen_gl.h"

#include <SDL.h>

#include <cstdlib>

namespace torvane::test {

namespace {

struct OffscreenContext {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  GlFunctions table;
  std::string error;
};

// A function-local static is initialised once, on first use. Setup errors are stored rather than
// thrown, so every test that uses the context reports them through its own assertion.
const OffscreenContext& offscreen_context() {
  static const OffscreenContext ctx = [] {
    OffscreenContext c;
    // The global table is saved before loading and restored after copying, so building the context
    // leaves gl unchanged outside the fixture.
    const GlFunctions saved = gl;
    // Removing the display variables and setting SDL_VIDEODRIVER to "offscreen" keeps SDL from
    // opening a real display.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      c.error = SDL_GetError();
      return c;
    }
    // The alpha size is requested before the window exists, because the window's pixel format is
    // chosen when it is created.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    c.window = SDL_CreateWindow("test", 0, 0, kOffscreenSize, kOffscreenSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (c.window) c.context = SDL_GL_CreateContext(c.window);
    if (!c.context) {
      c.error = SDL_GetError();
      return c;
    }
    if (!load_gl_functions()) c.error = "OpenGL functions missing";
    c.table = gl;
    gl = saved;
    return c;
  }();
  return ctx;
}

}  // namespace

void OffscreenGl::SetUp() {
  saved_ = gl;
  const OffscreenContext& ctx = offscreen_context();
  // On error, ASSERT_TRUE ends SetUp before gl is replaced, so the test fails with SDL's message.
  ASSERT_TRUE(ctx.error.empty()) << ctx.error;
  gl = ctx.table;
  gl.glViewport(0, 0, kOffscreenSize, kOffscreenSize);
  gl.glClearColor(0, 0, 1, 1);
  gl.glClear(GL_COLOR_BUFFER_BIT);
}

void OffscreenGl::TearDown() { gl = saved_; }

std::vector<std::uint32_t> OffscreenGl::read_rgb() {
  std::vector<std::uint32_t> px(kOffscreenSize * kOffscreenSize);
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.glReadPixels(0, 0, kOffscreenSize, kOffscreenSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // The mask keeps only the three colour bytes and drops alpha.
  for (auto& p : px) p &= 0xFFFFFF;
  return px;
}

// For example, 0x102030 against 0x122131 gives differences of 1, 1 and 2 for blue, green and red,
// so the result is true.
bool close_rgb(std::uint32_t a, std::uint32_t b) {
  for (int k = 0; k < 3; ++k) {
    const int ca = (a >> (8 * k)) & 0xFF, cb = (b >> (8 * k)) & 0xFF;
    if (std::abs(ca - cb) > 2) return false;
  }
  return true;
}

}  // namespace torvane::test
