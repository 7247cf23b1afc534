#include "formula/ltl_to_nnf.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "support/internal_error.hpp"
#include "support/interruption.hpp"

namespace corvane {

namespace {

using ltl::Formula;
using Kind = Formula::Kind;

// Skips `Not` nodes, flipping the polarity once per node.
const Formula& strip_negations(const Formula* formula, bool& negated) {
  while (formula->kind() == Kind::Not) {
    formula = &formula->child();
    negated = !negated;
  }
  return *formula;
}

// Whether `formula` under the given polarity becomes a conjunction (`And`) or a disjunction
// (`Or`) of its operands, if it becomes either.
std::optional<NNFFormula::Kind> junction_kind(const Formula& formula, bool negated) {
  switch (formula.kind()) {
    case Kind::And:
      return negated ? NNFFormula::Kind::Or : NNFFormula::Kind::And;
    case Kind::Or:
    case Kind::Implies:
      return negated ? NNFFormula::Kind::And : NNFFormula::Kind::Or;
    default:
      return std::nullopt;
  }
}

// One unit of work of the conversion. `Convert` pushes the NNF form of `formula` (under the
// polarity `negated`) onto the result stack; `Combine` pops the `count` converted operands of
// `formula` (under that polarity) and pushes the formula built from them: a conjunction or
// disjunction of them when `formula` heads a junction chain, otherwise the operator itself.
struct Task {
  const Formula* formula;
  std::uint32_t count;
  bool combine;
  bool negated;
};

class Converter {
 public:
  NNFFormula run(const Formula& formula) {
    tasks_.push_back({&formula, 0, false, false});
    while (!tasks_.empty()) {
      poll_interrupt();
      const Task task = tasks_.back();
      tasks_.pop_back();
      if (task.combine) {
        combine(task);
      } else {
        convert(*task.formula, task.negated);
      }
    }
    check(results_.size() == 1, "formula conversion left an unbalanced result stack");
    return std::move(results_.back());
  }

 private:
  void convert(const Formula& original, bool negated) {
    const Formula& f = strip_negations(&original, negated);
    if (junction_kind(f, negated)) {
      convert_junction(f, negated);
      return;
    }
    switch (f.kind()) {
      case Kind::Atom:
        results_.push_back(negated ? NNFFormula::negative(f.proposition())
                                   : NNFFormula::positive(f.proposition()));
        return;
      case Kind::True:
      case Kind::False:
        results_.push_back((f.kind() == Kind::True) != negated ? NNFFormula::true_()
                                                               : NNFFormula::false_());
        return;
      default:  // an operator with a window, or next
        tasks_.push_back({&f, static_cast<std::uint32_t>(f.subformulas().size()), true, negated});
        // Operands are converted in the order given (lhs before rhs).
        for (auto it = f.subformulas().rbegin(); it != f.subformulas().rend(); ++it) {
          tasks_.push_back({&*it, 0, false, negated});
        }
    }
  }

  // Nested operands that become the same kind of junction are collected into one flat operand
  // list, so a chain `a & (b & (c & ...))` is converted without one step per nesting level.
  // `and`/`or` flatten nested conjunctions/disjunctions anyway, so the result is the same as
  // converting level by level. The walk takes the operands last to first, which is the order in
  // which their tasks go onto the stack.
  void convert_junction(const Formula& f, bool negated) {
    const NNFFormula::Kind kind = *junction_kind(f, negated);
    const std::size_t combine_at = tasks_.size();
    tasks_.push_back({&f, 0, true, negated});
    std::uint32_t count = 0;
    std::vector<std::pair<const Formula*, bool>> pending{{&f, negated}};
    while (!pending.empty()) {
      poll_interrupt_every(count);
      auto [node, node_negated] = pending.back();
      pending.pop_back();
      const Formula& g = strip_negations(node, node_negated);
      if (junction_kind(g, node_negated) != kind) {
        check(count < UINT32_MAX, "a junction has more members than a node can hold");
        tasks_.push_back({&g, 0, false, node_negated});
        ++count;
      } else if (g.kind() == Kind::Implies) {
        // a -> b is ¬a | b; ¬(a -> b) is a & ¬b.
        pending.emplace_back(&g.lhs(), !node_negated);
        pending.emplace_back(&g.rhs(), node_negated);
      } else {
        for (const Formula& m : g.members()) pending.emplace_back(&m, node_negated);
      }
    }
    tasks_[combine_at].count = count;
  }

  void combine(const Task& task) {
    check(results_.size() >= task.count, "formula conversion lost an operand");
    std::vector<NNFFormula> operands(std::make_move_iterator(results_.end() - task.count),
                                     std::make_move_iterator(results_.end()));
    results_.resize(results_.size() - task.count);
    results_.push_back(build(*task.formula, task.negated, std::move(operands)));
  }

  static NNFFormula build(const Formula& f, bool negated, std::vector<NNFFormula> operands) {
    if (const std::optional<NNFFormula::Kind> kind = junction_kind(f, negated)) {
      return *kind == NNFFormula::Kind::And ? NNFFormula::and_(std::move(operands))
                                            : NNFFormula::or_(std::move(operands));
    }
    if (f.kind() == Kind::Next) return NNFFormula::next(f.delay(), std::move(operands[0]));
    // ¬(a U b) is ¬a R ¬b, ¬G φ is F ¬φ: the dual over the negated operands.
    const ltl::TemporalOperator* op = ltl::temporal_operator(f.kind());
    check(op != nullptr, "formula conversion met an operator it cannot build");
    if (negated) op = ltl::temporal_operator(op->dual);
    return op->to_nnf(f.interval(), operands);
  }

  std::vector<Task> tasks_;
  std::vector<NNFFormula> results_;
};

}  // namespace

NNFFormula to_nnf(const ltl::Formula& formula) {
  return Converter().run(formula);
}

}  // namespace corvane
