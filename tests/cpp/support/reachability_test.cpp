/*
 * Tests reachability in three ways. First, `close_reflexive_transitively` is compared edge for
 * edge, in order, with a Floyd–Warshall reference on seeded random graphs. Second,
 * `Reachability`'s bit rows are checked against the reference's completed edges. Third,
 * `complete_graph` is checked on small knowledge graphs and on a large sparse one. Both random
 * tests draw their graphs from `random_graph`, so the same generator covers empty graphs, acyclic
 * graphs and dense cyclic graphs.
 */
#include "support/reachability.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <random>
#include <unordered_set>
#include <utility>
#include <vector>

#include "support/condensation.hpp"
#include "support/reference_knowledge.hpp"

namespace corvane {
namespace {

using testing::close_reflexive_transitively;
using testing::complete_graph;
using testing::has_edge;

// The reference: all-pairs shortest paths with unit weights (Floyd–Warshall), then one edge per
// reachable pair, i ascending, then j ascending.
template <typename N>
void complete_by_floyd_warshall(DirectedGraph<N>& graph) {
  const std::size_t n = graph.node_count();
  // `INT32_MAX` marks a pair with no path, and it is the only value that is never turned into an
  // edge.
  constexpr std::int32_t kUnreachable = INT32_MAX;
  std::vector<std::vector<std::int32_t>> dist(n, std::vector<std::int32_t>(n, kUnreachable));
  // Each edge weighs 1, and a repeated pair simply rewrites the same entry.
  for (const GraphEdge& e : graph.edges()) dist[e.source][e.target] = 1;
  // Setting the diagonal after the edges makes every node reach itself at distance 0, even when it
  // has a self-loop. This is why the completion is reflexive.
  for (std::size_t i = 0; i < n; ++i) dist[i][i] = 0;
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        std::int32_t sum;
        // A sum involving `kUnreachable` plus 1 overflows and is rejected, so no path is recorded
        // through an unreachable pair. `kUnreachable` plus 0 does not overflow, but it equals the
        // current value, so `sum < dist[i][j]` keeps it unchanged.
        if (!__builtin_add_overflow(dist[i][k], dist[k][j], &sum) && sum < dist[i][j]) {
          dist[i][j] = sum;
        }
      }
    }
  }
  // `std::map` orders its keys by i and then by j, matching the order in which the loop below adds
  // edges.
  std::map<std::pair<std::size_t, std::size_t>, std::int32_t> distances;
  for (std::size_t i = 0; i < n; ++i) {
    check(dist[i][i] >= 0,
          "All edge weights should be positive, so there cannot be a negative cycle");
    for (std::size_t j = 0; j < n; ++j) distances[{i, j}] = dist[i][j];
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      if (distances[{i, j}] != kUnreachable) {
        // An existing edge keeps its place, and only new pairs are appended. The comparison at 722
        // is order-sensitive, so the fast completion must append in the same i-then-j order.
        graph.update_edge(static_cast<NodeIndex>(i), static_cast<NodeIndex>(j));
      }
    }
  }
}

DirectedGraph<int> random_graph(std::mt19937& rng) {
  // Node counts include 0, so the empty graph is covered.
  const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 90)(rng);
  // From sparse forests to dense graphs full of cycles.
  const double edges_per_node = std::uniform_real_distribution<double>(0.0, 3.0)(rng);
  DirectedGraph<int> graph;
  for (std::size_t i = 0; i < n; ++i) graph.add_node(0);
  // Returning here is required because the distribution over [0, n - 1] would have no valid range
  // when n is 0.
  if (n == 0) return graph;
  // About half the graphs are acyclic: every edge goes from a lower to a higher index, and
  // self-loops are skipped.
  const bool acyclic = rng() % 2 == 0;
  std::uniform_int_distribution<NodeIndex> node(0, static_cast<NodeIndex>(n - 1));
  // The number of draws is the product truncated, for example 2.5 × 10 gives 25. Skipped
  // self-loops and repeated pairs leave fewer edges than that.
  for (std::size_t e = 0; e < static_cast<std::size_t>(edges_per_node * n); ++e) {
    NodeIndex u = node(rng), v = node(rng);
    if (acyclic && u > v) std::swap(u, v);
    if (acyclic && u == v) continue;
    graph.update_edge(u, v);
  }
  return graph;
}

TEST(CompleteGraph, MatchesFloydWarshallEdgeForEdgeOnRandomGraphs) {
  // The fixed seed makes every round reproducible, so a failing round number can be rerun.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 400; ++round) {
    DirectedGraph<int> fast = random_graph(rng);
    DirectedGraph<int> reference = fast;
    close_reflexive_transitively(fast);
    complete_by_floyd_warshall(reference);
    ASSERT_EQ(fast.edges(), reference.edges()) << "round " << round;
    // Completing twice changes nothing.
    close_reflexive_transitively(fast);
    // Completing an already completed graph adds nothing, so its edge count stays the reference's.
    ASSERT_EQ(fast.edge_count(), reference.edge_count()) << "round " << round;
    // The completed graph still refuses parallel edges.
    for (const GraphEdge& e : reference.edges()) {
      // `update_edge` returns false for an edge that already exists, and the equality check after
      // the loop confirms that the refused calls left the edges in place.
      ASSERT_FALSE(fast.update_edge(e.source, e.target));
    }
    ASSERT_EQ(fast.edges(), reference.edges()) << "round " << round;
  }
}

