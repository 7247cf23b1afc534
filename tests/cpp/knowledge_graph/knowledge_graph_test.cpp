/*
 * Checks the structure KnowledgeGraph builds from facts: its classes of literals with their
 * representatives, its edge list in order, and its map from literal to node. Nodes 0 and 1 hold
 * true and false. A new literal gets its own class at the next free node, with its negation's
 * class right after it. Implications add an edge and its contrapositive, and equivalences join or
 * link classes. Facts involving a constant move literals into nodes 0 and 1.
 */
#include "knowledge_graph/knowledge_graph.hpp"

#include <gtest/gtest.h>

#include "builders.hpp"
#include "support/literal_knowledge_graph.hpp"

#include <vector>

namespace corvane {
namespace {

using Fact = KnowledgeFact;

using test::neg;
using test::pos;
const Literal kTrue = Literal::true_();
const Literal kFalse = Literal::false_();

// The class of each node as (representative, members), and the edges in order.
struct Shape {
  std::vector<std::pair<Literal, std::unordered_set<Literal>>> classes;
  std::vector<GraphEdge> edges;
  friend bool operator==(const Shape&, const Shape&) = default;
};

Shape shape_of(const KnowledgeGraph& graph) {
  Shape shape;
  for (const auto& c : graph.graph().nodes())
    shape.classes.emplace_back(c.representative, c.literals);
  shape.edges = graph.graph().edges();
  return shape;
}

// Checks both directions: the map points at the node, and that node's class lists the literal.
void expect_mapped(const KnowledgeGraph& graph, const Literal& literal, NodeIndex node) {
  ASSERT_TRUE(graph.node_of(literal).has_value()) << literal;
  EXPECT_EQ(*graph.node_of(literal), node) << literal;
  EXPECT_TRUE(graph.graph().node(node).literals.contains(literal)) << literal;
}

TEST(KnowledgeGraph, NoFactsGivesTheTwoConstantClasses) {
  const KnowledgeGraph graph;
  const Shape expected{{{kTrue, {kTrue}}, {kFalse, {kFalse}}}, {}};
  EXPECT_EQ(shape_of(graph), expected);
  EXPECT_EQ(graph.literal_nodes().size(), 2u);
  expect_mapped(graph, kTrue, 0);
  expect_mapped(graph, kFalse, 1);
}

TEST(KnowledgeGraph, EquivalenceOfNewLiteralsSharesOneClassPair) {
  // q joins p's class and ¬q joins ¬p's; no edges are needed.
  const KnowledgeGraph graph({Fact::equivalence(pos("p"), pos("q"))});
  const Shape expected{{{kTrue, {kTrue}},
                        {kFalse, {kFalse}},
                        {pos("p"), {pos("p"), pos("q")}},
                        {neg("p"), {neg("p"), neg("q")}}},
                       {}};
  EXPECT_EQ(shape_of(graph), expected);
  expect_mapped(graph, pos("q"), 2);
  expect_mapped(graph, neg("q"), 3);
}

TEST(KnowledgeGraph, EquivalenceWithAConstantJoinsItsClass) {
  // All four forms put p into node 0 and ¬p into node 1 without adding nodes.
  for (const auto& fact : {Fact::equivalence(pos("p"), kTrue), Fact::equivalence(kTrue, pos("p")),
                           Fact::implication(kTrue, pos("p")), Fact::is_true(pos("p"))}) {
    const KnowledgeGraph graph({fact});
    EXPECT_EQ(graph.graph().node_count(), 2u);
    EXPECT_EQ(graph.graph().node(0).representative, kTrue);
    EXPECT_EQ(graph.graph().node(1).representative, kFalse);
    expect_mapped(graph, pos("p"), 0);
    expect_mapped(graph, neg("p"), 1);
  }
}

TEST(KnowledgeGraph, ImplicationFromTrueOrToFalseIsAnEquivalence) {
  EXPECT_EQ(KnowledgeGraph({Fact::implication(kTrue, pos("q"))}),
            KnowledgeGraph({Fact::equivalence(kTrue, pos("q"))}));
  EXPECT_EQ(KnowledgeGraph({Fact::implication(pos("q"), kFalse)}),
            KnowledgeGraph({Fact::equivalence(pos("q"), kFalse)}));
  // q implies false makes q false, so q goes to node 1 and ¬q to node 0.
  const KnowledgeGraph to_false({Fact::implication(pos("q"), kFalse)});
  expect_mapped(to_false, pos("q"), 1);
  expect_mapped(to_false, neg("q"), 0);
}

// These two implications change nothing about truth, so q gets its own nodes 2 and 3. false→q
// gives the edge (1,2), and its contrapositive ¬q→true gives (3,0).
TEST(KnowledgeGraph, ImplicationsToTrueOrFromFalseTakeTheEdgePath) {
  const KnowledgeGraph from_false({Fact::implication(kFalse, pos("q"))});
  EXPECT_EQ(from_false.graph().node_count(), 4u);
  EXPECT_EQ(from_false.graph().edges(), (std::vector<GraphEdge>{{1, 2}, {3, 0}}));
  const KnowledgeGraph to_true({Fact::implication(pos("q"), kTrue)});
  EXPECT_EQ(to_true.graph().edges(), (std::vector<GraphEdge>{{2, 0}, {1, 3}}));
}

// Three copies of p→q still give only (2,4) and the contrapositive ¬q→¬p as (5,3).
TEST(KnowledgeGraph, ImplicationAddsTheEdgeAndItsContrapositiveOnce) {
  const auto fact = Fact::implication(pos("p"), pos("q"));
  const KnowledgeGraph graph({fact, fact, fact});
  const Shape expected{{{kTrue, {kTrue}},
                        {kFalse, {kFalse}},
                        {pos("p"), {pos("p")}},
                        {neg("p"), {neg("p")}},
                        {pos("q"), {pos("q")}},
                        {neg("q"), {neg("q")}}},
                       {{2, 4}, {5, 3}}};
  EXPECT_EQ(shape_of(graph), expected);
  EXPECT_EQ(
      std::vector<NodeIndex>(graph.graph().incoming(3).begin(), graph.graph().incoming(3).end()),
      std::vector<NodeIndex>{5});
}

// Nodes: p=2, q=4, r=6, s=8. Later edges come first, so outgoing(2) is r then q, and incoming(6)
// is s then p.
TEST(KnowledgeGraph, NeighbourListsAreMostRecentFirst) {
  const KnowledgeGraph graph({Fact::implication(pos("p"), pos("q")),
                              Fact::implication(pos("p"), pos("r")),
                              Fact::implication(pos("s"), pos("r"))});
  const auto& g = graph.graph();
  EXPECT_EQ(std::vector<NodeIndex>(g.outgoing(2).begin(), g.outgoing(2).end()),
            (std::vector<NodeIndex>{6, 4}));
  EXPECT_EQ(std::vector<NodeIndex>(g.incoming(6).begin(), g.incoming(6).end()),
            (std::vector<NodeIndex>{8, 2}));
}

// Both literals already have classes, so nothing merges and the node count stays 6; instead each
// class pair gets edges in both directions.
TEST(KnowledgeGraph, EquivalenceOfKnownLiteralsLinksTheirClassesBothWays) {
  const KnowledgeGraph graph(
      {Fact::implication(pos("p"), neg("q")), Fact::equivalence(pos("p"), pos("q"))});
  EXPECT_EQ(graph.graph().node_count(), 6u);
  // p = 2, ¬p = 3, ¬q = 4, q = 5; the implication's two edges come first.
  EXPECT_EQ(graph.graph().edges(),
            (std::vector<GraphEdge>{{2, 4}, {5, 3}, {2, 5}, {4, 3}, {5, 2}, {3, 4}}));
}

// q is new while p is known, so q and ¬q join p's classes at 2 and 3. p stays the representative,
// and no nodes are added beyond true, false, p, ¬p, r and ¬r.
TEST(KnowledgeGraph, EquivalenceWithOneKnownSideJoinsTheKnownClasses) {
  const KnowledgeGraph graph(
      {Fact::implication(pos("p"), pos("r")), Fact::equivalence(pos("q"), pos("p"))});
  expect_mapped(graph, pos("q"), 2);
  expect_mapped(graph, neg("q"), 3);
  EXPECT_EQ(graph.graph().node(2).representative, pos("p"));
  EXPECT_EQ(graph.graph().node_count(), 6u);
}

// p moves into the true class, yet node 2 still lists p and keeps its edges. q stays in its own
// class at 4.
TEST(KnowledgeGraph, TruthLeavesTheOldClassAndItsEdges) {
  const KnowledgeGraph graph({Fact::implication(pos("p"), pos("q")), Fact::is_true(pos("p"))});
  expect_mapped(graph, pos("p"), 0);
  expect_mapped(graph, neg("p"), 1);
  EXPECT_TRUE(graph.graph().node(2).literals.contains(pos("p")));
  EXPECT_EQ(graph.graph().edges(), (std::vector<GraphEdge>{{2, 4}, {5, 3}}));
  expect_mapped(graph, pos("q"), 4);
  EXPECT_EQ(graph.graph().node(4).representative, pos("q"));
}

TEST(KnowledgeGraph, ContradictoryFactsAreRecordedAsGiven) {
  // The later fact wins: p ends up in the false class.
  const KnowledgeGraph later_wins({Fact::is_true(pos("p")), Fact::is_false(pos("p"))});
  expect_mapped(later_wins, pos("p"), 1);
  expect_mapped(later_wins, neg("p"), 0);
  // Stating that a constant fails puts both constants into one class.
  const KnowledgeGraph constants({Fact::is_false(kTrue), Fact::is_true(pos("p"))});
  EXPECT_EQ(constants.node_of(kTrue), constants.node_of(kFalse));
  EXPECT_EQ(constants.node_of(pos("p")), constants.node_of(kFalse));
  // Equating p with ¬p merges nothing, so there are still only the four nodes.
  const KnowledgeGraph self_negation({Fact::equivalence(pos("p"), neg("p"))});
  EXPECT_EQ(self_negation.graph().node_count(), 4u);
}

TEST(KnowledgeGraph, EveryLiteralComesWithItsNegation) {
  const KnowledgeGraph graph({Fact::implication(pos("a"), neg("b")),
                              Fact::equivalence(pos("c"), neg("a")), Fact::is_false(pos("d")),
                              Fact::equivalence(pos("b"), pos("e"))});
  // For every mapped literal, its negation is mapped too, and its node's class contains it.
  for (const auto& [literal, node] : graph.literal_nodes()) {
    EXPECT_TRUE(graph.literal_nodes().contains(literal.negation())) << literal;
    EXPECT_TRUE(graph.graph().node(node).literals.contains(literal)) << literal;
  }
}

}  // namespace
}  // namespace corvane
