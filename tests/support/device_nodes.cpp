#include "support/device_nodes.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <system_error>

namespace torvane::test {

std::string make_char_device(const std::string& path, CharDevice device) {
  const unsigned minor = device == CharDevice::Null ? 3 : 5;
  if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) return {};
  const int error = errno;
  return "cannot make the device " + path + " (" + std::system_category().message(error) +
         "): devices are made only by root outside a user namespace";
}

}  // namespace torvane::test
