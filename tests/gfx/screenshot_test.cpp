/*
 * Checks the process-wide screenshot slot. set_screenshot_canvas stores a shared canvas and
 * releases the one before it. write_canvas_screenshot saves the stored canvas as the PNG that
 * encode_png gives, and writes nothing when no canvas is stored.
 */
#include "gfx/screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "gfx/png.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

TEST(ScreenshotSlot, WritesNothingUntilACanvasIsStored) {
  test::TempDir tmp;
  write_canvas_screenshot(tmp.sub("none.png"));
  EXPECT_FALSE(std::filesystem::exists(tmp.sub("none.png")));
}

TEST(ScreenshotSlot, WritesTheLastStoredCanvasAndReleasesTheOneBefore) {
  test::TempDir tmp;
  auto first = std::make_shared<Canvas>();
  std::weak_ptr<Canvas> first_alive = first;
  set_screenshot_canvas(std::move(first));

  auto second = std::make_shared<Canvas>();
  for (std::size_t i = 0; i < second->pixels.size(); ++i) second->pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i);
  set_screenshot_canvas(second);
  // first was moved into the slot, so replacing it drops its only owner.
  EXPECT_TRUE(first_alive.expired());

  write_canvas_screenshot(tmp.sub("shot.png"));
  EXPECT_EQ(test::read_file(tmp.sub("shot.png")), encode_png(second->pixels, 800, 600));
  // Empties the slot so later tests start without a canvas.
  set_screenshot_canvas(nullptr);
}

}  // namespace
}  // namespace torvane
