// The step graphs (knowledge/step_graph.hpp) of knowledge sequences built recently, kept by their
// facts: a sequence built again from statements seen before, as the chunks of one scenario that
// an online monitor reads are, takes their graphs instead of building and preparing them again.
// A step graph is a function of its facts' literal ids alone, whatever propositions the ids
// stand for. Bounded, and safe to use from any number of threads at once, since sequences may be
// built on several threads at once.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "knowledge/step_graph.hpp"
#include "knowledge_graph/knowledge_fact.hpp"

namespace corvane {

class StepGraphCache {
 public:
  // Statements of more facts are not kept: they rarely come again, and comparing them costs
  // about as much as building their graphs.
  static constexpr std::size_t kMaxFacts = 64;

  // When a statement would make more than `max_statements` statements or `max_facts` facts
  // kept, all kept so far are dropped.
  explicit StepGraphCache(std::size_t max_statements = 4096, std::size_t max_facts = 65536)
      : max_statements_(max_statements), max_facts_(max_facts) {}

  // The cache the knowledge sequence builder uses by default.
  static StepGraphCache& shared();

  // The step graph of `facts`: the one kept for the same facts, else built (outside the lock)
  // and kept.
  std::shared_ptr<const StepGraph> graph(std::span<const LiteralIdFact> facts);

 private:
  struct Statement {
    std::vector<LiteralIdFact> facts;
    std::shared_ptr<const StepGraph> graph;
  };

  std::shared_ptr<const StepGraph> find(std::size_t hash,
                                        std::span<const LiteralIdFact> facts) const;

  const std::size_t max_statements_;
  const std::size_t max_facts_;
  std::mutex lock_;
  std::unordered_multimap<std::size_t, Statement> statements_;
  std::size_t kept_facts_ = 0;
};

}  // namespace corvane
