#include "augmentation/augmentation_plan.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>

#include "augmentation/rules.hpp"
#include "augmentation/slot_bound.hpp"
#include "support/interruption.hpp"
#include "support/stack_guard.hpp"

namespace corvane {

namespace {

// The least member of a set that is not empty.
TimeStep least_member(const IntervalSet& set) {
  const auto& entries = set.sequence().entries();
  return entries.begin()->second ? 0 : std::next(entries.begin())->first;
}

}  // namespace

void AugmentationPlan::add(const NNFFormula& formula, const IntervalSet& relevant) {
  ensure_stack_space();
  // Entries stay where they are while the recursion inserts more, so this reference holds.
  PlannedSequence& sequence = planned(formula);
  const IntervalSet steps = detail::missing_steps(sequence, relevant);
  if (steps.is_empty()) return;

  const IntervalSet sub_steps = steps.minkowski_sum(formula.operand_window());
  for (const NNFFormula& operand : formula.subformulas()) add(operand, sub_steps);

  if (!formula.is_literal()) {
    add_operator(formula, sequence, steps, sub_steps);
    return;
  }
  // A literal's forms are cheap, come from the knowledge alone, and decide where the operators
  // above it change: they are built now, and their slots count as planned.
  AugmentedSequence& built = table_.at(formula);
  if (formula.literal().is_constant()) {
    built.set_between(0, std::nullopt, formula);
  } else {
    const std::uint64_t filled = budget_.filled();
    augment_atomic_proposition(formula.literal(), built, steps, knowledge_, &budget_);
    budget_.plan(0, budget_.filled() - filled);
  }
  sequence = planned_from(built);
}

PlannedSequence& AugmentationPlan::planned(const NNFFormula& formula) {
  const auto [it, inserted] = planned_.try_emplace(formula);
  if (inserted) it->second = planned_from(detail::table_entry(table_, monitor_, formula));
  return it->second;
}

PlannedSequence AugmentationPlan::planned_from(const AugmentedSequence& sequence) {
  return sequence.transform([this](const std::optional<NNFFormula>& form) {
    if (!form) return PlannedForm();
    if (form->is_true() || form->is_false()) return PlannedForm::constant(form->is_true());
    const auto [it, added] = built_forms_.try_emplace(*form, numbers_);
    if (added) ++numbers_;
    return PlannedForm::numbered(it->second);
  });
}

std::size_t AugmentationPlan::FormKeyHash::operator()(const FormKey& key) const noexcept {
  std::size_t h = std::hash<const void*>()(key.formula);
  h = h * 0x9E3779B97F4A7C15ull ^ key.prefix;
  return h * 0x9E3779B97F4A7C15ull ^ key.operand;
}

bool AugmentationPlan::operand_forms(const NNFFormula& formula,
                                     std::span<const PlannedSequence* const> operands, TimeStep t,
                                     std::vector<std::uint64_t>& forms) {
  const detail::StepRange window = detail::window_at(formula.operand_window(), t);
  forms.clear();
  for (const PlannedSequence* operand : operands) {
    const std::optional<TimeStep> next = operand->next_change_after(window.first);
    if (next && *next <= window.last) return false;  // the window holds a change
    forms.push_back(operand->value_at(window.first).code());
  }
  return true;
}

std::uint64_t AugmentationPlan::recorded_number(const NNFFormula& formula,
                                                std::span<const std::uint64_t> forms) {
  std::uint64_t number = 0;
  for (const std::uint64_t form : forms) {
    const auto [it, added] =
        operator_forms_.try_emplace({formula.identity(), number, form}, numbers_);
    if (added) ++numbers_;
    number = it->second;
  }
  return number;
}

void AugmentationPlan::add_operator(const NNFFormula& any_copy, PlannedSequence& sequence,
                                    const IntervalSet& steps, const IntervalSet& sub_steps) {
  // The table keeps one copy of the formulas equal to this one, for as long as the fills need it.
  auto& [formula, built] = *table_.find(any_copy);
  std::vector<const PlannedSequence*> operands;
  for (const NNFFormula& operand : formula.subformulas()) operands.push_back(&planned_.at(operand));
  const TimeStep latest = detail::latest_change(operands, sub_steps);
  // The forms are counted before they are listed, the slots before anything is built.
  const std::uint64_t needed =
      detail::forms_needed(formula.operand_window(), operands, steps, latest);
  budget_.expect_forms(needed);
  Listing listing = list_pieces(formula, operands, steps, latest, needed);
  budget_.plan(listing.forms, listing.slots);
  sequence.set_pieces(listing.pieces);
  fills_.push_back({&formula, &built, std::move(listing.pieces), listing.slots});
}

AugmentationPlan::Listing AugmentationPlan::list_pieces(
    const NNFFormula& formula, std::span<const PlannedSequence* const> operands,
    const IntervalSet& steps, TimeStep latest, std::uint64_t forms_needed) {
  const Interval window = formula.operand_window();
  // The last form is computed at the first step from `latest` on, or else at the last stretch
  // below it, which starts no later than the greatest step.
  const IntervalSet tail = steps.intersect(IntervalSet(Interval::unbounded(latest)));
  const TimeStep last = tail.is_empty() ? *steps.greatest_member() : least_member(tail);
  const std::vector<Interval> runs = steps.positive_intervals();
  SlotBound bound(formula, operands, runs.front().lb(), last);
  Listing listing;
  std::vector<PlannedPiece>& result = listing.pieces;
  // Reserved ahead for the forms and the runs of the tail (pages not written are not spent).
  result.reserve(saturating_sum(forms_needed, runs.size()));
  // The operands' forms over the window of the piece before and of this one, when inside one
  // piece of each.
  std::vector<std::uint64_t> before;
  std::vector<std::uint64_t> forms;
  bool before_inside = false;
  const auto add_form = [&](Interval piece, bool at_end) {
    ++listing.forms;
    listing.slots = saturating_sum(listing.slots, bound.at(piece.lb()));
    const bool inside = operand_forms(formula, operands, piece.lb(), forms);
    std::uint64_t number = 0;
    if (inside && before_inside && std::uint64_t{result.back().first.last()} + 1 == piece.lb() &&
        forms == before) {
      number = result.back().second.number();
    } else if (inside && at_end) {
      number = recorded_number(formula, forms);
    } else {
      number = numbers_++;
    }
    result.emplace_back(piece, PlannedForm::numbered(number));
    std::swap(forms, before);
    before_inside = inside;
  };
  for (const Interval& run : runs) {
    if (!result.empty() && result.back().first.lb() >= latest) {
      // From `latest` on every step shares the form of the tail's first piece.
      poll_interrupt_every(result.size());
      result.emplace_back(run, result.back().second);
      continue;
    }
    for (TimeStep t = run.lb();;) {
      poll_interrupt_every(result.size());
      if (t >= latest) {
        add_form(
            Interval::from_bounds(t, run.is_bounded() ? std::optional(run.ub()) : std::nullopt),
            true);
        break;
      }
      // A whole stretch of steps that provably gets the same form is covered at once; stepping
      // through it one by one would give the same sequence at a cost in the length of time.
      // `through` < latest <= kMaxTime, so through + 1 cannot wrap.
      const TimeStep through =
          std::min({detail::same_form_through(window, operands, t), latest - 1, run.last()});
      add_form(Interval::bounded(t, through), t == run.lb() || through == run.last());
      if (through == run.last()) break;
      t = through + 1;
    }
  }
  return listing;
}

namespace detail {

AugmentedSequence& table_entry(AugmentationTable& table, const MonitorTable& monitor,
                               const NNFFormula& formula) {
  const auto [it, inserted] = table.try_emplace(formula);
  AugmentedSequence& sequence = it->second;
  if (!inserted) return sequence;
  const auto decided = monitor.find(formula);
  if (decided == monitor.end()) throw InternalError("Monitor should contain all subformulas");
  // Where the monitor decides the formula its form is that constant; elsewhere it is still open.
  sequence = decided->second.transform([](Kleene value) -> std::optional<NNFFormula> {
    switch (value) {
      case Kleene::True:
        return NNFFormula::true_();
      case Kleene::False:
        return NNFFormula::false_();
      case Kleene::Unknown:
        break;
    }
    return std::nullopt;
  });
  return sequence;
}

TimeStep same_form_through(Interval window, std::span<const PlannedSequence* const> operands,
                           TimeStep t) {
  // The rules read the operands over t + window. While no operand changes inside that window it
  // is covered by one piece, and the form is the operator over the window's own interval applied
  // to the operands' values at its start, whatever t is. So the form stays the same until an
  // operand's next change enters the window.
  const TimeStep start = saturating_add(t, window.lb());
  std::optional<TimeStep> next_change;
  for (const PlannedSequence* operand : operands) {
    const std::optional<TimeStep> change = operand->next_change_after(start);
    if (change && (!next_change || *change < *next_change)) next_change = change;
  }
  if (!next_change) return kMaxTime;  // constant from the window's start on, for ever
  if (window.is_unbounded()) return t;
  const TimeStep end = saturating_add(t, window.ub());
  if (end >= *next_change) return t;  // the change lies inside the window of t itself
  return *next_change - window.ub() - 1;
}

std::uint64_t forms_needed(Interval window, std::span<const PlannedSequence* const> operands,
                           const IntervalSet& steps, TimeStep latest) {
  if (latest == 0) return 1;
  const std::vector<Interval> runs =
      steps.intersect(IntervalSet(Interval::bounded(0, latest - 1))).positive_intervals();
  if (runs.empty()) return 1;
  const auto length = [](const Interval& run) { return std::uint64_t{run.ub()} - run.lb() + 1; };
  std::uint64_t below = 0;  // the steps below `latest`, each computed at most once
  for (const Interval& run : runs) below += length(run);
  if (window.is_unbounded()) return below + 1;

  // A step t sees a change c of an operand when t + lb < c <= t + ub, that is for t in
  // [c - ub, c - lb - 1]. The changes that the steps below `latest` can see lie in
  // (first + lb, last + ub]; each also ends at most one stretch.
  const TimeStep lb = window.lb();
  const TimeStep ub = window.ub();
  const TimeStep from = saturating_add(runs.front().lb(), lb);
  const TimeStep to = saturating_add(runs.back().ub(), ub);
  std::uint64_t changes = 0;
  std::vector<Interval> seeing;  // in increasing order per operand; then merged into one order
  const auto starts_before = [](const Interval& a, const Interval& b) { return a.lb() < b.lb(); };
  for (const PlannedSequence* operand : operands) {
    const auto& entries = operand->entries();
    const auto operand_begin = static_cast<std::ptrdiff_t>(seeing.size());
    for (auto it = entries.upper_bound(from); it != entries.end() && it->first <= to; ++it) {
      poll_interrupt_every(++changes);
      if (ub > lb) {
        seeing.push_back(Interval::bounded(saturating_sub(it->first, ub), it->first - lb - 1));
      }
    }
    std::inplace_merge(seeing.begin(), seeing.begin() + operand_begin, seeing.end(), starts_before);
  }
  // The steps below `latest` that see a change: the runs intersected with the union of `seeing`,
  // each counted once.
  std::uint64_t seen = 0;
  std::uint64_t counted_to = 0;  // the steps before it are counted already
  std::size_t k = 0;
  for (const Interval& s : seeing) {
    const std::uint64_t begin = std::max<std::uint64_t>(s.lb(), counted_to);
    if (begin > s.ub()) continue;
    while (k < runs.size() && runs[k].ub() < begin) ++k;
    for (std::size_t j = k; j < runs.size() && runs[j].lb() <= s.ub(); ++j) {
      seen += std::min(s.ub(), runs[j].ub()) - std::max<std::uint64_t>(begin, runs[j].lb()) + 1;
    }
    counted_to = std::uint64_t{s.ub()} + 1;
  }
  return seen + runs.size() + changes + 2;
}

}  // namespace detail

}  // namespace corvane
