#pragma once
// Device nodes made in a test's own folder: a program that wrongly writes or
// replaces one harms nothing outside that folder. And the files of the
// kernel a test links to for a file that never ends or cannot be read:
// nobody can write them, root included.

#include <string>

namespace torvane::test {

// The character devices a test may need, numbered as the system's own.
enum class CharDevice { Null, Zero };

// Makes a character device node at `path` (/dev/null or /dev/zero's numbers,
// owned by the test). Empty when it was made, else why not: only root
// outside a user namespace may make one, so a test skips with this reason.
std::string make_char_device(const std::string& path, CharDevice device);

// A regular file that opens and never ends: its size is 0, its reads give
// bytes.
inline constexpr const char* kEndlessKernelFile = "/proc/self/pagemap";
// A regular file that opens and whose every read fails ("Invalid argument").
inline constexpr const char* kUnreadableKernelFile = "/sys/class/net/lo/speed";

// Why `path` is not here the regular file that opens and then either never
// ends or fails every read (empty when it is): a test skips with it.
std::string kernel_file_problem(const char* path);

}  // namespace torvane::test
