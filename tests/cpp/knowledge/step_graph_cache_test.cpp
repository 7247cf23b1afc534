/*
 * Checks that building knowledge sequences through a StepGraphCache does not change what
 * augmentation produces. `augmented` builds a sequence from statements, with or without a cache,
 * and prints each augmented formula. Results through the cache are compared with results built
 * with nullptr. One test reuses a single cache over 300 rounds and over shuffled statement order.
 * The other shares a small cache among four threads.
 */
#include "knowledge/step_graph_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "augmentation/augmenter.hpp"
#include "formula/printing.hpp"
#include "knowledge/knowledge_sequence_builder.hpp"
#include "support/random_formula.hpp"
#include "support/step_knowledge.hpp"

namespace corvane {
namespace {

using Statements = std::vector<std::pair<TimeStep, StepKnowledge>>;

// A scenario of up to 12 steps over a few propositions, each step stated once.
Statements random_statements(std::mt19937& rng) {
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::vector<std::string> texts = {"p", "q", "r(x)", "r(y)", "s"};
  const auto text = [&] { return texts[pick(static_cast<int>(texts.size()))]; };
  Statements statements;
  // end is 0 to 11, so a scenario may be empty, and about a third of the steps are skipped.
  for (TimeStep t = 0, end = static_cast<TimeStep>(pick(12)); t < end; ++t) {
    if (pick(3) == 0) continue;
    StepKnowledge knowledge;
    for (int k = pick(3); k > 0; --k) knowledge.holds.push_back(text());
    for (int k = pick(2); k > 0; --k) knowledge.does_not_hold.push_back(text());
    for (int k = pick(2); k > 0; --k) knowledge.implications.emplace_back(text(), text());
    for (int k = pick(2); k > 0; --k) knowledge.equivalences.emplace_back(text(), text());
    // Each step is stated at most once, so reordering the statements leaves the knowledge
    // unchanged.
    statements.emplace_back(t, std::move(knowledge));
  }
  return statements;
}

// The formulas augmented with the statements, printed.
std::vector<std::string> augmented(const Statements& statements, StepGraphCache* cache,
                                   const std::vector<NNFFormula>& formulas) {
  // A null cache builds the sequence without one; this gives the reference result.
  KnowledgeSequenceBuilder builder(cache);
  for (const auto& [t, knowledge] : statements) add_step(builder, t, knowledge);
  const Augmenter augmenter(std::move(builder).build());
  std::vector<std::string> result;
  for (const NNFFormula& formula : formulas) {
    // Results are compared as printed text.
    result.push_back(format_as_string(augmenter.augment(formula)));
  }
  return result;
}

std::vector<NNFFormula> random_formulas(std::mt19937& rng, int count) {
  // The formulas mention t, which no statement names, and the statements name r(y), which no
  // formula uses.
  testing::RandomFormulas<NNFFormula> random_formula(
      rng, {.propositions = testing::atomic_propositions({"p", "q", "r(x)", "s", "t"}),
            .max_depth = 3,
            .windows = {.max_lb = 6, .unbounded = 0.2}});
  std::vector<NNFFormula> formulas;
  for (int i = 0; i < count; ++i) formulas.push_back(random_formula());
  return formulas;
}

// Statements stated in another order name their propositions first in another order; through
// the cache they are numbered alike, and graphs kept for one sequence serve the next, and
// sequences over other propositions.
TEST(StepGraphCache, SequencesBuiltThroughItAugmentAsThoseBuiltWithout) {
  std::mt19937 rng(7);
  StepGraphCache cache;
  for (int round = 0; round < 300; ++round) {
    Statements statements = random_statements(rng);
    const std::vector<NNFFormula> formulas = random_formulas(rng, 4);
    const std::vector<std::string> expected = augmented(statements, nullptr, formulas);
    EXPECT_EQ(augmented(statements, &cache, formulas), expected) << "round " << round;
    // Shuffling changes only the order in which propositions are first named, not the knowledge.
    std::shuffle(statements.begin(), statements.end(), rng);
    EXPECT_EQ(augmented(statements, &cache, formulas), expected) << "round " << round;
  }
}

// A cache small enough to drop what it keeps again and again while threads take from it.
TEST(StepGraphCache, ThreadsBuildingAtOnceGetTheSameResults) {
  std::mt19937 rng(11);
  std::vector<Statements> scenarios;
  for (int i = 0; i < 8; ++i) scenarios.push_back(random_statements(rng));
  const std::vector<NNFFormula> formulas = random_formulas(rng, 6);
  std::vector<std::vector<std::string>> expected;
  for (const Statements& statements : scenarios) {
    expected.push_back(augmented(statements, nullptr, formulas));
  }
  // Limits this small force the cache to drop entries while the threads are still using it.
  StepGraphCache cache(/*max_statements=*/6, /*max_facts=*/40);
  // One counter per thread, so no two threads write the same element.
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t thread = 0; thread < mismatches.size(); ++thread) {
    threads.emplace_back([&, thread] {
      for (std::size_t i = 0; i < 200; ++i) {
        // Offsetting by thread makes different threads build different scenarios at the same
        // moment.
        const std::size_t scenario = (i + thread) % scenarios.size();
        if (augmented(scenarios[scenario], &cache, formulas) != expected[scenario]) {
          ++mismatches[thread];
        }
      }
    });
  }
  // Joining first ensures every counter is final before it is read.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(mismatches.size(), 0));
}

}  // namespace
}  // namespace corvane
