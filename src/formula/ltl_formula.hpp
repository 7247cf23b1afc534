// The plain LTL syntax tree that the parser builds.
//
// Unlike `NNFFormula`, the tree keeps negation, implication and every temporal operator as nodes
// of their own and simplifies nothing: Not(Not(a)), nested conjunctions and constants inside
// operators stay as written. `And` and `Or` hold two or more members in the order written; the
// parser gives a chain `a & b & c` one node with three members. None of this is seen past the
// conversion to negation normal form (ltl_to_nnf.hpp), which flattens, sorts and de-duplicates.
//
// Nodes are immutable and shared between copies of a tree, which belongs to one thread (the
// counts of handles are not atomic). Trees nest as deep as their text, so destruction (and the
// conversion) never recurse per nesting level: they work with explicit stacks and handle trees of
// any depth.
//
// The operators with a window (until, release, globally, finally) are described by one row each
// in `kTemporalOperators` below: how they are written, their duals and their normal forms. The
// parser and the conversion read them from there.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "formula/atomic_proposition.hpp"
#include "formula/nnf_formula.hpp"
#include "time/interval.hpp"
#include "time/time_step.hpp"

namespace corvane::ltl {

class Formula {
 public:
  enum class Kind : std::uint8_t {
    Atom,
    True,
    False,
    Not,
    And,
    Or,
    Implies,
    Until,
    Release,
    Globally,
    Finally,
    Next,
  };

  static Formula atom(AtomicProposition p);
  static Formula true_();
  static Formula false_();
  static Formula not_(Formula formula);
  // The conjunction or disjunction of two or more members, in the order given.
  static Formula and_(std::vector<Formula> members);
  static Formula or_(std::vector<Formula> members);
  static Formula implies(Formula lhs, Formula rhs);
  static Formula next(TimeStep delay, Formula formula);
  // An operator with a window (one of `kTemporalOperators`) over `operands`, in field order.
  static Formula temporal(Kind kind, Interval interval, std::span<Formula> operands);

  Formula(const Formula& other) noexcept : node_(other.node_) { ++node_->references; }
  Formula(Formula&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  Formula& operator=(Formula other) noexcept {
    std::swap(node_, other.node_);
    return *this;
  }
  ~Formula() { drop(node_); }

  Kind kind() const noexcept { return node_->kind; }

  // Accessors; each is meaningful only for the kinds named.
  // Atom:
  const AtomicProposition& proposition() const noexcept { return node_->atom; }
  // And, Or: the members in the order written.
  std::span<const Formula> members() const noexcept { return subformulas(); }
  // Implies, Until, Release:
  const Formula& lhs() const noexcept { return subformulas()[0]; }
  const Formula& rhs() const noexcept { return subformulas()[1]; }
  // Not, Globally, Finally, Next:
  const Formula& child() const noexcept { return subformulas()[0]; }
  // Until, Release, Globally, Finally:
  Interval interval() const noexcept { return node_->interval; }
  // Next:
  TimeStep delay() const noexcept { return node_->delay; }

  // The direct operands in field order.
  std::span<const Formula> subformulas() const noexcept {
    return {reinterpret_cast<const Formula*>(node_ + 1), node_->count};
  }

 private:
  // A node and its operands live in one allocation: the operand handles follow the node.
  struct Node {
    std::uint32_t references = 1;
    std::uint32_t count = 0;
    Kind kind;
    TimeStep delay = 0;
    Interval interval;
    union {
      AtomicProposition atom;  // `Atom` nodes
      Node* next_dying;        // the others, while they are being freed
    };
    explicit Node(Kind kind) noexcept : kind(kind), next_dying(nullptr) {}
    ~Node() {}
  };
  static_assert(sizeof(Node) % alignof(Node*) == 0, "operands follow the node");

  explicit Formula(Node* node) noexcept : node_(node) {}
  // A node over `children`, whose handles it takes over.
  static Formula make(Kind kind, std::span<Formula> children, Interval interval = {},
                      TimeStep delay = 0);
  static void drop(Node* node) noexcept;

  Node* node_;
};

// An operator with a window.
struct TemporalOperator {
  Formula::Kind kind;
  // Written `letter` and an optional interval (the whole time line when absent): before its one
  // operand as a prefix (`G[0, 5] a`), between its two as an infix (`a U[0, 5] b`).
  std::string_view letter;
  bool infix;
  // Whether a prefix form with a one-step interval [c, c] is read as `next` with delay c.
  bool singleton_is_next;
  // The operator that its negation becomes over the negated operands: ¬(a U b) is ¬a R ¬b.
  Formula::Kind dual;
  // Its negation normal form, from the normal forms of its operands in order.
  NNFFormula (*to_nnf)(Interval interval, std::span<NNFFormula> operands);
};

// Prefix operators are tried in this order, and so are infix ones.
inline constexpr TemporalOperator kTemporalOperators[] = {
    {Formula::Kind::Until, "U", true, false, Formula::Kind::Release,
     [](Interval interval, std::span<NNFFormula> operands) {
       return NNFFormula::until(std::move(operands[0]), interval, std::move(operands[1]));
     }},
    {Formula::Kind::Release, "R", true, false, Formula::Kind::Until,
     [](Interval interval, std::span<NNFFormula> operands) {
       return NNFFormula::release(std::move(operands[0]), interval, std::move(operands[1]));
     }},
    {Formula::Kind::Finally, "F", false, true, Formula::Kind::Globally,
     [](Interval interval, std::span<NNFFormula> operands) {
       return NNFFormula::eventually(interval, std::move(operands[0]));
     }},
    {Formula::Kind::Globally, "G", false, true, Formula::Kind::Finally,
     [](Interval interval, std::span<NNFFormula> operands) {
       return NNFFormula::globally(interval, std::move(operands[0]));
     }},
};

// The row of `kind`, or nothing when `kind` is not an operator with a window.
constexpr const TemporalOperator* temporal_operator(Formula::Kind kind) noexcept {
  for (const TemporalOperator& op : kTemporalOperators) {
    if (op.kind == kind) return &op;
  }
  return nullptr;
}

}  // namespace corvane::ltl
