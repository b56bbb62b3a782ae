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
  // Plain records only: their objects come to life in the bytes as they are
  // written, with no constructor to run.
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  LocalList() = default;
  LocalList(const LocalList&) = delete;
  LocalList& operator=(const LocalList&) = delete;

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  std::span<T> span() { return {data_, size_}; }
  std::span<const T> span() const { return {data_, size_}; }
  // A new element at the end, default-constructed, to be filled in place.
  T& emplace_back() {
    if (size_ == capacity_) grow();
    return *new (data_ + size_++) T();
  }
  void push_back(const T& value) {
    if (size_ == capacity_) grow();
    data_[size_++] = value;
  }
  // n more elements at the end that hold no value yet, not even their
  // members' defaults: where to write them before they are read.
  T* extend(std::size_t n) {
    while (capacity_ - size_ < n) grow();
    T* first = data_ + size_;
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
