/*
 * Runs the torvane binary on a MenuGame's folders through run_process and inspects what it left:
 * PNG shots, save files and decoded pictures. options builds the command line, and run adds limits
 * and an optional mount script for the save folder. The save folder's files are put back in place
 * on the host after a Full run.
 */
#include "support/menu_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/bytes.h"

namespace torvane::test {

ProcessOptions MenuProcess::options(std::vector<std::string> args, const std::string& script,
                                    const std::string& script_file) const {
  ProcessOptions o;
  o.cwd = game.tmp.path();
  // Data and save folders come first, then the caller's arguments, then --script.
  o.args = {"--data", game.game_dir(), "--save", game.save_dir};
  o.args.insert(o.args.end(), args.begin(), args.end());
  if (!script.empty()) {
    // Writing the script each call overwrites any earlier one in the same file.
    write_text(file(script_file), script);
    o.args.insert(o.args.end(), {"--script", file(script_file)});
  }
  return o;
}

ProcessResult MenuProcess::run(std::vector<std::string> args, const std::string& script,
                               std::map<std::string, std::optional<std::string>> env) const {
  ProcessOptions o = options(std::move(args), script);
  o.env = std::move(env);
  o.file_size_limit = file_size_limit;
  const std::string save = "'" + game.save_dir + "'", kept = "'" + file("save-kept") + "'";
  switch (save_mount) {
    case SaveMount::AsItIs:
      break;
    case SaveMount::ReadOnly:
      // The folder is bind-mounted onto itself and then remounted read-only, because a bind mount
      // takes the ro flag only on remount.
      o.mounts = "mount --bind " + save + " " + save + "\nmount -o remount,bind,ro " + save;
      break;
    case SaveMount::Full:
      // Filled to the last page once its files are in.
      o.mounts = "rm -rf " + kept + "\ncp -a " + save + " " + kept + "\nmount -t tmpfs -o size=256k tmpfs " + save +
                 "\ncp -a " + kept + "/. " + save + "\ndd if=/dev/zero of=" + save +
                 "/filler bs=4096 2>/dev/null || true";
      // After the run the filler is removed and the tmpfs contents are copied to save-kept, so
      // they outlive the mount.
      o.after_mounts = "rm -f " + save + "/filler\nrm -rf " + kept + "\ncp -a " + save + " " + kept;
      break;
  }
  ProcessResult result = run_process(o);
  // The host's save folder is replaced with the copy taken after the run.
  if (save_mount == SaveMount::Full) {
    std::filesystem::remove_all(game.save_dir);
    std::filesystem::rename(file("save-kept"), game.save_dir);
  }
  return result;
}

DecodedImage MenuProcess::picture(const std::string& name) const {
  // Shots are expected at 800x600; a decode failure fails the test and returns an empty image.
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
  // directory_iterator order is unspecified, so sorting makes the list comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::uint32_t pixel_at(const DecodedImage& image, std::int32_t x, std::int32_t y) {
  // The row stride is fixed at 800; at() throws past the end.
  return image.pixels.at(static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x));
}

std::uint32_t picture_pixel(const MenuProcess& m, const char* picture, std::int32_t x, std::int32_t y) {
  // A fresh menu app is built only to decode the picture as the menu's resources do. Here the row
  // stride is the picture's own width, and 0 is returned when the picture is missing.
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
