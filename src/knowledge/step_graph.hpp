// The knowledge of one distinct statement of a knowledge sequence: the graph of its facts and
// that graph prepared for augmentation, built together and shared, immutable, by every step
// and every sequence that states the same facts over the same numbering of propositions.
#pragma once

#include <span>
#include <utility>

#include "knowledge_graph/knowledge_fact.hpp"
#include "knowledge_graph/knowledge_graph.hpp"
#include "knowledge_graph/prepared_graph.hpp"

namespace corvane {

struct StepGraph {
  explicit StepGraph(std::span<const LiteralIdFact> facts)
      : StepGraph(InternedKnowledgeGraph(facts)) {}
  explicit StepGraph(InternedKnowledgeGraph built) : graph(std::move(built)), prepared(graph) {}

  InternedKnowledgeGraph graph;
  PreparedGraph prepared;
};

}  // namespace corvane
