/*
 * Checks that facts are equal only when both kind and literals match. Implication is ordered, so
 * a→b differs from b→a. The unary kinds `IsTrue` and `IsFalse` on the same literal differ by kind
 * alone.
 */
#include "support/literal_knowledge_graph.hpp"

#include <gtest/gtest.h>

#include "builders.hpp"

namespace corvane {
namespace {

using Fact = KnowledgeFact;
using test::pos;

TEST(KnowledgeFact, ComparesKindAndLiterals) {
  EXPECT_EQ(Fact::implication(pos("a"), pos("b")), Fact::implication(pos("a"), pos("b")));
  EXPECT_NE(Fact::implication(pos("a"), pos("b")), Fact::equivalence(pos("a"), pos("b")));
  EXPECT_NE(Fact::implication(pos("a"), pos("b")), Fact::implication(pos("b"), pos("a")));
  EXPECT_NE(Fact::is_true(pos("a")), Fact::is_false(pos("a")));
}

}  // namespace
}  // namespace corvane
