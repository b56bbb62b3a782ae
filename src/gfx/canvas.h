#pragma once
// The menus' software frame buffer.

#include <cstdint>
#include <memory>
#include <vector>

namespace torvane {

inline constexpr std::int32_t kCanvasWidth = 800;
inline constexpr std::int32_t kCanvasHeight = 600;

// 800x600 pixel words, rows from the top; red in the lowest byte, then green,
// blue, and alpha in the highest byte. Starts all 0.
struct Canvas {
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(
      static_cast<std::size_t>(kCanvasWidth) * static_cast<std::size_t>(kCanvasHeight), 0u);
  std::int32_t width = kCanvasWidth;
  std::int32_t height = kCanvasHeight;
};

using SharedCanvas = std::shared_ptr<Canvas>;

}  // namespace torvane
