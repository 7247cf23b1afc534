// A hash set of ordered node pairs (u, v), used to keep a graph free of parallel edges.
//
// Each pair is one 64-bit key that fills a slot alone: a graph can hold millions of edges, and a
// node-based set would cost several times the memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/hash_table.hpp"

namespace corvane {

class NodePairSet {
 public:
  // Returns true if the pair was not yet a member.
  bool insert(std::uint32_t u, std::uint32_t v) {
    if (contains(u, v)) return false;
    keys_.insert(pack(u, v), pack(u, v));
    return true;
  }

  bool contains(std::uint32_t u, std::uint32_t v) const {
    return keys_.find(pack(u, v), [](std::uint64_t) { return true; }) != nullptr;
  }

  std::size_t size() const noexcept { return keys_.size(); }

  // Makes room for `count` members without rehashing.
  void reserve(std::size_t count) { keys_.reserve(count); }

 private:
  // (kMaxNode, kMaxNode), the free slot's key, never occurs: graphs hold fewer than 2^32 - 1
  // nodes.
  static std::uint64_t pack(std::uint32_t u, std::uint32_t v) noexcept {
    return (std::uint64_t{u} << 32) | v;
  }

  HashTable<std::uint64_t, KeySlot> keys_;
};

}  // namespace corvane
