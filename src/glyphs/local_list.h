#pragma once
// A list for the glyph code's per-call buffers: its first N elements live in
// the object itself (on the stack), so that a glyph of ordinary size needs
// no heap; more go to the heap.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

namespace torvane {

template <class T, std::size_t N>
class LocalList {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  LocalList() = default;
  LocalList(const LocalList&) = delete;
  LocalList& operator=(const LocalList&) = delete;

  T* data() { return data_; }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  std::span<T> span() { return {data_, size_}; }
  // A new element at the end, default-constructed, to be filled in place.
  T& emplace_back() {
    if (size_ == capacity_) grow();
    return *new (data_ + size_++) T();
  }
  // n more elements at the end, default-initialised (so of a plain type
  // they hold no value yet): where to write them.
  T* extend(std::size_t n) {
    while (capacity_ - size_ < n) grow();
    T* first = data_ + size_;
    for (std::size_t i = 0; i < n; ++i) new (first + i) T;
    size_ += n;
    return first;
  }
  // Keeps the first n elements.
  void shrink(std::size_t n) { size_ = std::min(size_, n); }

 private:
  void grow() {
    std::vector<T> bigger(capacity_ * 2);
    std::memcpy(static_cast<void*>(bigger.data()), data_, size_ * sizeof(T));
    heap_ = std::move(bigger);
    data_ = heap_.data();
    capacity_ = heap_.size();
  }

  alignas(T) unsigned char local_[N * sizeof(T)];
  std::vector<T> heap_;
  T* data_ = reinterpret_cast<T*>(local_);
  std::size_t size_ = 0;
  std::size_t capacity_ = N;
};

}  // namespace torvane
