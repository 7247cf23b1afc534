// An upper bound on the operand slots that an operator's rule fills for its form at a step, found
// from its operands' planned change points alone, so that an operator that would build too much is
// refused before anything is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "augmentation/augmentation_plan.hpp"
#include "augmentation/operator_costs.hpp"
#include "formula/nnf_formula.hpp"
#include "time/interval.hpp"
#include "time/time_step.hpp"

namespace corvane {

// The bound follows the rule's walk over the pieces of the window, with the costs of the kind's
// row (augmentation/operator_costs.hpp), and its stop past the first piece on which the first
// operand is false, but not its stop at a disjunct that turns out true. A planned operand is false
// only where the monitor or a literal's form says so; where a built form turns out false the rule
// stops earlier than the bound. Prepared for the steps in [first, last] at a cost in the operands'
// changes inside their windows; queries come in increasing order of step and cost the changes they
// move past.
class SlotBound {
 public:
  SlotBound(const NNFFormula& formula, std::span<const PlannedSequence* const> operands,
            TimeStep first, TimeStep last);

  std::uint64_t at(TimeStep t);

 private:
  SlotCosts costs_;
  Interval window_;
  std::uint64_t operands_;
  const PlannedSequence* lhs_ = nullptr;  // the operand whose false pieces stop the walk
  // The operands' changes inside the windows of [first, last], merged: where the pieces after the
  // first start.
  std::vector<TimeStep> changes_;
  // lhs_changes_[m]: how many of changes_[0, m) are changes of the first operand, each of which
  // closes a gap term; lhs_change_sums_[m]: the sum of lhs_changes_[0, m).
  std::vector<std::uint64_t> lhs_changes_;
  std::vector<std::uint64_t> lhs_change_sums_;
  // Whether the first operand is false at the start of the first window, and at each change; and
  // next_false_[m]: the least j >= m at which it is false, or changes_.size().
  bool lhs_false_at_from_ = false;
  std::vector<bool> lhs_false_;
  std::vector<std::size_t> next_false_;
  // The first change after the start, and after the end, of the last window queried.
  std::size_t first_after_start_ = 0;
  std::size_t first_after_end_ = 0;
};

}  // namespace corvane
