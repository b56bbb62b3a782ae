#include "res/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "res/byte_cursor.h"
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

namespace {

std::string system_reason(int error) { return std::system_category().message(error); }

}  // namespace

ReadableFile::ReadableFile(const std::string& path) {
  // Looked at before it is opened: a device is never opened at all, and
  // whatever else the name may lead to is told apart from a file.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error_ = system_reason(errno);
    return;
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    error_ = std::string(kNotRegularFile);
    return;
  }
  // Without waiting: the name may have been replaced by a named pipe since,
  // whose opening would wait for a writer. What was opened is checked again.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error_ = errno == ENXIO ? std::string(kNotRegularFile) : system_reason(errno);
    return;
  }
  if (::fstat(fd, &st) != 0) {
    error_ = system_reason(errno);
  } else if (S_ISDIR(st.st_mode)) {
    error_ = system_reason(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    error_ = std::string(kNotRegularFile);
  }
  if (!error_.empty()) {
    ::close(fd);
    return;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
}

ReadableFile::~ReadableFile() {
  if (fd_ >= 0) ::close(fd_);
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), error_(std::move(other.error_)) {}

int ReadableFile::release() { return std::exchange(fd_, -1); }

bool ReadableFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const auto at = checked_add(offset, done);
    if (!at || *at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(*at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool is_missing_file(const FileRead& read) { return !read && read.error == system_reason(ENOENT); }

std::string unread_message(std::string_view name, const std::string& error) {
  if (error.empty() || error == system_reason(ENOENT)) return {};
  return fmt::format("cannot read {}: {}", name, error);
}

std::string too_large_reason(std::uint64_t size) { return fmt::format("too large: {} bytes", size); }

FileRead ReadableFile::read_all(std::uint64_t limit) const {
  if (fd_ < 0) return {{}, error_.empty() ? system_reason(EBADF) : error_};
  // Refused before a byte is read: a file of many gigabytes (sparse ones
  // take no room on the disk) is no file of its kind.
  if (size_ > limit) return {{}, too_large_reason(size_)};
  const auto pread_all = [this](std::uint8_t* into, std::size_t room, std::uint64_t at) -> ssize_t {
    for (;;) {
      const ssize_t n = ::pread(fd_, into, room, static_cast<off_t>(at));
      if (n >= 0 || errno != EINTR) return n;
    }
  };
  const auto no_memory = [] { return FileRead{{}, system_reason(ENOMEM)}; };
  // One buffer of the file's size, filled by the reads; it grows only when
  // the file goes on past that size.
  constexpr std::size_t kFirstRoom = std::size_t{64} << 10;
  const std::uint64_t first = size_ > 0 ? size_ : std::min<std::uint64_t>(limit, kFirstRoom);
  auto buffer = ByteBuffer::zeroed(static_cast<std::size_t>(first));
  if (!buffer) return no_memory();
  std::size_t done = 0;
  for (;;) {
    if (done < buffer->size()) {
      const ssize_t n = pread_all(buffer->data() + done, buffer->size() - done, done);
      if (n < 0) return {{}, system_reason(errno)};
      if (n == 0) break;  // cut short meanwhile
      done += static_cast<std::size_t>(n);
      continue;
    }
    // The buffer is full: the file may go on.
    std::uint8_t more[4096];
    const ssize_t n = pread_all(more, sizeof more, done);
    if (n < 0) return {{}, system_reason(errno)};
    if (n == 0) break;
    if (done + static_cast<std::uint64_t>(n) > limit) return {{}, fmt::format("too large: more than {} bytes", limit)};
    const std::uint64_t room = std::max<std::uint64_t>(2 * std::uint64_t{done}, kFirstRoom);
    auto grown = ByteBuffer::zeroed(static_cast<std::size_t>(std::min(limit, room)));
    if (!grown) return no_memory();
    std::copy(buffer->begin(), buffer->begin() + done, grown->data());
    std::copy(more, more + n, grown->data() + done);
    done += static_cast<std::size_t>(n);
    buffer = std::move(grown);
  }
  buffer->shrink(done);
  return {std::move(*buffer), {}};
}

FileRead read_whole_file(const std::string& path, std::uint64_t limit) { return ReadableFile(path).read_all(limit); }

FileRead read_file_nocase(const std::string& base, std::string_view relative, std::uint64_t limit) {
  std::string path = resolve_path_nocase(base, relative);
  if (path.empty()) return {{}, system_reason(ENOENT)};
  return read_whole_file(path, limit);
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

// The digits of the writing process in what follows "{name}.tmp" in a
// temporary file's name: "{pid}.{16 hex digits}" (write_file_atomic), or
// "{pid}" alone (as earlier versions named them). None for any other name.
std::optional<std::string_view> temp_writer(std::string_view tail) {
  const std::size_t dot = tail.find('.');
  const std::string_view digits = tail.substr(0, dot);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  if (dot == std::string_view::npos) return digits;
  const std::string_view unforeseen = tail.substr(dot + 1);
  if (unforeseen.size() != 16 || unforeseen.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
    return std::nullopt;
  }
  return digits;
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
      const std::optional<std::string_view> digits = temp_writer(std::string_view(entry).substr(prefix.size()));
      if (!digits || process_runs(*digits)) continue;
      // Only a file: a link by such a name is someone else's, and stays
      // (also one that leads to a file).
      std::error_code remove_ec;
      if (it->symlink_status(remove_ec).type() == fs::file_type::regular && fs::remove(it->path(), remove_ec)) {
        ++removed;
      }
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

// Why the program may not replace or remove this file: one without any write
// permission bit (also for root, who could), or one this process may not
// write. Empty when it may.
std::string file_write_error(const std::string& path, const struct stat& st) {
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return system_reason(EACCES);
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return system_reason(errno);
  return {};
}

// Gives the new file the owner and group of the file it is to replace, so
// that a save by root leaves another user's file theirs. Why it cannot be
// done (only root gives a file away); empty when they are kept.
std::string keep_owner(int fd, const struct stat& old) {
  struct stat made {};
  if (::fstat(fd, &made) != 0) return system_reason(errno);
  if (made.st_uid == old.st_uid && made.st_gid == old.st_gid) return {};
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return {};
  const std::string reason = system_reason(errno);
  if (made.st_uid != old.st_uid) return fmt::format("its owner, user {}, cannot be kept: {}", old.st_uid, reason);
  return fmt::format("its group, group {}, cannot be kept: {}", old.st_gid, reason);
}

}  // namespace

std::string file_write_error(const std::string& path) {
  const auto target = follow_links(path);
  if (!target) return system_reason(ELOOP);
  struct stat st {};
  if (::stat(target->c_str(), &st) != 0) return system_reason(errno);
  return file_write_error(*target, st);
}

WriteResult rename_without_replacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return {system_reason(errno)};
  // A file system without the flag: looked at first, then renamed (the
  // folder is the program's alone while it runs).
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return {system_reason(EEXIST)};
  if (::rename(from.c_str(), to.c_str()) != 0) return {system_reason(errno)};
  return {};
}

namespace {

// A descriptor that is closed when it goes.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int opened) : fd(opened) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

// 64 bits no other process can foresee, as 16 hex digits. Without the
// system's random source (a kernel without it) the time and a count stand
// in: the name may then be guessed, and is then only taken by no one else.
std::string unforeseeable_hex() {
  std::uint64_t r = 0;
  if (::getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
    static std::atomic<std::uint64_t> count{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    r = static_cast<std::uint64_t>(now) ^ (++count * 0x9E3779B97F4A7C15ull);
  }
  return fmt::format("{:016x}", r);
}

// A file this process made: its descriptor and name, or why there is none.
struct OwnFile {
  int fd = -1;
  std::string name;
  std::string error;
};

// Makes a new file of this process's own in the folder, by a name that
// begins with `prefix` and ends in a part no other process can foresee: it
// can be no file, link or anything else that was there before.
OwnFile make_own_file(int folder, const std::string& prefix) {
  // A name taken meanwhile is not taken again: another is drawn.
  constexpr int kTries = 8;
  int error = EEXIST;
  for (int i = 0; i < kTries && error == EEXIST; ++i) {
    std::string name = prefix + unforeseeable_hex();
    const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return {fd, std::move(name), {}};
    error = errno;
  }
  return {-1, {}, system_reason(error)};
}

// A new file in a folder of another user is that user's: where this
// process may give files away (root), it gives the folder's owner and group
// the file it just made there. In a folder of its own, or where it may not
// (an ordinary user in a folder another user lets her write), the file
// stays as it was made.
void give_to_folder_owner(int fd, int folder) {
  struct stat st {};
  if (::fstat(folder, &st) != 0 || st.st_uid == ::geteuid()) return;
  (void)::fchown(fd, st.st_uid, st.st_gid);
}

// Removes the file this process made by `name` in the folder, when that
// name still leads to it: whatever took its place meanwhile stays.
void remove_own_file(int folder, const std::string& name, const struct stat& made) {
  struct stat now {};
  if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (now.st_dev == made.st_dev && now.st_ino == made.st_ino) (void)::unlinkat(folder, name.c_str(), 0);
}

}  // namespace

WriteResult write_file_atomic(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const auto target = follow_links(path);
  if (!target) return {system_reason(ELOOP)};
  // The file's own permissions hold, for root as well: a file the user made
  // read-only is not replaced behind her back.
  struct stat old {};
  const bool replacing = ::stat(target->c_str(), &old) == 0;
  // Only a file is replaced: a folder, a named pipe or a device by that
  // name is the user's, and stays.
  if (replacing && S_ISDIR(old.st_mode)) return {system_reason(EISDIR)};
  if (replacing && !S_ISREG(old.st_mode)) return {std::string(kNotRegularFile)};
  if (replacing) {
    if (std::string why = file_write_error(*target, old); !why.empty()) return {std::move(why)};
  }

  // The temporary file and the renaming happen in the folder as it was
  // opened here, whatever its path names meanwhile.
  const fs::path file(*target);
  const std::string name = file.filename().string();
  const Descriptor folder(::open(file.has_parent_path() ? file.parent_path().c_str() : ".",
                                 O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd < 0) return {system_reason(errno)};
  // A new file of its own, never one that was there: a link someone put at
  // a temporary name the program might use is neither followed nor
  // emptied, given away or renamed, and stays where it is.
  const OwnFile own = make_own_file(folder.fd, name + std::string(kTempInfix) + std::to_string(::getpid()) + ".");
  if (own.fd < 0) return {own.error};
  const int fd = own.fd;
  const std::string& made_name = own.name;
  struct stat made {};
  std::string failure = ::fstat(fd, &made) == 0 ? std::string() : system_reason(errno);
  // The owner before the mode, since giving a file away clears its set-id
  // bits; and before the bytes, which are not written when it cannot be kept.
  if (failure.empty() && replacing) failure = keep_owner(fd, old);
  if (failure.empty() && !replacing) give_to_folder_owner(fd, folder.fd);
  if (failure.empty()) {
    if (const int error = write_all(fd, bytes); error != 0) failure = system_reason(error);
  }
  if (failure.empty() && replacing && ::fchmod(fd, old.st_mode & 07777) != 0) failure = system_reason(errno);
  if (failure.empty() && ::fsync(fd) != 0) failure = system_reason(errno);
  if (::close(fd) != 0 && failure.empty()) failure = system_reason(errno);
  if (failure.empty() && ::renameat(folder.fd, made_name.c_str(), folder.fd, name.c_str()) != 0) {
    failure = system_reason(errno);
  }
  if (!failure.empty()) {
    if (made.st_ino != 0) remove_own_file(folder.fd, made_name, made);
    return {std::move(failure)};
  }
  return {};
}

WriteResult remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return {system_reason(errno)};
  return {};
}

}  // namespace torvane
