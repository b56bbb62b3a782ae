/*
 * Returns a shared image of w by h pixels, each set to colour; the count is multiplied in size_t.
 */
#include "support/pictures.h"

#include <memory>

namespace torvane::test {

SharedImage solid_picture(std::uint32_t w, std::uint32_t h, std::uint32_t colour) {
  auto img = std::make_shared<Image>();
  img->width = w;
  img->height = h;
  img->pixels.assign(static_cast<std::size_t>(w) * h, colour);
  return img;
}

}  // namespace torvane::test
