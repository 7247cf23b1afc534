// What is known about the literals at one time step: an implication graph whose nodes are classes
// of equivalent literals.
//
// An edge u -> v means every literal of class u implies every literal of class v; every edge is
// added together with its contrapositive. Node 0 is the class of `True`, node 1 the class of
// `False`, and literals always enter in complementary pairs: if a literal has a node, so does its
// negation. Facts are not checked for consistency; contradictions are recorded as given.
//
// The graph is written for any literal type `L` that `GraphLiterals<L>` describes. Knowledge
// sequences store `InternedKnowledgeGraph`, over `LiteralId`s (knowledge_graph/literal_id.hpp)
// with flat containers; the definitions are in this header so that other literal types can use
// the same construction.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "knowledge_graph/complexity_functions.hpp"
#include "knowledge_graph/directed_graph.hpp"
#include "knowledge_graph/equivalence_class.hpp"
#include "knowledge_graph/knowledge_fact.hpp"
#include "knowledge_graph/literal_id.hpp"
#include "knowledge_graph/literal_id_map.hpp"
#include "support/internal_error.hpp"
#include "support/interruption.hpp"

namespace corvane {

// The types a knowledge graph over literals of type `L` is made of: `Fact`, `Class` and
// `LiteralNodes` (a map from `L` to `NodeIndex`).
template <class L>
struct GraphLiterals;

template <>
struct GraphLiterals<LiteralId> {
  using Fact = LiteralIdFact;
  using Class = EquivalenceClass<DefaultComplexityFunction, LiteralId, LiteralIdBag>;
  using LiteralNodes = LiteralIdMap;
};

template <class L>
class BasicKnowledgeGraph {
 public:
  using Complexity = DefaultComplexityFunction;
  using Fact = typename GraphLiterals<L>::Fact;
  using Class = typename GraphLiterals<L>::Class;
  using Graph = DirectedGraph<Class>;
  using LiteralNodes = typename GraphLiterals<L>::LiteralNodes;

  // The graph of no facts: node 0 {True} and node 1 {False}, no edges.
  BasicKnowledgeGraph();
  // Applies the facts strictly in order; the result depends on it.
  explicit BasicKnowledgeGraph(std::vector<Fact> facts);
  explicit BasicKnowledgeGraph(std::span<const Fact> facts);

  const Graph& graph() const noexcept { return graph_; }
  // The node whose class the literal is mapped to. A literal can be a member of several classes
  // (stating that it holds moves it to the class of `True` and leaves the old membership), but it
  // is mapped to exactly one.
  const LiteralNodes& literal_nodes() const noexcept { return literal_nodes_; }
  std::optional<NodeIndex> node_of(const L& literal) const;

  friend bool operator==(const BasicKnowledgeGraph&, const BasicKnowledgeGraph&) = default;

  // Takes the parts of a graph as they are, for graphs derived from built ones (a merged or
  // closed graph, or the same graph over other literals); `literal_nodes` must map every member
  // of every class.
  BasicKnowledgeGraph(Graph graph, LiteralNodes literal_nodes)
      : graph_(std::move(graph)), literal_nodes_(std::move(literal_nodes)) {}

 private:
  // Records one fact.
  void add_fact(const Fact& fact);
  // The nodes of `literal` and of its negation, creating both if neither exists.
  std::pair<NodeIndex, NodeIndex> add_literal_if_not_exists(const L& literal);
  // Records that `literal` holds: it joins the class of `True`, its negation that of `False`.
  void add_true_literal(const L& literal);
  // Records that `a` and `b` are equivalent. If both already have nodes, their classes are linked
  // by edges both ways and merged only where the graph is read.
  void add_equivalence(const L& a, const L& b);
  // The node `literal` is mapped to; a missing entry is an internal error.
  NodeIndex lookup(const L& literal) const;
  // Makes `literal` a member of class `node` and maps it there.
  void move_into(NodeIndex node, const L& literal);

