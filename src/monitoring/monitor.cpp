/*
 * Computes three-valued satisfaction signals for an NNF formula over a trace that maps
 * propositions to Kleene values, with an optional default for propositions the trace lacks. `fold`
 * walks the formula and calls `signal` for each subformula with the already computed signals of
 * its operands, and stores the results in `signals`. Literals come from constants or the trace,
 * And/Or combine operands in a balanced reduction, and other kinds go to `temporal_signal`.
 * `evaluate` then converts every stored signal into a normalized Kleene sequence.
 */
#include "monitoring/monitor.hpp"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "formula/traversal.hpp"
#include "support/internal_error.hpp"
#include "support/interruption.hpp"

namespace corvane {

namespace {

// Combines all operands with `op` pairwise, level by level: every change point takes part in
// O(log n) merges, where folding left to right would merge the growing accumulator n times.
// `op` is associative and commutative pointwise, so the result equals the left fold.
template <class Op>
KleeneMonitorSequence reduce_balanced(std::span<const KleeneMonitorSequence* const> operands, Op op,
                                      Kleene neutral) {
  // With no operands the result is the neutral value: True for a conjunction, False for a
  // disjunction.
  if (operands.empty()) return KleeneMonitorSequence::uniform(neutral);
  if (operands.size() == 1) return *operands.front();
  // The next level from `count` sequences, `at(i)` the i-th: an odd one out is moved up (copied
  // from the operands, which stay with the caller).
  const auto pair_up = [&](std::size_t count, auto&& at) {
    std::vector<KleeneMonitorSequence> next;
    next.reserve(count / 2 + 1);
    for (std::size_t i = 0; i + 1 < count; i += 2) next.push_back(op(at(i), at(i + 1)));
    // For the first level `at` returns a const reference, so the move copies; on later levels it
    // really moves. For example, 5 operands give 3 sequences (two merges plus the fifth), then 2,
    // then 1.
    if (count % 2 == 1) next.push_back(std::move(at(count - 1)));
    return next;
  };
  std::vector<KleeneMonitorSequence> level = pair_up(
      operands.size(), [&](std::size_t i) -> const auto& { return *operands[i]; });
  while (level.size() > 1) {
    // `pair_up` reads the old `level` while building the new one, and only then is the new vector
    // assigned over it.
    level = pair_up(
        level.size(), [&](std::size_t i) -> auto& { return level[i]; });
  }
  return std::move(level.front());
}

}  // namespace

Monitor::Monitor(KleeneTrace trace, std::optional<Kleene> default_value)
    : trace_(std::move(trace)), default_value_(default_value) {}

void Monitor::compute_satisfaction_signals(const NNFFormula& formula, SignalMap& signals) const {
  fold(formula, signals,
       [this](const NNFFormula& f, std::span<const KleeneMonitorSequence* const> operands) {
         return signal(f, operands);
       });
}

std::unordered_map<NNFFormula, NormalizedSequence<Kleene>> Monitor::evaluate(
    const NNFFormula& formula) const {
  SignalMap signals;
  compute_satisfaction_signals(formula, signals);
  std::unordered_map<NNFFormula, NormalizedSequence<Kleene>> result;
  result.reserve(signals.size());
  for (const auto& [subformula, signal] : signals) {
    // Polls between conversions so that a long conversion can be interrupted.
    poll_interrupt();
    result.emplace(subformula, signal.to_kleene());
  }
  return result;
}

KleeneMonitorSequence Monitor::signal(
    const NNFFormula& formula, std::span<const KleeneMonitorSequence* const> operands) const {
  if (formula.is_literal()) {
    const Literal& literal = formula.literal();
    switch (literal.kind()) {
      case Literal::Kind::True:
        return KleeneMonitorSequence::uniform(Kleene::True);
      case Literal::Kind::False:
        return KleeneMonitorSequence::uniform(Kleene::False);
      case Literal::Kind::Positive:
        return proposition_signal(literal.proposition());
      case Literal::Kind::Negative:
        return negation(proposition_signal(literal.proposition()));
    }
    // Reached only when the literal's kind is none of the four handled above.
    throw InternalError("Unknown formula kind");
  }
  if (formula.is_junction()) {
    // Any junction that is not an And is combined as a disjunction.
    const bool conjunctive = formula.kind() == NNFFormula::Kind::And;
    return reduce_balanced(
        operands,
        [conjunctive](const KleeneMonitorSequence& a, const KleeneMonitorSequence& b) {
          return conjunctive ? conjunction(a, b) : disjunction(a, b);
        },
        conjunctive ? Kleene::True : Kleene::False);
  }
  return temporal_signal(formula.kind(), formula.interval(), operands);
}

KleeneMonitorSequence Monitor::proposition_signal(const AtomicProposition& proposition) const {
  if (const auto it = trace_.find(proposition); it != trace_.end()) {
    return KleeneMonitorSequence::from_kleene(it->second);
  }
  // The default is consulted only for propositions missing from the trace; with no default this is
  // an internal error.
  if (default_value_) return KleeneMonitorSequence::uniform(*default_value_);
  throw InternalError("Missing trace value for atomic proposition " + proposition.display() +
                      ", but no default specified!");
}

}  // namespace corvane
