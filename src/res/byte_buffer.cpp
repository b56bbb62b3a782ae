#include "res/byte_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define TORVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVANE_ASAN 1
#endif
#endif
#ifdef TORVANE_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace torvane {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The sanitizer does not watch memory mapped by hand, nor the bytes a
// buffer gave up: the bytes past the buffer's end are marked, so that a read
// there is caught in tests as past the end of a heap block.
void hide(const std::uint8_t* from, std::size_t size) {
#ifdef TORVANE_ASAN
  ASAN_POISON_MEMORY_REGION(from, size);
#else
  (void)from;
  (void)size;
#endif
}

void unhide(const std::uint8_t* from, std::size_t size) {
#ifdef TORVANE_ASAN
  ASAN_UNPOISON_MEMORY_REGION(from, size);
#else
  (void)from;
  (void)size;
#endif
}

// `size` zero bytes in 2 MiB-aligned memory of their own, marked for huge
// pages; null when it cannot be had. `mapped` receives the length mapped.
std::uint8_t* map_huge(std::size_t size, std::size_t& mapped) {
  if (size > SIZE_MAX - 2 * kHugePage) return nullptr;
  const std::size_t length = (size + kHugePage - 1) / kHugePage * kHugePage;
  // One huge page more than needed, so that an aligned start lies inside;
  // what lies before and after it goes back at once.
  const std::size_t whole = length + kHugePage;
  void* raw = ::mmap(nullptr, whole, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto at = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (at + kHugePage - 1) & ~static_cast<std::uintptr_t>(kHugePage - 1);
  if (aligned > at) ::munmap(raw, aligned - at);
  const std::size_t after = whole - (aligned - at) - length;
  if (after > 0) ::munmap(reinterpret_cast<void*>(aligned + length), after);
  // Without huge pages (switched off) the memory is still good.
  (void)::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  mapped = length;
  return reinterpret_cast<std::uint8_t*>(aligned);
}

}  // namespace

std::optional<ByteBuffer> ByteBuffer::zeroed(std::size_t size) {
  ByteBuffer b;
  if (size >= kHugePageFrom) {
    b.data_ = map_huge(size, b.mapped_);
    if (b.data_ == nullptr) return std::nullopt;
    hide(b.data_ + size, b.mapped_ - size);
  } else if (size > 0) {
    b.data_ = new (std::nothrow) std::uint8_t[size]();
    if (b.data_ == nullptr) return std::nullopt;
  }
  b.size_ = size;
  return b;
}

std::optional<ByteBuffer> ByteBuffer::copy_of(Bytes bytes) {
  auto b = zeroed(bytes.size());
  if (b && !bytes.empty()) std::memcpy(b->data(), bytes.data(), bytes.size());
  return b;
}

ByteBuffer::~ByteBuffer() { release(); }

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

void ByteBuffer::shrink(std::size_t size) {
  if (size >= size_) return;
  hide(data_ + size, size_ - size);
  size_ = size;
}

void ByteBuffer::release() {
  if (mapped_ != 0) {
    unhide(data_, mapped_);
    ::munmap(data_, mapped_);
  } else {
    delete[] data_;
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

}  // namespace torvane
