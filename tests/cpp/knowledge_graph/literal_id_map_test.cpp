#include "knowledge_graph/literal_id_map.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace corvane {
namespace {

// The id whose `code()` is `code`.
LiteralId id_with_code(std::uint32_t code) {
  if (code < 2) return code == 0 ? LiteralId::true_() : LiteralId::false_();
  const std::uint32_t proposition = (code - 2) / 2;
  return code % 2 == 0 ? LiteralId::positive(proposition) : LiteralId::negative(proposition);
}

// Random insertions and reassignments against a standard map, through growth from empty and from a
// reservation, with literals of consecutive propositions and of scattered ones: every key is found
// with its last value, absent keys are not, and iteration keeps the order of first insertion.
TEST(LiteralIdMap, AgreesWithAStandardMapInInsertionOrder) {
  for (const std::uint32_t spread : {1u, 40503u}) {
    for (const std::size_t reserved : {std::size_t{0}, std::size_t{700}}) {
      std::mt19937 rng(spread + reserved);
      LiteralIdMap map;
      map.reserve(reserved);
      std::unordered_map<std::uint32_t, std::uint32_t> reference;
      std::vector<LiteralId> order;
      for (std::uint32_t round = 0; round < 6000; ++round) {
        const LiteralId key =
            id_with_code(std::uniform_int_distribution<std::uint32_t>(0, 2000)(rng) * spread);
        if (!reference.contains(key.code())) order.push_back(key);
        reference[key.code()] = round;
        map.insert_or_assign(key, round);
        const LiteralId probe =
            id_with_code(std::uniform_int_distribution<std::uint32_t>(0, 2000)(rng) * spread);
        ASSERT_EQ(map.contains(probe), reference.contains(probe.code()));
        ASSERT_EQ(map.find(probe) != map.end(), reference.contains(probe.code()));
      }
      ASSERT_EQ(map.size(), order.size());
      std::size_t i = 0;
      for (const auto& [key, value] : map) {
        EXPECT_EQ(key, order[i++]);
        EXPECT_EQ(value, reference.at(key.code()));
      }
      LiteralIdMap copy = map;
      EXPECT_TRUE(copy == map);
      copy.insert_or_assign(order.front(), 1'000'000);
      EXPECT_FALSE(copy == map);
    }
  }
}

}  // namespace
}  // namespace corvane
