// Pixels read back from a real OpenGL context (SDL's offscreen driver, no
// display): textures uploaded by the cache and drawn through draw_mesh.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/render.h"
#include "engine/texture.h"
#include "platform/gl.h"
#include "support/game_folder.h"
#include "support/media_writers.h"
#include "support/offscreen_gl.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using test::close_rgb;
using test::OffscreenGl;
constexpr int kSize = test::kOffscreenSize;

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
