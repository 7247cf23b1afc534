#include "formula/parser/proposition_text.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>
#include <vector>

#include "formula/parser/parser.hpp"
#include "formula/printing.hpp"
#include "support/random_formula.hpp"

namespace corvane {
namespace {

struct Case {
  std::string name;
  std::string parameter;
  bool refused;
};

TEST(PropositionText, RefusesExactlyWhatPrintsAsAnotherFormula) {
  const Case cases[] = {
      // Read back as themselves.
      {"a", "", false},
      {"speed", "car 1, b_2", false},
      {"1a_b", "", false},
      {"F", "", false},
      {"X", "x", false},
      {"TRUE", "", false},
      {"p", " x ", false},
      // Read back as something else: a constant, a proposition spelled otherwise, an operator.
      {"True", "", true},
      {"false", "", true},
      {" a", "", true},
      {"a\n", "", true},
      {"", "x", true},
      {"a(", "", true},  // a() is a
      {"!a", "", true},
      {"a & b", "", true},
      {"G[0,5] a", "", true},
      {"a", "x) | (b", true},
      {"a) | (b", "", true},
      // Parentheses that pair with a neighbour's: `(b` and `a)` read as b & a side by side.
      {"(b", "", true},
      {"a)", "", true},
      // Never read back: no formula text can hold their printed form.
      {"", "", false},
      {"True", "x", false},
      {"Trueish", "", false},
      {"a b", "", false},
      {"_a", "", false},
      {")", "", false},
      {"a)b", "", false},
      {"a+b", "", false},
      {"caf\xc3\xa9", "", false},
      {"a\r", "", false},
      {std::string(2000, '(') + "a" + std::string(2000, ')'), "", false},  // nested too deep
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prints_as_another_formula(AtomicProposition::with_parameter(c.name, c.parameter)),
              c.refused)
        << '"' << c.name << "\" \"" << c.parameter << '"';
  }
}

// Random texts of the characters formula text is made of (and a few others). Every formula built
// from the accepted ones prints as text that either parses back to that very formula or does not
// parse at all; a refused text with parentheses that pair among themselves reads back as another
// formula on its own.
TEST(PropositionText, FormulasOfAcceptedPropositionsNeverReadBackAsOthers) {
  std::mt19937 rng(31);
  const std::vector<std::string> pieces = {"a",  "b1",      "x_y", "True", " ",  "(",
                                           ")",  "!",       " & ", "|",    "->", " U ",
                                           "F ", "G[1,2] ", ",",   "_",    "+"};
  const auto random_text = [&] {
    std::string text;
    for (int n = std::uniform_int_distribution<int>(0, 4)(rng); n > 0; --n) {
      text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    }
    return text;
  };
  std::vector<AtomicProposition> accepted;
  int refused = 0;
  while (accepted.size() < 1000) {
    const AtomicProposition p = AtomicProposition::with_parameter(
        random_text(), std::bernoulli_distribution(0.3)(rng) ? random_text() : "");
    if (!prints_as_another_formula(p)) {
      accepted.push_back(p);
      continue;
    }
    ++refused;
    const std::string text = p.display();
    int depth = 0;
    bool balanced = true;
    for (char c : text) {
      depth += c == '(' ? 1 : c == ')' ? -1 : 0;
      balanced = balanced && depth >= 0;
    }
    if (balanced && depth == 0) {
      const NNFFormula literal = NNFFormula::positive(p);
      auto parsed = parse_formula(format_as_string(literal));
      EXPECT_TRUE(std::holds_alternative<NNFFormula>(parsed) &&
                  std::get<NNFFormula>(parsed) != literal)
          << text;
    }
  }
  EXPECT_GT(refused, 60);
  for (int round = 0; round < 100; ++round) {
    std::vector<AtomicProposition> pool = testing::atomic_propositions({"a", "b"});
    for (int i = 0; i < 3; ++i) {
      pool.push_back(
          accepted[std::uniform_int_distribution<std::size_t>(0, accepted.size() - 1)(rng)]);
    }
    testing::RandomFormulas<NNFFormula> random_formula(
        rng,
        {.propositions = pool, .min_depth = 1, .max_depth = 3, .max_members = 3, .windows = {}});
    for (int i = 0; i < 40; ++i) {
      const NNFFormula formula = random_formula();
      auto parsed = parse_formula(format_as_string(formula));
      if (const NNFFormula* read = std::get_if<NNFFormula>(&parsed)) {
        EXPECT_EQ(*read, formula) << format_as_string(formula);
      }
    }
  }
}

}  // namespace
}  // namespace corvane
