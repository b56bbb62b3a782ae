// Overlay text and elements drawn into a real OpenGL context and read back:
// the 640x480 virtual screen with y pointing down, glyph rectangles cut
// from a font texture, key-coloured texels dropped by the alpha test, and
// elements turned clockwise.

#include <gtest/gtest.h>

#include <memory>

#include "engine/overlay.h"
#include "support/game_folder.h"
#include "support/media_writers.h"
#include "support/offscreen_gl.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using test::close_rgb;
using test::kOffscreenSize;
using test::OffscreenGl;

constexpr std::uint32_t kBlue = 0xFF0000u;  // the cleared background
constexpr std::uint32_t kRed = 0x0000FFu;
constexpr std::uint32_t kGreen = 0x00FF00u;
constexpr std::uint32_t kYellow = 0x00FFFFu;

std::uint32_t pixel(const std::vector<std::uint32_t>& rgb, int x, int y_from_bottom) {
  return rgb[static_cast<std::size_t>(y_from_bottom * kOffscreenSize + x)];
}

TEST_F(OffscreenGl, OverlayTextGlyphFromTheFontTexture) {
  // A 256x256 font texture whose glyph rectangle (0, 0, 128, 128) is red in
  // its top half and green in its bottom half, its right half key-coloured.
  std::vector<std::uint32_t> texels(256 * 256, 0xFF808080u);
  for (std::uint32_t y = 0; y < 128; ++y) {
    for (std::uint32_t x = 0; x < 128; ++x) {
      texels[y * 256 + x] = x >= 64 ? 0xFF7F00FFu : y < 64 ? 0xFF0000FFu : 0xFF00FF00u;
    }
  }
  test::TempDir tmp;
  test::GameFolder folder(tmp.path());
  folder.add_rcs_entry("font.tga", test::tga_bytes(256, 256, texels, 24));
  folder.write();
  auto archive = std::make_shared<Archive>();
  ASSERT_TRUE(archive->open(folder.game_dir(), "rcs"));
  TextureCache textures(archive);
  Overlay overlay;
  overlay_parse_glyph(textures, overlay, 'A', "FONT, 0, 0, 128, 128");
  ASSERT_NE(overlay.glyphs['A'].texture, 0u);

  Overlay::begin_2d();
  // Scale 3.75: the glyph covers 480 x 480 of the 640 x 480 screen.
  overlay.draw_text(0, 0, "a", 3.75f, {1, 1, 1, 1}, false, false);
  EXPECT_EQ(gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const auto rgb = read_rgb();
  struct Probe {
    int x, y;  // pixels, rows from the bottom
    std::uint32_t colour;
  };
  const Probe probes[] = {
      {5, 60, kRed},   {20, 40, kRed},  {5, 4, kGreen}, {20, 24, kGreen},
      {30, 60, kBlue}, {44, 10, kBlue}, {56, 30, kBlue},
  };
  for (const Probe& p : probes) {
    EXPECT_TRUE(close_rgb(pixel(rgb, p.x, p.y), p.colour))
        << p.x << "," << p.y << ": " << std::hex << pixel(rgb, p.x, p.y);
  }
}

TEST_F(OffscreenGl, OverlayElementTurnsClockwise) {
  // A 100 x 100 quad above and right of the element's origin (mesh y up).
  auto quad = std::make_shared<Mesh>();
  for (auto [x, y] : {std::pair{0.0f, 0.0f}, {100.0f, 0.0f}, {100.0f, 100.0f}, {0.0f, 100.0f}}) {
    MeshVertex v;
    v.x = x;
    v.y = y;
    v.r = 255;
    v.g = 255;
    v.b = 0;
    quad->vertices.push_back(v);
  }
  quad->indices = {0, 1, 2, 0, 2, 3};
  Overlay overlay;
  OverlayElement e;
  e.x = 320;
  e.y = 240;
  e.mesh = quad;
  e.frames = {{quad, 0}};
  overlay.elements["OVL_NEEDLE"] = e;
  TextureCache textures(nullptr);

  struct Case {
    float angle;
    int x, y;  // the pixel that is yellow; the others stay blue
  };
  const Case cases[] = {{0, 37, 37}, {90, 37, 27}, {180, 27, 27}, {-90, 27, 37}};
  for (const Case& c : cases) {
    gl.glClear(GL_COLOR_BUFFER_BIT);
    Overlay::begin_2d();
    overlay.draw_element(textures, "OVL_NEEDLE", c.angle, 1.0f, 1.0f, 0);
    const auto rgb = read_rgb();
    for (auto [x, y] : {std::pair{37, 37}, {37, 27}, {27, 27}, {27, 37}}) {
      const std::uint32_t want = x == c.x && y == c.y ? kYellow : kBlue;
      EXPECT_TRUE(close_rgb(pixel(rgb, x, y), want)) << c.angle << " at " << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace torvane
