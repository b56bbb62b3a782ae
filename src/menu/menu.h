#pragma once
// The menu's entry point.

#include <cstdint>
#include <string>

#include "menu/switches.h"
#include "res/archive.h"
#include "res/files.h"

namespace torvane {

// Runs the menu until the user leaves it or the window closes. A non-empty
// screenshot file selects the screenshot mode: the menu's picture is written
// there as a PNG file and the menu ends. The switches are those read at
// start-up; their race part goes to every race the menu starts.
std::int32_t run_menu(const GameFiles& game, const SharedArchive& rcs, const std::string& screenshot_file,
                      const std::string& save_dir, const Switches& switches);

// The platform's screenshot callback while the menu runs: writes the menu's
// canvas to the file; why not when it could not be written.
std::string menu_screenshot_hook(const std::string& file);

}  // namespace torvane
