#include "augmentation/augmentation_context.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "augmentation/rules.hpp"
#include "support/internal_error.hpp"
#include "support/interruption.hpp"

namespace corvane {

void AugmentationContext::augment_rec(const NNFFormula& formula, const IntervalSet& relevant) {
  std::vector<PlannedFill> fills;
  {
    // The plan's own sequences are no longer needed once it is complete.
    AugmentationPlan plan(knowledge_, monitor_, table_, budget_);
    plan.add(formula, relevant);
    fills = plan.take_fills();
  }
  for (PlannedFill& planned : fills) {
    fill(planned);
    planned.pieces = {};  // written: the memory goes back before the next operator is built
  }
}

void AugmentationContext::fill(const PlannedFill& planned) {
  std::vector<const AugmentedSequence*> operands;
  for (const NNFFormula& operand : planned.formula->subformulas()) {
    const auto it = table_.find(operand);
    if (it == table_.end()) throw InternalError("Formula should have been inserted before");
    operands.push_back(&it->second);
  }
  const std::uint64_t filled = budget_.filled();
  // The forms are collected in time order and written in one merge at the end: writing them one
  // by one into the middle of a long sequence would move its tail every time. The rules read only
  // the operands' sequences, never this one, so nothing needs them earlier.
  std::vector<std::pair<Interval, std::optional<NNFFormula>>> pieces;
  pieces.reserve(planned.pieces.size());
  std::optional<NNFFormula> value;
  PlannedForm number;
  for (const auto& [steps, form] : planned.pieces) {
    poll_interrupt();
    if (form != number) {
      budget_.begin_form();
      value = augment_step(*planned.formula, operands, steps.lb(), &budget_);
      number = form;
    }
    pieces.emplace_back(steps, value);
  }
  check(budget_.filled() - filled <= planned.slots,
        "an operator filled more operand slots than it planned");
  planned.sequence->set_pieces(pieces);
}

}  // namespace corvane
