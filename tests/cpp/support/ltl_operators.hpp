// The syntax tree's operators with a window, for tests that build trees by hand (the parser builds
// them through `ltl::Formula::temporal`).
#pragma once

#include <span>
#include <utility>

#include "formula/ltl_formula.hpp"
#include "time/interval.hpp"

namespace corvane::testing::ltl_operators {

using ltl::Formula;

inline Formula until(Formula lhs, Interval interval, Formula rhs) {
  Formula operands[] = {std::move(lhs), std::move(rhs)};
  return Formula::temporal(Formula::Kind::Until, interval, operands);
}
inline Formula release(Formula lhs, Interval interval, Formula rhs) {
  Formula operands[] = {std::move(lhs), std::move(rhs)};
  return Formula::temporal(Formula::Kind::Release, interval, operands);
}
inline Formula globally(Interval interval, Formula formula) {
  return Formula::temporal(Formula::Kind::Globally, interval, std::span(&formula, 1));
}
inline Formula finally_(Interval interval, Formula formula) {
  return Formula::temporal(Formula::Kind::Finally, interval, std::span(&formula, 1));
}

}  // namespace corvane::testing::ltl_operators
