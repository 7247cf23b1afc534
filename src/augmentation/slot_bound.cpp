#include "augmentation/slot_bound.hpp"

#include <algorithm>
#include <iterator>
#include <optional>

#include "support/interruption.hpp"

namespace corvane {

SlotBound::SlotBound(const NNFFormula& formula, std::span<const PlannedSequence* const> operands,
                     TimeStep first, TimeStep last)
    : costs_(slot_costs(formula.kind())),
      window_(formula.operand_window()),
      operands_(operands.size()) {
  if (!formula.is_temporal() || operands.empty()) return;
  lhs_ = operands[0];
  const PlannedSequence* rhs = operands.size() > 1 ? operands[1] : nullptr;
  lhs_changes_.push_back(0);
  lhs_change_sums_.push_back(0);
  const TimeStep from = detail::window_at(window_, first).first;
  TimeStep to = detail::window_at(window_, last).last;
  lhs_false_at_from_ = lhs_->value_at(from).is_false();
  // Each walk stops at most one piece after the first on which the lhs is false, and the walk of
  // the last step reaches furthest: no change after the one that follows its first false step is
  // ever reached.
  const auto& lhs = lhs_->entries();
  const TimeStep last_start = detail::window_at(window_, last).first;
  for (auto it = std::prev(lhs.upper_bound(last_start)); it != lhs.end() && it->first <= to; ++it) {
    poll_interrupt_every(static_cast<std::uint64_t>(it - lhs.begin()));
    if (!it->second.is_false()) continue;
    const TimeStep stop = std::max(it->first, last_start);
    for (const PlannedSequence* operand : operands) {
      const std::optional<TimeStep> next = operand->next_change_after(stop);
      if (next && *next < to) to = *next;
    }
    break;
  }
  to = std::max(to, from);
  // The changes of each operand in (from, to], merged; a change of both counts once.
  const auto lhs_end = lhs.upper_bound(to);
  auto l = lhs.upper_bound(from);
  const PlannedForm* lhs_value = &std::prev(l)->second;  // in effect at the step
  auto r = lhs_end;                                      // no right operand: an empty range
  auto r_end = lhs_end;
  if (rhs != nullptr) {
    r = rhs->entries().upper_bound(from);
    r_end = rhs->entries().upper_bound(to);
  }
  while (l != lhs_end || r != r_end) {
    poll_interrupt_every(changes_.size());
    const bool from_lhs = l != lhs_end && (r == r_end || l->first <= r->first);
    const TimeStep step = from_lhs ? l->first : r->first;
    if (from_lhs) lhs_value = &(l++)->second;
    if (r != r_end && r->first == step) ++r;
    changes_.push_back(step);
    lhs_false_.push_back(lhs_value->is_false());
    lhs_change_sums_.push_back(lhs_change_sums_.back() + lhs_changes_.back());
    lhs_changes_.push_back(lhs_changes_.back() + (from_lhs ? 1 : 0));
  }
  next_false_.resize(changes_.size() + 1, changes_.size());
  for (std::size_t m = changes_.size(); m-- > 0;) {
    next_false_[m] = lhs_false_[m] ? m : next_false_[m + 1];
  }
}

std::uint64_t SlotBound::at(TimeStep t) {
  if (lhs_ == nullptr) return costs_.per_operand * operands_;
  const detail::StepRange span = detail::window_at(window_, t);
  // Piece 0 starts at the window's start; piece j > 0 at changes_[a + j - 1]. Both ends of the
  // window only move forward from one query to the next, and so do the cursors.
  std::size_t& a = first_after_start_;
  std::size_t& b = first_after_end_;
  while (a < changes_.size() && changes_[a] <= span.first) ++a;
  if (b < a) b = a;
  while (b < changes_.size() && changes_[b] <= span.last) ++b;
  const std::uint64_t pieces = 1 + (b - a);
  // The first piece on which the first operand is false, if any.
  std::uint64_t false_piece = pieces;
  if (a == 0 ? lhs_false_at_from_ : lhs_false_[a - 1]) {
    false_piece = 0;
  } else if (next_false_[a] < b) {
    false_piece = next_false_[a] - a + 1;
  }
  const std::uint64_t walked = std::min(pieces, false_piece + 1 + costs_.pieces_past_false);
  std::uint64_t slots = costs_.per_piece * walked + costs_.per_later_piece * (walked - 1);
  if (costs_.copies_gap) {
    // Piece i > 0 copies one term per lhs change among the starts of pieces 1 to i - 1, as long
    // as no false piece lies before it.
    const std::uint64_t gapped = std::min(pieces, false_piece + 1);
    slots +=
        (lhs_change_sums_[a + gapped - 1] - lhs_change_sums_[a]) - (gapped - 1) * lhs_changes_[a];
  }
  return slots;
}

}  // namespace corvane
