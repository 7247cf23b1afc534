#include "knowledge/knowledge_sequence_builder.hpp"

#include <algorithm>
#include <memory>
#include <numeric>

#include "knowledge_graph/parse_proposition.hpp"
#include "sequence/stream_helpers.hpp"
#include "support/interruption.hpp"

namespace corvane {

namespace {

bool same_facts(std::span<const LiteralIdFact> a, std::span<const LiteralIdFact> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

KnowledgeSequenceBuilder::KnowledgeSequenceBuilder(StepGraphCache* cache)
    : cache_(cache), table_(std::make_shared<PropositionTable>()), offsets_{0} {}

LiteralId KnowledgeSequenceBuilder::proposition(std::string_view text) {
  const PropositionText read = parse_proposition(text);
  return LiteralId::positive(table_->add(read.name, read.parameter));
}

void KnowledgeSequenceBuilder::begin_step(TimeStep t) {
  finish_step();
  stating_ = true;
  pending_step_ = t;
}

void KnowledgeSequenceBuilder::repeat_step(TimeStep t) {
  finish_step();
  if (last_list_ == kNoList) last_list_ = intern({}, kNoFactsHash);
  steps_.emplace_back(t, last_list_);
}

void KnowledgeSequenceBuilder::finish_step() {
  if (!stating_) return;
  last_list_ = recent_list(pending_, pending_hash_);
  steps_.emplace_back(pending_step_, last_list_);
  pending_.clear();
  pending_hash_ = kNoFactsHash;
  stating_ = false;
}

KnowledgeSequenceBuilder::FactList KnowledgeSequenceBuilder::recent_list(
    std::span<const LiteralIdFact> facts, std::size_t hash) {
  for (const RecentList& recent : recent_lists_) {
    if (recent.hash == hash && recent.list != kNoList && same_facts(facts_of(recent.list), facts)) {
      return recent.list;
    }
  }
  const FactList list = intern(facts, hash);
  recent_lists_[next_recent_] = {hash, list};
  next_recent_ = (next_recent_ + 1) % recent_lists_.size();
  return list;
}

KnowledgeSequenceBuilder::FactList KnowledgeSequenceBuilder::intern(
    std::span<const LiteralIdFact> facts, std::size_t hash) {
  const auto [first, added] = by_hash_.try_emplace(hash, kNoList);
  for (FactList list = first->second; list != kNoList; list = same_hash_[list]) {
    if (same_facts(facts_of(list), facts)) return list;
  }
  const auto list = static_cast<FactList>(same_hash_.size());
  same_hash_.push_back(first->second);
  first->second = list;
  facts_.insert(facts_.end(), facts.begin(), facts.end());
  offsets_.push_back(facts_.size());
  return list;
}

void KnowledgeSequenceBuilder::number_in_order() {
  const auto count = static_cast<std::uint32_t>(table_->size());
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return table_->proposition(a) < table_->proposition(b);
  });
  if (std::is_sorted(order.begin(), order.end())) return;
  auto table = std::make_shared<PropositionTable>();
  std::vector<std::uint32_t> index(count);
  for (const std::uint32_t old : order) index[old] = table->add(table_->proposition(old));
  const auto renamed = [&](LiteralId literal) {
    if (literal.is_constant()) return literal;
    const std::uint32_t proposition = index[literal.proposition()];
    return literal.is_positive() ? LiteralId::positive(proposition)
                                 : LiteralId::negative(proposition);
  };
  for (LiteralIdFact& fact : facts_) {
    fact = LiteralIdFact(fact.kind(), renamed(fact.lhs()), renamed(fact.rhs()));
  }
  table_ = std::move(table);
}

KnowledgeSequence KnowledgeSequenceBuilder::build() && {
  finish_step();
  // Later statements of a step replace earlier ones: keep the last of each step.
  const auto by_step = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(steps_.begin(), steps_.end(), by_step)) {
    std::stable_sort(steps_.begin(), steps_.end(), by_step);
  }
  const FactList nothing = intern({}, kNoFactsHash);
  // Numbered alike, sequences over the same propositions state equal statements with equal
  // facts, which the cache then finds. (The lists' hashes no longer match their facts from here
  // on; only `facts_of` reads the lists.)
  if (cache_ != nullptr && table_->size() <= kMaxNumberedInOrder) number_in_order();

  // One graph per distinct list that is in effect somewhere, built when first in effect; equal
  // lists have equal graph indices, so coalescing the indices coalesces the lists.
  std::vector<KnowledgeSequence::GraphIndex> graph_of(same_hash_.size(), kNoList);
  std::vector<std::shared_ptr<const StepGraph>> graphs;
  PlainSequence<KnowledgeSequence::GraphIndex>::Map change_points;
  // At most two entries per statement and one at step 0; pages never written cost no memory.
  change_points.reserve(2 * steps_.size() + 1);
  const auto state = [&](TimeStep step, FactList list) {
    if (graph_of[list] == kNoList) {
      poll_interrupt();
      graph_of[list] = static_cast<KnowledgeSequence::GraphIndex>(graphs.size());
      graphs.push_back(cache_ != nullptr ? cache_->graph(facts_of(list))
                                         : std::make_shared<const StepGraph>(facts_of(list)));
    }
    append_coalesced(change_points, step, graph_of[list]);
  };

  // Each stated step holds its list; the step after it goes back to no facts unless it is
  // stated too.
  if (steps_.empty() || steps_.front().first != 0) state(0, nothing);
  for (std::size_t i = 0; i < steps_.size(); ++i) {
    poll_interrupt_every(i);
    const auto [step, list] = steps_[i];
    const bool restated = i + 1 < steps_.size() && steps_[i + 1].first == step;
    if (restated) continue;
    state(step, list);
    const bool next_is_stated = i + 1 < steps_.size() && steps_[i + 1].first == step + 1;
    if (step != kMaxTime && !next_is_stated) state(step + 1, nothing);
  }
  return KnowledgeSequence(std::move(table_), std::move(graphs),
                           PlainSequence<KnowledgeSequence::GraphIndex>(std::move(change_points)));
}

}  // namespace corvane
