// What an augmentation is going to build, worked out before it builds any operator.
//
// Filling an operator computes one form per stretch of steps over which its operands' forms stay
// the same inside its window, and how many operand slots those forms fill follows from the
// operands' change points alone (augmentation/slot_bound.hpp). The plan walks the formula as the
// augmentation does, keeps for each subformula only where its form may change, and counts the
// forms and slots of every operator against the budget. An augmentation whose result would be too
// large is thus refused before the first operator is built, not after the first ones have spent
// their memory. Literals are filled for real while planning: their forms come straight from the
// knowledge graphs, and the operators' stretches depend on where those forms actually change.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "augmentation/augmentation_budget.hpp"
#include "augmentation/augmented_sequence.hpp"
#include "formula/nnf_formula.hpp"
#include "knowledge/prepared_knowledge.hpp"
#include "sequence/normalized_sequence.hpp"
#include "sets/interval_set.hpp"
#include "support/internal_error.hpp"
#include "time/interval.hpp"
#include "time/time_step.hpp"
#include "truth_values/kleene.hpp"

namespace corvane {

// Keyed by structural equality, so equal subformulas share one entry.
using AugmentationTable = std::unordered_map<NNFFormula, AugmentedSequence>;
// The three-valued satisfaction of every subformula, as the monitor computes it.
using MonitorTable = std::unordered_map<NNFFormula, NormalizedSequence<Kleene>>;

// A subformula's form at a step as far as the plan knows it: not needed (yet), a constant, or a
// numbered form. Equal numbers stand for equal forms; different numbers may still turn out equal
// once built, so a planned sequence changes at least wherever the built one does.
class PlannedForm {
 public:
  PlannedForm() = default;  // not computed
  static PlannedForm constant(bool value) noexcept { return PlannedForm(value ? kTrue : kFalse); }
  static PlannedForm numbered(std::uint64_t number) noexcept {
    return PlannedForm(kFirstNumber + number);
  }

  explicit operator bool() const noexcept { return code_ != kAbsent; }
  bool is_false() const noexcept { return code_ == kFalse; }
  std::uint64_t code() const noexcept { return code_; }
  // The number of a numbered form.
  std::uint64_t number() const noexcept { return code_ - kFirstNumber; }

  friend bool operator==(PlannedForm, PlannedForm) noexcept = default;

 private:
  static constexpr std::uint64_t kAbsent = 0;
  static constexpr std::uint64_t kTrue = 1;
  static constexpr std::uint64_t kFalse = 2;
  static constexpr std::uint64_t kFirstNumber = 3;

  explicit PlannedForm(std::uint64_t code) noexcept : code_(code) {}

  std::uint64_t code_ = kAbsent;
};

using PlannedSequence = NormalizedSequence<PlannedForm>;

// A run of steps at which filling an operator writes one form, and the form's number. A piece
// numbered as the one before has the same form (the steps from the operands' last change on all
// share one, even where steps that are not needed cut them into runs); the form of any other piece
// is computed at its first step.
using PlannedPiece = std::pair<Interval, PlannedForm>;

// One operator to fill: its table entry, the pieces to write, and the most operand slots the forms
// of those pieces fill.
struct PlannedFill {
  const NNFFormula* formula;
  AugmentedSequence* sequence;
  std::vector<PlannedPiece> pieces;
  std::uint64_t slots;
};

class AugmentationPlan {
 public:
  // What the plan counts goes against `budget`; the literals' forms go into `table`. All must
  // outlive the plan, and `monitor` must hold every subformula planned.
  AugmentationPlan(const PreparedKnowledge& knowledge, const MonitorTable& monitor,
                   AugmentationTable& table, AugmentationBudget& budget)
      : knowledge_(knowledge), monitor_(monitor), table_(table), budget_(budget) {}

  // Plans the fills that make `table` hold the augmented form of `formula` at every step of
  // `relevant`, operands before operators. Throws `ResultTooLarge` when the forms or slots would
  // exceed the budget.
  void add(const NNFFormula& formula, const IntervalSet& relevant);

  // The operators to fill, in an order in which every operand is filled before it is read.
  std::vector<PlannedFill> take_fills() noexcept { return std::move(fills_); }

