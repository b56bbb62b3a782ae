// Pixels read back from a real OpenGL context (SDL's offscreen driver, no
// display): textures uploaded by the cache and drawn through draw_mesh.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/render.h"
#include "engine/texture.h"
#include "platform/gl.h"
#include "support/game_folder.h"
#include "support/media_writers.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

constexpr int kSize = 64;

// One window and context for the whole test program, kept until it exits:
// Mesa's teardown after SDL_Quit leaves allocations of unloaded modules that
// the leak checker would report.
struct OffscreenContext {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  GlFunctions table;
  std::string error;
};

const OffscreenContext& offscreen_context() {
  static const OffscreenContext ctx = [] {
    OffscreenContext c;
    const GlFunctions saved = gl;
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      c.error = SDL_GetError();
      return c;
    }
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    c.window = SDL_CreateWindow("test", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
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

class OffscreenGl : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gl;
    const OffscreenContext& ctx = offscreen_context();
    ASSERT_TRUE(ctx.error.empty()) << ctx.error;
    gl = ctx.table;
    gl.glViewport(0, 0, kSize, kSize);
    gl.glClearColor(0, 0, 1, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT);
  }
  void TearDown() override { gl = saved_; }

  // RGB of every pixel, rows from the bottom (OpenGL's order).
  std::vector<std::uint32_t> read_rgb() {
    std::vector<std::uint32_t> px(kSize * kSize);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    for (auto& p : px) p &= 0xFFFFFF;
    return px;
  }

  GlFunctions saved_;
};

// A quad over the whole viewport, texture row 0 at the bottom.
Mesh screen_quad() {
  Mesh m;
  const float corners[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
  for (const auto& c : corners) {
    MeshVertex v;
    v.x = c[0];
    v.y = c[1];
    v.u = c[2];
    v.v = c[3];
    m.vertices.push_back(v);
  }
  m.indices = {0, 1, 2, 0, 2, 3};
  return m;
}

bool close_rgb(std::uint32_t a, std::uint32_t b) {
  for (int k = 0; k < 3; ++k) {
    const int ca = (a >> (8 * k)) & 0xFF, cb = (b >> (8 * k)) & 0xFF;
    if (std::abs(ca - cb) > 2) return false;
  }
  return true;
}

TEST_F(OffscreenGl, KeyedPixelsOfACroppedTextureAreTransparent) {
  // 96x64: the left 64x64 holds a pattern with key-coloured pixels, the
  // right third is green and must not show.
  std::vector<std::uint32_t> pixels;
  for (std::uint32_t y = 0; y < 64; ++y) {
    for (std::uint32_t x = 0; x < 96; ++x) {
      std::uint32_t p = x >= 64 ? 0xFF00FF00u : 0xFF000000u | (x * 4) | (y * 4) << 8 | 0x20 << 16;
      if (x < 64 && (x * 3 + y) % 5 == 0) p = 0xFF7F00FFu;
      pixels.push_back(p);
    }
  }
  test::TempDir tmp;
  test::GameFolder folder(tmp.path());
  folder.add_rcs_entry("keyed.tga", test::tga_bytes(96, 64, pixels, 24, false));
  folder.write();
  auto archive = std::make_shared<Archive>();
  ASSERT_TRUE(archive->open(folder.game_dir(), "rcs"));

  {
    TextureCache cache(archive);
    const std::uint32_t id = cache.get("KEYED");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(cache.get("keyed.pcx"), id);
    draw_mesh(cache, screen_quad(), id);
    EXPECT_EQ(gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const auto rgb = read_rgb();
    int keyed = 0;
    for (std::uint32_t y = 0; y < 64; ++y) {
      for (std::uint32_t x = 0; x < 64; ++x) {
        const std::uint32_t source = pixels[y * 96 + x] & 0xFFFFFF;
        const bool is_key = source == 0x7F00FF;
        keyed += is_key;
        const std::uint32_t expected = is_key ? 0xFF0000u : source;  // the blue background
        ASSERT_TRUE(close_rgb(rgb[y * kSize + x], expected))
            << x << "," << y << ": " << std::hex << rgb[y * kSize + x] << " vs " << expected;
      }
    }
    EXPECT_GT(keyed, 700);
  }
}

TEST_F(OffscreenGl, UniformColourWithoutTexture) {
  TextureCache cache(nullptr);
  draw_mesh(cache, screen_quad(), 0, std::array<float, 4>{1, 0, 0, 1});
  const auto rgb = read_rgb();
  EXPECT_EQ(rgb.front(), 0x0000FFu);
  EXPECT_EQ(rgb.back(), 0x0000FFu);
}

}  // namespace
}  // namespace torvane
