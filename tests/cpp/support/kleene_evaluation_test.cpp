/*
 * Checks `get_kleene_evaluation` against hand-worked cases. Each case's facts are built into a
 * graph, condensed and completed, the same way `prepare_knowledge` prepares graphs. Every listed
 * proposition is then read back from that graph. A second test builds a graph without condensing
 * it and checks that a proposition matches only on both name and parameter.
 */
#include "support/kleene_evaluation.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/condensation.hpp"
#include "support/reference_knowledge.hpp"

namespace corvane {
namespace {

using Fact = KnowledgeFact;

Literal pos(const char* name) {
  return Literal::positive(AtomicProposition::new_(name));
}

TEST(KleeneEvaluation, ReadsTheRepresentativeOfTheLiteralsClass) {
  struct Case {
    const char* name;
    std::vector<Fact> facts;
    std::map<std::string, Kleene> expected;
  };
  // The constant literals true and false, so that facts can tie a proposition to a constant class.
  const Literal t = Literal::true_(), f = Literal::false_();
  const std::vector<Case> cases = {
      {"no facts", {}, {{"p", Kleene::Unknown}}},
      {"mutual implication",
       {Fact::implication(pos("p"), pos("q")), Fact::implication(pos("q"), pos("p"))},
       {{"p", Kleene::Unknown}, {"q", Kleene::Unknown}}},
      {"truth after equivalence stays with the stated literal",
       {Fact::equivalence(pos("p"), pos("q")), Fact::is_true(pos("q"))},
       {{"p", Kleene::Unknown}, {"q", Kleene::True}}},
      {"equivalent to true", {Fact::equivalence(t, pos("p"))}, {{"p", Kleene::True}}},
      {"implies false", {Fact::implication(pos("p"), f)}, {{"p", Kleene::False}}},
      {"implications are not followed",
       {Fact::implication(pos("p"), pos("q")), Fact::is_true(pos("p"))},
       {{"p", Kleene::True}, {"q", Kleene::Unknown}}},
      {"does not hold", {Fact::is_false(pos("p"))}, {{"p", Kleene::False}}},
      {"constants on a cycle",
       {Fact::is_false(pos("p")), Fact::equivalence(t, f)},
       {{"p", Kleene::True}}},
      // p is a member of both constant classes; condensation maps it to the one found last,
      // which for the isolated constant classes is the class of True.
      {"contradiction", {Fact::is_true(pos("p")), Fact::is_false(pos("p"))}, {{"p", Kleene::True}}},
  };
  for (const Case& c : cases) {
    // Completion adds implied edges, but the evaluation reads only class membership. That is why
    // "implications are not followed" leaves q `Unknown` even though p is true and p implies q.
    KnowledgeGraph graph = condense_graph(KnowledgeGraph(c.facts));
    testing::complete_graph(graph);
    for (const auto& [name, value] : c.expected) {
      EXPECT_EQ(get_kleene_evaluation(graph, AtomicProposition::new_(name)), value)
          << c.name << ": " << name;
    }
  }
}

// The graph is used as built, without condensation or completion, so the lookup depends only on
// how the constructor maps the proposition's positive literal.
TEST(KleeneEvaluation, PropositionsAreMatchedByNameAndParameter) {
  const KnowledgeGraph graph(
      {Fact::is_true(Literal::positive(AtomicProposition::with_parameter("p", "x")))});
  EXPECT_EQ(get_kleene_evaluation(graph, AtomicProposition::with_parameter("p", "x")),
            Kleene::True);
  // The bare `p` has no parameter, so it is a different proposition from p(x) and is not in the
  // graph.
  EXPECT_EQ(get_kleene_evaluation(graph, AtomicProposition::new_("p")), Kleene::Unknown);
  // The parameter is compared as written, with no trimming, so " x" with a leading space does not
  // match "x".
  EXPECT_EQ(get_kleene_evaluation(graph, AtomicProposition::with_parameter("p", " x")),
            Kleene::Unknown);
}

}  // namespace
}  // namespace corvane
