/*
 * Checks Literal's display text, negation, ordering and debug form. The debug form escapes quotes,
 * backslashes, control characters, NUL, non-breaking spaces and combining marks, while ordinary
 * letters pass through.
 */
#include "formula/literal.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace corvane {
namespace {

TEST(Literal, DisplayAndNegation) {
  const auto p = AtomicProposition::with_parameter("p", "1");
  // Display uses ¬, ⊤ and ⊥, and shows a parameter in parentheses after the name.
  EXPECT_EQ(display_of(Literal::negative(AtomicProposition::new_("a"))), "¬a");
  EXPECT_EQ(display_of(Literal::positive(p)), "p(1)");
  EXPECT_EQ(display_of(Literal::true_()), "⊤");
  EXPECT_EQ(display_of(Literal::false_()), "⊥");
  EXPECT_EQ(Literal::positive(p).negation(), Literal::negative(p));
  // Negation swaps the two constants as well as a proposition's sign.
  EXPECT_EQ(Literal::true_().negation(), Literal::false_());
}

// Kind decides first: positive(b) sorts before negative(a) even though b comes after a.
TEST(Literal, OrderIsKindThenProposition) {
  const auto a = AtomicProposition::new_("a");
  const auto b = AtomicProposition::new_("b");
  EXPECT_LT(Literal::true_(), Literal::false_());
  EXPECT_LT(Literal::false_(), Literal::positive(b));
  EXPECT_LT(Literal::positive(b), Literal::negative(a));
  EXPECT_LT(Literal::negative(a), Literal::negative(b));
}

// Returns the text append_debug adds to an empty string.
std::string debug(const Literal& l) {
  std::string out;
  l.append_debug(out);
  return out;
}

TEST(Literal, DebugFormEscapesTexts) {
  EXPECT_EQ(debug(Literal::positive(AtomicProposition::new_("a"))),
            R"(Positive(AtomicProposition { name: "a", parameter: "" }))");
  EXPECT_EQ(debug(Literal::true_()), "True");
  EXPECT_EQ(debug(Literal::negative(AtomicProposition::with_parameter("q\"\\", "\t\r\n"))),
            R"(Negative(AtomicProposition { name: "q\"\\", parameter: "\t\r\n" }))");
  // Built with an explicit length of 3 so that the embedded NUL stays in the name; a plain C
  // string would end at it.
  std::string nul("x\0y", 3);
  EXPECT_EQ(debug(Literal::positive(AtomicProposition::new_(nul))),
            R"(Positive(AtomicProposition { name: "x\0y", parameter: "" }))");
  // Control, non-breaking space and combining marks are escaped; letters and quotes are not.
  EXPECT_EQ(debug(Literal::positive(AtomicProposition::new_("\x01\u00a0e\u0301'é日"))),
            R"(Positive(AtomicProposition { name: "\u{1}\u{a0}e\u{301}'é日", parameter: "" }))");
}

}  // namespace
}  // namespace corvane
