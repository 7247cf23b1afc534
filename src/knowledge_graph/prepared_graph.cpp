#include "knowledge_graph/prepared_graph.hpp"

#include <algorithm>
#include <functional>
#include <mutex>
#include <queue>
#include <unordered_map>
#include <utility>

#include "knowledge_graph/strongly_connected_components.hpp"
#include "support/internal_error.hpp"
#include "support/interruption.hpp"

namespace corvane {

struct PreparedGraph::Answers {
  std::mutex lock;
  std::unordered_map<NodeIndex, std::shared_ptr<const std::vector<NodeIndex>>> by_node;
  // The nodes in all kept answers, and how many may be kept.
  std::size_t kept = 0;
  std::size_t limit = 0;
};

namespace {

constexpr NodeIndex kNoNode = ~NodeIndex{0};

// The representative of each component: that of its first member class in node order, unless a
// later member class has a strictly less complex one.
std::vector<LiteralId> merged_representatives(const InternedKnowledgeGraph& graph,
                                              const StronglyConnectedComponents& components) {
  using Complexity = InternedKnowledgeGraph::Complexity;
  std::vector<LiteralId> representatives(components.count, LiteralId::true_());
  std::vector<bool> seen(components.count, false);
  const auto& classes = graph.graph().nodes();
  for (NodeIndex node = 0; node < classes.size(); ++node) {
    poll_interrupt_every(node);
    const NodeIndex component = components.component_of[node];
    const LiteralId candidate = classes[node].representative;
    if (!seen[component] ||
        Complexity::complexity(candidate) < Complexity::complexity(representatives[component])) {
      seen[component] = true;
      representatives[component] = candidate;
    }
  }
  return representatives;
}

// Each literal mapped to the last component that holds a class it is a member of.
LiteralIdMap merged_literal_nodes(const InternedKnowledgeGraph& graph,
                                  const StronglyConnectedComponents& components) {
  LiteralIdMap literal_nodes = graph.literal_nodes();
  // Every key is a member of the class it is mapped to, so every key gets a component here.
  for (auto& [literal, node] : literal_nodes) node = 0;
  const auto& classes = graph.graph().nodes();
  for (NodeIndex node = 0; node < classes.size(); ++node) {
    poll_interrupt_every(node);
    const NodeIndex component = components.component_of[node];
    for (const LiteralId member : classes[node].literals) {
      const auto it = literal_nodes.find(member);
      check(it != literal_nodes.end(), "no entry found for key");
      it->second = std::max(it->second, component);
    }
  }
  return literal_nodes;
}

// The edges between components, by target: the sources of the edges into component i are
// sources[first[i] .. first[i + 1]), each once.
struct SourcesByTarget {
  std::vector<std::uint32_t> first;
  std::vector<NodeIndex> sources;
};

SourcesByTarget sources_by_target(const InternedKnowledgeGraph& graph,
                                  const StronglyConnectedComponents& components) {
  // A counting sort of the edges by target, then each target's sources made distinct.
  const NodeIndex count = components.count;
  SourcesByTarget result{std::vector<std::uint32_t>(std::size_t{count} + 1, 0), {}};
  std::vector<std::uint32_t>& first = result.first;
  const auto between = [&](const GraphEdge& edge) {
    return std::pair(components.component_of[edge.source], components.component_of[edge.target]);
  };
  std::uint64_t visited = 0;
  for (const GraphEdge& edge : graph.graph().edges()) {
    poll_interrupt_every(visited++);
    const auto [from, to] = between(edge);
    if (from == to) continue;
    check(from > to, "components are not in reverse topological order");
    ++first[to + 1];
  }
  for (NodeIndex i = 0; i < count; ++i) first[i + 1] += first[i];
  std::vector<NodeIndex>& sources = result.sources;
  sources.resize(first[count]);
  std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
  for (const GraphEdge& edge : graph.graph().edges()) {
    poll_interrupt_every(visited++);
    const auto [from, to] = between(edge);
    if (from != to) sources[next[to]++] = from;
  }
  std::vector<NodeIndex> last_target(count, kNoNode);
  std::uint32_t kept = 0;
  for (NodeIndex to = 0; to < count; ++to) {
    poll_interrupt_every(to);
    const std::uint32_t begin = first[to];
    const std::uint32_t end = first[to + 1];
    first[to] = kept;
    for (std::uint32_t i = begin; i < end; ++i) {
      const NodeIndex from = sources[i];
      if (last_target[from] == to) continue;
      last_target[from] = to;
      sources[kept++] = from;
    }
  }
  first[count] = kept;
  sources.resize(kept);
  sources.shrink_to_fit();
  return result;
}

}  // namespace

PreparedGraph::PreparedGraph(const InternedKnowledgeGraph& graph)
    : answers_(std::make_unique<Answers>()) {
  answers_->limit = 2 * (graph.graph().node_count() + graph.graph().edge_count()) + 65536;
  const StronglyConnectedComponents components = strongly_connected_components(graph.graph());
  representatives_ = merged_representatives(graph, components);
  literal_nodes_ = merged_literal_nodes(graph, components);
  SourcesByTarget sources = sources_by_target(graph, components);
  first_source_ = std::move(sources.first);
  sources_ = std::move(sources.sources);
}

PreparedGraph::PreparedGraph(PreparedGraph&&) noexcept = default;
PreparedGraph& PreparedGraph::operator=(PreparedGraph&&) noexcept = default;
PreparedGraph::~PreparedGraph() = default;

std::optional<NodeIndex> PreparedGraph::node_of(LiteralId literal) const {
  const auto it = literal_nodes_.find(literal);
  if (it == literal_nodes_.end()) return std::nullopt;
  return it->second;
}

LiteralId PreparedGraph::representative(NodeIndex node) const {
  check(node < representatives_.size(), "node index out of range");
  return representatives_[node];
}

Kleene PreparedGraph::value_of(NodeIndex node) const {
  const LiteralId literal = representative(node);
  if (literal.is_true()) return Kleene::True;
  if (literal.is_false()) return Kleene::False;
  return Kleene::Unknown;
}

std::span<const NodeIndex> PreparedGraph::sources_of(NodeIndex node) const {
  return std::span<const NodeIndex>(sources_).subspan(
      first_source_[node], first_source_[node + 1] - first_source_[node]);
}

std::vector<NodeIndex> PreparedGraph::search_implying(NodeIndex node) const {
  // Every edge leads to a lower-numbered class, so taking the least waiting class first meets
  // the classes in increasing order: a class is only ever waiting because of lower ones, all
  // taken before it, so all its copies are waiting when it is first taken, and they come out one
  // after the other. That needs no mark per class, only the queue.
  std::vector<NodeIndex> implying;
  std::priority_queue<NodeIndex, std::vector<NodeIndex>, std::greater<>> waiting;
  waiting.push(node);
  while (!waiting.empty()) {
    const NodeIndex next = waiting.top();
    waiting.pop();
    if (!implying.empty() && implying.back() == next) continue;
    poll_interrupt_every(implying.size());
    implying.push_back(next);
    for (const NodeIndex source : sources_of(next)) waiting.push(source);
  }
  implying.shrink_to_fit();
  return implying;
}

std::shared_ptr<const std::vector<NodeIndex>> PreparedGraph::implying(NodeIndex node) const {
  check(node < representatives_.size(), "node index out of range");
  {
    const std::lock_guard<std::mutex> guard(answers_->lock);
    const auto known = answers_->by_node.find(node);
    if (known != answers_->by_node.end()) return known->second;
  }
  // Searched without the lock, so that threads asking about other classes are not held up; of
  // two threads that search for one class at once, the first to finish keeps its answer.
  auto answer = std::make_shared<const std::vector<NodeIndex>>(search_implying(node));
  const std::lock_guard<std::mutex> guard(answers_->lock);
  if (answers_->kept + answer->size() > answers_->limit) return answer;
  const auto [entry, added] = answers_->by_node.try_emplace(node, std::move(answer));
  if (added) answers_->kept += entry->second->size();
  return entry->second;
}

}  // namespace corvane
