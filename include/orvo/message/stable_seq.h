/// @file
/// Storage behind the message model's groups and lists (internal; not for direct use).
///
/// StableSeq<T> keeps owned T objects in an order the owner chooses, each with a 40-bit search key
/// of the owner's making. Objects never move, so a pointer to one stays valid while others are
/// inserted; only assignment or destruction releases them.
///
/// Layout, chosen for the bytes a message holds: the order is one array of 64-bit entries, the key
/// above a 24-bit slot number, followed in the same block by a table of the blocks that hold the
/// slots. Slots are numbered in the order objects were added. An object added one at a time goes
/// into a block of kBlock slots; a copy puts all of its objects into one block (the base), with the
/// order array right behind them, so a copy costs a single allocation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvo::detail {

template <class T>
class StableSeq {
 public:
  using Entry = std::uint64_t;
  static constexpr unsigned kSlotBits = 24;
  static constexpr Entry kSlotMask = (Entry{1} << kSlotBits) - 1;
  static constexpr std::size_t kBlock = 4;  ///< objects per block added one at a time

  StableSeq() noexcept = default;
  StableSeq(const StableSeq&) = delete;
  StableSeq& operator=(const StableSeq&) = delete;
  ~StableSeq();

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  /// The entries in order; an entry's key is entry >> kSlotBits.
  const Entry* entries() const noexcept { return entries_; }
  T* at(std::size_t index) const noexcept {
    return slotAt(static_cast<std::uint32_t>(entries_[index] & kSlotMask));
  }
  /// The object of a slot number, as an entry carries it.
  T* slotAt(std::uint32_t number) const noexcept {
    if (number < baseCount_) return base_ + number;
    const std::uint32_t n = number - baseCount_;
    return blocks()[n / kBlock] + n % kBlock;
  }

  /// A free object to fill before commit(); it belongs to the sequence but is not yet in it. A
  /// failed fill leaves it free for the next call. Throws std::bad_alloc, also when the sequence
  /// holds as many objects as slot numbers reach.
  T& reserveSlot();
  /// Puts the object from reserveSlot() at position index under key (below 2^40). Never throws.
  void commit(std::size_t index, std::uint64_t key) noexcept;

  /// Replaces the contents with copies of other's objects (T's copy construction) in one block.
  /// Builds the copies before releasing anything, so other may live inside this sequence's own
  /// objects. Throws std::bad_alloc and then leaves the sequence unchanged.
  void assignCopies(const StableSeq& other);
  /// Replaces the contents with n objects made in place in one block, in that order:
  /// make(place, i) constructs the i-th at place and returns its key (keys in order), or throws
  /// having constructed nothing. Releases the old objects only once all are made, so make may
  /// read them. Throws what make throws or std::bad_alloc, and then leaves the sequence unchanged.
  template <class Make>
  void assignMade(std::uint32_t n, Make&& make);

 private:
  T** blocks() const noexcept { return reinterpret_cast<T**>(entries_ + capacity_); }
  /// Where a copy's order starts: behind its count objects, aligned for an entry.
  static std::size_t entriesOffset(std::uint32_t count) noexcept {
    constexpr std::size_t kAlign = alignof(Entry);
    return (count * sizeof(T) + kAlign - 1) / kAlign * kAlign;
  }
  static Entry* entriesBehind(T* base, std::uint32_t count) noexcept {
    return reinterpret_cast<Entry*>(reinterpret_cast<char*>(base) + entriesOffset(count));
  }
  bool entriesInBase() const noexcept {
    return baseCount_ != 0 && entries_ == entriesBehind(base_, baseCount_);
  }
  void grow();
  void release() noexcept;

  Entry* entries_ = nullptr;  ///< capacity_ entries, then the block table
  T* base_ = nullptr;         ///< the block of a copy: slots [0, baseCount_)
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;  ///< entries room
  std::uint32_t baseCount_ = 0;
  std::uint32_t blockCount_ = 0;  ///< blocks of kBlock objects after the base
};

}  // namespace orvo::detail
