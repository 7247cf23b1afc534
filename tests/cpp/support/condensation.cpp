/*
 * Builds the condensation of a knowledge graph. Each strongly connected component of its graph
 * becomes one node carrying the union of its members' classes. Members are first grouped per
 * component, then merged and added in component order while a copy of literal_nodes is redirected
 * to component numbers. Edges are mapped last, and those inside a component are dropped.
 */
#include "support/condensation.hpp"

#include <utility>
#include <vector>

#include "knowledge_graph/strongly_connected_components.hpp"

namespace corvane {

KnowledgeGraph condense_graph(const KnowledgeGraph& graph) {
  const StronglyConnectedComponents components = strongly_connected_components(graph.graph());
  const std::size_t node_count = graph.graph().node_count();

  // Member nodes per component, in ascending node index.
  std::vector<std::vector<NodeIndex>> members(components.count);
  // Scanning nodes in ascending order keeps each members list sorted, which decides who wins
  // representative ties.
  for (NodeIndex node = 0; node < node_count; ++node) {
    members[components.component_of[node]].push_back(node);
  }

  KnowledgeGraph::LiteralNodes literal_nodes = graph.literal_nodes();
  KnowledgeGraph::Graph result;
  for (NodeIndex component = 0; component < components.count; ++component) {
    const std::vector<NodeIndex>& nodes = members[component];
    check(!nodes.empty(), "SCC should not be empty");
    KnowledgeGraph::Class merged = graph.graph().node(nodes.front());
    for (std::size_t i = 1; i < nodes.size(); ++i) {
      KnowledgeGraph::Class next = graph.graph().node(nodes[i]);
      merged.literals.merge(next.literals);
      // Strictly less only: on equal complexity the earlier, lower-index member keeps its
      // representative.
      if (next.representative_complexity < merged.representative_complexity) {
        merged.representative = next.representative;
        merged.representative_complexity = next.representative_complexity;
      }
    }
    // Every merged literal must already be a key. Its mapping is overwritten component by
    // component, so a literal found in classes of several components ends at the later one.
    for (const Literal& literal : merged.literals) {
      const auto it = literal_nodes.find(literal);
      check(it != literal_nodes.end(), "no entry found for key");
      it->second = component;
    }
    result.add_node(std::move(merged));
  }

  for (const GraphEdge& edge : graph.graph().edges()) {
    const NodeIndex from = components.component_of[edge.source];
    const NodeIndex to = components.component_of[edge.target];
    // An edge inside one component would be a self-loop and is skipped; repeated edges between the
    // same two components are all passed to update_edge.
    if (from != to) result.update_edge(from, to);
  }
  return KnowledgeGraph(std::move(result), std::move(literal_nodes));
}

}  // namespace corvane
