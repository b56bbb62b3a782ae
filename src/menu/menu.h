#pragma once
// The menu's entry point.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Tells the player, in a box, that a game file the menu can do without (its
// own menu.ini, the help file, the helper character, the music, the films)
// is there but cannot be read, the read's `error` saying why: "menu: cannot
// read {name}: {error}; the menu goes on without it". Nothing for a file
// that is not there at all (the menu goes without it in silence), and
// nothing in a screenshot run. Whether it told.
bool tell_unreadable_menu_file(std::string_view name, const std::string& error);

// Such a file below `base` (path parts matched ignoring ASCII case), read
// whole when it holds at most `limit` bytes; none when it is not there or
// cannot be read, which is told as `name` (tell_unreadable_menu_file).
std::optional<ByteBuffer> read_menu_file(const std::string& base, std::string_view relative, std::uint64_t limit,
                                         std::string_view name);

}  // namespace torvane
