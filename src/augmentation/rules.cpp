#include "augmentation/rules.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "augmentation/operator_costs.hpp"
#include "support/internal_error.hpp"
#include "support/interruption.hpp"

namespace corvane {

namespace {

void spend_slots(AugmentationBudget* budget, std::uint64_t count) {
  if (budget != nullptr) budget->spend_slots(count);
}

}  // namespace

NNFFormula augmented_literal(const PreparedGraph& graph, const PropositionTable& propositions,
                             const Literal& literal, AugmentationBudget* budget) {
  const std::optional<LiteralId> id = propositions.id_of(literal);
  const std::optional<NodeIndex> node = id ? graph.node_of(*id) : std::nullopt;
  if (!node) return NNFFormula(literal);
  std::vector<NNFFormula> implying;
  graph.for_each_implying(*node, [&](NodeIndex source) {
    poll_interrupt_every(implying.size());
    spend_slots(budget, slot_costs(NNFFormula::Kind::Literal).per_operand);
    implying.emplace_back(propositions.literal(graph.representative(source)));
  });
  return NNFFormula::or_(std::move(implying));
}

void augment_atomic_proposition(const Literal& literal, AugmentedSequence& sequence,
                                const IntervalSet& steps, const PreparedKnowledge& knowledge,
                                AugmentationBudget* budget) {
  // Many change points share a graph; the form is computed once per graph. The pieces are
  // written in one merge.
  std::unordered_map<PreparedKnowledge::GraphIndex, NNFFormula> form_in;
  std::vector<std::pair<Interval, std::optional<NNFFormula>>> pieces;
  for (const Interval& run : steps.positive_intervals()) {
    for (const Interval& piece : knowledge.interval_covering(run)) {
      poll_interrupt();
      const PreparedKnowledge::GraphIndex graph = knowledge.change_points().value_at(piece.lb());
      auto [form, added] = form_in.try_emplace(graph);
      if (added) {
        form->second = augmented_literal(*knowledge.graphs()[graph], knowledge.propositions(),
                                         literal, budget);
      }
      pieces.emplace_back(piece, form->second);
    }
  }
  sequence.set_pieces(pieces);
}

Interval relative_piece(const Interval& piece, TimeStep t, const Interval& window, bool first,
                        bool last) {
  const TimeStep lb = first ? window.lb() : piece.lb() - t;
  if (!last) return Interval::bounded(lb, piece.ub() - t);
  return window.is_bounded() ? Interval::bounded(lb, window.ub()) : Interval::unbounded(lb);
}

// The rules of the operators, one per kind; `augment_step` below dispatches to them.
namespace {

// The junction of the operands' forms at t.
NNFFormula members_at(NNFFormula::Kind kind, std::span<const AugmentedSequence* const> members,
                      TimeStep t, NNFFormula (*junction)(std::vector<NNFFormula>),
                      AugmentationBudget* budget) {
  spend_slots(budget, slot_costs(kind).per_operand * members.size());
  std::vector<NNFFormula> forms;
  forms.reserve(members.size());
  for (const AugmentedSequence* member : members) forms.push_back(computed_at(*member, t));
  return junction(std::move(forms));
}

NNFFormula augment_conjunction(std::span<const AugmentedSequence* const> members, TimeStep t,
                               AugmentationBudget* budget) {
  return members_at(NNFFormula::Kind::And, members, t, &NNFFormula::and_, budget);
}

NNFFormula augment_disjunction(std::span<const AugmentedSequence* const> members, TimeStep t,
                               AugmentationBudget* budget) {
  return members_at(NNFFormula::Kind::Or, members, t, &NNFFormula::or_, budget);
}

// Walks the pieces of `span` on which the given sequences are constant, in increasing order: the
// pieces `refined_interval_covering` lists, found one at a time, so that a rule that is decided
// after a few pieces does not pay for a window of many changes.
class PieceWalk {
 public:
  PieceWalk(const Interval& span, const AugmentedSequence& first,
            const AugmentedSequence* second = nullptr)
      : span_(span), first_(first), second_(second), lb_(span.lb()), done_(span.is_empty()) {
    if (!done_) find_end();
  }

  bool done() const noexcept { return done_; }
  bool is_first() const noexcept { return lb_ == span_.lb(); }
  bool is_last() const noexcept { return !has_next_; }
  Interval piece() const noexcept {
    if (has_next_) return Interval::bounded(lb_, next_ - 1);
    return span_.is_unbounded() ? Interval::unbounded(lb_) : Interval::bounded(lb_, span_.ub());
  }
  void advance() {
    if (!has_next_) {
      done_ = true;
      return;
    }
    lb_ = next_;
    find_end();
  }

 private:
  // The next change of either sequence inside the span ends the current piece.
  void find_end() {
    std::optional<TimeStep> next = first_.next_change_after(lb_);
    if (second_ != nullptr) {
      const std::optional<TimeStep> other = second_->next_change_after(lb_);
      if (other && (!next || *other < *next)) next = other;
    }
    has_next_ = next && *next <= span_.last();
    next_ = has_next_ ? *next : 0;
  }

