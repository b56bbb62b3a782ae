#include "res/discimage.h"

#include <fmt/core.h>

namespace torvane {

std::string unpack_disc_once(const std::string& image_path, const std::string&) {
  return fmt::format("cannot open {}", image_path);
}

}  // namespace torvane
