#pragma once
// A real OpenGL context on SDL's offscreen driver (no display), shared by
// every test of a test program and kept until it exits: Mesa's teardown
// after SDL_Quit leaves allocations of unloaded modules that the leak
// checker would report.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gl.h"

namespace torvane::test {

// Side of the square window, in pixels.
inline constexpr int kOffscreenSize = 64;

// A test fixture that points `gl` at the shared context's table, sets the
// viewport to the whole window and clears it to blue; the table before
// comes back afterwards.
class OffscreenGl : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // RGB of every pixel (red lowest), rows from the bottom (OpenGL's order).
  std::vector<std::uint32_t> read_rgb();

  GlFunctions saved_;
};

// True when each of red, green and blue differ by at most 2.
bool close_rgb(std::uint32_t a, std::uint32_t b);

}  // namespace torvane::test
