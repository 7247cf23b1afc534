#include "knowledge/kleene_trace.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include "sequence/stream_helpers.hpp"
#include "support/interruption.hpp"

namespace corvane {

namespace {

using Position = std::uint32_t;  // of a change point, counted from 0
constexpr Position kNever = ~Position{0};

struct Decided {
  std::uint32_t proposition;
  Kleene value;
};

// The propositions each distinct graph decides, with their values there. A proposition a graph
// does not decide is `Unknown` there, as where no graph mentions it.
std::vector<std::vector<Decided>> decided_in(const PreparedKnowledge& knowledge) {
  std::vector<std::vector<Decided>> decided(knowledge.graphs().size());
  for (std::size_t g = 0; g < knowledge.graphs().size(); ++g) {
    poll_interrupt();
    const PreparedGraph& graph = *knowledge.graphs()[g];
    std::uint64_t visited = 0;
    for (const auto& [literal, node] : graph.literal_nodes()) {
      poll_interrupt_every(visited++);
      const Kleene value = graph.value_of(node);
      if (literal.is_positive() && value != Kleene::Unknown) {
        decided[g].push_back({literal.proposition(), value});
      }
    }
  }
  return decided;
}

// Walks the change points in order and calls `emit(proposition, step, value)` for every entry of
// every decided proposition's trace, in increasing step order per proposition: `Unknown` from
// the first change point unless it decides the proposition, each decided value where it is
// decided, and `Unknown` again at the change point after one that decides it unless that one
// decides it too. Consecutive entries may repeat a value; `emit` coalesces them.
template <class Emit>
void walk_entries(const PreparedKnowledge& knowledge,
                  const std::vector<std::vector<Decided>>& decided, Emit&& emit) {
  const auto& change_points = knowledge.change_points().entries();
  std::vector<Position> last_decided(knowledge.propositions().size(), kNever);
  Position position = 0;
  for (const auto& [step, graph] : change_points) {
    poll_interrupt_every(position);
    for (const auto& [proposition, value] : decided[graph]) {
      const Position last = last_decided[proposition];
      if (last == kNever) {
        if (position != 0) emit(proposition, change_points.begin()->first, Kleene::Unknown);
      } else if (last + 1 != position) {
        emit(proposition, change_points.begin()[last + 1].first, Kleene::Unknown);
      }
      emit(proposition, step, value);
      last_decided[proposition] = position;
    }
    ++position;
  }
  for (std::uint32_t proposition = 0; proposition < last_decided.size(); ++proposition) {
    const Position last = last_decided[proposition];
    if (last != kNever && last + 1 < position) {
      emit(proposition, change_points.begin()[last + 1].first, Kleene::Unknown);
    }
  }
}

}  // namespace

KleeneTrace kleene_trace(const PreparedKnowledge& knowledge) {
  const std::vector<std::vector<Decided>> decided = decided_in(knowledge);
  const std::size_t propositions = knowledge.propositions().size();

  // Counted first, so that each sequence is allocated once at its size: a long fully known trace
  // holds millions of entries.
  std::vector<std::uint32_t> counts(propositions, 0);
  std::vector<Kleene> last_value(propositions, Kleene::Unknown);
  walk_entries(knowledge, decided, [&](std::uint32_t proposition, TimeStep, Kleene value) {
    if (counts[proposition] != 0 && last_value[proposition] == value) return;
    ++counts[proposition];
    last_value[proposition] = value;
  });

  // Only decided propositions get a sequence: one that is `Unknown` throughout says what the
  // monitor assumes of a proposition without one.
  std::vector<std::uint32_t> slot(propositions, kNever);
  std::vector<PlainSequence<Kleene>::Map> entries;
  for (std::uint32_t proposition = 0; proposition < propositions; ++proposition) {
    poll_interrupt_every(proposition);
    if (counts[proposition] == 0) continue;
    slot[proposition] = static_cast<std::uint32_t>(entries.size());
    entries.emplace_back().reserve(counts[proposition]);
  }
  walk_entries(knowledge, decided, [&](std::uint32_t proposition, TimeStep step, Kleene value) {
    append_coalesced(entries[slot[proposition]], step, value);
  });

  KleeneTrace trace;
  trace.reserve(entries.size());
  for (std::uint32_t proposition = 0; proposition < propositions; ++proposition) {
    poll_interrupt_every(proposition);
    if (slot[proposition] == kNever) continue;
    trace.emplace(knowledge.propositions().proposition(proposition),
                  NormalizedSequence<Kleene>::normalize(
                      PlainSequence<Kleene>(std::move(entries[slot[proposition]]))));
  }
  return trace;
}

}  // namespace corvane
