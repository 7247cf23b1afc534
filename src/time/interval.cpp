/*
 * Formats intervals as text and computes the difference and sum of two intervals, with lower
 * bounds saturating at 0 and sums saturating at `kMaxTime`.
 */
#include "time/interval.hpp"

namespace corvane {

void Interval::append_display(std::string& out) const {
  switch (kind_) {
    case Kind::Empty:
      out += "∅";
      return;
    case Kind::Bounded:
      out += '[';
      out += std::to_string(lb_);
      out += ", ";
      out += std::to_string(ub_);
      out += ']';
      return;
    case Kind::Unbounded:
      out += '[';
      out += std::to_string(lb_);
      out += ", inf]";
      return;
  }
}

void Interval::append_debug(std::string& out) const {
  switch (kind_) {
    case Kind::Empty:
      out += "Empty";
      return;
    case Kind::Bounded:
      out += "Bounded { lb: ";
      out += std::to_string(lb_);
      out += ", ub: ";
      out += std::to_string(ub_);
      out += " }";
      return;
    case Kind::Unbounded:
      out += "Unbounded { lb: ";
      out += std::to_string(lb_);
      out += " }";
      return;
  }
}

Interval operator-(const Interval& a, const Interval& b) noexcept {
  if (a.is_empty() || b.is_empty()) return Interval::empty();
  if (a.is_bounded() && b.is_bounded()) {
    // After this check a.ub() >= b.lb(), so the upper bound below cannot wrap; e.g. [5, 8] - [2,
    // 6] gives [0, 6].
    if (a.ub() < b.lb()) return Interval::empty();
    return Interval::bounded(saturating_sub(a.lb(), b.ub()), a.ub() - b.lb());
  }
  if (a.is_unbounded() && b.is_bounded()) {
    return Interval::unbounded(saturating_sub(a.lb(), b.ub()));
  }
  // The lower bound is 0 because s can equal a.ub(), which is at least b.lb().
  if (a.is_bounded()) {  // b unbounded
    if (a.ub() < b.lb()) return Interval::empty();
    return Interval::bounded(0, a.ub() - b.lb());
  }
  // Both are unbounded, so every non-negative difference occurs.
  return Interval::unbounded(0);
}

Interval operator+(const Interval& a, const Interval& b) noexcept {
  if (a.is_empty() || b.is_empty()) return Interval::empty();
  const TimeStep lb = saturating_add(a.lb(), b.lb());
  // An unbounded operand leaves the sum without an upper bound.
  if (a.is_unbounded() || b.is_unbounded()) return Interval::unbounded(lb);
  // For example, [2, 3] + [10, 20] gives [12, 23].
  return Interval::bounded(lb, saturating_add(a.ub(), b.ub()));
}

Interval shifted(const Interval& interval, TimeStep t) noexcept {
  return interval + Interval::singleton(t);
}

}  // namespace corvane
