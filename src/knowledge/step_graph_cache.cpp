/*
 * Hands out step graphs by their facts, reusing a kept graph for facts seen before. Lookups hash
 * the facts to pick candidates, then compare the facts exactly. Graphs are built outside the
 * mutex, and the table is emptied whole when it grows past its bounds.
 */
#include "knowledge/step_graph_cache.hpp"

#include <algorithm>
#include <utility>

#include "knowledge/knowledge_sequence_builder.hpp"

namespace corvane {

namespace {

// Equal fact lists give equal hashes, and find settles any collision by comparing the facts.
std::size_t statement_hash(std::span<const LiteralIdFact> facts) noexcept {
  std::size_t hash = KnowledgeSequenceBuilder::kNoFactsHash;
  for (const LiteralIdFact& fact : facts) hash = KnowledgeSequenceBuilder::hash_with(hash, fact);
  return hash;
}

}  // namespace

StepGraphCache& StepGraphCache::shared() {
  static StepGraphCache cache;
  return cache;
}

std::shared_ptr<const StepGraph> StepGraphCache::find(std::size_t hash,
                                                      std::span<const LiteralIdFact> facts) const {
  const auto [first, last] = statements_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    if (std::ranges::equal(it->second.facts, facts)) return it->second.graph;
  }
  return nullptr;
}

std::shared_ptr<const StepGraph> StepGraphCache::graph(std::span<const LiteralIdFact> facts) {
  // Too many facts to keep: the graph is built fresh each time and never stored.
  if (facts.size() > kMaxFacts) return std::make_shared<const StepGraph>(facts);
  const std::size_t hash = statement_hash(facts);
  {
    // The lock is released before building, so slow builds do not block other threads.
    const std::lock_guard held(lock_);
    if (auto kept = find(hash, facts)) return kept;
  }
  auto built = std::make_shared<const StepGraph>(facts);
  const std::lock_guard held(lock_);
  // Another thread may have kept the same statement meanwhile: all then share its graph.
  if (auto kept = find(hash, facts)) return kept;
  // When a bound is reached every entry is dropped, not just the oldest. Graphs already handed out
  // stay alive through their shared pointers. With the defaults, a new statement arriving when
  // 4096 are kept empties the table, which then holds only that statement.
  if (statements_.size() >= max_statements_ || kept_facts_ + facts.size() > max_facts_) {
    statements_.clear();
    kept_facts_ = 0;
  }
  statements_.emplace(hash, Statement{std::vector(facts.begin(), facts.end()), built});
  kept_facts_ += facts.size();
  return built;
}

}  // namespace corvane
