#include "formula/parser/proposition_text.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "formula/parser/parser.hpp"
#include "support/refusal.hpp"

namespace corvane {

namespace {

// A name and parameter that formula text reads back as this very proposition. A name that starts
// like a constant is read as that constant followed by the rest, so it is not one of them.
bool reads_as_itself(const AtomicProposition& p) {
  const std::string_view name = p.name();
  if (name.empty() || !is_name_start(name.front())) return false;
  if (!std::all_of(name.begin(), name.end(), is_name_char)) return false;
  for (std::string_view constant : {"True", "true", "False", "false"}) {
    if (name.starts_with(constant)) return false;
  }
  return std::all_of(p.parameter().begin(), p.parameter().end(), is_parameter_char);
}

// `text` with as many "(" put before it and ")" after it as its parentheses that pair with none of
// its own need.
std::string with_partners(const std::string& text) {
  std::size_t depth = 0;
  std::size_t unopened = 0;
  for (char c : text) {
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0) {
        ++unopened;
      } else {
        --depth;
      }
    }
  }
  return std::string(unopened, '(') + text + std::string(depth, ')');
}

}  // namespace

// The printer writes a proposition as "(" text ")" or "(!" text ")", with "(" or a space before
// and ")" or a space after. Parentheses match the same way however a text parses, so a text whose
// parentheses pair among themselves is read as the formula it spells between the printed ones,
// whatever surrounds it; parentheses that pair with none of the text's own pair with neighbours'.
// Wrapping the printed form in bare parentheses for those is the most lenient surrounding: if
// that does not parse, no surrounding does.
bool prints_as_another_formula(const AtomicProposition& p) {
  if (reads_as_itself(p)) return false;
  const std::string text = p.display();
  for (const char* opening : {"(", "(!"}) {
    try {
      if (std::holds_alternative<NNFFormula>(parse_formula(with_partners(opening + text + ")")))) {
        return true;
      }
    } catch (const NestingTooDeep&) {
      // Nested too deep to be read back in any surrounding.
    }
  }
  return false;
}

}  // namespace corvane
