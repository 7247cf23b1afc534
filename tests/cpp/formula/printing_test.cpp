/*
 * Checks the text forms of `NNFFormula`: the box-drawn tree, the debug form, and the fully
 * parenthesised infix form with its `LiteralFormatter` hook. It also checks the size functions,
 * which must give the exact byte length of each form before it is built, so a length limit can
 * throw `ResultTooLarge` in advance. The table `kPrints` puts the four forms behind one signature
 * so the limit checks loop over them alike. `nested_releases` makes formulas whose node count
 * grows linearly while their text triples per level, which shows that refusal happens without
 * building the text.
 */
#include "formula/printing.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

#include "builders.hpp"
#include "support/random_formula.hpp"
#include "support/refusal.hpp"

namespace corvane {
namespace {

using F = NNFFormula;

using test::n;
using test::p;

TEST(Printing, TreeForm) {
  EXPECT_EQ(to_tree_string(F::globally(Interval::bounded(0, 5), F::and_({p("a"), n("b")}))),
            "G[0, 5]\n└── ∧\n    ├── a\n    └── ¬b\n");
  EXPECT_EQ(to_tree_string(F::true_()), "⊤\n");
  EXPECT_EQ(to_tree_string(F::eventually(Interval::unbounded(0), p("a"))), "F[0, inf]\n└── a\n");
  const F f = F::or_({F::and_({p("a"), F::globally(Interval::unbounded(0), p("b"))}),
                      F::until(p("c"), Interval::bounded(1, 3), p("d"))});
  EXPECT_EQ(to_tree_string(f),
            "∨\n"
            "├── ∧\n"
            "│   ├── a\n"
            "│   └── G[0, inf]\n"
            "│       └── b\n"
            "└── U[1, 3]\n"
            "    ├── c\n"
            "    └── d\n");
  // A release holds its rhs three times; the tree draws it at each place.
  EXPECT_EQ(to_tree_string(F::release(p("a"), Interval::bounded(1, 3), p("b"))),
            "∨\n"
            "├── U[1, 3]\n"
            "│   ├── b\n"
            "│   └── ∧\n"
            "│       ├── a\n"
            "│       └── b\n"
            "└── G[1, 3]\n"
            "    └── b\n");
}

TEST(Printing, LabelsAreVerbatim) {
  using Node = TermTree::Node;
  TermTree tree;
  // `add` returns a handle that later nodes take as children; the rendered text starts at the node
  // added last.
  const Node a = tree.add("a", {});
  const Node bc = tree.add("b\nc", std::array<Node, 1>{tree.add("d", {})});
  tree.add("x\ny", std::array<Node, 2>{a, bc});
  // A newline inside a label is copied as is, without indentation, so "c" starts its line at
  // column 0.
  EXPECT_EQ(render_termtree(tree), "x\ny\n├── a\n└── b\nc\n    └── d\n");
}

TEST(Printing, DebugForm) {
  EXPECT_EQ(to_debug_string(p("a")),
            R"(Literal(Positive(AtomicProposition { name: "a", parameter: "" })))");
  EXPECT_EQ(to_debug_string(F::until(p("a"), Interval::unbounded(2), F::or_({p("b"), n("c")}))),
            R"(Until(Literal(Positive(AtomicProposition { name: "a", parameter: "" })), )"
            R"(Unbounded { lb: 2 }, Or({Literal(Positive(AtomicProposition { name: "b", )"
            R"(parameter: "" })), Literal(Negative(AtomicProposition { name: "c", )"
            R"(parameter: "" }))})))");
}

TEST(Printing, InfixForm) {
  const F px = F::positive(AtomicProposition::with_parameter("p", "x"));
  // Every subformula gets its own parentheses. A window unbounded from 0 prints as the bare
  // operator, and any other prints as "[lb, ub]" or "[lb, inf]".
  const std::vector<std::pair<F, std::string>> cases = {
      {p("a"), "(a)"},
      {n("a"), "(!a)"},
      {F::and_({p("a"), n("b")}), "((a) & (!b))"},
      {F::until(p("a"), Interval::unbounded(0), p("b")), "((a) U (b))"},
      {F::until(p("a"), Interval::bounded(1, 3), p("b")), "((a) U[1, 3] (b))"},
      {F::eventually(Interval::unbounded(2), p("a")), "(F[2, inf] (a))"},
      {F::globally(Interval::bounded(0, 5), px), "(G[0, 5] (p(x)))"},
      {F::true_(), "(true)"},
      {F::false_(), "(false)"},
  };
  for (const auto& [formula, text] : cases) EXPECT_EQ(format_as_string(formula), text);
}

TEST(Printing, FormatterSeesLiteralsInOrderAndCanStop) {
  std::vector<std::string> seen;
  LiteralFormatter upper = [&](const Literal& l, std::string& out) {
    seen.push_back(display_of(l));
    if (l.proposition().name() == "stop") throw std::runtime_error("stop");
    out += "<" + display_of(l) + ">";
  };
  const F f = F::and_({F::eventually(Interval::bounded(1, 2), p("b")), n("a")});
  // The formatter only writes the literal's own text; the "!" of a negative literal and all
  // parentheses are added around it.
  EXPECT_EQ(format_as_string(f, &upper), "((!<¬a>) & (F[1, 2] (<b>)))");
  EXPECT_EQ(seen, (std::vector<std::string>{"¬a", "b"}));  // the True lhs is never formatted
  seen.clear();
  // An exception thrown by the formatter leaves `format_as_string` and ends the walk, so "z" is
  // never seen.
  EXPECT_THROW(format_as_string(F::or_({p("a"), p("stop"), p("z")}), &upper), std::runtime_error);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "stop"}));
}

