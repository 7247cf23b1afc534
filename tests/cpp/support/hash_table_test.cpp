#include "support/hash_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <unordered_set>

namespace corvane {
namespace {

struct Entry {
  std::uint32_t key = 0;
  std::uint32_t value = 0;
};

// Random adds, lookups and removals against a standard map, with hashes that collide in a few
// values (long probe sequences that wrap around the end of the table, and removals inside them)
// and phases that grow the table and empty it again (shrinking it). Hashes that differ in their
// high bits only are equal in a 32-bit tag.
template <class Slot>
void check_against_a_standard_map() {
  for (const std::uint32_t distinct_hashes : {3u, 1000u}) {
    std::mt19937 rng(distinct_hashes);
    const auto hash = [&](std::uint32_t key) {
      return (std::size_t{key % distinct_hashes} << 40) | (key % 7);
    };
    HashTable<Entry, Slot> table;
    std::unordered_map<std::uint32_t, std::uint32_t> reference;
    for (int round = 0; round < 40000; ++round) {
      const bool emptying = (round / 5000) % 2 == 1;
      const std::uint32_t key = std::uniform_int_distribution<std::uint32_t>(0, 600)(rng);
      const auto same = [key](const Entry& e) { return e.key == key; };
      const int action = std::uniform_int_distribution<int>(0, 9)(rng);
      if (action < (emptying ? 2 : 6)) {
        if (!reference.contains(key)) {
          table.insert(hash(key), {key, static_cast<std::uint32_t>(round)});
          reference[key] = static_cast<std::uint32_t>(round);
        }
      } else {
        EXPECT_EQ(table.erase(hash(key), same), reference.erase(key) == 1);
      }
      ASSERT_EQ(table.size(), reference.size());
      // The key just used, and every key now and then.
      const bool all = round % 500 == 0;
      for (std::uint32_t probe = all ? 0 : key; probe <= (all ? 600 : key); ++probe) {
        const Entry* found =
            table.find(hash(probe), [probe](const Entry& e) { return e.key == probe; });
        const auto expected = reference.find(probe);
        ASSERT_EQ(found != nullptr, expected != reference.end()) << probe;
        if (found != nullptr) {
          EXPECT_EQ(found->value, expected->second);
        }
      }
    }
  }
}

TEST(HashTable, AgreesWithAStandardMapUnderCollisionsGrowthAndShrinking) {
  check_against_a_standard_map<TaggedSlot<Entry>>();
  check_against_a_standard_map<TaggedSlot<Entry, std::uint32_t>>();
}

// The same for keys that fill a slot alone, in a table kept three quarters full, after a
// reservation that adding must not undo.
TEST(HashTable, KeySlotsAgreeWithAStandardSet) {
  std::mt19937 rng(7);
  HashTable<std::uint64_t, KeySlot> table;
  table.reserve(300);
  std::unordered_set<std::uint64_t> reference;
  const auto any = [](std::uint64_t) { return true; };
  for (int round = 0; round < 40000; ++round) {
    const bool emptying = (round / 5000) % 2 == 1;
    // Keys that differ in their high half only, as the edges of one node do not.
    const std::uint64_t key =
        std::uint64_t{std::uniform_int_distribution<std::uint32_t>(0, 900)(rng)} << 32;
    if (std::uniform_int_distribution<int>(0, 9)(rng) < (emptying ? 2 : 6)) {
      if (reference.insert(key).second) table.insert(key, key);
    } else {
      EXPECT_EQ(table.erase(key, any), reference.erase(key) == 1);
    }
    ASSERT_EQ(table.size(), reference.size());
    ASSERT_EQ(table.find(key, any) != nullptr, reference.contains(key)) << key;
  }
}

}  // namespace
}  // namespace corvane
