/*
 * Checks to_nnf, the conversion of ltl::Formula trees to NNFFormula. It is compared with
 * hand-written expected forms and with reference_nnf, a rule-by-rule recursive conversion, on 3000
 * random trees. Results are compared as debug strings, so any difference in shape or member order
 * fails. A further test checks the table of temporal operators: each has a dual whose own dual
 * leads back to it.
 */
#include "formula/ltl_to_nnf.hpp"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "formula/printing.hpp"
#include "support/ltl_operators.hpp"
#include "support/random_formula.hpp"

namespace corvane {
namespace {

using ltl::Formula;
namespace ltl_operators = testing::ltl_operators;

Formula atom(const char* name) {
  return Formula::atom(AtomicProposition::new_(name));
}
NNFFormula pos(const char* name) {
  return NNFFormula::positive(AtomicProposition::new_(name));
}
NNFFormula neg(const char* name) {
  return NNFFormula::negative(AtomicProposition::new_(name));
}

// Compares conversions through their debug text rather than by formula equality.
std::string converted(const Formula& f) {
  return to_debug_string(to_nnf(f));
}

// The conversion rule by rule, recursing once per node; the reference for `to_nnf`, which works
// iteratively and flattens chains of conjunctions and disjunctions.
NNFFormula reference_nnf(const Formula& x);

// Builds the normal form of ¬y by pushing the negation one level down. Implication becomes a ∧ ¬b.
// Until and Release swap with both operands negated. Globally and Finally swap over a negated
// child. Next keeps its delay.
NNFFormula reference_negated(const Formula& y) {
  using K = Formula::Kind;
  switch (y.kind()) {
    case K::Atom:
      return NNFFormula::negative(y.proposition());
    case K::True:
      return NNFFormula::false_();
    case K::False:
      return NNFFormula::true_();
    case K::Not:
      return reference_nnf(y.child());
    case K::And:
    case K::Or: {
      std::vector<NNFFormula> members;
      for (const auto& m : y.members()) members.push_back(reference_nnf(Formula::not_(m)));
      return y.kind() == K::And ? NNFFormula::or_(members) : NNFFormula::and_(members);
    }
    case K::Implies:
      return reference_nnf(Formula::and_({y.lhs(), Formula::not_(y.rhs())}));
    case K::Until:
    case K::Release: {
      NNFFormula a = reference_nnf(Formula::not_(y.lhs()));
      NNFFormula b = reference_nnf(Formula::not_(y.rhs()));
      return y.kind() == K::Until ? NNFFormula::release(a, y.interval(), b)
                                  : NNFFormula::until(a, y.interval(), b);
    }
    case K::Globally:
      return reference_nnf(ltl_operators::finally_(y.interval(), Formula::not_(y.child())));
    case K::Finally:
      return reference_nnf(ltl_operators::globally(y.interval(), Formula::not_(y.child())));
    case K::Next:
      return reference_nnf(Formula::next(y.delay(), Formula::not_(y.child())));
  }
  // Reached only when the kind matches none of the cases above.
  throw std::logic_error("unknown kind");
}

// Builds the normal form of x itself, handing every Not to reference_negated and rewriting a → b
// as ¬a ∨ b.
NNFFormula reference_nnf(const Formula& x) {
  using K = Formula::Kind;
  switch (x.kind()) {
    case K::Atom:
      return NNFFormula::positive(x.proposition());
    case K::True:
      return NNFFormula::true_();
    case K::False:
      return NNFFormula::false_();
    case K::Not:
      return reference_negated(x.child());
    case K::And:
    case K::Or: {
      std::vector<NNFFormula> members;
      for (const auto& m : x.members()) members.push_back(reference_nnf(m));
      return x.kind() == K::And ? NNFFormula::and_(members) : NNFFormula::or_(members);
    }
    case K::Implies:
      return reference_nnf(Formula::or_({Formula::not_(x.lhs()), x.rhs()}));
    case K::Until:
    case K::Release: {
      NNFFormula a = reference_nnf(x.lhs());
      NNFFormula b = reference_nnf(x.rhs());
      return x.kind() == K::Until ? NNFFormula::until(a, x.interval(), b)
                                  : NNFFormula::release(a, x.interval(), b);
    }
    case K::Globally:
      return NNFFormula::globally(x.interval(), reference_nnf(x.child()));
    case K::Finally:
      // Finally maps to the normal form's eventually.
      return NNFFormula::eventually(x.interval(), reference_nnf(x.child()));
    case K::Next:
      // A delay of 0 means the child itself; delay d becomes globally over the single step [d, d],
      // for example Next 3 a gives G[3,3] a.
      return x.delay() == 0
                 ? reference_nnf(x.child())
                 : NNFFormula::globally(Interval::singleton(x.delay()), reference_nnf(x.child()));
  }
  throw std::logic_error("unknown kind");
}

TEST(LtlConversion, RuleExamples) {
  const Interval i05 = Interval::bounded(0, 5);
  const Interval i24 = Interval::bounded(2, 4);
  struct Case {
    Formula tree;
    NNFFormula expected;
  };
  // Cases to note: in ¬G[2,4] a, the negation turns into until(⊤, [2,4], ¬a). An empty window
  // makes finally false and globally true. A false member absorbs a conjunction. In a → b, pos b
  // sorts before neg a.
  const Case cases[] = {
      {Formula::not_(Formula::not_(atom("a"))), pos("a")},
      {Formula::not_(atom("a")), neg("a")},
      {Formula::not_(Formula::true_()), NNFFormula::false_()},
      {Formula::implies(atom("a"), atom("b")), NNFFormula::or_({pos("b"), neg("a")})},
      {Formula::not_(Formula::implies(atom("a"), atom("b"))),
       NNFFormula::and_({pos("a"), neg("b")})},
      {Formula::not_(ltl_operators::until(atom("a"), i05, atom("b"))),
       NNFFormula::release(neg("a"), i05, neg("b"))},
      {Formula::not_(ltl_operators::release(atom("a"), i05, atom("b"))),
       NNFFormula::until(neg("a"), i05, neg("b"))},
      {Formula::not_(ltl_operators::globally(i24, atom("a"))),
       NNFFormula::until(NNFFormula::true_(), i24, neg("a"))},
      {Formula::not_(ltl_operators::finally_(i24, atom("a"))), NNFFormula::globally(i24, neg("a"))},
      {Formula::next(3, atom("a")), NNFFormula::globally(Interval::singleton(3), pos("a"))},
      {Formula::not_(Formula::next(3, atom("a"))),
       NNFFormula::globally(Interval::singleton(3), neg("a"))},
      {Formula::next(0, atom("a")), pos("a")},
      {ltl_operators::finally_(Interval::empty(), atom("a")), NNFFormula::false_()},
      {ltl_operators::globally(Interval::empty(), atom("a")), NNFFormula::true_()},
      {Formula::and_({atom("c"), Formula::and_({atom("a"), atom("b")})}),
       NNFFormula::and_({pos("a"), pos("b"), pos("c")})},
      {Formula::not_(Formula::or_({atom("a"), Formula::not_(atom("b"))})),
       NNFFormula::and_({neg("a"), pos("b")})},
      {Formula::and_({atom("a"), Formula::false_()}), NNFFormula::false_()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(converted(c.tree), to_debug_string(c.expected));
  }
  // The release rewriting of ¬(a U[0,5] b) is an `Or` of an always and an until.
  EXPECT_EQ(to_nnf(Formula::not_(ltl_operators::until(atom("a"), i05, atom("b")))).kind(),
            NNFFormula::Kind::Or);
}

// Negation swaps an operator with its dual and back, over as many operands.
TEST(LtlConversion, EveryWindowedOperatorIsTheDualOfItsDual) {
  for (const ltl::TemporalOperator& op : ltl::kTemporalOperators) {
    // Looks the dual up by kind. A null result means the dual kind has no table entry. The dual
    // must name op as its own dual and share op's infix flag.
    const ltl::TemporalOperator* dual = ltl::temporal_operator(op.dual);
    ASSERT_NE(dual, nullptr) << op.letter;
    EXPECT_EQ(dual->dual, op.kind) << op.letter;
    EXPECT_EQ(dual->infix, op.infix) << op.letter;
  }
}

TEST(LtlConversion, MatchesRuleByRuleConversionOnRandomTrees) {
  // A fixed seed keeps the 3000 trees the same from run to run, so a failing index can be
  // reproduced.
  std::mt19937 rng(20240611);
  // Trees of depth exactly 6 over a, b and c, with some constants, delays up to 2, and windows of
  // bounded lower bound and width, some of them empty and some unbounded.
  testing::RandomFormulas<Formula> random_tree(
      rng, {.propositions = testing::atomic_propositions({"a", "b", "c"}),
            .min_depth = 6,
            .max_depth = 6,
            .constant = 0.25,
            .max_delay = 2,
            .windows = {.max_lb = 3, .max_width = 2, .empty = 0.25, .unbounded = 0.25}});
  for (int i = 0; i < 3000; ++i) {
    const Formula tree = random_tree();
    // ASSERT stops at the first tree that differs, so only its index is reported.
    ASSERT_EQ(converted(tree), to_debug_string(reference_nnf(tree))) << "tree " << i;
  }
}

}  // namespace
}  // namespace corvane
