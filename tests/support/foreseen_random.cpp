/*
 * Overrides getrandom in the test program with numbers held in one global slot: the ForeseenRandom
 * constructor fills g_foreseen, each served draw advances its counter, and the destructor resets
 * it.
 */
#include "support/foreseen_random.h"

#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace torvane::test {

namespace {

struct Foreseen {
  bool active = false;
  std::vector<std::uint64_t> numbers;
  std::size_t drawn = 0;
};

Foreseen g_foreseen;

}  // namespace

ForeseenRandom::ForeseenRandom(std::vector<std::uint64_t> numbers) {
  // The empty check also keeps numbers.size() - 1 below from wrapping.
  if (g_foreseen.active || numbers.empty()) throw std::logic_error("ForeseenRandom: one at a time, with a number");
  g_foreseen = {true, std::move(numbers), 0};
}

ForeseenRandom::~ForeseenRandom() { g_foreseen = {}; }

std::size_t ForeseenRandom::drawn() const { return g_foreseen.drawn; }

}  // namespace torvane::test

// Linked into a test program, this stands before the C library's: the
// program's code draws here.
extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
  using torvane::test::g_foreseen;
  if (!g_foreseen.active || length != sizeof(std::uint64_t)) {
    // Calls the system directly, since calling getrandom here would reach this function again.
    return static_cast<ssize_t>(::syscall(SYS_getrandom, buffer, length, flags));
  }
  const std::size_t at = std::min(g_foreseen.drawn, g_foreseen.numbers.size() - 1);
  std::memcpy(buffer, &g_foreseen.numbers[at], sizeof(std::uint64_t));
  // drawn keeps counting past the last number.
  ++g_foreseen.drawn;
  return static_cast<ssize_t>(length);
}
