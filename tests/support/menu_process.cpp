#include "support/menu_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/bytes.h"

namespace torvane::test {

ProcessResult MenuProcess::run(std::vector<std::string> args, const std::string& script,
                               std::map<std::string, std::optional<std::string>> env) const {
  ProcessOptions o;
  o.cwd = game.tmp.path();
  o.args = {"--data", game.game_dir(), "--save", game.save_dir};
  o.args.insert(o.args.end(), args.begin(), args.end());
  if (!script.empty()) {
    write_text(file("script.txt"), script);
    o.args.insert(o.args.end(), {"--script", file("script.txt")});
  }
  o.env = std::move(env);
  o.file_size_limit = file_size_limit;
  return run_process(o);
}

DecodedImage MenuProcess::picture(const std::string& name) const {
  auto image = decode_with_imagemagick(file(name));
  EXPECT_TRUE(image) << name;
  if (!image) return {};
  EXPECT_EQ(image->width, 800);
  EXPECT_EQ(image->height, 600);
  return *image;
}

std::vector<std::string> MenuProcess::saved_files() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(game.save_dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::uint32_t pixel_at(const DecodedImage& image, std::int32_t x, std::int32_t y) {
  return image.pixels.at(static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x));
}

std::uint32_t picture_pixel(const MenuProcess& m, const char* picture, std::int32_t x, std::int32_t y) {
  auto app = m.game.make_app();
  SharedImage image = app ? app->data.res.picture(picture) : nullptr;
  EXPECT_TRUE(image) << picture;
  return image ? image->pixels.at(static_cast<std::size_t>(y) * image->width + static_cast<std::size_t>(x)) : 0;
}

std::string click_line(const char* cls, const char* widget) {
  const CanvasPoint p = synthetic_centre(cls, widget);
  return "click " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
}

}  // namespace torvane::test
