/*
 * Makes character device nodes with mknod, and checks that a kernel file is a regular file that
 * opens and whose first read does not return zero bytes. Each function returns an empty string on
 * success, or a reason a test can skip with.
 */
#include "support/device_nodes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace torvane::test {

std::string make_char_device(const std::string& path, CharDevice device) {
  // Both devices use major 1: Null takes minor 3 and Zero takes minor 5.
  const unsigned minor = device == CharDevice::Null ? 3 : 5;
  if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) return {};
  const int error = errno;
  return "cannot make the device " + path + " (" + std::system_category().message(error) +
         "): devices are made only by root outside a user namespace";
}

std::string kernel_file_problem(const char* path) {
  struct stat st {};
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return std::string(path) + " is not a regular file here";
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string(path) + " cannot be opened here";
  char buffer[64];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n != 0) return "";  // fails, or gives bytes past a size of 0
  return std::string(path) + " reads as empty here";
}

}  // namespace torvane::test
