#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace torvane {

FolderLock::FolderLock(const std::string& folder) {
  // The folder itself is locked: no lock file is left in it, and a folder
  // that is read-only locks all the same. Programs this one starts do not
  // inherit the lock.
  fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    state_ = State::Held;
    return;
  }
  if (errno == EWOULDBLOCK) state_ = State::InUse;
  ::close(fd_);
  fd_ = -1;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace torvane
