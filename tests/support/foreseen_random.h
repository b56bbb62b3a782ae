#pragma once
// Names the program draws from the system's random source, foreseen by a
// test: the test program's own getrandom answers in place of the system's.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvane::test {

// While one lives, each draw of 8 bytes (one 64-bit number) from getrandom
// takes the next of `numbers`, and once they are drawn the last one again;
// any other draw, and every draw without one, comes from the system as
// always. One at a time, on one thread.
class ForeseenRandom {
 public:
  explicit ForeseenRandom(std::vector<std::uint64_t> numbers);
  ~ForeseenRandom();
  ForeseenRandom(const ForeseenRandom&) = delete;
  ForeseenRandom& operator=(const ForeseenRandom&) = delete;

  // How many numbers were drawn.
  std::size_t drawn() const;
};

}  // namespace torvane::test
