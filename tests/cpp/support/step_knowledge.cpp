#include "support/step_knowledge.hpp"

#include "knowledge_graph/parse_proposition.hpp"

namespace corvane {

namespace {

Literal read_literal(std::string_view text) {
  const PropositionText read = parse_proposition(text);
  return Literal::positive(AtomicProposition::with_parameter(read.name, read.parameter));
}

}  // namespace

std::vector<KnowledgeFact> knowledge_facts(const StepKnowledge& knowledge) {
  std::vector<KnowledgeFact> facts;
  facts.reserve(knowledge.holds.size() + knowledge.does_not_hold.size() +
                knowledge.implications.size() + knowledge.equivalences.size());
  for (const std::string& text : knowledge.holds) {
    facts.push_back(KnowledgeFact::is_true(read_literal(text)));
  }
  for (const std::string& text : knowledge.does_not_hold) {
    facts.push_back(KnowledgeFact::is_false(read_literal(text)));
  }
  for (const auto& [lhs, rhs] : knowledge.implications) {
    Literal premise = read_literal(lhs);
    facts.push_back(KnowledgeFact::implication(std::move(premise), read_literal(rhs)));
  }
  for (const auto& [lhs, rhs] : knowledge.equivalences) {
    Literal left = read_literal(lhs);
    facts.push_back(KnowledgeFact::equivalence(std::move(left), read_literal(rhs)));
  }
  return facts;
}

void add_step(KnowledgeSequenceBuilder& builder, TimeStep t, const StepKnowledge& knowledge) {
  using Kind = LiteralIdFact::Kind;
  builder.begin_step(t);
  for (const std::string& text : knowledge.holds) {
    const LiteralId literal = builder.proposition(text);
    builder.add_fact({Kind::IsTrue, literal, literal});
  }
  for (const std::string& text : knowledge.does_not_hold) {
    const LiteralId literal = builder.proposition(text);
    builder.add_fact({Kind::IsFalse, literal, literal});
  }
  for (const auto& [lhs, rhs] : knowledge.implications) {
    const LiteralId premise = builder.proposition(lhs);
    builder.add_fact({Kind::Implication, premise, builder.proposition(rhs)});
  }
  for (const auto& [lhs, rhs] : knowledge.equivalences) {
    const LiteralId left = builder.proposition(lhs);
    builder.add_fact({Kind::Equivalence, left, builder.proposition(rhs)});
  }
}

}  // namespace corvane
