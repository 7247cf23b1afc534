// Sequence operations that only the tests use: a sequence built from (step, value) pairs, and the
// partition of an interval at the change points of two sequences, which the augmentation's rules
// find one piece at a time.
#pragma once

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "sequence/normalized_sequence.hpp"
#include "sequence/plain_sequence.hpp"
#include "sequence/stream_helpers.hpp"
#include "time/interval.hpp"

namespace corvane {

// `default_value` everywhere except at the steps named by `pairs`, a range of (step, value)
// pairs; a later pair for the same step wins.
template <class V, class Pairs>
NormalizedSequence<V> sequence_from_pairs(const Pairs& pairs, V default_value) {
  // The pairs in step order, equal steps in their given order, so the last of each step wins.
  using Pair = std::remove_cvref_t<decltype(*std::begin(pairs))>;
  std::vector<const Pair*> ordered;
  for (const Pair& pair : pairs) ordered.push_back(&pair);
  const auto step_of = [](const Pair* pair) {
    const auto& [t, v] = *pair;
    return static_cast<TimeStep>(t);
  };
  std::stable_sort(ordered.begin(), ordered.end(),
                   [&](const Pair* a, const Pair* b) { return step_of(a) < step_of(b); });
  typename NormalizedSequence<V>::Map map;
  if (ordered.empty() || step_of(ordered.front()) != 0) {
    map.emplace_hint(map.end(), 0, default_value);
  }
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    const TimeStep step = step_of(ordered[i]);
    const bool next_is_same = i + 1 < ordered.size() && step_of(ordered[i + 1]) == step;
    if (next_is_same) continue;
    const auto& [t, v] = *ordered[i];
    map.emplace_hint(map.end(), step, v);
    // The default resumes after the step unless the next pair names the step right after.
    const bool next_is_named = i + 1 < ordered.size() && step_of(ordered[i + 1]) == step + 1;
    if (step != kMaxTime && !next_is_named) map.emplace_hint(map.end(), step + 1, default_value);
  }
  return NormalizedSequence<V>::normalize(PlainSequence<V>(std::move(map)));
}

// The ordered partition of `interval` at the keys of `a` and of `b`: both are constant on each
// piece. Empty for an empty interval.
template <class A, class B>
std::vector<Interval> refined_interval_covering(const PlainSequence<A>& a,
                                                const PlainSequence<B>& b,
                                                const Interval& interval) {
  std::vector<Interval> result;
  if (interval.is_empty()) return result;
  const auto [a_first, a_last] = a.keys_inside(interval);
  const auto [b_first, b_last] = b.keys_inside(interval);
  TimeStep start = interval.lb();
  for_each_merged_key(a_first, a_last, b_first, b_last, [&](TimeStep key) {
    result.push_back(Interval::bounded(start, key - 1));
    start = key;
  });
  result.push_back(interval.is_bounded() ? Interval::bounded(start, interval.ub())
                                         : Interval::unbounded(start));
  return result;
}

}  // namespace corvane
