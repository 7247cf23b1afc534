// Random lists of facts, for comparing constructions that must agree. Literals are drawn from a
// given number of propositions, in both polarities, and now and then a constant; facts of every
// kind appear, contradictions and cycles included. `shaped_facts` lays a chain, a tree or a cycle
// of implications over the propositions first, then adds such facts.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "knowledge_graph/proposition_table.hpp"
#include "support/literal_knowledge_graph.hpp"

namespace corvane::test {

class RandomFacts {
 public:
  explicit RandomFacts(unsigned seed) : rng_(seed) {}

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  static Literal proposition(int index) {
    return Literal::positive(AtomicProposition::new_("p" + std::to_string(index)));
  }

  Literal literal(int propositions) {
    if (pick(0, 19) == 0) return pick(0, 1) == 0 ? Literal::true_() : Literal::false_();
    const Literal p = proposition(pick(0, propositions - 1));
    return pick(0, 1) == 0 ? p : p.negation();
  }

  std::vector<KnowledgeFact> facts(int count, int propositions) {
    std::vector<KnowledgeFact> result;
    for (int i = 0; i < count; ++i) {
      const Literal a = literal(propositions);
      const Literal b = literal(propositions);
      switch (pick(0, 3)) {
        case 0:
          result.push_back(KnowledgeFact::is_true(a));
          break;
        case 1:
          result.push_back(KnowledgeFact::is_false(a));
          break;
        case 2:
          result.push_back(KnowledgeFact::implication(a, b));
          break;
        default:
          result.push_back(KnowledgeFact::equivalence(a, b));
          break;
      }
    }
    return result;
  }

  // A chain p0 -> p1 -> ..., a tree (each proposition implied by an earlier one, or implying
  // it), or a chain closed into a cycle, over `propositions` propositions, followed by up to
  // `extra` random facts.
  std::vector<KnowledgeFact> shaped_facts(int propositions, int extra) {
    std::vector<KnowledgeFact> result;
    const int shape = pick(0, 2);
    for (int i = 1; i < propositions; ++i) {
      const int parent = shape == 1 ? pick(0, i - 1) : i - 1;
      if (shape == 1 && pick(0, 1) == 0) {
        result.push_back(KnowledgeFact::implication(proposition(i), proposition(parent)));
      } else {
        result.push_back(KnowledgeFact::implication(proposition(parent), proposition(i)));
      }
    }
    if (shape == 2 && propositions > 1) {
      result.push_back(
          KnowledgeFact::implication(proposition(propositions - 1), proposition(pick(0, 1))));
    }
    for (const KnowledgeFact& fact : facts(pick(0, extra), propositions)) result.push_back(fact);
    return result;
  }

 private:
  std::mt19937 rng_;
};

// `facts` over the ids of `table`, which gets every proposition they mention.
inline std::vector<LiteralIdFact> interned(const std::vector<KnowledgeFact>& facts,
                                           PropositionTable& table) {
  const auto id = [&table](const Literal& literal) {
    if (!literal.is_constant()) table.add(literal.proposition());
    return *table.id_of(literal);
  };
  std::vector<LiteralIdFact> result;
  for (const KnowledgeFact& fact : facts) {
    result.emplace_back(fact.kind(), id(fact.lhs()), id(fact.rhs()));
  }
  return result;
}

}  // namespace corvane::test