// The rows answer what the completed graph's edges say, without the edges.
TEST(Reachability, AnswersWhatTheCompletedEdgesSayOnRandomGraphs) {
  std::mt19937 rng(20240612);
  for (int round = 0; round < 300; ++round) {
    const DirectedGraph<int> graph = random_graph(rng);
    DirectedGraph<int> completed = graph;
    complete_by_floyd_warshall(completed);
    const Reachability reachability(graph);
    // `for_each_source` yields sources in increasing order, so the completed graph's incoming list
    // is sorted before comparing.
    for (NodeIndex to = 0; to < graph.node_count(); ++to) {
      std::vector<NodeIndex> sources;
      reachability.for_each_source(to, [&](NodeIndex from) { sources.push_back(from); });
      const auto incoming = completed.incoming(to);
      std::vector<NodeIndex> expected(incoming.begin(), incoming.end());
      std::sort(expected.begin(), expected.end());
      ASSERT_EQ(sources, expected) << "round " << round << ", node " << to;
      for (NodeIndex from = 0; from < graph.node_count(); ++from) {
        // Checks every ordered pair of nodes, including each node with itself, which the completed
        // graph holds as a self-loop.
        ASSERT_EQ(reachability.reaches(from, to), has_edge(completed, from, to));
      }
    }
  }
}

TEST(CompleteGraph, NoFactsGivesTwoSelfLoops) {
  // With no facts, condensation still yields two nodes, the isolated constant classes. Completion
  // gives each of them only its own self-loop.
  KnowledgeGraph graph = condense_graph(KnowledgeGraph());
  complete_graph(graph);
  EXPECT_EQ(graph.graph().edges(), (std::vector<GraphEdge>{{0, 0}, {1, 1}}));
}

TEST(CompleteGraph, ImplyingClassesAreTheIncomingNeighbours) {
  using Fact = KnowledgeFact;
  const auto lit = [](const char* name) {
    return Literal::positive(AtomicProposition::new_(name));
  };
  // Two disjoint chains: p→q→r, and s→t.
  KnowledgeGraph graph = condense_graph(
      KnowledgeGraph({Fact::implication(lit("p"), lit("q")), Fact::implication(lit("q"), lit("r")),
                      Fact::implication(lit("s"), lit("t"))}));
  // A copy taken before completion, used below to check what completion must leave untouched.
  const KnowledgeGraph condensed = graph;
  complete_graph(graph);
  const NodeIndex r = *graph.node_of(lit("r"));
  // After completion, r's incoming neighbours are p, q and r itself. Neither s nor t reaches r, so
  // they are absent.
  const auto incoming = graph.graph().incoming(r);
  const std::unordered_set<NodeIndex> sources(incoming.begin(), incoming.end());
  EXPECT_EQ(sources,
            (std::unordered_set<NodeIndex>{*graph.node_of(lit("p")), *graph.node_of(lit("q")), r}));
  // Classes and the literal mapping stay as they were; the original edges keep their places.
  EXPECT_EQ(graph.literal_nodes(), condensed.literal_nodes());
  EXPECT_EQ(graph.graph().nodes(), condensed.graph().nodes());
  const auto& edges = graph.graph().edges();
  // The condensed graph's edges must form a prefix of the completed edge list, because completion
  // only appends.
  EXPECT_TRUE(std::equal(condensed.graph().edges().begin(), condensed.graph().edges().end(),
                         edges.begin()));
}

TEST(CompleteGraph, LargeSparseGraphsStayCheap) {
  // 20000 classes on chains of length 4: the closure is small even though the node count is not.
  DirectedGraph<int> graph;
  // Edges run from i to i + 1 except where i % 4 == 3. This splits the nodes into 5000 separate
  // chains of four.
  constexpr NodeIndex n = 20000;
  for (NodeIndex i = 0; i < n; ++i) graph.add_node(0);
  for (NodeIndex i = 0; i < n; ++i) {
    if (i % 4 != 3) graph.update_edge(i, i + 1);
  }
  close_reflexive_transitively(graph);
  // Each chain of four closes to 4 + 3 + 2 + 1 = 10 edges, self-loops included, so the total is
  // 5000 × 10 = 50000.
  EXPECT_EQ(graph.edge_count(), n / 4 * (4 + 3 + 2 + 1));
  EXPECT_TRUE(has_edge(graph, 4, 7));
  // Node 3 ends one chain and node 4 starts the next, so no edge joins them.
  EXPECT_FALSE(has_edge(graph, 3, 4));
}

}  // namespace
}  // namespace corvane
