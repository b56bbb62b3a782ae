#pragma once
// The menu's main loop: it completes the menu (form slots, handler bindings,
// the remaining menu files, the current player, the intro film, the music),
// then runs frames until the menu is left or the window closes; or, for a
// screenshot run, draws one screen into a PNG file.

#include <cstdint>
#include <string>

#include "menu/menu_app.h"
#include "platform/sys.h"

namespace torvane {

struct MenuApp;
struct MenuMedia;
struct MenuView;

// 0 when the menu is left and after a screenshot; 1 when the menu program
// has no main screen.
std::int32_t run_menu_loop(MenuApp& app, const std::string& screenshot);

// The loop's set-up before the first frame (up to and including the menu
// music). False, with its message written, when the menu program has no
// main screen.
bool set_up_menu_loop(MenuApp& app, bool screenshot_run);

// One frame on the input just polled; `last_tick` is the millisecond tick
// of the previous frame's start and becomes this one's.
void menu_frame(MenuApp& app, const InputEvent& input, std::uint32_t& last_tick);

// The character film's frame for the time `now` (milliseconds) into its
// overlay on the tour's final screen.
void show_film_frame(MenuMedia& media, MenuView& view, std::uint32_t now);

// The control keys of "menu.ini" [CONTROLKEYS]: entry 0 .. count, each
// "code,name".
std::vector<ControlKey> read_control_keys(const Ini& menu_ini);

}  // namespace torvane
