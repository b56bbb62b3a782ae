#pragma once
// The one way every reader of a game file walks its bytes.
//
// A ByteCursor reads little- and big-endian numbers and byte runs from a
// span it does not own. Every read is bounds-checked: a read that would pass
// the end reads nothing, returns 0 (or an empty span) and marks the cursor as
// failed. The failure is sticky, so a reader can do a run of reads and check
// ok() once. Positions and lengths are 64-bit so that offsets taken from a
// file can never wrap a check into passing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace torvane {

using Bytes = std::span<const std::uint8_t>;

// Checked 64-bit arithmetic for sizes and offsets taken from files.
std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b);
std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b);
// 64-bit values saturated to the i32 range.
std::int32_t clamp_to_i32(std::int64_t v);

// True when [offset, offset + length) lies inside a buffer of `size` bytes.
bool range_fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size);

class ByteCursor {
 public:
  ByteCursor() = default;
  explicit ByteCursor(Bytes data, std::uint64_t pos = 0);

  std::uint64_t size() const { return data_.size(); }
  std::uint64_t pos() const { return pos_; }
  std::uint64_t remaining() const { return pos_ <= data_.size() ? data_.size() - pos_ : 0; }
  bool ok() const { return ok_; }
  bool at_end() const { return remaining() == 0; }
  // True when n more bytes can be read.
  bool has(std::uint64_t n) const { return ok_ && n <= remaining(); }
  Bytes data() const { return data_; }

  // Moves to an absolute position; a position past the end fails.
  bool seek(std::uint64_t pos);
  bool skip(std::uint64_t n);
  // Marks the cursor failed (a reader found a value it cannot accept).
  void fail() { ok_ = false; }

  // The readers of single bytes and big-endian words are inline: font and
  // picture readers call them per point and per pixel.
  std::uint8_t u8() {
    if (!has(1)) {
      ok_ = false;
      return 0;
    }
    return data_[pos_++];
  }
  std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
  std::uint16_t u16le();
  std::int16_t i16le() { return static_cast<std::int16_t>(u16le()); }
  std::uint32_t u32le();
  std::int32_t i32le() { return static_cast<std::int32_t>(u32le()); }
  std::uint64_t u64le();
  float f32le();
  double f64le();
  std::uint16_t u16be() {
    if (!has(2)) {
      ok_ = false;
      return 0;
    }
    const auto v = static_cast<std::uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  std::uint32_t u32be();

  // The next n bytes; empty (and failed) when fewer remain.
  Bytes bytes(std::uint64_t n);
  // Bytes up to (not including) the next zero byte, which is consumed; at
  // most max_len bytes are looked at. Fails when no zero byte is found.
  Bytes until_zero(std::uint64_t max_len);
  // A cursor over [offset, offset + length) of the same data, or a failed
  // cursor when that range does not fit.
  ByteCursor sub(std::uint64_t offset, std::uint64_t length) const;

 private:
  Bytes data_{};
  std::uint64_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace torvane
