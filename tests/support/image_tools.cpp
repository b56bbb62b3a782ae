#include "support/image_tools.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "support/bytes.h"
#include "support/temp_dir.h"

namespace torvane::test {

namespace {

std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

}  // namespace

ProcessResult run_tool(const std::vector<std::string>& argv, const std::string& cwd) {
  ProcessOptions options;
  options.binary = find_on_path(argv.at(0));
  options.args.assign(argv.begin() + 1, argv.end());
  options.timeout = std::chrono::milliseconds(60000);
  if (!cwd.empty()) {
    options.cwd = cwd;
    return run_process(options);
  }
  TempDir folder;
  options.cwd = folder.path();
  return run_process(options);
}

std::optional<DecodedImage> decode_with_imagemagick(const std::string& path) {
  TempDir tmp;
  ProcessResult size = run_tool({"identify", "-format", "%w %h", path}, tmp.path());
  if (size.exit_code != 0) return std::nullopt;
  DecodedImage image;
  std::istringstream(size.out) >> image.width >> image.height;
  std::string raw = tmp.sub("out.rgba");
  if (run_tool({"convert", path, "-depth", "8", "rgba:" + raw}, tmp.path()).exit_code != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes = read_file(raw);
  std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  if (bytes.size() != count * 4) return std::nullopt;
  image.pixels.resize(count);
  for (std::size_t i = 0; i < count; ++i)
    image.pixels[i] = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                      static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
  return image;
}

}  // namespace torvane::test