  Graph graph_;
  LiteralNodes literal_nodes_;
};

using InternedKnowledgeGraph = BasicKnowledgeGraph<LiteralId>;

template <class L>
BasicKnowledgeGraph<L>::BasicKnowledgeGraph() {
  add_literal_if_not_exists(L::true_());
}

template <class L>
BasicKnowledgeGraph<L>::BasicKnowledgeGraph(std::vector<Fact> facts)
    : BasicKnowledgeGraph(std::span<const Fact>(facts)) {}

template <class L>
BasicKnowledgeGraph<L>::BasicKnowledgeGraph(std::span<const Fact> facts) : BasicKnowledgeGraph() {
  // A fact maps one or two literals and their negations; most lists state one literal per fact.
  literal_nodes_.reserve(literal_nodes_.size() + 2 * facts.size());
  for (std::size_t i = 0; i < facts.size(); ++i) {
    poll_interrupt_every(i);
    add_fact(facts[i]);
  }
}

template <class L>
std::optional<NodeIndex> BasicKnowledgeGraph<L>::node_of(const L& literal) const {
  const auto it = literal_nodes_.find(literal);
  if (it == literal_nodes_.end()) return std::nullopt;
  return it->second;
}

template <class L>
NodeIndex BasicKnowledgeGraph<L>::lookup(const L& literal) const {
  const auto it = literal_nodes_.find(literal);
  check(it != literal_nodes_.end(), "no entry found for key");
  return it->second;
}

template <class L>
void BasicKnowledgeGraph<L>::move_into(NodeIndex node, const L& literal) {
  graph_.node(node).insert(literal);
  literal_nodes_.insert_or_assign(literal, node);
}

template <class L>
std::pair<NodeIndex, NodeIndex> BasicKnowledgeGraph<L>::add_literal_if_not_exists(
    const L& literal) {
  constexpr const char* kMissingNegation =
      "internal error: entered unreachable code: The negation of a node must always exist if the "
      "node exists";
  L negation = literal.negation();
  if (!literal_nodes_.empty()) {
    const auto positive = literal_nodes_.find(literal);
    const auto negative = literal_nodes_.find(negation);
    if (positive != literal_nodes_.end()) {
      check(negative != literal_nodes_.end(), kMissingNegation);
      return {positive->second, negative->second};
    }
    check(negative == literal_nodes_.end(), kMissingNegation);
  }
  const NodeIndex node = graph_.add_node(Class::from(literal));
  literal_nodes_.insert_or_assign(literal, node);
  const NodeIndex negated_node = graph_.add_node(Class::from(negation));
  literal_nodes_.insert_or_assign(std::move(negation), negated_node);
  return {node, negated_node};
}

template <class L>
void BasicKnowledgeGraph<L>::add_true_literal(const L& literal) {
  move_into(lookup(L::false_()), literal.negation());
  move_into(lookup(L::true_()), literal);
}

template <class L>
void BasicKnowledgeGraph<L>::add_equivalence(const L& a, const L& b) {
  const bool a_known = literal_nodes_.contains(a);
  const bool b_known = literal_nodes_.contains(b);
  if (a_known && b_known) {
    // Both classes exist: link them both ways; merging the resulting cycle is left to whoever
    // reads the graph (knowledge_graph/prepared_graph.hpp).
    const auto [ia, na] = add_literal_if_not_exists(a);
    const auto [ib, nb] = add_literal_if_not_exists(b);
    graph_.update_edge(ia, ib);
    graph_.update_edge(nb, na);
    graph_.update_edge(ib, ia);
    graph_.update_edge(na, nb);
  } else if (a_known) {
    move_into(lookup(a), b);
    move_into(lookup(a.negation()), b.negation());
  } else if (b_known) {
    add_equivalence(b, a);
  } else {
    const auto [ia, na] = add_literal_if_not_exists(a);
    move_into(ia, b);
    move_into(na, b.negation());
  }
}

template <class L>
void BasicKnowledgeGraph<L>::add_fact(const Fact& fact) {
  switch (fact.kind()) {
    case Fact::Kind::IsTrue:
      add_true_literal(fact.lhs());
      return;
    case Fact::Kind::IsFalse:
      add_true_literal(fact.lhs().negation());
      return;
    case Fact::Kind::Implication: {
      // A true premise makes the conclusion true; a false conclusion makes the premise false.
      if (fact.lhs().is_true() || fact.rhs().is_false()) {
        add_equivalence(fact.lhs(), fact.rhs());
        return;
      }
      const auto [il, nl] = add_literal_if_not_exists(fact.lhs());
      const auto [ir, nr] = add_literal_if_not_exists(fact.rhs());
      graph_.update_edge(il, ir);
      graph_.update_edge(nr, nl);
      return;
    }
    case Fact::Kind::Equivalence:
      add_equivalence(fact.lhs(), fact.rhs());
      return;
  }
}

extern template class BasicKnowledgeGraph<LiteralId>;

}  // namespace corvane
