/*
 * Tests ltl::Formula, the tree before normal form. Junctions keep nesting, order and duplicates
 * exactly as written. Chains 100000 levels deep convert with to_nnf into one flat junction.
 * Destroying such a chain allocates no memory.
 */
#include "formula/ltl_formula.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "formula/ltl_to_nnf.hpp"
#include "support/refused_allocations.hpp"

namespace corvane {
namespace {

using ltl::Formula;

Formula atom(const char* name) {
  return Formula::atom(AtomicProposition::new_(name));
}

TEST(LtlFormula, JunctionsKeepTheirMembersAsWrittenWithoutFlattening) {
  // Nesting and the duplicate b are both kept: the result has two members, the first an And, with
  // no flattening or deduplication.
  const Formula nested = Formula::and_({Formula::and_({atom("b"), atom("a")}), atom("b")});
  ASSERT_EQ(nested.members().size(), 2u);
  EXPECT_EQ(nested.members()[0].kind(), Formula::Kind::And);
  EXPECT_EQ(nested.members()[0].members()[0].proposition().name(), "b");
  EXPECT_EQ(nested.members()[1].proposition().name(), "b");
  // Double negation is also kept as two Not nodes.
  EXPECT_EQ(Formula::not_(Formula::not_(atom("a"))).child().kind(), Formula::Kind::Not);
}

// Left-nested chain in which each step wraps the previous formula as the first member, so its
// depth grows by one per leaf.
Formula chain(Formula::Kind kind, int length) {
  auto leaf = [&](int i) {
    return Formula::atom(AtomicProposition::new_("p" + std::to_string(i)));
  };
  Formula f = leaf(0);
  for (int i = 1; i < length; ++i) {
    f = kind == Formula::Kind::And ? Formula::and_({std::move(f), leaf(i)})
                                   : Formula::or_({std::move(f), leaf(i)});
  }
  return f;
}

TEST(LtlFormula, DeepChainsConvertAndDestroyWithoutRecursion) {
  constexpr int kLength = 100000;
  const Formula conjunction = chain(Formula::Kind::And, kLength);
  // to_nnf flattens all 100000 nested conjunctions into a single And over literals, hence a depth
  // of at most 2.
  const NNFFormula flat = to_nnf(conjunction);
  ASSERT_EQ(flat.kind(), NNFFormula::Kind::And);
  EXPECT_EQ(flat.members().size(), static_cast<std::size_t>(kLength));
  EXPECT_LE(flat.depth(), 2u);

  // Negated, the conjunction becomes one flat disjunction of negative literals.
  const NNFFormula negated = to_nnf(Formula::not_(conjunction));
  ASSERT_EQ(negated.kind(), NNFFormula::Kind::Or);
  EXPECT_EQ(negated.members().size(), static_cast<std::size_t>(kLength));
  EXPECT_EQ(negated.members()[0].literal().kind(), Literal::Kind::Negative);
  EXPECT_EQ(to_nnf(chain(Formula::Kind::Or, kLength)).members().size(),
            static_cast<std::size_t>(kLength));
}

// Freeing runs in destructors, also when memory has run out: an allocation there would end the
// process.
TEST(LtlFormula, FreeingNeedsNoMemory) {
  std::optional<Formula> deep = chain(Formula::Kind::And, 100000);
  // Allocations are refused while `refused` exists; reset destroys the whole chain inside that
  // scope, and the count of refused attempts must stay 0.
  testing::RefusedAllocations refused;
  deep.reset();
  EXPECT_EQ(refused.refused(), 0u);
}

}  // namespace
}  // namespace corvane
