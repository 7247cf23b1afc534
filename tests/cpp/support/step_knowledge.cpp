#include "support/step_knowledge.hpp"

#include "knowledge_graph/parse_proposition.hpp"

namespace corvane {

std::vector<KnowledgeFact> knowledge_facts(const StepKnowledge& knowledge) {
  std::vector<KnowledgeFact> facts;
  facts.reserve(knowledge.holds.size() + knowledge.does_not_hold.size() +
                knowledge.implications.size() + knowledge.equivalences.size());
  for (const std::string& text : knowledge.holds) {
    facts.push_back(KnowledgeFact::is_true(parse_proposition(text)));
  }
  for (const std::string& text : knowledge.does_not_hold) {
    facts.push_back(KnowledgeFact::is_false(parse_proposition(text)));
  }
  for (const auto& [lhs, rhs] : knowledge.implications) {
    Literal premise = parse_proposition(lhs);
    facts.push_back(KnowledgeFact::implication(std::move(premise), parse_proposition(rhs)));
  }
  for (const auto& [lhs, rhs] : knowledge.equivalences) {
    Literal left = parse_proposition(lhs);
    facts.push_back(KnowledgeFact::equivalence(std::move(left), parse_proposition(rhs)));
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
