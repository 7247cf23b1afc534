/*
 * Turns the budget's limit checks into `ResultTooLarge` refusals, each naming the limit that was
 * exceeded.
 */
#include "augmentation/augmentation_budget.hpp"

#include <string>

#include "support/refusal.hpp"

namespace corvane {

namespace {

// Refuses an augmentation that needs `what`.
[[noreturn]] void refuse(const std::string& what) {
  throw ResultTooLarge("augmentation needs " + what + "; the result would be too large to build");
}

}  // namespace

void AugmentationBudget::expect_forms(std::uint64_t count) const {
  // The sum saturates rather than wrapping, so a huge `count` cannot come back as a small total
  // that passes the limit.
  const std::uint64_t needed = saturating_sum(forms_, count);
  if (needed > limits_.forms) refuse_forms(needed);
}

void AugmentationBudget::plan(std::uint64_t forms, std::uint64_t slots) {
  // Both limits are checked before either count is added, so a refused plan leaves the planned
  // forms and slots unchanged.
  expect_forms(forms);
  if (saturating_sum(slots_, slots) > limits_.slots) refuse_slots();
  forms_ += forms;
  slots_ += slots;
}

void AugmentationBudget::refuse_slots() const {
  refuse("more than " + std::to_string(limits_.slots) + " operand slots in the formulas it builds");
}

void AugmentationBudget::refuse_gap_terms() const {
  refuse("more than " + std::to_string(limits_.gap_terms) +
         " terms for the gaps of one until at one step");
}

void AugmentationBudget::refuse_forms(std::uint64_t needed) const {
  refuse(std::to_string(needed) + " distinct per-step forms, more than the limit of " +
         std::to_string(limits_.forms));
}

}  // namespace corvane
