#pragma once
// Device nodes made in a test's own folder: a program that wrongly writes or
// replaces one harms nothing outside that folder.

#include <string>

namespace torvane::test {

// The character devices a test may need, numbered as the system's own.
enum class CharDevice { Null, Zero };

// Makes a character device node at `path` (/dev/null or /dev/zero's numbers,
// owned by the test). Empty when it was made, else why not: only root
// outside a user namespace may make one, so a test skips with this reason.
std::string make_char_device(const std::string& path, CharDevice device);

}  // namespace torvane::test
