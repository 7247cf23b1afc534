// The three-valued truth value of every atomic proposition over time, read from knowledge.
#pragma once

#include <unordered_map>

#include "formula/atomic_proposition.hpp"
#include "knowledge/prepared_knowledge.hpp"
#include "sequence/normalized_sequence.hpp"
#include "truth_values/kleene.hpp"

namespace corvane {

using KleeneTrace = std::unordered_map<AtomicProposition, NormalizedSequence<Kleene>>;

// For every atomic proposition that some graph decides (maps its positive literal to a class
// represented by `True` or `False`), the three-valued value of that literal in the graph in
// effect at each step (`Unknown` where a graph does not decide it), normalised. A proposition
// that is `Unknown` at every step is left out: the monitor assumes `Unknown` for a proposition
// without a sequence, so it reads the same either way. Knowledge without entries gives an empty
// trace; otherwise it must have an entry at step 0.
//
// Costs time in the number of (change point, decided proposition) pairs, not in propositions
// times steps: a proposition is looked at only in the graphs that decide it, and each distinct
// graph is read once. Each sequence is allocated once, at its final size.
KleeneTrace kleene_trace(const PreparedKnowledge& knowledge);

}  // namespace corvane
