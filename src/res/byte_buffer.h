#pragma once
// An owned run of bytes: whole files and archive entries read into memory.
//
// Fresh memory costs a page fault for each page first touched, and on
// virtual machines such a fault costs about as much as decoding the page's
// bytes. So a large buffer lies in memory of its own, aligned to 2 MiB and
// marked for huge pages: filling it costs one fault per 2 MiB instead of one
// per 4 KiB. Small ones come from the heap, which mostly hands back memory
// already touched.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "res/byte_cursor.h"

namespace torvane {

class ByteBuffer {
 public:
  // From this size on a buffer lies in huge pages.
  static constexpr std::size_t kHugePageFrom = std::size_t{128} << 10;

  ByteBuffer() = default;
  // `size` zero bytes; none when the memory cannot be had.
  static std::optional<ByteBuffer> zeroed(std::size_t size);
  // A copy of the bytes; none when the memory cannot be had.
  static std::optional<ByteBuffer> copy_of(Bytes bytes);

  ~ByteBuffer();
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // A contiguous range: it converts to Bytes.
  std::uint8_t* begin() { return data_; }
  std::uint8_t* end() { return data_ + size_; }
  const std::uint8_t* begin() const { return data_; }
  const std::uint8_t* end() const { return data_ + size_; }
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }

  // Keeps only the first `size` bytes (all of them when there are fewer).
  void shrink(std::size_t size);

 private:
  void release();

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  // The bytes mapped for it; 0 when it came from the heap.
  std::size_t mapped_ = 0;
};

}  // namespace torvane
