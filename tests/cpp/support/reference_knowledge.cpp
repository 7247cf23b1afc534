/*
 * Builds the reference knowledge that tests check the core against. Per-step facts become a
 * sequence of literal graphs in `build_knowledge_sequence`, and `prepare_knowledge` condenses and
 * completes each graph. From there, `interned_knowledge` rewrites the graphs onto one shared
 * proposition table, while `kleene_trace_step_by_step` reads each proposition's value at every
 * step straight from the literal classes. `complete_graph` is the completion used by both
 * `prepare_knowledge` and the tests.
 */
#include "support/reference_knowledge.hpp"

#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "knowledge_graph/proposition_table.hpp"
#include "sequence/normalized_sequence.hpp"
#include "support/condensation.hpp"
#include "support/kleene_evaluation.hpp"
#include "support/sequence_helpers.hpp"

namespace corvane::testing {

namespace {

// `graph` with every literal replaced by its id in `table` (added as needed), keeping its nodes,
// edges and mapping as they are.
InternedKnowledgeGraph interned(const KnowledgeGraph& graph, PropositionTable& table) {
  const auto id_of = [&table](const Literal& literal) {
    // A constant is only looked up, so the table must already hold the constants. For any other
    // literal, its proposition is added first, then the literal's own id (positive or negative) is
    // looked up.
    if (literal.is_constant()) return *table.id_of(literal);
    table.add(literal.proposition());
    return *table.id_of(literal);
  };
  InternedKnowledgeGraph::Graph nodes;
  for (const auto& equivalence_class : graph.graph().nodes()) {
    // The representative and its complexity are carried over unchanged, and the member ids are
    // filled in by the next line.
    InternedKnowledgeGraph::Class copy{
        id_of(equivalence_class.representative), {}, equivalence_class.representative_complexity};
    for (const Literal& member : equivalence_class.literals) copy.literals.insert(id_of(member));
    nodes.add_node(std::move(copy));
  }
  // Nodes were added in the same order and edges are replayed in the same order, so node indices
  // and edge order match the literal graph.
  for (const GraphEdge& edge : graph.graph().edges()) nodes.update_edge(edge.source, edge.target);
  InternedKnowledgeGraph::LiteralNodes literal_nodes;
  for (const auto& [literal, node] : graph.literal_nodes()) {
    literal_nodes.insert_or_assign(id_of(literal), node);
  }
  return InternedKnowledgeGraph(std::move(nodes), std::move(literal_nodes));
}

}  // namespace

// Only the directed graph is closed. The result is rebuilt with the old literal mapping, so
// classes and mapping stay as they were, as the `CompleteGraph` tests check.
void complete_graph(KnowledgeGraph& graph) {
  KnowledgeGraph::Graph completed = graph.graph();
  close_reflexive_transitively(completed);
  graph = KnowledgeGraph(std::move(completed), graph.literal_nodes());
}

PlainSequence<KnowledgeGraph> build_knowledge_sequence(
    const std::unordered_map<TimeStep, StepKnowledge>& steps) {
  std::vector<std::pair<TimeStep, std::vector<KnowledgeFact>>> pairs;
  pairs.reserve(steps.size());
  // `steps` is unordered; the pairs are handed to `sequence_from_pairs` with an empty fact list as
  // its default value.
  for (const auto& [step, knowledge] : steps) pairs.emplace_back(step, knowledge_facts(knowledge));
  const auto facts = sequence_from_pairs(pairs, std::vector<KnowledgeFact>{});

  PlainSequence<KnowledgeGraph> knowledge;
  for (const auto& [step, step_facts] : facts.entries()) {
    // Each step's facts build one graph as stated, not yet condensed or completed.
    knowledge.insert_or_assign(step, KnowledgeGraph(step_facts));
  }
  return knowledge;
}

PlainSequence<KnowledgeGraph> prepare_knowledge(const PlainSequence<KnowledgeGraph>& knowledge) {
  PlainSequence<KnowledgeGraph> prepared;
  for (const auto& [step, graph] : knowledge.entries()) {
    // Condensation comes before completion, the order used throughout the tests.
    KnowledgeGraph condensed = condense_graph(graph);
    complete_graph(condensed);
    prepared.insert_or_assign(step, std::move(condensed));
  }
  return prepared;
}

KnowledgeSequence interned_knowledge(const PlainSequence<KnowledgeGraph>& knowledge) {
  // One table is shared by all steps, so a literal has the same id in every step's graph.
  auto table = std::make_shared<PropositionTable>();
  std::vector<InternedKnowledgeGraph> graphs;
  PlainSequence<KnowledgeSequence::GraphIndex>::Map change_points;
  for (const auto& [step, graph] : knowledge.entries()) {
    // Each step maps to the index its graph takes in `graphs`. For example, entries at steps 0 and
    // 5 map to 0 and 1.
    change_points.emplace_hint(change_points.end(), step,
                               static_cast<KnowledgeSequence::GraphIndex>(graphs.size()));
    graphs.push_back(interned(graph, *table));
  }
  return KnowledgeSequence(std::move(table), std::move(graphs),
                           PlainSequence<KnowledgeSequence::GraphIndex>(std::move(change_points)));
}

KleeneTrace kleene_trace_step_by_step(const PlainSequence<KnowledgeGraph>& knowledge) {
  std::unordered_set<AtomicProposition> propositions;
  for (const auto& [step, graph] : knowledge.entries()) {
    for (const auto& c : graph.graph().nodes()) {
      for (const Literal& l : c.literals) {
        // Only positive literals contribute propositions, because the evaluation looks a
        // proposition up through its positive literal.
        if (l.kind() == Literal::Kind::Positive) propositions.insert(l.proposition());
      }
    }
  }
  KleeneTrace trace;
  for (const AtomicProposition& p : propositions) {
    PlainSequence<Kleene>::Map values;
    for (const auto& [step, graph] : knowledge.entries()) {
      // A step's value comes only from that step's graph. A proposition absent there reads
      // `Unknown`.
      values.emplace(step, get_kleene_evaluation(graph, p));
    }
    auto sequence = NormalizedSequence<Kleene>::normalize(PlainSequence<Kleene>(values));
    // A proposition that normalizes to `Unknown` at every step is left out, so the trace lists
    // only propositions that are known at some step.
    if (sequence != NormalizedSequence<Kleene>::uniform(Kleene::Unknown)) {
      trace.emplace(p, std::move(sequence));
    }
  }
  return trace;
}

}  // namespace corvane::testing
