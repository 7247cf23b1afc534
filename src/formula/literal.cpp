/*
 * Negates, hashes and prints literals by switching on their kind. The constants carry one shared
 * empty proposition, so every literal holds a valid proposition.
 */
#include "formula/literal.hpp"

namespace corvane {

// Built once on first use. Every `true_()` and `false_()` literal shares its block, so making a
// constant copies a handle and never allocates.
const AtomicProposition& Literal::empty_proposition() {
  static const AtomicProposition p = AtomicProposition::new_("");
  return p;
}

Literal Literal::negation() const {
  switch (kind_) {
    case Kind::True:
      return false_();
    case Kind::False:
      return true_();
    case Kind::Positive:
      return negative(proposition_);
    case Kind::Negative:
      return positive(proposition_);
  }
  // Reached only for a value outside the four kinds.
  return *this;
}

// `k` runs from 1 to 4 and is never zero. Constants hash by kind alone because `operator==`
// ignores their proposition.
std::size_t Literal::hash() const noexcept {
  const std::size_t k = static_cast<std::size_t>(kind_) + 1;
  if (is_constant()) return k * 0x9E3779B97F4A7C15ull;
  return proposition_.hash() ^ (k * 0xC2B2AE3D27D4EB4Full);
}

void Literal::append_display(std::string& out) const {
  switch (kind_) {
    case Kind::True:
      out += "⊤";
      return;
    case Kind::False:
      out += "⊥";
      return;
    case Kind::Positive:
      proposition_.append_display(out);
      return;
    case Kind::Negative:
      out += "¬";
      proposition_.append_display(out);
      return;
  }
}

void Literal::append_debug(std::string& out) const {
  switch (kind_) {
    case Kind::True:
      out += "True";
      return;
    case Kind::False:
      out += "False";
      return;
    case Kind::Positive:
      out += "Positive(";
      break;
    case Kind::Negative:
      out += "Negative(";
      break;
  }
  // Only the two polarities reach here; the constants have already returned.
  proposition_.append_debug(out);
  out += ')';
}

}  // namespace corvane
