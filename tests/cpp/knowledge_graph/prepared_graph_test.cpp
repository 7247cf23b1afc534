#include "knowledge_graph/prepared_graph.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "knowledge_graph/random_facts.hpp"
#include "support/condensation.hpp"
#include "support/kleene_evaluation.hpp"
#include "support/reference_knowledge.hpp"

namespace corvane {
namespace {

std::vector<NodeIndex> implying(const PreparedGraph& graph, NodeIndex node) {
  return *graph.implying(node);
}

// The prepared graph must say what the condensed graph, completed with an edge per reachable
// pair, says: the same class per literal, the same representatives, and as implying classes
// exactly the sources of the edges into a class. Graphs are chains, trees and cycles of
// implications with random facts of every kind on top, or random facts alone.
TEST(PreparedGraph, AgreesWithTheCompletedGraphOnRandomFacts) {
  test::RandomFacts random(5);
  for (int round = 0; round < 600; ++round) {
    // Now and then enough propositions for reference rows of more than one word.
    const int propositions = random.pick(0, 9) == 0 ? 45 : random.pick(1, 6);
    const std::vector<KnowledgeFact> facts =
        random.pick(0, 1) == 0 ? random.facts(random.pick(0, 3 * propositions), propositions)
                               : random.shaped_facts(propositions, propositions);
    KnowledgeGraph reference = condense_graph(KnowledgeGraph(facts));
    testing::complete_graph(reference);
    PropositionTable table;
    const PreparedGraph prepared{InternedKnowledgeGraph(test::interned(facts, table))};

    const std::size_t n = reference.graph().node_count();
    ASSERT_EQ(prepared.node_count(), n) << "round " << round;
    ASSERT_EQ(prepared.literal_nodes().size(), reference.literal_nodes().size());
    for (const auto& [literal, node] : reference.literal_nodes()) {
      ASSERT_EQ(prepared.node_of(*table.id_of(literal)), node) << literal;
    }
    for (NodeIndex node = 0; node < n; ++node) {
      const auto& expected = reference.graph().node(node);
      EXPECT_EQ(table.literal(prepared.representative(node)), expected.representative);
      EXPECT_EQ(prepared.value_of(node), kleene_value_of(expected));
      const auto incoming = reference.graph().incoming(node);
      std::vector<NodeIndex> sources(incoming.begin(), incoming.end());
      std::sort(sources.begin(), sources.end());
      ASSERT_EQ(implying(prepared, node), sources) << "round " << round << ", node " << node;
      // A kept answer is the one searched.
      ASSERT_EQ(implying(prepared, node), sources);
    }
  }
}

// Threads asking at once, each about every class in its own order, get the answers one thread
// gets alone.
TEST(PreparedGraph, ThreadsAskingAtOnceGetTheSameAnswers) {
  test::RandomFacts random(11);
  PropositionTable table;
  const std::vector<KnowledgeFact> facts = random.shaped_facts(300, 600);
  const InternedKnowledgeGraph graph(test::interned(facts, table));
  const PreparedGraph alone(graph);
  std::vector<std::vector<NodeIndex>> expected;
  for (NodeIndex node = 0; node < alone.node_count(); ++node) {
    expected.push_back(implying(alone, node));
  }
  const PreparedGraph shared(graph);
  std::vector<std::vector<std::vector<NodeIndex>>> answers(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < answers.size(); ++t) {
    threads.emplace_back([&, t] {
      answers[t].resize(shared.node_count());
      for (NodeIndex i = 0; i < shared.node_count(); ++i) {
        const NodeIndex node = t % 2 == 0 ? i : static_cast<NodeIndex>(shared.node_count() - 1 - i);
        answers[t][node] = implying(shared, node);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& answer : answers) EXPECT_EQ(answer, expected);
}

// A long chain of implications: every link implies the last, and preparing it holds no row per
// pair of classes (which would take 20 GB here).
TEST(PreparedGraph, ALongChainOfImplicationsIsImpliedByEveryEarlierLink) {
  constexpr std::uint32_t kLinks = 200'000;
  std::vector<LiteralIdFact> facts;
  for (std::uint32_t i = 0; i < kLinks; ++i) {
    facts.emplace_back(LiteralIdFact::Kind::Implication, LiteralId::positive(i),
                       LiteralId::positive(i + 1));
  }
  const PreparedGraph prepared{InternedKnowledgeGraph(facts)};
  const auto last = prepared.implying(*prepared.node_of(LiteralId::positive(kLinks)));
  EXPECT_EQ(last->size(), kLinks + 1);
  EXPECT_TRUE(std::is_sorted(last->begin(), last->end()));
  // Contrapositives: the first link's negation is implied by every negation.
  EXPECT_EQ(prepared.implying(*prepared.node_of(LiteralId::negative(0)))->size(), kLinks + 1);
  EXPECT_EQ(prepared.implying(*prepared.node_of(LiteralId::positive(0)))->size(), 1u);
  // Asking about many links keeps only as many answers as the graph's size allows; the ones
  // not kept are searched again and come out the same.
  for (std::uint32_t link = kLinks; link > kLinks - 20; --link) {
    const NodeIndex node = *prepared.node_of(LiteralId::positive(link));
    EXPECT_EQ(prepared.implying(node)->size(), link + 1);
    EXPECT_EQ(prepared.implying(node)->size(), link + 1);
  }
}

}  // namespace
}  // namespace corvane
