/*
 * Builds the augmentation view of a knowledge sequence, sharing its propositions, change points
 * and each step graph's prepared form.
 */
#include "knowledge/prepared_knowledge.hpp"

#include <memory>

namespace corvane {

PreparedKnowledge::PreparedKnowledge(const KnowledgeSequence& knowledge)
    : propositions_(knowledge.shared_propositions()),
      change_points_(knowledge.shared_change_points()) {
  graphs_.reserve(knowledge.graphs().size());
  for (const std::shared_ptr<const StepGraph>& graph : knowledge.graphs()) {
    // The aliasing shared_ptr keeps the whole StepGraph alive while pointing only at its prepared
    // member.
    graphs_.emplace_back(graph, &graph->prepared);
  }
}

}  // namespace corvane
