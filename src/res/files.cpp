#include "res/files.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "res/text.h"

namespace fs = std::filesystem;

namespace torvane {

std::string join_path(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/' && out.back() != '\\') out.push_back('/');
  out.append(name);
  return out;
}

std::string resolve_path_nocase(const std::string& base, std::string_view relative) {
  std::string result = base;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = relative.size();
    std::string_view part = relative.substr(start, end - start);
    start = end + 1;
    if (part.empty()) {
      if (end == relative.size()) break;
      continue;
    }
    std::error_code ec;
    std::string direct = join_path(result, part);
    if (fs::exists(fs::path(direct), ec)) {
      result = direct;
    } else {
      fs::directory_iterator it(fs::path(result.empty() ? "." : result), ec);
      if (ec) return {};
      std::string found;
      for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return {};
        std::string name = it->path().filename().string();
        if (equals_ignore_ascii_case(name, part)) {
          found = join_path(result, name);
          break;
        }
      }
      if (found.empty()) return {};
      result = found;
    }
    if (end == relative.size()) break;
  }
  return result;
}

std::optional<std::vector<std::uint8_t>> read_whole_file(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> out;
  // One allocation, sized by the file's length (a growing vector had copied
  // and touched twice the memory, which cost more than the reading).
  const std::uintmax_t size = fs::file_size(path, ec);
  if (!ec) out.reserve(size);
  char buffer[65536];
  while (in) {
    in.read(buffer, sizeof buffer);
    out.insert(out.end(), buffer, buffer + in.gcount());
  }
  if (in.bad()) return std::nullopt;
  return out;
}

std::optional<std::vector<std::uint8_t>> read_file_nocase(const std::string& base, std::string_view relative) {
  std::string path = resolve_path_nocase(base, relative);
  if (path.empty()) return std::nullopt;
  return read_whole_file(path);
}

namespace {

constexpr std::string_view kTempInfix = ".tmp";

// The process that wrote "{name}.tmp{pid}" still runs (or may: one that is
// not ours to signal counts as running).
bool process_runs(std::string_view digits) {
  if (digits.empty() || digits.size() > 10) return false;
  std::int64_t pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    pid = pid * 10 + (c - '0');
  }
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

std::size_t remove_stale_temp_files(const std::string& folder, const std::vector<std::string>& names) {
  std::size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder.empty() ? "." : folder), ec);
  if (ec) return 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string entry = it->path().filename().string();
    for (const std::string& name : names) {
      const std::string prefix = name + std::string(kTempInfix);
      if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string_view digits = std::string_view(entry).substr(prefix.size());
      if (digits.find_first_not_of("0123456789") != std::string_view::npos || process_runs(digits)) continue;
      std::error_code remove_ec;
      if (it->is_regular_file(remove_ec) && fs::remove(it->path(), remove_ec)) ++removed;
    }
  }
  return removed;
}

bool write_file_atomic(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::string tmp = path + std::string(kTempInfix) + std::to_string(::getpid());
  {
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fflush(f) == 0) && ok;
    ok = (::fsync(::fileno(f)) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace torvane
