#pragma once
// The screenshot canvas slot: the canvas the test script's "shot" writes.

#include <string>

#include "gfx/canvas.h"
#include "res/files.h"

namespace torvane {

// Keeps a shared reference to the canvas in the main thread's slot,
// releasing one stored before.
void set_screenshot_canvas(SharedCanvas canvas);
// Writes the stored canvas as a PNG file (nothing when none is stored);
// why not when it could not be written.
WriteResult write_canvas_screenshot(const std::string& file);

}  // namespace torvane
