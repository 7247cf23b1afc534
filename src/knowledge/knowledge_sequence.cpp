/*
 * Builds a knowledge sequence from a proposition table, the distinct graphs and the change points.
 * The constructor given raw interned graphs prepares each into a shared `StepGraph` and delegates
 * to the one given prepared graphs, which wraps the change points for sharing and checks their
 * graph indices.
 */
#include "knowledge/knowledge_sequence.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "support/internal_error.hpp"
#include "support/interruption.hpp"

namespace corvane {

namespace {

// Preparation keeps the input order, so every change-point index still names the same graph; the
// interrupt is polled once per graph.
std::vector<std::shared_ptr<const StepGraph>> prepared(std::vector<InternedKnowledgeGraph> graphs) {
  std::vector<std::shared_ptr<const StepGraph>> result;
  result.reserve(graphs.size());
  for (InternedKnowledgeGraph& graph : graphs) {
    poll_interrupt();
    result.push_back(std::make_shared<const StepGraph>(std::move(graph)));
  }
  return result;
}

}  // namespace

KnowledgeSequence::KnowledgeSequence(std::shared_ptr<const PropositionTable> propositions,
                                     std::vector<InternedKnowledgeGraph> graphs,
                                     PlainSequence<GraphIndex> change_points)
    : KnowledgeSequence(std::move(propositions), prepared(std::move(graphs)),
                        std::move(change_points)) {}

KnowledgeSequence::KnowledgeSequence(std::shared_ptr<const PropositionTable> propositions,
                                     std::vector<std::shared_ptr<const StepGraph>> graphs,
                                     PlainSequence<GraphIndex> change_points)
    : propositions_(std::move(propositions)),
      graphs_(std::move(graphs)),
      change_points_(std::make_shared<const PlainSequence<GraphIndex>>(std::move(change_points))) {
  // Checked once here so that `value_at` can index `graphs_` directly for any step.
  for (const auto& [step, index] : change_points_->entries()) {
    check(index < graphs_.size(), "graph index out of range");
  }
}

}  // namespace corvane
