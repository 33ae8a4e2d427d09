// A vector that keeps its first N elements inside itself (internal): the codec's per-message
// scratch lists cost no allocation for messages of common size.
#pragma once

#include <cstddef>
#include <vector>

namespace orvo::fix::detail {

template <class T, std::size_t N>
class SmallVector {
 public:
  SmallVector() = default;
  SmallVector(const SmallVector&) = delete;
  SmallVector& operator=(const SmallVector&) = delete;

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }
  bool empty() const noexcept { return size_ == 0; }
  T* begin() noexcept { return data_; }
  T* end() noexcept { return data_ + size_; }
  const T* begin() const noexcept { return data_; }
  const T* end() const noexcept { return data_ + size_; }
  T& operator[](std::size_t i) noexcept { return data_[i]; }
  const T& operator[](std::size_t i) const noexcept { return data_[i]; }

  void push_back(const T& value) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = value;
  }
  // One more element, left as it is, for the caller to assign.
  T& add_uninitialized() {
    if (size_ == capacity_) grow(size_ + 1);
    return data_[size_++];
  }
  // n elements left as they are: for element types that are assigned before they are read.
  void resize_uninitialized(std::size_t n) {
    if (n > capacity_) grow(n);
    size_ = n;
  }
  // Room for n elements, the size unchanged.
  void reserve(std::size_t n) {
    if (n > capacity_) grow(n);
  }

 private:
  void grow(std::size_t at_least) {
    std::vector<T> bigger(at_least > 2 * capacity_ ? at_least : 2 * capacity_);
    for (std::size_t i = 0; i < size_; ++i) bigger[i] = data_[i];
    heap_.swap(bigger);
    data_ = heap_.data();
    capacity_ = heap_.size();
  }

  T local_[N];
  std::vector<T> heap_;
  T* data_ = local_;
  std::size_t size_ = 0;
  std::size_t capacity_ = N;
};

}  // namespace orvo::fix::detail
