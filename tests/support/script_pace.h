#pragma once
// Test-script lines that wait on the program's frames instead of on the
// machine's clock, so a slow frame on a loaded machine cannot outlast them.

#include <cstdint>
#include <string>
#include <string_view>

namespace torvane::test {

// `count` copies of the script line `line` (without its line break).
std::string repeat_line(std::string_view line, std::int32_t count);

// Lines that let at least `ms` milliseconds pass on the clocks the program
// runs by (the race clock, the menu's timers), however slow its frames are.
// Those clocks advance with the frames by at most 0.1 s a frame; a "key" or
// "click" line runs in a frame of its own, at least 50 ms after the line
// before, so each such line counts for nearly 50 ms of them. `line` is a
// "key" or "click" line that nothing on the way answers.
std::string clock_wait(std::int32_t ms, std::string_view line = "key x");

// Lines that hold the lines after them until a race's loading screens are
// over, however long they take: each loading screen runs the script once
// (and drops the input), and each "wait 1" line takes a run of its own.
std::string past_race_loading();

}  // namespace torvane::test
