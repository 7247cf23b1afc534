/*
 * Tests condense_graph on small knowledge graphs built from facts about propositions such as p and
 * q. It checks node counts, which literals share a node, which representative survives a merge,
 * which edges remain between components, and that every literal still maps to a node holding it.
 */
#include "support/condensation.hpp"

#include <gtest/gtest.h>

#include "builders.hpp"

#include <vector>

namespace corvane {
namespace {

using Fact = KnowledgeFact;

using test::neg;
using test::pos;

// value() throws when the literal has no node, which fails the test.
const KnowledgeGraph::Class& class_of(const KnowledgeGraph& graph, const Literal& literal) {
  return graph.graph().node(graph.node_of(literal).value());
}

// Even with no facts the graph holds the two constant classes; the True class holds its single
// literal.
TEST(CondenseGraph, NoFactsKeepsTheConstantClassesInComponentOrder) {
  const KnowledgeGraph graph = condense_graph(KnowledgeGraph());
  ASSERT_EQ(graph.graph().node_count(), 2u);
  // Isolated nodes are found from the highest index down.
  EXPECT_EQ(graph.node_of(Literal::false_()), 0u);
  EXPECT_EQ(graph.node_of(Literal::true_()), 1u);
  EXPECT_EQ(graph.graph().node(1).literals.size(), 1u);
  EXPECT_EQ(graph.graph().edge_count(), 0u);
}

// p and q imply each other, so p and q share a node, as do ¬p and ¬q. That leaves two merged
// classes beside the constants, and every edge falls inside a component.
TEST(CondenseGraph, MutualImplicationsMergeWithTheLowerIndexRepresentative) {
  const KnowledgeGraph graph = condense_graph(KnowledgeGraph(
      {Fact::implication(pos("q"), pos("p")), Fact::implication(pos("p"), pos("q"))}));
  EXPECT_EQ(graph.graph().node_count(), 4u);
  EXPECT_EQ(graph.graph().edge_count(), 0u);
  EXPECT_EQ(graph.node_of(pos("p")), graph.node_of(pos("q")));
  EXPECT_EQ(class_of(graph, pos("p")).representative, pos("q"));
  EXPECT_EQ(class_of(graph, neg("p")).representative, neg("q"));
  EXPECT_EQ(class_of(graph, neg("p")).literals.size(), 2u);
}

// q and r form a cycle, so p→q and p→r become one edge, and their contrapositives one edge ¬q→¬p.
// That gives six nodes: {p}, {q, r}, their negations and the two constants.
TEST(CondenseGraph, EdgesBetweenComponentsAreKeptOnce) {
  const KnowledgeGraph graph = condense_graph(KnowledgeGraph({
      Fact::implication(pos("p"), pos("q")),
      Fact::implication(pos("q"), pos("r")),
      Fact::implication(pos("r"), pos("q")),
      Fact::implication(pos("p"), pos("r")),
  }));
  EXPECT_EQ(graph.graph().node_count(), 6u);
  const NodeIndex p = *graph.node_of(pos("p")), q = *graph.node_of(pos("q"));
  const NodeIndex np = *graph.node_of(neg("p")), nq = *graph.node_of(neg("q"));
  EXPECT_EQ(graph.node_of(pos("r")), q);
  EXPECT_EQ(graph.graph().edges(), (std::vector<GraphEdge>{{p, q}, {nq, np}}));
}

// True ≡ False makes the constants one component, and p being false pulls both p and ¬p into it.
TEST(CondenseGraph, ConstantsOnACycleMergeIntoOneTrueClass) {
  const KnowledgeGraph graph = condense_graph(KnowledgeGraph(
      {Fact::is_false(pos("p")), Fact::equivalence(Literal::true_(), Literal::false_())}));
  const auto& merged = class_of(graph, pos("p"));
  EXPECT_EQ(merged.representative, Literal::true_());
  EXPECT_EQ(merged.literals,
            (std::unordered_set<Literal>{Literal::true_(), Literal::false_(), pos("p"), neg("p")}));
  EXPECT_EQ(graph.node_of(neg("p")), graph.node_of(pos("p")));
}

TEST(CondenseGraph, ALiteralInSeveralClassesGoesToTheLastComponent) {
  // q is a member of {p, q} and of the class of True, which is found last.
  const KnowledgeGraph graph = condense_graph(
      KnowledgeGraph({Fact::equivalence(pos("p"), pos("q")), Fact::is_true(pos("q"))}));
  EXPECT_EQ(graph.node_of(pos("q")), graph.node_of(Literal::true_()));
  EXPECT_EQ(class_of(graph, pos("p")).representative, pos("p"));
  EXPECT_TRUE(class_of(graph, pos("p")).literals.contains(pos("q")));
}

// a→b, b→¬c and ¬c≡a close a cycle through a, b and ¬c. No key may be lost, and each must point at
// a class that contains it.
TEST(CondenseGraph, KeysAreKeptAndMappedToClassesHoldingThem) {
  const KnowledgeGraph before({Fact::implication(pos("a"), pos("b")),
                               Fact::implication(pos("b"), neg("c")),
                               Fact::equivalence(neg("c"), pos("a")), Fact::is_true(pos("d")),
                               Fact::implication(pos("d"), pos("e"))});
  const KnowledgeGraph after = condense_graph(before);
  EXPECT_EQ(after.literal_nodes().size(), before.literal_nodes().size());
  for (const auto& [literal, node] : after.literal_nodes()) {
    EXPECT_TRUE(after.graph().node(node).literals.contains(literal)) << literal;
  }
  EXPECT_EQ(after.node_of(pos("a")), after.node_of(neg("c")));
}

}  // namespace
}  // namespace corvane
