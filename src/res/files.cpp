#include "res/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

std::optional<std::string> follow_links(const std::string& path) {
  // As many links as the system follows itself before it gives up.
  constexpr std::int32_t kMaxLinks = 40;
  fs::path at = path;
  for (std::int32_t hops = 0;; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(at, ec))) return at.string();
    if (hops == kMaxLinks) return std::nullopt;
    fs::path next = fs::read_symlink(at, ec);
    if (ec) return std::nullopt;
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
}

namespace {

std::string system_reason(int error) { return std::system_category().message(error); }

}  // namespace

std::string read_error(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return system_reason(errno);
  struct stat st {};
  const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  ::close(fd);
  return folder ? system_reason(EISDIR) : std::string();
}

std::string folder_read_error(const std::string& folder) {
  const std::string at = folder.empty() ? "." : folder;
  struct stat st {};
  if (::stat(at.c_str(), &st) != 0) return system_reason(errno);
  if (!S_ISDIR(st.st_mode)) return system_reason(ENOTDIR);
  if (::faccessat(AT_FDCWD, at.c_str(), R_OK | X_OK, AT_EACCESS) != 0) return system_reason(errno);
  return {};
}

std::size_t remove_stale_temp_files(const std::string& folder, const std::vector<std::string>& names) {
  std::size_t removed = 0;
  for (const std::string& name : names) {
    // A linked file is written beside the file the link leads to.
    const auto target = follow_links(join_path(folder.empty() ? "." : folder, name));
    if (!target) continue;
    const fs::path file(*target);
    const std::string prefix = file.filename().string() + std::string(kTempInfix);
    std::error_code ec;
    fs::directory_iterator it(file.parent_path(), ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const std::string entry = it->path().filename().string();
      if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string_view digits = std::string_view(entry).substr(prefix.size());
      if (digits.find_first_not_of("0123456789") != std::string_view::npos || process_runs(digits)) continue;
      std::error_code remove_ec;
      if (it->is_regular_file(remove_ec) && fs::remove(it->path(), remove_ec)) ++removed;
    }
  }
  return removed;
}

namespace {

// Writes all bytes to the file; the error number of the failure, 0 when all
// went.
int write_all(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

WriteResult write_file_atomic(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const auto target = follow_links(path);
  if (!target) return {system_reason(ELOOP)};
  // The file's own permissions hold, for root as well: a file the user made
  // read-only is not replaced behind her back.
  struct stat old {};
  const bool replacing = ::stat(target->c_str(), &old) == 0;
  if (replacing && S_ISREG(old.st_mode)) {
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return {system_reason(EACCES)};
    if (::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0) return {system_reason(errno)};
  }

  const std::string tmp = *target + std::string(kTempInfix) + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return {system_reason(errno)};
  int error = write_all(fd, bytes);
  if (error == 0 && replacing && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(tmp.c_str(), target->c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(tmp.c_str());
    return {system_reason(error)};
  }
  return {};
}

WriteResult remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return {system_reason(errno)};
  return {};
}

}  // namespace torvane
