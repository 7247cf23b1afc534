// One fact about the interned literals (knowledge_graph/literal_id.hpp) of a time step: a literal
// holds, does not hold, implies another, or is equivalent to another.
#pragma once

#include <cstdint>

#include "knowledge_graph/literal_id.hpp"

namespace corvane {

class LiteralIdFact {
 public:
  enum class Kind : std::uint8_t { IsTrue, IsFalse, Implication, Equivalence };

  // `rhs` is ignored for the unary kinds.
  constexpr LiteralIdFact(Kind kind, LiteralId lhs, LiteralId rhs) noexcept
      : kind_(kind), lhs_(lhs), rhs_(kind == Kind::IsTrue || kind == Kind::IsFalse ? lhs : rhs) {}

  constexpr Kind kind() const noexcept { return kind_; }
  // The literal of `IsTrue` / `IsFalse`, the left-hand side of the two binary kinds.
  constexpr LiteralId lhs() const noexcept { return lhs_; }
  // The right-hand side of `Implication` / `Equivalence`; the literal itself for the unary kinds.
  constexpr LiteralId rhs() const noexcept { return rhs_; }

  friend constexpr bool operator==(const LiteralIdFact&, const LiteralIdFact&) noexcept = default;

 private:
  Kind kind_;
  LiteralId lhs_;
  LiteralId rhs_;
};

}  // namespace corvane