 private:
  // The planned sequence of `formula`, made on first use from its table entry, which is made
  // from the monitor's verdicts if need be.
  PlannedSequence& planned(const NNFFormula& formula);
  // The plan's view of a built sequence: its forms numbered by value.
  PlannedSequence planned_from(const AugmentedSequence& sequence);
  // Plans filling `formula` at `steps`, its operands planned at `sub_steps`.
  void add_operator(const NNFFormula& formula, PlannedSequence& sequence, const IntervalSet& steps,
                    const IntervalSet& sub_steps);
  // The pieces that filling `formula` at `steps` writes, in increasing order and numbered, when
  // every operand is constant over the windows of `steps` from `latest` on; stretches of steps
  // that provably get the same form share one piece. With the forms they compute (at most
  // `forms_needed`) and an upper bound on the slots those fill.
  struct Listing {
    std::vector<PlannedPiece> pieces;
    std::uint64_t forms = 0;
    std::uint64_t slots = 0;
  };
  Listing list_pieces(const NNFFormula& formula, std::span<const PlannedSequence* const> operands,
                      const IntervalSet& steps, TimeStep latest, std::uint64_t forms_needed);
  // Whether the window of `formula` at step t lies inside one piece of every one of its
  // `operands` (planned over it); if so `forms` becomes the operands' forms there.
  static bool operand_forms(const NNFFormula& formula,
                            std::span<const PlannedSequence* const> operands, TimeStep t,
                            std::vector<std::uint64_t>& forms);
  // The number recorded for the form of `formula` (the table's copy) over a window inside one
  // piece of every operand, where the operands' forms are `forms`.
  std::uint64_t recorded_number(const NNFFormula& formula, std::span<const std::uint64_t> forms);

  // A form over a window that lies inside one piece of every operand is the operator over its
  // own interval applied to the operands' forms there, whatever the step, so such forms are equal
  // when their operands' forms are. Where a piece may lie next to one planned by another visit
  // (at the ends of the runs of steps, and the form of all steps from the operands' last change
  // on), its number is recorded by operator and operand forms, one operand at a time (`prefix` is
  // the number for the operands before, 0 for none), so that equal forms get one number. Inside a
  // run a piece takes the number of the one before when their operands' forms agree; any other
  // form gets a number of its own.
  struct FormKey {
    const void* formula;
    std::uint64_t prefix;
    std::uint64_t operand;
    friend bool operator==(const FormKey&, const FormKey&) = default;
  };
  struct FormKeyHash {
    std::size_t operator()(const FormKey& key) const noexcept;
  };

  const PreparedKnowledge& knowledge_;
  const MonitorTable& monitor_;
  AugmentationTable& table_;
  AugmentationBudget& budget_;
  std::unordered_map<NNFFormula, PlannedSequence> planned_;
  std::vector<PlannedFill> fills_;
  std::unordered_map<FormKey, std::uint64_t, FormKeyHash> operator_forms_;
  std::unordered_map<NNFFormula, std::uint64_t> built_forms_;
  std::uint64_t numbers_ = 1;  // the next number; 0 is the prefix of no operand
};

// The pieces of the augmentation's walk. They are used by the plan and the fills, and by the tests'
// reference drivers.
namespace detail {

// The table entry of `formula`; on the first visit it is created and the steps at which the
// monitor decides `formula` are filled with the constants.
AugmentedSequence& table_entry(AugmentationTable& table, const MonitorTable& monitor,
                               const NNFFormula& formula);

// The members of `relevant` at which `sequence` has not been computed.
template <class V>
IntervalSet missing_steps(const NormalizedSequence<V>& sequence, const IntervalSet& relevant) {
  const IntervalSet pending(NormalizedSequence<bool>::from_positive_intervals(
      sequence.intervals_where([](const V& v) { return !v; })));
  return relevant.intersect(pending);
}

// The step from which every one of `operands` (an operator's, so at least one; pointers to
// sequences) is constant over `sub_steps`.
template <class Operands>
TimeStep latest_change(const Operands& operands, const IntervalSet& sub_steps) {
  if (std::empty(operands)) {
    throw InternalError("Compound formula should have at least one subformula");
  }
  TimeStep latest = 0;
  for (const auto* operand : operands) {
    const std::optional<TimeStep> change = operand->last_change_in(sub_steps.sequence());
    if (!change) throw InternalError("Relevant steps should not be empty");
    latest = std::max(latest, *change);
  }
  return latest;
}

// The greatest step u >= t such that the rule of an operator that reads `operands` through
// `window` gives the same form at every step of [t, u] (all operands computed over the windows of
// those steps).
TimeStep same_form_through(Interval window, std::span<const PlannedSequence* const> operands,
                           TimeStep t);

// At least the number of forms that filling an operator computes, reading `operands` through
// `window` at `steps`, when every operand is constant over the windows of `steps` from `latest`
// on: one for each step below `latest` whose window sees an operand change (every step below
// `latest` for an unbounded window), one for each stretch in between, and one for all the steps
// from `latest` on. Costs the operands' change points inside those windows, not the steps.
std::uint64_t forms_needed(Interval window, std::span<const PlannedSequence* const> operands,
                           const IntervalSet& steps, TimeStep latest);

// The first and the last step of the window t + `window` (not empty), saturating at the last
// time step.
struct StepRange {
  TimeStep first;
  TimeStep last;
};
inline StepRange window_at(Interval window, TimeStep t) noexcept {
  return {saturating_add(t, window.lb()),
          window.is_unbounded() ? kMaxTime : saturating_add(t, window.ub())};
}

}  // namespace detail

}  // namespace corvane
