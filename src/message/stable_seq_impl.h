// Member definitions of orvo::detail::StableSeq, instantiated by the message model's sources.
#pragma once

#include <cstring>
#include <new>

#include "orvo/message/stable_seq.h"

namespace orvo::detail {

namespace stable_seq {
constexpr std::uint32_t kMaxSlots = std::uint32_t{1} << 24;

// Block pointers the table needs for capacity entries past a base of baseCount.
constexpr std::size_t tableSize(std::uint32_t capacity, std::uint32_t baseCount,
                                std::size_t block) noexcept {
  return (capacity - baseCount + block - 1) / block;
}
}  // namespace stable_seq

template <class T>
StableSeq<T>::~StableSeq() {
  release();
}

// Flattened, like the copy: the objects' destructors then inline into the loops.
template <class T>
[[gnu::flatten]] void StableSeq<T>::release() noexcept {
  for (T *p = base_, *end = base_ + baseCount_; p != end; ++p) p->T::~T();
  for (std::uint32_t b = 0; b < blockCount_; ++b) {
    T* block = blocks()[b];
    for (std::size_t i = 0; i < kBlock; ++i) block[i].T::~T();
    ::operator delete(block);
  }
  if (!entriesInBase()) ::operator delete(entries_);
  ::operator delete(base_);
  entries_ = nullptr;
  base_ = nullptr;
  size_ = capacity_ = baseCount_ = blockCount_ = 0;
}

// Small groups grow a block's worth at a time, so that a message of a few dozen fields holds
// little unused room; large ones by a quarter, so that growing stays linear overall.
template <class T>
void StableSeq<T>::grow() {
  std::uint32_t step = capacity_ / 4;
  if (step < kBlock) step = kBlock;
  if (step > stable_seq::kMaxSlots - capacity_) step = stable_seq::kMaxSlots - capacity_;
  const std::uint32_t capacity = capacity_ + step;
  const std::size_t table = stable_seq::tableSize(capacity, baseCount_, kBlock);
  auto* entries =
      static_cast<Entry*>(::operator new(capacity * sizeof(Entry) + table * sizeof(T*)));
  if (size_ != 0) std::memcpy(entries, entries_, size_ * sizeof(Entry));
  if (blockCount_ != 0) {
    std::memcpy(entries + capacity, blocks(), blockCount_ * sizeof(T*));
  }
  if (!entriesInBase()) ::operator delete(entries_);
  entries_ = entries;
  capacity_ = capacity;
}

template <class T>
T& StableSeq<T>::reserveSlot() {
  if (size_ == stable_seq::kMaxSlots) throw std::bad_alloc();
  if (size_ == capacity_) grow();
  const std::uint32_t n = size_ - baseCount_;
  if (n / kBlock == blockCount_) {  // the first slot of a block not yet made
    T* block = static_cast<T*>(::operator new(kBlock * sizeof(T)));
    std::size_t built = 0;
    try {
      for (; built < kBlock; ++built) new (block + built) T();
    } catch (...) {
      while (built > 0) block[--built].~T();
      ::operator delete(block);
      throw;
    }
    blocks()[blockCount_++] = block;  // grow() left the table room for it
  }
  return *slotAt(size_);
}

template <class T>
void StableSeq<T>::commit(std::size_t index, std::uint64_t key) noexcept {
  Entry* at = entries_ + index;
  std::memmove(at + 1, at, (size_ - index) * sizeof(Entry));
  *at = (key << kSlotBits) | size_;
  ++size_;
}

// Flattened: the copies of the objects then inline into the loop, whose work they mostly are.
template <class T>
[[gnu::flatten]] void StableSeq<T>::assignCopies(const StableSeq& other) {
  const std::uint32_t n = other.size_;
  T* base = nullptr;
  if (n != 0) {
    // The objects in their slot order, so that the entries copy unchanged; the order behind them.
    void* raw = ::operator new(entriesOffset(n) + n * sizeof(Entry));
    base = static_cast<T*>(raw);
    // Run by run (the base, then each block), so that the source is walked without lookups.
    T* out = base;
    try {
      const auto copyRun = [&out](const T* from, std::size_t count) {
        for (const T* end = from + count; from != end; ++from, ++out) new (out) T(*from);
      };
      copyRun(other.base_, other.baseCount_);
      std::uint32_t left = n - other.baseCount_;
      for (std::uint32_t b = 0; left != 0; ++b) {
        const std::uint32_t count = left < kBlock ? left : static_cast<std::uint32_t>(kBlock);
        copyRun(other.blocks()[b], count);
        left -= count;
      }
    } catch (...) {
      while (out != base) (--out)->~T();
      ::operator delete(raw);
      throw;
    }
    std::memcpy(entriesBehind(base, n), other.entries_, n * sizeof(Entry));
  }
  // Only now release the old objects: other may be one of them or live inside one.
  release();
  base_ = base;
  entries_ = n != 0 ? entriesBehind(base, n) : nullptr;
  size_ = capacity_ = baseCount_ = n;
}

template <class T>
template <class Make>
void StableSeq<T>::assignMade(std::uint32_t n, Make&& make) {
  if (n > stable_seq::kMaxSlots) throw std::bad_alloc();
  T* base = nullptr;
  if (n != 0) {
    void* raw = ::operator new(entriesOffset(n) + n * sizeof(Entry));
    base = static_cast<T*>(raw);
    Entry* entries = entriesBehind(base, n);
    std::uint32_t made = 0;
    try {
      for (; made < n; ++made) {
        entries[made] =
            (static_cast<Entry>(make(base + made, std::size_t{made})) << kSlotBits) | made;
      }
    } catch (...) {
      while (made > 0) base[--made].~T();
      ::operator delete(raw);
      throw;
    }
  }
  release();
  base_ = base;
  entries_ = n != 0 ? entriesBehind(base, n) : nullptr;
  size_ = capacity_ = baseCount_ = n;
}

}  // namespace orvo::detail
