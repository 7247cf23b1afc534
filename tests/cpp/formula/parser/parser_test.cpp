/*
 * Checks that `parse_ltl` and `parse_formula` turn text into the expected trees and turn bad text
 * into exact error messages. The error message names the furthest position reached and every token
 * that could have gone there. Other tests cover the line and column count, the nesting-depth limit
 * (which throws `NestingTooDeep` instead of returning a `ParseError`), flattening of long chains,
 * time bounds against runaway backtracking, flat memory use, and random formulas that are printed
 * and parsed back. `parse_ltl` returns a variant of `Formula` and `ParseError`. The helpers
 * `describe`, `parse_tree` and `error_of` turn either result into a string so that gtest can
 * compare texts.
 */
#include "formula/parser/parser.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "formula/printing.hpp"
#include "support/ltl_operators.hpp"
#include "support/random_formula.hpp"
#include "support/refusal.hpp"
#include "support/refused_allocations.hpp"

namespace corvane {

namespace {

using ltl::Formula;
namespace ltl_operators = testing::ltl_operators;

// The tree written out with the names of its kinds: trees compare by their descriptions.
std::string describe(const Formula& f) {
  using K = Formula::Kind;
  // Indexed by the integer value of `Kind`, so this list must follow the order of the enumeration;
  // a kind added or moved there would be printed under a neighbour's name.
  static const char* const names[] = {"Atom",    "True",  "False",   "Not",      "And",     "Or",
                                      "Implies", "Until", "Release", "Globally", "Finally", "Next"};
  std::ostringstream out;
  // For example, `Next` with delay 3 over atom a prints as "Next(3, Atom(" plus the atom's display
  // text plus "))".
  out << names[static_cast<int>(f.kind())] << '(';
  if (f.kind() == K::Atom) out << f.proposition().display();
  // The delay and the window of unary operators come first, before the operand.
  if (f.kind() == K::Next) out << f.delay() << ", ";
  if (f.kind() == K::Globally || f.kind() == K::Finally) out << f.interval() << ", ";
  for (std::size_t i = 0; i < f.subformulas().size(); ++i) {
    if (i > 0) out << ", ";
    // For `Until` and `Release` the interval goes between the two operands, after the ", " the
    // loop has already written for the second one.
    if (i == 1 && (f.kind() == K::Until || f.kind() == K::Release)) out << f.interval() << ", ";
    out << describe(f.subformulas()[i]);
  }
  out << ')';
  return out.str();
}

Formula atom(const char* name) {
  return Formula::atom(AtomicProposition::new_(name));
}
Formula atom(const char* name, const char* parameter) {
  return Formula::atom(AtomicProposition::with_parameter(name, parameter));
}

Formula parse_tree(std::string_view text) {
  auto result = parse_ltl(text);
  // On a parse failure a nonfatal failure is recorded and `false_` is returned, so the comparison
  // in the caller also fails while the remaining cases still run.
  if (auto* error = std::get_if<ParseError>(&result)) {
    ADD_FAILURE() << "`" << text << "` does not parse: " << error->display();
    return Formula::false_();
  }
  return std::get<Formula>(std::move(result));
}

// A text that parses yields "<parsed>", which never equals an expected message, so the comparison
// fails and shows it.
std::string error_of(std::string_view text) {
  auto result = parse_ltl(text);
  if (auto* error = std::get_if<ParseError>(&result)) return error->display();
  return "<parsed>";
}

// The cases pin precedence and grouping. "&" and "|" chains become one n-ary node unless
// parentheses split them, and "->", "U" and "R" group to the right. "!" binds tightest, while an
// unbracketed F reaches over "&", "|" and "->" but stops before "U". Windows of a single step on F
// or G become `Next`, and letters glued to a name ("Fa", "aUb", "F(a)") stay atoms.
TEST(Parser, BuildsTheTreeOfEachConstruct) {
  const Formula a = atom("a"), b = atom("b"), c = atom("c"), d = atom("d"), e = atom("e");
  // This is the window that an operator written without brackets receives.
  const Interval all = Interval::unbounded(0);
  struct Case {
    const char* text;
    Formula tree;
  };
  const Case cases[] = {
      {"a & b & c", Formula::and_({a, b, c})},
      {"(a & b) & c", Formula::and_({Formula::and_({a, b}), c})},
      {"a & (b & c)", Formula::and_({a, Formula::and_({b, c})})},
      {"a | b | c", Formula::or_({a, b, c})},
      {"a & b | c & d | e", Formula::or_({Formula::and_({a, b}), Formula::and_({c, d}), e})},
      {"a -> b -> c", Formula::implies(a, Formula::implies(b, c))},
      {"a U b U c", ltl_operators::until(a, all, ltl_operators::until(b, all, c))},
      {"a U b R c", ltl_operators::until(a, all, ltl_operators::release(b, all, c))},
      {"a | b & c", Formula::or_({a, Formula::and_({b, c})})},
      {"a -> b | c", Formula::implies(a, Formula::or_({b, c}))},
      {"a U b -> c", ltl_operators::until(a, all, Formula::implies(b, c))},
      {"a -> b U c", ltl_operators::until(Formula::implies(a, b), all, c)},
      {"!a & b", Formula::and_({Formula::not_(a), b})},
      {"!a U b", ltl_operators::until(Formula::not_(a), all, b)},
      {"!!a", Formula::not_(Formula::not_(a))},
      {"F a & b", ltl_operators::finally_(all, Formula::and_({a, b}))},
      {"F a -> b", ltl_operators::finally_(all, Formula::implies(a, b))},
      {"F a U b", ltl_operators::until(ltl_operators::finally_(all, a), all, b)},
      {"a & F b | c", Formula::and_({a, ltl_operators::finally_(all, Formula::or_({b, c}))})},
      {"!F a & b", Formula::not_(ltl_operators::finally_(all, Formula::and_({a, b})))},
      {"F a", ltl_operators::finally_(all, a)},
      {"F[2,*] a", ltl_operators::finally_(Interval::unbounded(2), a)},
      {"F[2, inf] a", ltl_operators::finally_(Interval::unbounded(2), a)},
      {"F[1,4] a", ltl_operators::finally_(Interval::bounded(1, 4), a)},
      {"F[3] a", Formula::next(3, a)},
      {"F[3,3] a", Formula::next(3, a)},
      {"G[3 ,\t3] a", Formula::next(3, a)},
      {"G[0,4294967295] a", ltl_operators::globally(Interval::bounded(0, kMaxTime), a)},
      {"G[007,8] a", ltl_operators::globally(Interval::bounded(7, 8), a)},
      {"X a", Formula::next(1, a)},
      {"X[0] a", Formula::next(0, a)},
      {"X[5] a", Formula::next(5, a)},
      {"a U[0,5] b", ltl_operators::until(a, Interval::bounded(0, 5), b)},
      {"a U[3] b", ltl_operators::until(a, Interval::singleton(3), b)},
      {"a R[1,*] b", ltl_operators::release(a, Interval::unbounded(1), b)},
      {"p(x)", atom("p", "x")},
      {"p(a b, c)", atom("p", "a b, c")},
      {"p()", atom("p")},
      {"1a_b", atom("1a_b")},
      {"Fa", atom("Fa")},
      {"aUb", atom("aUb")},
      {"F", atom("F")},
      {"F(a)", atom("F", "a")},
      {"TRUE", atom("TRUE")},
      {"True | true", Formula::or_({Formula::true_(), Formula::true_()})},
      {"False & false", Formula::and_({Formula::false_(), Formula::false_()})},
      {"(a)", a},
      {"( a | b ) & c", Formula::and_({Formula::or_({a, b}), c})},
      {"a->b", Formula::implies(a, b)},
      {" \t\na\n&\tb \n", Formula::and_({a, b})},
      {"a\nU\tb", ltl_operators::until(a, all, b)},
  };
  // Descriptions are compared instead of formulas, so a mismatch prints both trees readably, and
  // the text after << names the failing case.
  for (const auto& c : cases) {
    EXPECT_EQ(describe(parse_tree(c.text)), describe(c.tree)) << c.text;
  }
}

TEST(Parser, ReportsFurthestFailureWithEveryExpectedToken) {
  // This is the set expected wherever an operand may start, listed in sorted order with the
  // character class last.
  const std::string prefix_tokens =
      R"m(one of "!", "(", "F", "False", "G", "True", "X", "false", "true", )m"
      R"m(['a'..='z' | 'A'..='Z' | '0'..='9'])m";
  // A message reports the furthest offset at which any alternative failed, with all the
  // expectations at that offset merged. In "X[4294967296] a" the digits run from column 3 to 12,
  // one past the largest u32 value, so the error sits at column 13 and lists u32.
  const std::pair<std::string, std::string> cases[] = {
      {"a &", "error at 1:4: expected " + prefix_tokens},
      {"", "error at 1:1: expected " + prefix_tokens},
      {"a b", R"m(error at 1:3: expected one of "&", "->", "R", "U", "|", EOF)m"},
      {"Trueish", R"m(error at 1:5: expected one of "&", "->", "|", EOF)m"},
      {"a U", R"m(error at 1:4: expected one of "[", Bounded, unbounded, or singleton interval)m"},
      {"F[5,3] a",
       "error at 1:7: expected Invalid bounded interval: Upper bound is smaller than lower bound"},
      {"G[0,5]a", "error at 1:6: expected ['0'..='9']"},
      {"p(a+b)",
       R"m(error at 1:4: expected one of ")", ['a'..='z' | 'A'..='Z' | '0'..='9' | '_' | ' ' | ','])m"},
      {"X[4294967296] a", "error at 1:13: expected one of ['0'..='9'], u32"},
      // A line feed starts line 2; the column restarts there.
      {"a &\nb b", R"m(error at 2:3: expected one of "&", "->", "R", "U", "|", EOF)m"},
      {"a &\n\u00e9\u4e2d b", "error at 2:1: expected " + prefix_tokens},
      {"(\u00e9) & b", "error at 1:2: expected " + prefix_tokens},
      // Carriage return is not whitespace.
      {"a\r", R"m(error at 1:2: expected one of "&", "(", "->", "|", EOF, )m"
              R"m(['a'..='z' | 'A'..='Z' | '0'..='9' | '_'])m"},
      // The interval must follow the letter directly: "[" cannot start an operand.
      {"F [0,5] a", R"m(error at 1:3: expected one of "!", "&", "(", "->", "F", "False", "G", )m"
                    R"m("R", "True", "U", "X", "false", "true", "|", EOF, )m"
                    R"m(['a'..='z' | 'A'..='Z' | '0'..='9'])m"},
      // Unclosed parenthesis: no "U" or "R", since their leading whitespace failed quietly.
      {"(a", R"m(error at 1:3: expected one of "&", "(", ")", "->", "|", )m"
             R"m(['a'..='z' | 'A'..='Z' | '0'..='9' | '_'])m"},
  };
  // Structured bindings split each pair into the input text and its exact message.
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(error_of(text), message) << text;
  }
}

// The parser only ever advances over ASCII, so characters wider than a byte can only lie before
// an error position that is computed directly.
TEST(ParseError, LocationCountsLinesAndCharacters) {
  // Byte offsets: "ab\n" takes 0 to 2, the é takes 3 and 4, the 中 takes 5 to 7, then the space is
  // at 8, x at 9, the line feed at 10, the tab at 11 and y at 12, and the end is at 13.
  const std::string text = "ab\n\u00e9\u4e2d x\n\ty";
  // Each `LineCol` reads as {line, column, offset}. Columns count characters, not bytes, so offset
  // 8 is column 3 and offset 10 is column 5. A tab counts as one column, so y at offset 12 is
  // column 2.
  const std::pair<std::size_t, LineCol> cases[] = {
      {0, {1, 1, 0}},   {2, {1, 3, 2}},   {3, {2, 1, 3}},   {5, {2, 2, 5}},   {8, {2, 3, 8}},
      {10, {2, 5, 10}}, {11, {3, 1, 11}}, {12, {3, 2, 12}}, {13, {3, 3, 13}},
  };
  for (const auto& [offset, expected] : cases) {
    EXPECT_EQ(LineCol::of(text, offset), expected) << offset;
  }
}

// An empty set displays "<unreported>" and one entry displays bare. An entry inserted twice shows
// once, and two or more get "one of" in byte order, with "\"&\"" before u32.
TEST(ParseError, ExpectedSetDisplay) {
  ExpectedSet expected;
  EXPECT_EQ(expected.display(), "<unreported>");
  expected.insert("u32");
  EXPECT_EQ(expected.display(), "u32");
  expected.insert("\"&\"");
  expected.insert("u32");
  EXPECT_EQ(expected.display(), "one of \"&\", u32");
  EXPECT_EQ((ParseError{{3, 7, 20}, expected}.display()),
            "error at 3:7: expected one of \"&\", u32");
}

// Texts that nest `levels` operands inside each other.
std::vector<std::string> nested_texts(int levels) {
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // There are n = levels - 1 wrapping layers around the innermost "a", so with 3 levels the texts
  // are "((a))", "!!a" and "a U a U a".
  const int n = levels - 1;
  return {
      repeat("(", n) + "a" + repeat(")", n),
      repeat("!", n) + "a",
      repeat("F ", n) + "a",
      repeat("X ", n) + "a",
      repeat("a U ", n) + "a",
      repeat("a -> ", n) + "a",
      // Two levels per parenthesis: the operand of "&" and the formula inside the parentheses.
      repeat("(a & ", n / 2) + "a" + repeat(")", n / 2),
  };
}

TEST(Parser, NestingUpToTheLimitParsesAndBeyondThrows) {
  // Exactly at the limit every shape must parse. The nested EXPECT_NO_THROW turns an exception
  // into a test failure instead of aborting the test.
  for (const auto& text : nested_texts(static_cast<int>(kMaxNestingDepth))) {
    EXPECT_NO_THROW(EXPECT_TRUE(std::holds_alternative<Formula>(parse_ltl(text))))
        << text.substr(0, 20);
  }
  // One level past the limit, and a depth far past it, must both throw rather than return a
  // `ParseError`.
  for (int levels : {static_cast<int>(kMaxNestingDepth) + 1, 50000}) {
    for (const auto& text : nested_texts(levels)) {
      EXPECT_THROW(parse_ltl(text), NestingTooDeep) << text.substr(0, 20);
    }
  }
}

TEST(Parser, LongChainsParseAndConvertFlat) {
  constexpr int kOperands = 100000;
  // The same chain is built with spaced, unspaced and tab-and-newline separators for both "&" and
  // "|".
  for (const char* op : {" & ", " | ", "&", "\n|\t"}) {
    std::string text = "p0";
    for (int i = 1; i < kOperands; ++i) text += op + ("p" + std::to_string(i));
    auto result = parse_formula(text);
    ASSERT_TRUE(std::holds_alternative<NNFFormula>(result)) << op;
    // One member per operand means all 100000 operands ended up in a single flat node, not in
    // nested pairs.
    EXPECT_EQ(std::get<NNFFormula>(result).members().size(), static_cast<std::size_t>(kOperands));
  }
}

// A one-megabyte conjunction parses in time proportional to its length: a generous bound that
// exponential or quadratic backtracking would exceed by far.
TEST(Parser, MegabyteFormulaParsesQuickly) {
  std::string text = "(aaaa_0 & Fbb)";
  // The text grows by one disjunction of about twenty bytes at a time until it reaches a million
  // bytes.
  for (int i = 1; text.size() < 1000000; ++i) {
    text += " & (aaaa_" + std::to_string(i) + " | !b_c)";
  }
  const auto start = std::chrono::steady_clock::now();
  auto result = parse_formula(text);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(std::holds_alternative<NNFFormula>(result));
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

// Nodes that nothing holds any more are freed: a million formulas parsed and dropped, over ever
// new propositions, leave as many blocks allocated as after the first ten thousand.
TEST(Parser, ParsingAndDroppingAMillionFormulasKeepsMemoryFlat) {
  const auto parse_and_drop = [](int from, int to) {
    for (int i = from; i < to; ++i) {
      const std::string n = std::to_string(i);
      // Each iteration brings new proposition names and a new window bound, so no earlier formula
      // repeats.
      auto parsed = parse_formula("G[0," + n + "] (p" + n + "(x) -> F q" + n + ") | r");
      ASSERT_TRUE(std::holds_alternative<NNFFormula>(parsed));
    }
  };
  parse_and_drop(0, 10000);
  // The count after the first ten thousand formulas is the baseline for the rest.
  const std::size_t in_use = testing::live_allocations();
  parse_and_drop(10000, 1000000);
  // A slack of 100 blocks over 990000 more formulas leaves room for a few stray allocations, but
  // not for one that stays behind per formula.
  EXPECT_LT(testing::live_allocations(), in_use + 100);
}

// In `x | a & (...` the operand after "&" fails (the parenthesis is never closed), and the
// enclosing level-0 loop tries the same "&" again after the disjunction ended. Unless failures
// are remembered, every nesting level doubles the work.
TEST(Parser, BacktrackingDoesNotCompound) {
  std::string text;
  // Three hundred nested parentheses are never closed, so the error lies just past the end: column
  // size + 1.
  for (int i = 0; i < 300; ++i) text += "x | a & (";
  text += "b";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of(text), "error at 1:" + std::to_string(text.size() + 1) +
                                R"m(: expected one of "&", "(", ")", "->", "|", )m"
                                R"m(['a'..='z' | 'A'..='Z' | '0'..='9' | '_'])m");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Random formulas over names and parameters that the grammar accepts, with bounds up to the last
// step: the infix form parses back to the same formula.
TEST(Parser, InfixFormParsesBackToTheSameFormula) {
  std::vector<AtomicProposition> propositions;
  // Eight names times six parameters gives 48 propositions. The empty parameter is listed twice,
  // which makes bare names more frequent. Names such as "F", "U", "TRUE" and "9z" look like
  // keywords or numbers and must still read back as atoms.
  for (const char* name : {"a", "b", "F", "U", "X1", "x_y", "9z", "TRUE"}) {
    for (const char* parameter : {"", "", "p", "a b, c", " ", "_1,"}) {
      propositions.push_back(AtomicProposition::with_parameter(name, parameter));
    }
  }
  // The fixed seed makes every run draw the same formulas.
  std::mt19937 rng(7);
  testing::RandomFormulas<NNFFormula> random_formula(
      rng, {.propositions = std::move(propositions),
            .min_depth = 5,
            .max_depth = 5,
            .leaf = 0.25,
            .max_members = 3,
            .windows = {.max_lb = 17, .max_width = 3, .unbounded = 0.3, .far = 0.25}});
  for (int i = 0; i < 2000; ++i) {
    const NNFFormula formula = random_formula();
    const std::string text = format_as_string(formula);
    auto parsed = parse_formula(text);
    ASSERT_TRUE(std::holds_alternative<NNFFormula>(parsed))
        << text << "\n"
        << std::get<ParseError>(parsed).display();
    // Comparing debug strings gives a readable difference when a formula reads back changed.
    ASSERT_EQ(to_debug_string(std::get<NNFFormula>(parsed)), to_debug_string(formula)) << text;
  }
  // The constants are checked separately and compared directly with ==.
  for (const NNFFormula& constant : {NNFFormula::true_(), NNFFormula::false_()}) {
    auto parsed = parse_formula(format_as_string(constant));
    ASSERT_TRUE(std::holds_alternative<NNFFormula>(parsed));
    EXPECT_EQ(std::get<NNFFormula>(parsed), constant);
  }
}

}  // namespace
}  // namespace corvane
