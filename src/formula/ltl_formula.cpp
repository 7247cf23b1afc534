/*
 * Allocates each syntax node and its operand handles in one block, checks the shape of
 * conjunctions, disjunctions and windowed operators, and frees trees without recursion. `make`
 * moves child handles into the block; `Atom` nodes have no operands and keep their proposition in
 * the node's union. `drop` chains dying nodes through that same union field.
 */
#include "formula/ltl_formula.hpp"

#include <new>
#include <utility>
#include <vector>

#include "support/internal_error.hpp"

namespace corvane::ltl {

// The children's handles are moved into the block, leaving them null, so the caller's copies drop
// nothing afterwards.
Formula Formula::make(Kind kind, std::span<Formula> children, Interval interval, TimeStep delay) {
  const auto count = static_cast<std::uint32_t>(children.size());
  check(count == children.size(), "a syntax tree node has more operands than it can hold");
  Node* node = new (::operator new(sizeof(Node) + count * sizeof(Formula))) Node(kind);
  node->count = count;
  node->delay = delay;
  node->interval = interval;
  auto* operands = reinterpret_cast<Formula*>(node + 1);
  for (std::uint32_t i = 0; i < count; ++i) new (operands + i) Formula(std::move(children[i]));
  return Formula(node);
}

Formula Formula::atom(AtomicProposition p) {
  // `count` stays 0, so the block is exactly one `Node`. The placement-new overwrites the
  // `next_dying` set by the constructor.
  Node* node = new (::operator new(sizeof(Node))) Node(Kind::Atom);
  new (&node->atom) AtomicProposition(std::move(p));
  return Formula(node);
}

Formula Formula::true_() {
  return make(Kind::True, {});
}

Formula Formula::false_() {
  return make(Kind::False, {});
}

Formula Formula::not_(Formula formula) {
  return make(Kind::Not, std::span(&formula, 1));
}

Formula Formula::and_(std::vector<Formula> members) {
  check(members.size() >= 2, "a syntax tree conjunction needs two members");
  return make(Kind::And, members);
}

Formula Formula::or_(std::vector<Formula> members) {
  check(members.size() >= 2, "a syntax tree disjunction needs two members");
  return make(Kind::Or, members);
}

Formula Formula::implies(Formula lhs, Formula rhs) {
  Formula operands[] = {std::move(lhs), std::move(rhs)};
  return make(Kind::Implies, operands);
}

// Next has no row in the table and is rejected here. An infix row needs two operands and a prefix
// row needs one.
Formula Formula::temporal(Kind kind, Interval interval, std::span<Formula> operands) {
  const TemporalOperator* op = temporal_operator(kind);
  check(op != nullptr && operands.size() == (op->infix ? 2u : 1u),
        "a syntax tree node was built as an operator with a window that it is not");
  return make(kind, operands, interval);
}

Formula Formula::next(TimeStep delay, Formula formula) {
  return make(Kind::Next, std::span(&formula, 1), Interval::empty(), delay);
}

// Freeing a node drops its operands. Instead of a recursion per level, nodes whose last handle is
// gone are chained through `next_dying` and taken apart one at a time, so freeing never
// allocates (it may run when memory is short).
void Formula::drop(Node* node) noexcept {
  // The count is not atomic; a handle that is not the last only decrements it.
  if (node == nullptr || --node->references != 0) return;
  Node* dying = nullptr;
  // `~Node` leaves the union alone, so an atom's proposition is destroyed explicitly. Atoms have
  // no operands and are freed at once; other nodes go onto the chain.
  const auto release = [&dying](Node* unheld) {
    if (unheld->kind != Kind::Atom) {
      unheld->next_dying = dying;
      dying = unheld;
      return;
    }
    unheld->atom.~AtomicProposition();
    unheld->~Node();
    ::operator delete(unheld);
  };
  release(node);
  while (dying != nullptr) {
    Node* current = dying;
    dying = current->next_dying;
    // Each operand handle is nulled, and its node lives on if other handles remain. The nulled
    // handles are freed with the block without being destroyed.
    auto* operands = reinterpret_cast<Formula*>(current + 1);
    for (std::uint32_t i = 0; i < current->count; ++i) {
      Node* operand = std::exchange(operands[i].node_, nullptr);
      if (--operand->references == 0) release(operand);
    }
    current->~Node();
    ::operator delete(current);
  }
}

}  // namespace corvane::ltl
