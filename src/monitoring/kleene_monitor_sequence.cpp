/*
 * Computes three-valued signals as an over-approximation and an under-approximation. `uniform` and
 * `from_kleene` set the over-approximation where the value is not False and the
 * under-approximation where it is True. `to_kleene` reads the pair back. Negation negates and
 * swaps the two. Conjunction, disjunction and the temporal operators run the boolean operator on
 * each component separately.
 */
#include "monitoring/kleene_monitor_sequence.hpp"

#include "support/internal_error.hpp"
#include "support/small_vector.hpp"

namespace corvane {

KleeneMonitorSequence KleeneMonitorSequence::uniform(Kleene value) {
  // Unknown gives an over-approximation that is true and an under-approximation that is false.
  return {BooleanSignal::uniform(value != Kleene::False),
          BooleanSignal::uniform(value == Kleene::True)};
}

KleeneMonitorSequence KleeneMonitorSequence::from_kleene(const NormalizedSequence<Kleene>& values) {
  return {values.transform([](Kleene v) { return v != Kleene::False; }),
          values.transform([](Kleene v) { return v == Kleene::True; })};
}

NormalizedSequence<Kleene> KleeneMonitorSequence::to_kleene() const {
  // (over, under) maps as (true, true) to True, (true, false) to Unknown and (false, false) to
  // False.
  return combine(overapproximation, underapproximation, [](bool over, bool under) {
    if (under) {
      if (!over) {
        throw InternalError(
            "internal error: entered unreachable code: Overapproximation is always more true "
            "than underapproximation");
      }
      return Kleene::True;
    }
    return over ? Kleene::Unknown : Kleene::False;
  });
}

KleeneMonitorSequence negation(const KleeneMonitorSequence& signal) {
  // True, that is (true, true), becomes (not true, not true), which is False.
  return {negation(signal.underapproximation), negation(signal.overapproximation)};
}

KleeneMonitorSequence conjunction(const KleeneMonitorSequence& a, const KleeneMonitorSequence& b) {
  return lifted([](const BooleanSignal& x, const BooleanSignal& y) { return conjunction(x, y); }, a,
                b);
}

KleeneMonitorSequence disjunction(const KleeneMonitorSequence& a, const KleeneMonitorSequence& b) {
  return lifted([](const BooleanSignal& x, const BooleanSignal& y) { return disjunction(x, y); }, a,
                b);
}

KleeneMonitorSequence temporal_signal(NNFFormula::Kind kind, const Interval& interval,
                                      std::span<const KleeneMonitorSequence* const> operands) {
  // Operators take one or two operands: their components' addresses stay inline.
  SmallVector<const BooleanSignal*, 2> over;
  SmallVector<const BooleanSignal*, 2> under;
  // Entry i of both lists comes from operand i, so the boolean operator sees lhs and rhs in the
  // same order for both components.
  for (const KleeneMonitorSequence* operand : operands) {
    over.push_back(&operand->overapproximation);
    under.push_back(&operand->underapproximation);
  }
  return {temporal_signal(kind, interval, std::span(over.data(), over.size())),
          temporal_signal(kind, interval, std::span(under.data(), under.size()))};
}

}  // namespace corvane
