// An open-addressing hash table: the table of formula nodes, the fold memos, the parser's memo of
// failures and the edge set of directed graphs are built on it.
//
// The caller hashes its keys and says how an entry is recognised, so one table serves keys of any
// shape: a node's address, the fields of a formula node about to be built, a number. The slot type
// says what a slot stores: by default (`TaggedSlot`) the entry with its hash, which a probe
// compares before it looks at the entry, in a table kept at most half full; a key that is its own
// hash can fill a slot alone (`KeySlot`), and the position of an entry kept in the caller's array
// too (`IndexSlot`), in a table kept at most three quarters full.
//
// Linear probing over a power-of-two array. Removing an entry moves the later entries of its probe
// sequence back instead of leaving a tombstone, so removal never allocates; adding to a table that
// removals left mostly empty shrinks it. Entries move when the table changes: callers that hand
// out references keep their values elsewhere.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace corvane {

// A slot holds `entry` and offers, for the table: `make(hash, entry)`, a slot holding `entry`
// stored under `hash`; `free()`, whether it holds nothing (as a
// default-constructed slot does); `key()`, the number its home is computed from (unless the
// table is told how to find it); `holds(key, matches)`, whether it holds the entry stored under
// `key` that `matches` accepts.
//
// A tagged slot keeps the hash it was stored under as its tag; a `Tag` narrower than the hash keeps
// its low bits, for smaller slots.
template <class Entry, class Tag = std::size_t>
struct TaggedSlot {
  static constexpr std::size_t kMaxLoadQuarters = 2;
  // The key of the entries stored under `hash`: the tag with its lowest bit set, so that a free
  // slot's key (0) is no hash's.
  static std::size_t key_of(std::size_t hash) noexcept { return static_cast<Tag>(hash | 1); }
  static TaggedSlot make(std::size_t hash, Entry entry) {
    return {static_cast<Tag>(key_of(hash)), std::move(entry)};
  }

  Tag tag = 0;
  Entry entry{};

  bool free() const noexcept { return tag == 0; }
  std::size_t key() const noexcept { return tag; }
  template <class Matches>
  bool holds(std::size_t key, Matches& matches) const {
    return tag == key && matches(entry);
  }
};

// A slot for 64-bit keys that serve as their own hash; the largest value marks a free slot and
// is never stored.
struct KeySlot {
  static constexpr std::size_t kMaxLoadQuarters = 3;
  static std::size_t key_of(std::uint64_t key) noexcept { return key; }
  static KeySlot make(std::uint64_t, std::uint64_t entry) noexcept { return {entry}; }

  std::uint64_t entry = ~std::uint64_t{0};

  bool free() const noexcept { return entry == ~std::uint64_t{0}; }
  std::size_t key() const noexcept { return entry; }
  template <class Matches>
  bool holds(std::size_t key, Matches&) const noexcept {
    return entry == key;
  }
};

// A slot for the position of an entry in an array that the caller keeps, with the keys: `matches`
// compares keys through the array, and since a slot alone does not know its key, `insert` and
// `reserve` are given how to find it (`key_of(slot)`). The largest position marks a free slot.
// Such a table offers no removal.
struct IndexSlot {
  static constexpr std::size_t kMaxLoadQuarters = 3;
  static std::size_t key_of(std::size_t hash) noexcept { return hash; }
  static IndexSlot make(std::size_t, std::uint32_t position) noexcept { return {position}; }

  std::uint32_t entry = ~std::uint32_t{0};

  bool free() const noexcept { return entry == ~std::uint32_t{0}; }
  template <class Matches>
  bool holds(std::size_t, Matches& matches) const {
    return matches(entry);
  }
};

// The key of a slot that knows it, for the tables whose slot type has `key()`.
struct KeyOfSlot {
  template <class Slot>
  std::size_t operator()(const Slot& slot) const noexcept {
    return slot.key();
  }
};

template <class Entry, class Slot = TaggedSlot<Entry>>
class HashTable {
 public:
  std::size_t size() const noexcept { return size_; }

  // The entry stored under `hash` for which `matches(entry)` holds, or null.
  template <class Matches>
  const Entry* find(std::size_t hash, Matches&& matches) const {
    const std::size_t i = index_of(Slot::key_of(hash), matches);
    return i == kAbsent ? nullptr : &slots_[i].entry;
  }

