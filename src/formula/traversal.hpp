// The two ways algorithms walk a formula, written once.
//
//   - `rebuild` builds one node again over new operands, through the simplifying constructor it
//     came from. Rewritings use it for every operator they leave alone.
//   - `fold` computes a value for every subformula, operands before operators, and hands each
//     operator its operands' values. The monitor, negation, the until rewritings, the tree form
//     and the relevance query are folds.
//
// Formulas are DAGs: a release holds its rhs three times and rewritings reuse operands freely, so
// a formula nested d levels deep can have 3^d paths to its innermost operands. `fold` computes
// each node once, however many paths lead to it, and is the one place where a walk checks that the
// thread has stack left for the next level (`ensure_stack_space`).
//
// An algorithm is then one function that says what it does with one node; its per-kind dispatch
// lives there and nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "formula/nnf_formula.hpp"
#include "support/hash_table.hpp"
#include "support/internal_error.hpp"
#include "support/interruption.hpp"
#include "support/stack_guard.hpp"

namespace corvane {

// `formula` with its operands replaced by `operands` (as many, in the same order), built by the
// simplifying constructor of its kind. When every new operand is the node it replaces, the result
// is `formula` itself: same node, nothing allocated.
inline NNFFormula rebuild(const NNFFormula& formula, std::span<const NNFFormula* const> operands) {
  const std::span<const NNFFormula> old = formula.subformulas();
  std::size_t same = 0;
  while (same < old.size() && *operands[same] == old[same]) ++same;
  if (same == old.size()) return formula;
  std::vector<NNFFormula> fresh;
  fresh.reserve(old.size());
  for (const NNFFormula* operand : operands) fresh.push_back(*operand);
  return formula.with_operands(std::move(fresh));
}

// The memos a fold keeps its values in, keyed by node. The caller owns the memo and decides its
// lifetime: it may fill it beforehand, fold several formulas into it, or read the entries
// afterwards (in the order they were added).
//
// `NodeMemo` holds only the nodes that more than one handle refers to: those are the nodes a walk
// can reach along several paths. A node with a single handle has one parent and is computed once
// without an entry, so a fold over a formula that shares nothing costs little more than a plain
// recursion. Folds whose value only depends on the subformula use it. `FormulaMemo` holds every
// subformula: for folds whose result is that table (the monitor's signal map).
template <class R, bool kKeepsAll = false>
class NodeMemo {
 public:
  using mapped_type = R;
  struct Entry {
    NNFFormula formula;  // keeps the node alive, so that no other node takes over its address
    R value;
  };

  NodeMemo() = default;
  NodeMemo(std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries) insert(entry.formula, entry.value);
  }

  // Whether the memo keeps the value of `formula` (otherwise a fold computes it when it gets
  // there, which is once). The root of a fold is kept as well.
  static bool keeps(const NNFFormula& formula) noexcept { return kKeepsAll || formula.is_shared(); }

  // The value stored for `formula`, if any.
  const R* find(const NNFFormula& formula) const noexcept {
    const std::uint32_t* index = numbers_.find(
        hash_of(formula), [&](std::uint32_t i) { return entries_[i].formula == formula; });
    return index == nullptr ? nullptr : &entries_[*index].value;
  }
  const R& at(const NNFFormula& formula) const {
    const R* value = find(formula);
    check(value != nullptr, "a fold memo has no value for a formula asked for");
    return *value;
  }

  // Stores `value` for `formula`, which must not have a value yet. The reference stays valid as
  // long as the memo lives.
  const R& insert(const NNFFormula& formula, R value) {
    check(entries_.size() < 0xFFFFFFFFu, "a fold memo ran out of entry numbers");
    entries_.push_back(Entry{formula, std::move(value)});
    try {
      numbers_.insert(hash_of(formula), static_cast<std::uint32_t>(entries_.size() - 1));
    } catch (...) {
      entries_.pop_back();
      throw;
    }
    return entries_.back().value;
  }

  std::size_t size() const noexcept { return entries_.size(); }
  auto begin() const noexcept { return entries_.begin(); }
  auto end() const noexcept { return entries_.end(); }

 private:
  static std::size_t hash_of(const NNFFormula& formula) noexcept {
    return reinterpret_cast<std::uintptr_t>(formula.identity());
  }

  std::deque<Entry> entries_;         // stable addresses for the values handed out
  HashTable<std::uint32_t> numbers_;  // each entry's position in `entries_`
};

template <class R>
using FormulaMemo = NodeMemo<R, true>;

namespace fold_detail {

template <class Memo, class Combine>
class Folder {
 public:
  using R = typename Memo::mapped_type;

  Folder(Memo& memo, Combine& combine) : memo_(memo), combine_(combine) {}

  // The value of `formula`: in the memo when the memo keeps it (or `keep` asks for it), otherwise
  // pushed onto `unkept_` and counted in `pushed`.
  const R* visit(const NNFFormula& formula, std::size_t& pushed, bool keep = false) {
    const bool kept = keep || memo_.keeps(formula);
    if (kept) {
      if (const R* known = memo_.find(formula)) return known;
    }
    ensure_stack_space();
    poll_interrupt();
    const std::span<const NNFFormula> operands = formula.subformulas();
    std::size_t operands_pushed = 0;
    R value = [&] {
      // Operand lists this short (every operator but `And` and `Or`) are kept on the stack.
      constexpr std::size_t kInline = 2;
      if (operands.size() <= kInline) {
        const R* values[kInline] = {};
        for (std::size_t i = 0; i < operands.size(); ++i) {
          values[i] = visit(operands[i], operands_pushed);
        }
        return std::invoke(combine_, formula, std::span<const R* const>(values, operands.size()));
      }
      std::vector<const R*> values;
      values.reserve(operands.size());
      for (const NNFFormula& operand : operands) values.push_back(visit(operand, operands_pushed));
      return std::invoke(combine_, formula, std::span<const R* const>(values));
    }();
    // The operands' unkept values are the last ones pushed.
    for (; operands_pushed > 0; --operands_pushed) unkept_.pop_back();
    if (kept) return &memo_.insert(formula, std::move(value));
    unkept_.push_back(std::move(value));
    ++pushed;
    return &unkept_.back();
  }

 private:
  Memo& memo_;
  Combine& combine_;
  // Values of the operands whose parent is being computed, for nodes the memo does not keep. A
  // deque keeps their addresses while more are pushed.
  std::deque<R> unkept_;
};

}  // namespace fold_detail

// Folds `formula` bottom-up: `combine(f, operand_values)` is called once for every node f of
// `formula` whose value `memo` does not hold yet, operands first, with the values of f's operands
// in operand order (a `std::span<const R* const>`); its result is stored in `memo` if the memo
// keeps f. Returns the value of `formula`, which the memo keeps in any case.
//
// Throws `NestingTooDeep` when the thread runs short of stack; polls for an interrupt once per
// node computed; whatever `combine` or the interrupt check throws passes through. Either way the
// values stored so far stay in `memo`.
template <class Memo, class Combine>
const typename Memo::mapped_type& fold(const NNFFormula& formula, Memo& memo, Combine&& combine) {
  std::size_t pushed = 0;
  fold_detail::Folder<Memo, std::remove_reference_t<Combine>> folder(memo, combine);
  return *folder.visit(formula, pushed, /*keep=*/true);
}

}  // namespace corvane
