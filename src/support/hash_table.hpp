// An open-addressing hash table: the table of formula nodes, the fold memos and the parser's memo
// of failures are built on it.
//
// The caller hashes its keys and says how an entry is recognised, so one table serves keys of any
// shape: a node's address, the fields of a formula node about to be built, a number. Each slot
// keeps its entry's hash, which a probe compares before it looks at the entry.
//
// Linear probing over a power-of-two array kept at most half full. Removing an entry moves the
// later entries of its probe sequence back instead of leaving a tombstone, so removal never
// allocates; adding to a table that removals left mostly empty shrinks it. Entries move when the
// table changes: callers that hand out references keep their values elsewhere.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "support/large_page_allocator.hpp"

namespace corvane {

template <class Entry>
class HashTable {
 public:
  std::size_t size() const noexcept { return size_; }

  // The entry stored under `hash` for which `matches(entry)` holds, or null.
  template <class Matches>
  const Entry* find(std::size_t hash, Matches&& matches) const {
    const std::size_t i = index_of(hash, matches);
    return i == kAbsent ? nullptr : &slots_[i].entry;
  }

  // Starts loading the slot where a probe for `hash` begins, so that the probe, made a little
  // later, need not wait for memory: a table of millions of entries is far larger than the
  // processor's caches, and loads started together overlap.
  void prefetch(std::size_t hash) const noexcept {
    if (slots_.empty()) return;
    // The slot after it too: a probe or an erasure usually reads it, and it may begin a new line.
    __builtin_prefetch(&slots_[home(hash)]);
    __builtin_prefetch(&slots_[next(home(hash))]);
  }

  // Stores `entry` under `hash`; no entry that `find` would return for it may be stored yet. If
  // making room fails, the table is unchanged.
  void insert(std::size_t hash, Entry entry) {
    const std::size_t slots = slots_.size();
    if (2 * (size_ + 1) > slots) {
      rehash(std::max(kMinSlots, 2 * slots));
    } else if (slots > kMinSlots && 8 * (size_ + 1) < slots) {
      rehash(std::bit_ceil(4 * (size_ + 1)));  // a quarter full, as after growing
    }
    place(hash | 1, std::move(entry));
    ++size_;
  }

  // Removes the entry stored under `hash` for which `matches(entry)` holds; whether there was one.
  template <class Matches>
  bool erase(std::size_t hash, Matches&& matches) noexcept {
    std::size_t hole = index_of(hash, matches);
    if (hole == kAbsent) return false;
    // An entry after the hole whose home is not between the hole and itself moves into the hole,
    // which moves to where the entry was; otherwise a probe from its home would stop at the hole.
    for (std::size_t i = next(hole); slots_[i].tag != 0; i = next(i)) {
      if (((i - home(slots_[i].tag)) & mask()) >= ((i - hole) & mask())) {
        slots_[hole] = std::move(slots_[i]);
        hole = i;
      }
    }
    slots_[hole] = Slot();
    --size_;
    return true;
  }

 private:
  struct Slot {
    std::size_t tag = 0;  // 0: free; otherwise the entry's hash with its lowest bit set
    Entry entry{};
  };
  static constexpr std::size_t kMinSlots = 16;
  static constexpr std::size_t kAbsent = ~std::size_t{0};

  // Fibonacci hashing: the top bits of the product pick the home slot, so hashes that differ only
  // in their low bits (addresses, consecutive numbers) spread over the whole table. The lowest
  // bit takes no part, so that a tag has the home of its hash.
  std::size_t home(std::size_t hash) const noexcept {
    return static_cast<std::size_t>(((std::uint64_t{hash} >> 1) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  std::size_t mask() const noexcept { return slots_.size() - 1; }
  std::size_t next(std::size_t i) const noexcept { return (i + 1) & mask(); }

  template <class Matches>
  std::size_t index_of(std::size_t hash, Matches& matches) const {
    if (size_ == 0) return kAbsent;
    for (std::size_t i = home(hash);; i = next(i)) {
      if (slots_[i].tag == 0) return kAbsent;
      if (slots_[i].tag == (hash | 1) && matches(slots_[i].entry)) return i;
    }
  }

  void place(std::size_t tag, Entry entry) {
    std::size_t i = home(tag);
    while (slots_[i].tag != 0) i = next(i);
    slots_[i] = {tag, std::move(entry)};
  }

  void rehash(std::size_t slot_count) {
    std::vector<Slot, LargePageAllocator<Slot>> old(slot_count);
    old.swap(slots_);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(slot_count));
    for (Slot& slot : old) {
      if (slot.tag != 0) place(slot.tag, std::move(slot.entry));
    }
  }

  std::vector<Slot, LargePageAllocator<Slot>> slots_;
  std::size_t size_ = 0;
  unsigned shift_ = 64;
};

}  // namespace corvane
