// How one subformula is augmented: a literal from the knowledge graphs over a range of steps, an
// operator at one step from its operands' augmented forms.
//
// The temporal rules split the operator's window t + I into pieces on which the operands' forms
// are constant and rebuild the operator per piece, relative to t, so that what is known at each
// step ends up inside the operator at the matching offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "augmentation/augmentation_budget.hpp"
#include "augmentation/augmented_sequence.hpp"
#include "formula/literal.hpp"
#include "formula/nnf_formula.hpp"
#include "knowledge/prepared_knowledge.hpp"
#include "knowledge_graph/prepared_graph.hpp"
#include "knowledge_graph/proposition_table.hpp"
#include "sets/interval_set.hpp"
#include "time/interval.hpp"
#include "time/time_step.hpp"

namespace corvane {

// Every rule counts the operand slots of the formulas it builds against `budget`, if given,
// before it builds them, by the costs of its kind (augmentation/operator_costs.hpp).

// The disjunction of the representatives of all classes of `graph` that imply `literal` (its own
// class included); the literal itself when the graph does not mention it. `propositions` is the
// table the graph's literals come from.
NNFFormula augmented_literal(const PreparedGraph& graph, const PropositionTable& propositions,
                             const Literal& literal, AugmentationBudget* budget = nullptr);

// Writes the augmented form of a `Positive` or `Negative` literal on every step of `steps`, one
// piece per knowledge graph in effect.
void augment_atomic_proposition(const Literal& literal, AugmentedSequence& sequence,
                                const IntervalSet& steps, const PreparedKnowledge& knowledge,
                                AugmentationBudget* budget = nullptr);

// The augmented form of the operator of `formula` at step t, by the rule of its kind, from the
// augmented sequences of its operands in operand order, which must have been computed over
// t + the formula's operand window. A literal is an internal error. Each kind's rule lives next to
// this dispatch, in rules.cpp.
NNFFormula augment_step(const NNFFormula& formula,
                        std::span<const AugmentedSequence* const> operands, TimeStep t,
                        AugmentationBudget* budget = nullptr);

// A piece of the covering of the window t + `window`, relative to t. Inside the time range that is
// piece - [t, t]. Where t + `window` runs past the last time step, saturation cut the window
// short; its first and last piece keep the window's own bounds instead, as every sequence keeps
// its last value for ever.
Interval relative_piece(const Interval& piece, TimeStep t, const Interval& window, bool first,
                        bool last);

}  // namespace corvane
