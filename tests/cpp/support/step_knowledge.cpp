#include "support/step_knowledge.hpp"

#include "knowledge_graph/parse_proposition.hpp"

namespace corvane {

namespace {

using Kind = LiteralIdFact::Kind;

// Calls `fact(kind, lhs, rhs)` for each fact of a step in order, the texts read by `read`
// (each left-hand side before its right-hand side); the unary kinds repeat their literal.
template <class Read, class Fact>
void for_each_fact(const StepKnowledge& knowledge, Read&& read, Fact&& fact) {
  for (const std::string& text : knowledge.holds) {
    const auto literal = read(text);
    fact(Kind::IsTrue, literal, literal);
  }
  for (const std::string& text : knowledge.does_not_hold) {
    const auto literal = read(text);
    fact(Kind::IsFalse, literal, literal);
  }
  for (const auto& [lhs, rhs] : knowledge.implications) {
    const auto premise = read(lhs);
    fact(Kind::Implication, premise, read(rhs));
  }
  for (const auto& [lhs, rhs] : knowledge.equivalences) {
    const auto left = read(lhs);
    fact(Kind::Equivalence, left, read(rhs));
  }
}

}  // namespace

std::vector<KnowledgeFact> knowledge_facts(const StepKnowledge& knowledge) {
  std::vector<KnowledgeFact> facts;
  const auto read = [](std::string_view text) {
    const PropositionText read = parse_proposition(text);
    return Literal::positive(AtomicProposition::with_parameter(read.name, read.parameter));
  };
  for_each_fact(knowledge, read, [&](Kind kind, const Literal& lhs, const Literal& rhs) {
    switch (kind) {
      case Kind::IsTrue:
        facts.push_back(KnowledgeFact::is_true(lhs));
        return;
      case Kind::IsFalse:
        facts.push_back(KnowledgeFact::is_false(lhs));
        return;
      case Kind::Implication:
        facts.push_back(KnowledgeFact::implication(lhs, rhs));
        return;
      case Kind::Equivalence:
        facts.push_back(KnowledgeFact::equivalence(lhs, rhs));
        return;
    }
  });
  return facts;
}

void add_step(KnowledgeSequenceBuilder& builder, TimeStep t, const StepKnowledge& knowledge) {
  builder.begin_step(t);
  for_each_fact(
      knowledge, [&](std::string_view text) { return builder.proposition(text); },
      [&](Kind kind, LiteralId lhs, LiteralId rhs) {
        builder.add_fact({kind, lhs, rhs});
      });
}

}  // namespace corvane
