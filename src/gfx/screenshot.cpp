/*
 * Keeps a per-thread canvas pointer and encodes that canvas's pixels as a PNG on request.
 */
#include "gfx/screenshot.h"

#include "gfx/png.h"

namespace torvane {

namespace {
thread_local SharedCanvas g_screenshot_canvas;
}

void set_screenshot_canvas(SharedCanvas canvas) { g_screenshot_canvas = std::move(canvas); }

WriteResult write_canvas_screenshot(const std::string& file) {
  // With no canvas set, it returns a default WriteResult and writes no file.
  if (!g_screenshot_canvas) return {};
  const Canvas& c = *g_screenshot_canvas;
  return write_png(file, c.pixels, c.width, c.height);
}

}  // namespace torvane
