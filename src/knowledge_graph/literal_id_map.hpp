// A hash map from interned literals to graph nodes, stored in two flat arrays.
//
// It serves as the `literal_nodes` of a knowledge graph over `LiteralId`s: graphs are built by
// the thousand, each with a few to a few thousand literals, and a node-based map would cost an
// allocation per literal. The entries are kept densely in insertion order, and a hash table of
// their positions (support/hash_table.hpp) finds them, so iterating touches only the entries. The
// interface is the part of `std::unordered_map` that knowledge graphs use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "knowledge_graph/literal_id.hpp"
#include "support/hash_table.hpp"

namespace corvane {

class LiteralIdMap {
 public:
  using value_type = std::pair<LiteralId, std::uint32_t>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  // In insertion order.
  iterator begin() noexcept { return entries_.begin(); }
  iterator end() noexcept { return entries_.end(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }

  iterator find(LiteralId key) { return begin() + position_of(key); }
  const_iterator find(LiteralId key) const { return begin() + position_of(key); }
  bool contains(LiteralId key) const { return position_of(key) != size(); }

  void insert_or_assign(LiteralId key, std::uint32_t value) {
    if (const auto it = find(key); it != end()) {
      it->second = value;
      return;
    }
    entries_.emplace_back(key, value);
    try {
      positions_.insert(key.code(), static_cast<std::uint32_t>(size() - 1), EntryKey{&entries_});
    } catch (...) {
      entries_.pop_back();
      throw;
    }
  }

  // Makes room for `count` entries without rehashing.
  void reserve(std::size_t count) {
    entries_.reserve(count);
    positions_.reserve(count, EntryKey{&entries_});
  }

  // Equal when both map the same literals to the same nodes.
  friend bool operator==(const LiteralIdMap& a, const LiteralIdMap& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
      const auto it = b.find(key);
      if (it == b.end() || it->second != value) return false;
    }
    return true;
  }

 private:
  // The position of the entry of `key`, or `size()` when there is none. A literal's code is its
  // hash: the table's Fibonacci hashing spreads the consecutive ids of a table's propositions.
  std::size_t position_of(LiteralId key) const {
    const std::uint32_t* position = positions_.find(
        key.code(), [&](std::uint32_t candidate) { return entries_[candidate].first == key; });
    return position == nullptr ? size() : *position;
  }
  // How the table finds the key of a slot it moves: through the entries.
  struct EntryKey {
    const std::vector<value_type>* entries;
    std::size_t operator()(const IndexSlot& slot) const noexcept {
      return (*entries)[slot.entry].first.code();
    }
  };

  std::vector<value_type> entries_;
  HashTable<std::uint32_t, IndexSlot> positions_;
};

}  // namespace corvane
