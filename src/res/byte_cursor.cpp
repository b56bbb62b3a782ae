/*
 * Reads little- and big-endian numbers, byte runs and sub-ranges from a span with bounds checks.
 * Every read first asks has(), which also requires ok_, so once one read fails, every later read
 * returns 0 or an empty span. Wider reads are built from narrower ones and give 0 when any part
 * failed. sub() makes a fresh cursor over a slice and leaves this one as it was.
 */
#include "res/byte_cursor.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace torvane {

std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}

std::int32_t clamp_to_i32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}

// Subtracting only after offset <= size keeps the check from wrapping, as offset + length could
// (offset 2^64-1, length 2 sums to 1).
bool range_fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

// A start past the end clamps to the end and fails, so remaining() is 0.
ByteCursor::ByteCursor(Bytes data, std::uint64_t pos) : data_(data), pos_(pos) {
  if (pos > data.size()) {
    pos_ = data.size();
    ok_ = false;
  }
}

bool ByteCursor::seek(std::uint64_t pos) {
  if (!ok_ || pos > data_.size()) {
    ok_ = false;
    return false;
  }
  pos_ = pos;
  return true;
}

bool ByteCursor::skip(std::uint64_t n) {
  if (!has(n)) {
    ok_ = false;
    return false;
  }
  pos_ += n;
  return true;
}

std::uint16_t ByteCursor::u16le() {
  if (!has(2)) {
    ok_ = false;
    return 0;
  }
  std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
  pos_ += 2;
  return v;
}

std::uint32_t ByteCursor::u32le() {
  if (!has(4)) {
    ok_ = false;
    return 0;
  }
  std::uint32_t v = static_cast<std::uint32_t>(data_[pos_]) | (static_cast<std::uint32_t>(data_[pos_ + 1]) << 8) |
                    (static_cast<std::uint32_t>(data_[pos_ + 2]) << 16) |
                    (static_cast<std::uint32_t>(data_[pos_ + 3]) << 24);
  pos_ += 4;
  return v;
}

// If the low half fails, the high half fails too through has(), and the result is 0.
std::uint64_t ByteCursor::u64le() {
  std::uint64_t lo = u32le();
  std::uint64_t hi = u32le();
  return ok_ ? (lo | (hi << 32)) : 0;
}

float ByteCursor::f32le() { return std::bit_cast<float>(u32le()); }

double ByteCursor::f64le() { return std::bit_cast<double>(u64le()); }

std::uint32_t ByteCursor::u32be() {
  std::uint32_t hi = u16be();
  std::uint32_t lo = u16be();
  return ok_ ? ((hi << 16) | lo) : 0;
}

Bytes ByteCursor::bytes(std::uint64_t n) {
  if (!has(n)) {
    ok_ = false;
    return {};
  }
  Bytes out = data_.subspan(pos_, n);
  pos_ += n;
  return out;
}

// With bytes "ab\0" and max_len 5, limit is 3, the zero is found at i = 2, and "ab" is returned
// with pos advanced by 3. With max_len 2 the zero is never looked at, so the cursor fails and pos
// stays put.
Bytes ByteCursor::until_zero(std::uint64_t max_len) {
  if (!ok_) return {};
  std::uint64_t limit = std::min<std::uint64_t>(max_len, remaining());
  for (std::uint64_t i = 0; i < limit; ++i) {
    if (data_[pos_ + i] == 0) {
      Bytes out = data_.subspan(pos_, i);
      pos_ += i + 1;
      return out;
    }
  }
  ok_ = false;
  return {};
}

// The new cursor starts at 0 of its slice, whatever this cursor's pos is.
ByteCursor ByteCursor::sub(std::uint64_t offset, std::uint64_t length) const {
  if (!ok_ || !range_fits(offset, length, data_.size())) {
    ByteCursor failed;
    failed.ok_ = false;
    return failed;
  }
  return ByteCursor(data_.subspan(offset, length));
}

}  // namespace torvane
