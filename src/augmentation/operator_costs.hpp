// What the augmentation rule of each operator kind builds for the form at one step, in operand
// slots: one slot per handle placed in an operand list.
//
// This is the one row per kind that both sides read: each rule counts what it fills from its row,
// and the bound announced before anything is built (augmentation/slot_bound.hpp) is derived from
// the same row. A new kind gets a row here (the switch below has no default, so the compiler
// points at it) and a rule in rules.cpp, and nothing else about its cost.
#pragma once

#include <cstdint>

#include "formula/nnf_formula.hpp"

namespace corvane {

struct SlotCosts {
  // Each operand read at the step: a junction places each member's form in one slot, and the
  // literal rule each implying literal in its disjunction.
  std::uint64_t per_operand = 0;
  // Each piece of the window that a temporal rule walks (the pieces on which its operands' forms
  // are constant), and besides that each piece after the first.
  std::uint64_t per_piece = 0;
  std::uint64_t per_later_piece = 0;
  // Whether each piece after the first also copies the terms of the gap before it: one per change
  // of the first operand between the window's start and the piece.
  bool copies_gap = false;
  // How many pieces past the first one on which the first operand is false the walk still goes:
  // the form is decided there.
  std::uint64_t pieces_past_false = 0;
};

constexpr SlotCosts slot_costs(NNFFormula::Kind kind) noexcept {
  switch (kind) {
    case NNFFormula::Kind::Literal:
    case NNFFormula::Kind::And:
    case NNFFormula::Kind::Or:
      return {.per_operand = 1};
    case NNFFormula::Kind::Globally:
      // The term over the piece holds the operand's form, and the conjunction holds the term. A
      // false piece decides the conjunction.
      return {.per_piece = 2};
    case NNFFormula::Kind::Until:
      // The core until over the piece holds both operands' forms, and the disjunction holds the
      // disjunct. A later piece closes a gap term and joins the open one, its operand and the
      // core in a conjunction with the copied terms. A false stretch in the gap decides every
      // later disjunct, so the walk stops one piece after it.
      return {.per_piece = 3, .per_later_piece = 4, .copies_gap = true, .pieces_past_false = 1};
  }
  return {};
}

}  // namespace corvane
