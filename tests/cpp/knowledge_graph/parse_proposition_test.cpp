/*
 * Checks that parse_proposition splits a text into a name and a parameter. The cases include
 * unbalanced parentheses, empty parts and spaces, and none of them make it fail.
 */
#include "knowledge_graph/parse_proposition.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace corvane {
namespace {

TEST(ParseProposition, SplitsNameAndParameterWithoutEverFailing) {
  struct Case {
    std::string_view text;
    std::string_view name;
    std::string_view parameter;
  };
  // Spaces are kept as given, a missing ')' still yields the parameter, and a text without '(' is
  // all name.
  const std::vector<Case> cases = {
      {"p", "p", ""},
      {"p(x)", "p", "x"},
      {"p(a, b))", "p", "a, b"},
      {"p(a(b))", "p", "a"},
      {"p()", "p", ""},
      {"p(x", "p", "x"},
      {"p( x )", "p", " x "},
      {"p(x)y)", "p", "x)y"},
      {"(x)", "", "x"},
      {"", "", ""},
      {"!p", "!p", ""},
      {"True", "True", ""},
      {" speed (car 1) ", " speed ", "car 1) "},
  };
  for (const Case& c : cases) {
    const PropositionText read = parse_proposition(c.text);
    EXPECT_EQ(read.name, c.name) << c.text;
    EXPECT_EQ(read.parameter, c.parameter) << c.text;
  }
}

}  // namespace
}  // namespace corvane
