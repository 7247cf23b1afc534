// What one augmentation may build: the per-step forms it computes and the operand slots of the
// formulas it builds for them.
//
// Some augmentations have results that could never be written down: an operator whose form
// differs at each of billions of steps, or an until whose gap before each piece of its window is
// spelled out as one `globally` term per stretch of its lhs, so that a form over k pieces holds
// about k^2 / 2 gap terms. The budget counts what is about to be built and refuses with
// `ResultTooLarge` before the memory is spent:
//   - forms and operand slots (one per handle placed in an operand list, 16 bytes, several times
//     that with the nodes around them) are planned for the whole augmentation before any operator
//     is built (augmentation/augmentation_plan.hpp): each operator's forms are counted from its
//     operands' change points before they are listed, and an upper bound on the slots they fill
//     is added before the next operator is planned;
//   - gap terms, per form: the one part of a form that grows faster than its pieces, counted as
//     the form is built.
// The slots actually filled are counted as well, so that each operator is held to its plan.
// The defaults leave room far beyond ordinary formulas: a nested until over a 100,000-step trace
// computes 334,641 forms and 13,936,201 slots (870 MB in all). A single form refused for its gap
// terms is refused after about 64 MB of them.
#pragma once

#include <cstdint>

namespace corvane {

// a + b for counts of what an augmentation builds, stopping at the largest count instead of
// wrapping around.
constexpr std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) noexcept {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

class AugmentationBudget {
 public:
  static constexpr std::uint64_t kMaxForms = 2'000'000;
  static constexpr std::uint64_t kMaxGapTerms = std::uint64_t{1} << 22;
  static constexpr std::uint64_t kMaxSlots = std::uint64_t{1} << 26;

  struct Limits {
    std::uint64_t forms = kMaxForms;
    std::uint64_t gap_terms = kMaxGapTerms;
    std::uint64_t slots = kMaxSlots;
  };

  AugmentationBudget() = default;
  explicit AugmentationBudget(Limits limits) : limits_(limits) {}

  // Refuses when `count` more forms than those planned so far would exceed the limit.
  void expect_forms(std::uint64_t count) const;
  // Adds `forms` forms and `slots` operand slots to what is planned; refuses beyond the limits.
  void plan(std::uint64_t forms, std::uint64_t slots);

  // Starts a form: its gap terms are counted from here on.
  void begin_form() noexcept { gap_terms_ = 0; }
  // Counts `count` more operand slots, about to be filled. (Called for every piece of every
  // window, so it is inline.)
  void spend_slots(std::uint64_t count) noexcept { filled_ += count; }
  // Counts `count` more gap terms of the current form, about to be copied into operand slots.
  void spend_gap_terms(std::uint64_t count) {
    gap_terms_ += count;
    if (gap_terms_ > limits_.gap_terms) refuse_gap_terms();
    spend_slots(count);
  }

  // What is planned: forms, and operand slots (an upper bound for the operators).
  std::uint64_t forms() const noexcept { return forms_; }
  std::uint64_t slots() const noexcept { return slots_; }
  // The operand slots filled so far.
  std::uint64_t filled() const noexcept { return filled_; }

 private:
  [[noreturn]] void refuse_forms(std::uint64_t needed) const;
  [[noreturn]] void refuse_slots() const;
  [[noreturn]] void refuse_gap_terms() const;

  Limits limits_;
  std::uint64_t forms_ = 0;
  std::uint64_t slots_ = 0;
  std::uint64_t filled_ = 0;
  std::uint64_t gap_terms_ = 0;  // of the form being built
};

}  // namespace corvane
