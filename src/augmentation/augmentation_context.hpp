// The state of one augmentation: which subformula has been augmented at which time steps.
//
// For every structurally distinct subformula the augmentation table keeps a sequence over time of
// its augmented form: absent where it has not been computed yet. `augment_rec` first plans what
// it is going to build (augmentation/augmentation_plan.hpp), which refuses a result too large to
// build before any operator is built, and then fills each planned operator, operands first, by the
// per-step rules (augmentation/rules.hpp), which compute from the operands' sequences alone.
#pragma once

#include "augmentation/augmentation_budget.hpp"
#include "augmentation/augmentation_plan.hpp"
#include "augmentation/augmented_sequence.hpp"
#include "formula/nnf_formula.hpp"
#include "knowledge/prepared_knowledge.hpp"
#include "sets/interval_set.hpp"

namespace corvane {

class AugmentationContext {
 public:
  // `monitor` must hold every subformula of the formulas augmented through this context. All
  // three must outlive the context. What the augmentation builds is counted against `budget`.
  AugmentationContext(const PreparedKnowledge& knowledge, const MonitorTable& monitor,
                      AugmentationTable& table, AugmentationBudget budget = {})
      : knowledge_(knowledge), monitor_(monitor), table_(table), budget_(budget) {}

  // Makes the table hold the augmented form of `formula` at every step of `relevant`. Throws
  // `ResultTooLarge`, before any operator is built, when the result would exceed the budget.
  void augment_rec(const NNFFormula& formula, const IntervalSet& relevant);

  const AugmentationBudget& budget() const noexcept { return budget_; }

 private:
  // Writes the forms of one planned operator into its entry.
  void fill(const PlannedFill& planned);

  const PreparedKnowledge& knowledge_;
  const MonitorTable& monitor_;
  AugmentationTable& table_;
  AugmentationBudget budget_;
};

}  // namespace corvane
