// What is stated about one time step of a scenario in texts, and the facts it amounts to: what
// the tests state knowledge with, as the binding does from a dictionary.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "knowledge/knowledge_sequence_builder.hpp"
#include "support/literal_knowledge_graph.hpp"
#include "time/time_step.hpp"

namespace corvane {

// What is stated for one time step. Every text is read by `parse_proposition`, so all facts are
// about positive literals.
struct StepKnowledge {
  std::vector<std::string> holds;
  std::vector<std::string> does_not_hold;
  // (lhs, rhs): lhs implies rhs.
  std::vector<std::pair<std::string, std::string>> implications;
  // (lhs, rhs): lhs holds exactly when rhs holds.
  std::vector<std::pair<std::string, std::string>> equivalences;
};

// The facts of one step, in this order: `IsTrue` per held text, `IsFalse` per text that does not
// hold, then the implications, then the equivalences, each list in its own order.
std::vector<KnowledgeFact> knowledge_facts(const StepKnowledge& knowledge);

// States step `t` with the facts of `knowledge` in `builder`, in the order of `knowledge_facts`,
// each text read by the builder.
void add_step(KnowledgeSequenceBuilder& builder, TimeStep t, const StepKnowledge& knowledge);

}  // namespace corvane
