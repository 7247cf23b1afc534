/*
 * Splits proposition text at its first opening parenthesis into a name and a parameter.
 */
#include "knowledge_graph/parse_proposition.hpp"

namespace corvane {

PropositionText parse_proposition(std::string_view text) {
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos) return {text, {}};
  std::string_view parameter = text.substr(open + 1);
  // For "p(a(b))" the parameter is cut to "a"; for "p(x))" the trailing parentheses are stripped,
  // leaving "x".
  parameter = parameter.substr(0, parameter.find('('));
  while (!parameter.empty() && parameter.back() == ')') parameter.remove_suffix(1);
  return {text.substr(0, open), parameter};
}

}  // namespace corvane