  Interval span_;
  const AugmentedSequence& first_;
  const AugmentedSequence* second_;
  TimeStep lb_;
  TimeStep next_ = 0;  // where the next piece starts, if `has_next_`
  bool has_next_ = false;
  bool done_;
};

NNFFormula augment_globally_seq(const AugmentedSequence& operand, Interval window, TimeStep t,
                                AugmentationBudget* budget) {
  // The operand must hold on every piece of the window, each with its own form.
  constexpr SlotCosts kCosts = slot_costs(NNFFormula::Kind::Globally);
  std::vector<NNFFormula> terms;
  for (PieceWalk walk(shifted(window, t), operand); !walk.done(); walk.advance()) {
    poll_interrupt();
    spend_slots(budget, kCosts.per_piece);
    const Interval piece = walk.piece();
    NNFFormula term =
        NNFFormula::globally(relative_piece(piece, t, window, walk.is_first(), walk.is_last()),
                             computed_at(operand, piece.lb()));
    // One false piece makes the whole conjunction false.
    if (term.is_false()) return term;
    terms.push_back(std::move(term));
  }
  return NNFFormula::and_(std::move(terms));
}

NNFFormula augment_until_seq(const AugmentedSequence& lhs, const AugmentedSequence& rhs,
                             Interval window, TimeStep t, AugmentationBudget* budget) {
  // The rhs holds somewhere in some piece P of the window: one disjunct per piece. The lhs must
  // hold from the window's start up to there: over the gap before P as `globally` terms (one per
  // constant stretch of the lhs), and inside P through an `until` over P itself.
  constexpr SlotCosts kCosts = slot_costs(NNFFormula::Kind::Until);
  std::vector<NNFFormula> disjuncts;
  // The gap grows piece by piece. Its terms are kept as they go: those of finished lhs stretches,
  // and the stretch still open at the gap's end, which the next piece extends unless the lhs
  // changes where that piece starts.
  std::vector<NNFFormula> finished_terms;
  Interval open_stretch = Interval::empty();
  Interval previous = Interval::empty();
  for (PieceWalk walk(shifted(window, t), lhs, &rhs); !walk.done(); walk.advance()) {
    poll_interrupt();
    spend_slots(budget, kCosts.per_piece);
    const Interval piece = walk.piece();
    NNFFormula core =
        NNFFormula::until(computed_at(lhs, piece.lb()),
                          relative_piece(piece, t, window, walk.is_first(), walk.is_last()),
                          computed_at(rhs, piece.lb()));
    if (!walk.is_first()) {
      spend_slots(budget, kCosts.per_later_piece);
      // The previous piece joins the gap. It lies inside the time range (it ends before a piece
      // that starts later), so plain subtraction gives its position relative to t.
      if (open_stretch.is_empty()) {
        open_stretch = previous;
      } else if (!lhs.entries().contains(previous.lb())) {  // the lhs does not change there
        open_stretch = Interval::bounded(open_stretch.lb(), previous.ub());
      } else {
        finished_terms.push_back(
            NNFFormula::globally(Interval::bounded(open_stretch.lb() - t, open_stretch.ub() - t),
                                 computed_at(lhs, open_stretch.lb())));
        open_stretch = previous;
      }
      NNFFormula open_term =
          NNFFormula::globally(Interval::bounded(open_stretch.lb() - t, open_stretch.ub() - t),
                               computed_at(lhs, open_stretch.lb()));
      // Once the lhs is false somewhere in the gap, this and every later disjunct is false.
      if (open_term.is_false()) break;
      // The conjunction copies the gap's finished terms, one per stretch of the lhs before the
      // piece.
      static_assert(kCosts.copies_gap);
      if (budget != nullptr) budget->spend_gap_terms(finished_terms.size());
      std::vector<NNFFormula> conjuncts = finished_terms;
      conjuncts.push_back(std::move(open_term));
      conjuncts.push_back(std::move(core));
      core = NNFFormula::and_(std::move(conjuncts));
    }
    // A true disjunct decides the disjunction.
    if (core.is_true()) return core;
    disjuncts.push_back(std::move(core));
    previous = piece;
  }
  return NNFFormula::or_(std::move(disjuncts));
}

}  // namespace

NNFFormula augment_step(const NNFFormula& formula,
                        std::span<const AugmentedSequence* const> operands, TimeStep t,
                        AugmentationBudget* budget) {
  switch (formula.kind()) {
    case NNFFormula::Kind::And:
      return augment_conjunction(operands, t, budget);
    case NNFFormula::Kind::Or:
      return augment_disjunction(operands, t, budget);
    case NNFFormula::Kind::Globally:
      return augment_globally_seq(*operands[0], formula.interval(), t, budget);
    case NNFFormula::Kind::Until:
      return augment_until_seq(*operands[0], *operands[1], formula.interval(), t, budget);
    case NNFFormula::Kind::Literal:
      break;
  }
  throw InternalError(
      "internal error: entered unreachable code: This function is only called for compound "
      "formulas");
}

}  // namespace corvane
