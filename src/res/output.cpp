#include "res/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace torvane {

namespace {

void write_whole(int fd, std::string_view text) {
  // A caller may still read errno after telling what failed.
  const int kept_errno = errno;
  while (!text.empty()) {
    const ssize_t wrote = ::write(fd, text.data(), text.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
  errno = kept_errno;
}

}  // namespace

void keep_standard_streams_open() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: `fd` itself, as those below it are open.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

void write_stdout(std::string_view text) { write_whole(STDOUT_FILENO, text); }

void write_stderr(std::string_view text) { write_whole(STDERR_FILENO, text); }

}  // namespace torvane
