// Builds a knowledge sequence from the facts stated per time step.
//
// Facts are kept as interned literals, and each distinct list of facts once, so stating a step
// costs one lookup of its list (none when it repeats the step stated last), plus one graph per
// distinct list of facts: a trace of a million steps that cycles through a few states builds a
// few graphs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "knowledge/knowledge_sequence.hpp"
#include "knowledge/step_graph_cache.hpp"
#include "knowledge_graph/knowledge_fact.hpp"
#include "knowledge_graph/literal_id.hpp"
#include "knowledge_graph/proposition_table.hpp"
#include "time/time_step.hpp"

namespace corvane {

class KnowledgeSequenceBuilder {
 public:
  // The step graphs of the sequence come from `cache` when it keeps them (see
  // knowledge/step_graph_cache.hpp); with no cache, each is built.
  explicit KnowledgeSequenceBuilder(StepGraphCache* cache = &StepGraphCache::shared());

  // The positive literal of the proposition a text names (read by `parse_proposition`): one
  // lookup, and the proposition is built only when new. Texts that name the same proposition
  // give the same literal.
  LiteralId proposition(std::string_view text);

  // Starts the statement of step `t`; the facts added next belong to it. When a step is stated
  // more than once, the last statement counts.
  void begin_step(TimeStep t);
  // Adds a fact to the statement begun last.
  void add_fact(LiteralIdFact fact) {
    pending_.push_back(fact);
    pending_hash_ = hash_with(pending_hash_, fact);
  }
  // States step `t` with the facts of the statement made last (an open one is closed first): a
  // trace that states one set of facts at many steps costs one entry per step. Without an
  // earlier statement, states no facts.
  void repeat_step(TimeStep t);
  // Makes room for `count` statements.
  void reserve_steps(std::size_t count) { steps_.reserve(count); }

  // Knowledge stated for step t applies at t alone; steps without a statement know nothing.
  // The result has an entry at step 0 and one per change of the fact lists, so consecutive steps
  // with equal statements share an entry, and all steps with equal statements share one graph.
  // With a cache, propositions are numbered in their order (name, then parameter) instead of
  // the order in which they were first stated (up to `kMaxNumberedInOrder` of them), so that
  // sequences over the same propositions number them alike and share the graphs of their equal
  // statements; no result depends on the numbering.
  KnowledgeSequence build() &&;
  static constexpr std::size_t kMaxNumberedInOrder = 1024;

  // The hash of a list of facts, folded fact by fact from the hash of no facts.
  static constexpr std::size_t kNoFactsHash = 0;
  static constexpr std::size_t hash_with(std::size_t hash, LiteralIdFact fact) noexcept {
    const std::size_t value = (std::size_t{fact.lhs().code()} << 32 | fact.rhs().code()) * 4 +
                              static_cast<std::size_t>(fact.kind());
    return hash ^ (value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2));
  }

 private:
  using FactList = std::uint32_t;  // index of a distinct list of facts
  static constexpr FactList kNoList = ~FactList{0};

  // Closes the statement begun last, if any.
  void finish_step();
  // Numbers the propositions in their order, rewriting the facts kept.
  void number_in_order();
  // The index of the list `facts` whose hash is `hash`, added if new.
  FactList intern(std::span<const LiteralIdFact> facts, std::size_t hash);
  // The same, looked for among the lists stated last first.
  FactList recent_list(std::span<const LiteralIdFact> facts, std::size_t hash);
  std::span<const LiteralIdFact> facts_of(FactList list) const {
    return std::span<const LiteralIdFact>(facts_).subspan(offsets_[list],
                                                          offsets_[list + 1] - offsets_[list]);
  }

  StepGraphCache* cache_;
  std::shared_ptr<PropositionTable> table_;
  // The distinct lists, one after the other: list i is facts_[offsets_[i] .. offsets_[i + 1]).
  std::vector<LiteralIdFact> facts_;
  std::vector<std::size_t> offsets_;
  // Distinct lists by hash; lists with equal hashes are chained through `same_hash_`.
  std::unordered_map<std::size_t, FactList> by_hash_;
  std::vector<FactList> same_hash_;
  // The statements in the order given.
  std::vector<std::pair<TimeStep, FactList>> steps_;
  std::vector<LiteralIdFact> pending_;
  std::size_t pending_hash_ = kNoFactsHash;
  bool stating_ = false;
  TimeStep pending_step_ = 0;
  // The list of the statement completed last.
  FactList last_list_ = kNoList;
  // The lists stated last, compared with a new statement before it is hashed: a trace usually
  // moves between a few states.
  struct RecentList {
    std::size_t hash = kNoFactsHash;
    FactList list = kNoList;
  };
  std::array<RecentList, 4> recent_lists_{};
  std::size_t next_recent_ = 0;
};

}  // namespace corvane
