// Knowledge graphs over `Literal`s with their texts, built by the same construction as the
// interned graphs of the core (knowledge_graph/knowledge_graph.hpp). The tests state facts and
// inspect classes in readable literals, and the reference pipeline
// (support/reference_knowledge.hpp) works on them.
#pragma once

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "formula/literal.hpp"
#include "knowledge_graph/equivalence_class.hpp"
#include "knowledge_graph/knowledge_fact.hpp"
#include "knowledge_graph/knowledge_graph.hpp"

namespace corvane {

// One fact about literals, with the kinds and accessors of `LiteralIdFact`.
class KnowledgeFact {
 public:
  using Kind = LiteralIdFact::Kind;

  static KnowledgeFact is_true(Literal literal) {
    Literal copy = literal;
    return KnowledgeFact(Kind::IsTrue, std::move(literal), std::move(copy));
  }
  static KnowledgeFact is_false(Literal literal) {
    Literal copy = literal;
    return KnowledgeFact(Kind::IsFalse, std::move(literal), std::move(copy));
  }
  static KnowledgeFact implication(Literal lhs, Literal rhs) {
    return KnowledgeFact(Kind::Implication, std::move(lhs), std::move(rhs));
  }
  static KnowledgeFact equivalence(Literal lhs, Literal rhs) {
    return KnowledgeFact(Kind::Equivalence, std::move(lhs), std::move(rhs));
  }

  Kind kind() const noexcept { return kind_; }
  // The literal of `IsTrue` / `IsFalse`, the left-hand side of the two binary kinds.
  const Literal& lhs() const noexcept { return lhs_; }
  // The right-hand side of `Implication` / `Equivalence`; the literal itself for the unary kinds.
  const Literal& rhs() const noexcept { return rhs_; }

  friend bool operator==(const KnowledgeFact&, const KnowledgeFact&) = default;

 private:
  KnowledgeFact(Kind kind, Literal lhs, Literal rhs)
      : kind_(kind), lhs_(std::move(lhs)), rhs_(std::move(rhs)) {}

  Kind kind_;
  Literal lhs_;
  // The unary kinds hold their literal twice rather than an empty optional: equality stays the
  // same (same kind and literal), and GCC 12 warns falsely about moving an optional literal
  // (-Wmaybe-uninitialized) in sanitizer builds.
  Literal rhs_;
};

template <>
struct GraphLiterals<Literal> {
  using Fact = KnowledgeFact;
  using Class = EquivalenceClass<DefaultComplexityFunction, Literal, std::unordered_set<Literal>>;
  using LiteralNodes = std::unordered_map<Literal, NodeIndex>;
};

using KnowledgeGraph = BasicKnowledgeGraph<Literal>;

extern template class BasicKnowledgeGraph<Literal>;

}  // namespace corvane
