#pragma once
// What the fuzz targets that read files from a folder share: a folder made
// once per run and removed at its end, and the writing of an input's part
// into it.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace torvane::fuzz {

// A fresh folder "{prefix}-XXXXXX" in the temporary folder, made on the first
// call; kept to the end of the run (never destroyed), when it is removed.
inline const std::string& run_folder(const char* prefix) {
  static const std::string* folder = [prefix] {
    auto* path = new std::string((std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string());
    if (mkdtemp(path->data()) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(*folder); });
    return path;
  }();
  return *folder;
}

// Writes the bytes begin..end as the whole file `name` of the folder; its path.
inline std::string write_in(const std::string& folder, const std::string& name, const std::uint8_t* begin,
                            const std::uint8_t* end) {
  const std::string path = folder + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(begin), end - begin);
  return path;
}

}  // namespace torvane::fuzz
