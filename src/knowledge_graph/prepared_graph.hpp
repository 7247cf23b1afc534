// One step's knowledge in the form that the Kleene trace and augmentation read.
//
// Every cycle of implications is merged into one class (strongly connected components), each
// literal is mapped to its merged class, and the edges between classes are kept by target. Which
// classes imply a class (itself included) is answered on demand by a backward search and kept:
// preparation costs time and memory linear in the graph, and each answer its own size. No
// structure holds a row or a bit per pair of classes, so a chain of a million implications needs
// a few tens of megabytes, not the terabytes that its million-squared implied pairs would.
//
// Immutable once built, apart from the kept answers, which any number of threads may ask for at
// once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "knowledge_graph/directed_graph.hpp"
#include "knowledge_graph/knowledge_graph.hpp"
#include "knowledge_graph/literal_id.hpp"
#include "knowledge_graph/literal_id_map.hpp"
#include "truth_values/kleene.hpp"

namespace corvane {

class PreparedGraph {
 public:
  // Merges the cycles of `graph`: one class per strongly connected component, numbered in the
  // order of `strongly_connected_components`. A merged class is represented by the
  // representative of its first member class (in node order) unless a later one is strictly
  // less complex; a literal that is a member of classes in several components is mapped to the
  // last of them.
  explicit PreparedGraph(const InternedKnowledgeGraph& graph);
  PreparedGraph(PreparedGraph&&) noexcept;
  PreparedGraph& operator=(PreparedGraph&&) noexcept;
  ~PreparedGraph();

  std::size_t node_count() const noexcept { return representatives_.size(); }
  // The node of the class `literal` is mapped to, if the graph mentions it.
  std::optional<NodeIndex> node_of(LiteralId literal) const;
  LiteralId representative(NodeIndex node) const;
  // Each literal the graph mentions and the node of its class.
  const LiteralIdMap& literal_nodes() const noexcept { return literal_nodes_; }

  // What the class of `node` says about its members: `True` or `False` when represented by that
  // constant, otherwise `Unknown`.
  Kleene value_of(NodeIndex node) const;

  // The nodes whose class implies the class of `node`, `node` itself included, in increasing
  // order. A request searches backwards from the node, in time linear in the answer and the
  // edges into it, and the answer is kept for later requests while the answers kept so far hold
  // about as many nodes as the graph has nodes and edges: a caller that asks about every class
  // of a long chain does not make the graph keep the square of its length.
  std::shared_ptr<const std::vector<NodeIndex>> implying(NodeIndex node) const;
  // Calls `visit(source)` for every node of `implying(node)`, in increasing order.
  template <class Visit>
  void for_each_implying(NodeIndex node, Visit&& visit) const {
    const auto answer = implying(node);
    for (const NodeIndex source : *answer) visit(source);
  }

 private:
  // The classes with an edge into `node`; all have higher numbers than `node`.
  std::span<const NodeIndex> sources_of(NodeIndex node) const;
  std::vector<NodeIndex> search_implying(NodeIndex node) const;

  LiteralIdMap literal_nodes_;
  std::vector<LiteralId> representatives_;
  // The sources of the edges into class i, each once: sources_[first_source_[i] ..
  // first_source_[i + 1]).
  std::vector<std::uint32_t> first_source_;
  std::vector<NodeIndex> sources_;
  // The answers of `implying` asked so far, behind a lock.
  struct Answers;
  std::unique_ptr<Answers> answers_;
};

}  // namespace corvane