// Each print of `formula` with a length limit: as a function, so that every form is checked alike.
struct Print {
  const char* name;
  // The limit is passed through to each form, so a text longer than it is refused with
  // `ResultTooLarge`.
  std::function<std::string(const F&, std::size_t limit)> print;
};

// Appends each literal's display text in angle brackets.
const LiteralFormatter kBrackets = [](const Literal& l, std::string& out) {
  out += "<" + display_of(l) + ">";
};

// The "formatted" entry runs the infix printer through a formatter, so it also counts the
// formatter's own output.
const Print kPrints[] = {
    {"tree", [](const F& f, std::size_t limit) { return to_tree_string(f, limit); }},
    {"debug", [](const F& f, std::size_t limit) { return to_debug_string(f, limit); }},
    {"infix", [](const F& f, std::size_t limit) { return format_as_string(f, nullptr, limit); }},
    {"formatted",
     [](const F& f, std::size_t limit) { return format_as_string(f, &kBrackets, limit); }},
};

// The lengths computed on the nodes are the lengths of the texts, and a limit of exactly that
// length lets the print through while one byte less refuses it.
TEST(Printing, LengthsAreExactAndLimitsAreKept) {
  std::mt19937 rng(3);
  testing::RandomFormulas<F> random_formula(
      rng,
      {.propositions = {AtomicProposition::new_("a"), AtomicProposition::with_parameter("p", "x y"),
                        AtomicProposition::new_("\"q\u00e4\"")},
       .max_depth = 4,
       .constant = 0.1,
       .max_members = 3,
       .windows = {.max_lb = 12, .unbounded = 0.3, .far = 0.1}});
  for (int i = 0; i < 300; ++i) {
    const F f = random_formula();
    const std::string tree = to_tree_string(f);
    const std::string infix = format_as_string(f);
    EXPECT_EQ(rendered_size(to_termtree(f)), tree.size()) << tree;
    EXPECT_EQ(debug_string_size(f), to_debug_string(f).size()) << infix;
    EXPECT_EQ(infix_size(f), infix.size()) << infix;
    const LiteralFormatter nothing = [](const Literal&, std::string&) {};
    // With false, `infix_size` leaves out the literal texts, matching a formatter that writes
    // nothing.
    EXPECT_EQ(infix_size(f, false), format_as_string(f, &nothing).size()) << infix;
    for (const Print& print : kPrints) {
      const std::string text = print.print(f, kMaxTextSize);
      // A limit equal to the text's length must give the same text, and one byte less must throw.
      EXPECT_EQ(print.print(f, text.size()), text) << print.name;
      EXPECT_THROW(print.print(f, text.size() - 1), ResultTooLarge) << print.name << ": " << text;
    }
  }
}

// Releases nested `levels` deep: a handful of nodes per level, but each level holds the previous
// one three times.
F nested_releases(int levels) {
  F f = p("a");
  for (int i = 0; i < levels; ++i) {
    // Each level wraps the previous formula with a fresh left operand a0, a1 and so on. Since a
    // release holds its right operand three times, the text grows about threefold per level.
    f = F::release(p(("a" + std::to_string(i)).c_str()), Interval::unbounded(0), f);
  }
  return f;
}

TEST(Printing, TextsLongerThanTheLimitAreRefusedBeforeTheyAreBuilt) {
  // Eight levels give at least 3^8 = 6561 copies of the base, well over 1000 bytes in every form.
  const F small = nested_releases(8);
  const F huge = nested_releases(60);  // its texts have more than 3^60 bytes
  for (const Print& print : kPrints) {
    EXPECT_GT(print.print(small, kMaxTextSize).size(), 1000u) << print.name;
    EXPECT_THROW(print.print(huge, kMaxTextSize), ResultTooLarge) << print.name;
  }
  // Past 2^64 the sizes stop at the largest value instead of wrapping around to a small number
  // that a limit would let through.
  EXPECT_EQ(infix_size(huge), UINT64_MAX);  // the lengths saturate
}

}  // namespace
}  // namespace corvane
