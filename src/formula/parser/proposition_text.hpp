// What a proposition may be called in formula text, and whether a proposition built from any text
// prints as formula text that reads back as something else.
//
// In formula text a proposition is a name of ASCII letters, digits and `_` that does not start
// with `_`, optionally followed by a parameter in parentheses that holds letters, digits, `_`,
// spaces and commas. Propositions built directly (and those of the knowledge) may carry any text;
// the printer writes them verbatim.
#pragma once

#include "formula/atomic_proposition.hpp"

namespace corvane {

constexpr bool is_name_start(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
constexpr bool is_name_char(char c) noexcept {
  return is_name_start(c) || c == '_';
}
constexpr bool is_parameter_char(char c) noexcept {
  return is_name_char(c) || c == ' ' || c == ',';
}

// Whether the infix form of a formula holding `p` could read back as a different formula: true
// when `p` does not read back as itself, yet its printed form `(name(parameter))` (or with `!`)
// can be part of formula text that parses, such as `True` (the constant), `a & b`, ` a` (the
// proposition `a`) or `a) | (b`, whose parentheses pair with those around it. False for every
// proposition that reads back as itself, and for those whose printed form no formula text can
// contain, such as the empty name or a name with a character formula text never uses: a formula
// holding one of those fails to parse instead.
bool prints_as_another_formula(const AtomicProposition& p);

}  // namespace corvane