  // Starts loading the slot where a probe for `hash` begins, so that the probe, made a little
  // later, need not wait for memory: a table of millions of entries is far larger than the
  // processor's caches, and loads started together overlap.
  void prefetch(std::size_t hash) const noexcept {
    if (slots_.empty()) return;
    // The slot after it too: a probe or an erasure usually reads it, and it may begin a new line.
    const std::size_t i = home(Slot::key_of(hash));
    __builtin_prefetch(&slots_[i]);
    __builtin_prefetch(&slots_[next(i)]);
  }

  // Stores `entry` under `hash`; no entry that `find` would return for it may be stored yet. If
  // making room fails, the table is unchanged. `key_of(slot)` is the key of a stored slot.
  template <class KeyOf = KeyOfSlot>
  void insert(std::size_t hash, Entry entry, const KeyOf& key_of = {}) {
    const std::size_t slots = slots_.size();
    if (4 * (size_ + 1) > Slot::kMaxLoadQuarters * slots) {
      rehash(std::max(kMinSlots, 2 * slots), key_of);
    } else if (slots > reserved_ && 8 * (size_ + 1) < slots) {
      rehash(std::max(reserved_, std::bit_ceil(4 * (size_ + 1))), key_of);  // a quarter full
    }
    std::size_t i = home(Slot::key_of(hash));
    while (!slots_[i].free()) i = next(i);
    slots_[i] = Slot::make(hash, std::move(entry));
    ++size_;
  }

  // Makes room for `count` entries without rehashing, and keeps it.
  template <class KeyOf = KeyOfSlot>
  void reserve(std::size_t count, const KeyOf& key_of = {}) {
    if (4 * count <= Slot::kMaxLoadQuarters * slots_.size()) return;
    reserved_ = std::bit_ceil(std::max(kMinSlots, 2 * count));  // at most half full
    rehash(reserved_, key_of);
  }

  // Removes the entry stored under `hash` for which `matches(entry)` holds; whether there was one.
  template <class Matches>
  bool erase(std::size_t hash, Matches&& matches) noexcept {
    std::size_t hole = index_of(Slot::key_of(hash), matches);
    if (hole == kAbsent) return false;
    // An entry after the hole whose home is not between the hole and itself moves into the hole,
    // which moves to where the entry was; otherwise a probe from its home would stop at the hole.
    for (std::size_t i = next(hole); !slots_[i].free(); i = next(i)) {
      if (((i - home(slots_[i].key())) & mask()) >= ((i - hole) & mask())) {
        slots_[hole] = std::move(slots_[i]);
        hole = i;
      }
    }
    slots_[hole] = Slot();
    --size_;
    return true;
  }

 private:
  static constexpr std::size_t kMinSlots = 16;
  static constexpr std::size_t kAbsent = ~std::size_t{0};

  // Fibonacci hashing: the top bits of the product pick the home slot, so that keys that differ
  // only in their low bits (addresses, consecutive numbers) spread over the whole table.
  std::size_t home(std::size_t key) const noexcept {
    return static_cast<std::size_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  std::size_t mask() const noexcept { return slots_.size() - 1; }
  std::size_t next(std::size_t i) const noexcept { return (i + 1) & mask(); }

  template <class Matches>
  std::size_t index_of(std::size_t key, Matches& matches) const {
    if (size_ == 0) return kAbsent;
    for (std::size_t i = home(key);; i = next(i)) {
      if (slots_[i].free()) return kAbsent;
      if (slots_[i].holds(key, matches)) return i;
    }
  }

  // Out of line, so that callers that recurse (the parser) keep small frames.
  template <class KeyOf>
  [[gnu::noinline]] void rehash(std::size_t slot_count, const KeyOf& key_of) {
    std::vector<Slot> old(slot_count);
    old.swap(slots_);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(slot_count));
    for (Slot& slot : old) {
      if (slot.free()) continue;
      std::size_t i = home(key_of(slot));
      while (!slots_[i].free()) i = next(i);
      slots_[i] = std::move(slot);
    }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  std::size_t reserved_ = kMinSlots;  // the fewest slots that adding shrinks the table to
  unsigned shift_ = 64;
};

}  // namespace corvane
