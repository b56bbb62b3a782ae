/*
 * Reads the calling thread's CPU clock with POSIX clock_gettime and returns it as seconds in a
 * double.
 */
#include "support/cpu_clock.h"

#include <time.h>

namespace torvane::test {

std::chrono::duration<double> thread_cpu_time() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::duration<double>(static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9);
}

}  // namespace torvane::test
