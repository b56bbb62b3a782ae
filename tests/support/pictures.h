#pragma once
// Pictures made in memory for tests of the menu's forms and drawing.

#include <cstdint>

#include "res/image.h"

namespace torvane::test {

// A w x h picture of one pixel word (red in the lowest byte, alpha highest).
SharedImage solid_picture(std::uint32_t w, std::uint32_t h, std::uint32_t colour);

}  // namespace torvane::test
