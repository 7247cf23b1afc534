// Reads a proposition text of the knowledge input: `name` or `name(parameter)`.
#pragma once

#include <string_view>

namespace corvane {

// A proposition's name and parameter, as views into the text they were read from.
struct PropositionText {
  std::string_view name;
  std::string_view parameter;
};

// The name is everything before the first "(". The parameter is the text between the first "("
// and the next "(" or the end, with any run of ")" at its end removed; anything after a second
// "(" is ignored. Nothing is trimmed or refused, so this never fails: `p(a(b))` is p with
// parameter `a`, `True` is a proposition named "True", `p()` is p without parameter.
PropositionText parse_proposition(std::string_view text);

}  // namespace corvane
