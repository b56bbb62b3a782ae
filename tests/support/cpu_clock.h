#pragma once
// The processor time of the calling thread: a measure of the work a piece
// of code does that, unlike the wall clock, other programs busy on the same
// machine do not stretch.

#include <chrono>

namespace torvane::test {

// The processor time the calling thread has used so far.
std::chrono::duration<double> thread_cpu_time();

}  // namespace torvane::test
