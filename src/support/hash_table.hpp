// An open-addressing hash table, the one every lookup table of the core is built on.
//
// The caller hashes its keys and says how an entry is recognised, so one table serves keys of any
// shape: a node's address, the fields of a formula node that is about to be built, a number. An
// entry is stored together with its hash; a probe compares hashes first and only looks at an
// entry whose hash matches.
//
// Linear probing over a power-of-two array of slots that is kept at most half full. Removing an
// entry moves the later entries of its probe sequence back (no tombstones), so removal never
// allocates and never leaves dead slots behind; adding to a table that removals have left mostly
// empty shrinks it first. Entries move when the table grows or shrinks and when a removal moves
// them back: callers that hand out references keep their values elsewhere and store an index.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace corvane {

template <class Entry>
class HashTable {
 public:
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  // The entry stored under `hash` for which `matches(entry)` holds, or null.
  template <class Matches>
  Entry* find(std::size_t hash, Matches&& matches) {
    const std::size_t i = index_of(hash, matches);
    return i == kAbsent ? nullptr : &slots_[i].entry;
  }
  template <class Matches>
  const Entry* find(std::size_t hash, Matches&& matches) const {
    const std::size_t i = index_of(hash, matches);
    return i == kAbsent ? nullptr : &slots_[i].entry;
  }

  // Stores `entry` under `hash`; the caller makes sure that no entry it would find is stored yet.
  // If making room fails, the table is unchanged.
  Entry& insert(std::size_t hash, Entry entry) {
    resize_for(size_ + 1);
    const std::size_t tag = tag_of(hash);
    std::size_t i = home(hash);
    while (slots_[i].tag != 0) i = next(i);
    slots_[i].tag = tag;
    slots_[i].entry = std::move(entry);
    ++size_;
    return slots_[i].entry;
  }

  // Removes the entry stored under `hash` for which `matches(entry)` holds; whether there was one.
  template <class Matches>
  bool erase(std::size_t hash, Matches&& matches) noexcept {
    std::size_t hole = index_of(hash, matches);
    if (hole == kAbsent) return false;
    // Entries after the hole whose home is not between the hole and themselves would no longer be
    // found past it: each moves into the hole, which moves on to where it was.
    for (std::size_t i = next(hole); slots_[i].tag != 0; i = next(i)) {
      if (((i - home(slots_[i].tag)) & mask()) >= ((i - hole) & mask())) {
        slots_[hole].tag = slots_[i].tag;
        slots_[hole].entry = std::move(slots_[i].entry);
        hole = i;
      }
    }
    slots_[hole].tag = 0;
    slots_[hole].entry = Entry();
    --size_;
    return true;
  }

  void clear() noexcept {
    slots_.clear();
    slots_.shrink_to_fit();
    size_ = 0;
  }

 private:
  struct Slot {
    std::size_t tag = 0;  // 0: free; otherwise the entry's hash with its lowest bit set
    Entry entry{};
  };
  static constexpr std::size_t kMinSlots = 16;

  static constexpr std::size_t kAbsent = ~std::size_t{0};

  // The hash as stored: never 0, so that 0 marks a free slot.
  static std::size_t tag_of(std::size_t hash) noexcept { return hash | 1; }
  // Fibonacci hashing: the top bits of the product pick the slot, so hashes that differ only in
  // their low bits (addresses, consecutive numbers) spread over the whole table. The lowest bit
  // takes no part, so a tag has the same home as its hash.
  std::size_t home(std::size_t hash) const noexcept {
    const std::uint64_t even = std::uint64_t{hash} & ~std::uint64_t{1};
    return static_cast<std::size_t>((even * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  std::size_t mask() const noexcept { return slots_.size() - 1; }
  std::size_t next(std::size_t i) const noexcept { return (i + 1) & mask(); }

  template <class Matches>
  std::size_t index_of(std::size_t hash, Matches& matches) const {
    if (size_ == 0) return kAbsent;
    const std::size_t tag = tag_of(hash);
    for (std::size_t i = home(hash);; i = next(i)) {
      const Slot& slot = slots_[i];
      if (slot.tag == 0) return kAbsent;
      if (slot.tag == tag && matches(slot.entry)) return i;
    }
  }

  // Makes room for `count` entries: at most half the slots in use, and at least an eighth once
  // the table has grown past its smallest size. Either way a quarter is in use afterwards.
  void resize_for(std::size_t count) {
    const std::size_t slots = slots_.size();
    if (2 * count > slots) {
      rehash(std::max(kMinSlots, 2 * slots));
    } else if (slots > kMinSlots && 8 * count < slots) {
      rehash(std::max(kMinSlots, std::bit_ceil(4 * count)));
    }
  }

  void rehash(std::size_t slot_count) {
    std::vector<Slot> old(slot_count);
    old.swap(slots_);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(slot_count));
    for (Slot& slot : old) {
      if (slot.tag == 0) continue;
      std::size_t i = home(slot.tag);
      while (slots_[i].tag != 0) i = next(i);
      slots_[i].tag = slot.tag;
      slots_[i].entry = std::move(slot.entry);
    }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  unsigned shift_ = 64;
};

}  // namespace corvane
