/*
 * Checks NormalizedSequence, a step-indexed map with an entry at step 0 and one entry per run of
 * equal values. It runs hand-picked examples first, then compares against a per-step vector model.
 * Every sequence under test is built by normalizing a PlainSequence, through chars or sequence_of,
 * so normalize is exercised throughout. The examples pin down edge cases at 0 and at kMaxTime. The
 * randomised tests apply set_between, set_pieces, sequence_from_pairs, from_positive_intervals,
 * the queries, last_change_in, combine and transform to both a sequence and its model, then
 * compare whole entry maps, so a redundant key left at a run boundary fails as surely as a wrong
 * value.
 */
#include "sequence/normalized_sequence.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "support/sequence_helpers.hpp"
#include "truth_values/kleene.hpp"

namespace corvane {
namespace {

using Intervals = std::vector<Interval>;
using CharMap = std::map<TimeStep, char>;
// Passed as the `to` of set_between to mean that the range runs on to the last step.
constexpr auto kNoEnd = std::nullopt;

// Builds inputs through normalize, so each sequence starts in normal form; an input without a key
// at 0 throws, as the next tests show.
NormalizedSequence<char> chars(CharMap entries) {
  return NormalizedSequence<char>::normalize(PlainSequence<char>(std::move(entries)));
}

// A uniform sequence has the single key 0, and a default bool sequence is uniformly false; a value
// held everywhere yields one unbounded interval and an absent value none.
TEST(NormalizedSequence, UniformAndDefault) {
  EXPECT_EQ(NormalizedSequence<char>::uniform('v').entries(), (CharMap{{0, 'v'}}));
  EXPECT_EQ(NormalizedSequence<bool>().entries(), (std::map<TimeStep, bool>{{0, false}}));
  EXPECT_EQ(NormalizedSequence<bool>::uniform(true).intervals_with_value(true),
            (Intervals{Interval::unbounded(0)}));
  EXPECT_EQ(NormalizedSequence<bool>::uniform(true).intervals_with_value(false), Intervals{});
}

// Entries repeating the value already in effect are dropped: 2 repeats the a from 0, and 5 and 6
// repeat the b from 3, leaving 0, 3 and 9. An entry at kMaxTime survives only when its value
// differs.
TEST(NormalizedSequence, NormalizeKeepsTheFirstEntryOfEachRun) {
  EXPECT_EQ(chars({{0, 'a'}, {2, 'a'}, {3, 'b'}, {5, 'b'}, {6, 'b'}, {9, 'a'}}).entries(),
            (CharMap{{0, 'a'}, {3, 'b'}, {9, 'a'}}));
  EXPECT_EQ(chars({{0, 'a'}, {1, 'a'}, {kMaxTime, 'a'}}).entries(), (CharMap{{0, 'a'}}));
  EXPECT_EQ(chars({{0, 'a'}, {kMaxTime, 'b'}}).entries(), (CharMap{{0, 'a'}, {kMaxTime, 'b'}}));
}

// A map starting after 0 and an empty map are both rejected with the same InternalError.
TEST(NormalizedSequence, NormalizeRequiresAnEntryAtZero) {
  try {
    (void)chars({{1, 'a'}});
    FAIL() << "expected InternalError";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "Sequence is never empty");
  }
  EXPECT_THROW((void)chars({}), InternalError);
}

// One set_between example: the sequence normalized from `before`, a half-open range from `from` up
// to but excluding `to` (no end when absent), the value written, and the expected entries.
struct SetBetweenCase {
  CharMap before;
  TimeStep from;
  std::optional<TimeStep> to;
  char value;
  CharMap after;
};

// Found by googletest through argument-dependent lookup, so a failing parameter prints as a
// readable call rather than raw bytes.
void PrintTo(const SetBetweenCase& c, std::ostream* out) {
  *out << chars(c.before) << ".set_between(" << c.from << ", ";
  if (c.to) {
    *out << *c.to;
  } else {
    *out << "no end";
  }
  *out << ", " << c.value << ')';
}

class SetBetween : public ::testing::TestWithParam<SetBetweenCase> {};

// set_between edits in place, and the whole entry map is compared, so both wrong values and
// surplus keys fail.
TEST_P(SetBetween, OverwritesTheRangeAndStaysNormalised) {
  const auto& c = GetParam();
  auto s = chars(c.before);
  s.set_between(c.from, c.to, c.value);
  EXPECT_EQ(s.entries(), c.after) << "on " << chars(c.before) << " from " << c.from;
}

// Cases read as before, from, to, value, after. Writing the value already in effect adds nothing.
// `to` is exclusive, so in the second case y resumes at 4. Writing the preceding value over a
// run's first step shifts that run's key forward: {0 a, 5 b} with [5, 6) set to a puts b at 6. A
// bounded range ending at kMaxTime leaves kMaxTime itself as it was, and from >= to is an empty
// range.
INSTANTIATE_TEST_SUITE_P(
    Examples, SetBetween,
    ::testing::Values(
        SetBetweenCase{{{0, 'x'}}, 2, 4, 'x', {{0, 'x'}}},
        SetBetweenCase{{{0, 'y'}}, 2, 4, 'x', {{0, 'y'}, {2, 'x'}, {4, 'y'}}},
        SetBetweenCase{{{0, 'a'}, {3, 'b'}, {7, 'c'}}, 0, kNoEnd, 'x', {{0, 'x'}}},
        // The new run joins the following one, whose entry moves forward.
        SetBetweenCase{{{0, 'f'}, {6, 't'}}, 3, 6, 't', {{0, 'f'}, {3, 't'}}},
        // ... or the preceding one, which simply extends.
        SetBetweenCase{{{0, 't'}, {3, 'f'}, {9, 't'}}, 3, 5, 't', {{0, 't'}, {5, 'f'}, {9, 't'}}},
        // Both neighbours equal the new value: three runs become one.
        SetBetweenCase{{{0, 'a'}, {3, 'b'}, {5, 'a'}}, 3, 5, 'a', {{0, 'a'}}},
        // Keys strictly inside the range disappear; the value at `to` resumes there.
        SetBetweenCase{{{0, 'a'}, {2, 'b'}, {4, 'c'}, {6, 'd'}},
                       1,
                       5,
                       'x',
                       {{0, 'a'}, {1, 'x'}, {5, 'c'}, {6, 'd'}}},
        SetBetweenCase{{{0, 'a'}, {5, 'b'}}, 5, 6, 'a', {{0, 'a'}, {6, 'b'}}},
        SetBetweenCase{{{0, 'a'}}, 0, 1, 'b', {{0, 'b'}, {1, 'a'}}},
        // Ranges touching the last time step: no wrap-around to 0.
        SetBetweenCase{{{0, 'a'}},
                       kMaxTime - 1,
                       kMaxTime,
                       'b',
                       {{0, 'a'}, {kMaxTime - 1, 'b'}, {kMaxTime, 'a'}}},
        SetBetweenCase{{{0, 'a'}}, kMaxTime, kNoEnd, 'b', {{0, 'a'}, {kMaxTime, 'b'}}},
        SetBetweenCase{{{0, 'a'}, {kMaxTime, 'b'}}, 7, kMaxTime, 'b', {{0, 'a'}, {7, 'b'}}},
        // An empty range changes nothing.
        SetBetweenCase{{{0, 'a'}, {3, 'b'}}, 4, 4, 'x', {{0, 'a'}, {3, 'b'}}},
        SetBetweenCase{{{0, 'a'}, {3, 'b'}}, 6, 2, 'x', {{0, 'a'}, {3, 'b'}}}));

// sequence_from_pairs sets each listed step alone and leaves every other step at the default, here
// d. In the first case 5 and 6 both hold v, so one run starts at 5 and d returns at 7. Order does
// not matter for distinct steps, a repeated step takes its later value, and a pair equal to the
// default leaves no key.
TEST(NormalizedSequence, FromPairs) {
  using Pairs = std::vector<std::pair<TimeStep, char>>;
  auto from = [](Pairs pairs) { return sequence_from_pairs(pairs, 'd').entries(); };
  EXPECT_EQ(from({{5, 'v'}, {6, 'v'}}), (CharMap{{0, 'd'}, {5, 'v'}, {7, 'd'}}));
  EXPECT_EQ(from({{6, 'v'}, {5, 'v'}}), (CharMap{{0, 'd'}, {5, 'v'}, {7, 'd'}}));
  EXPECT_EQ(from({{0, 'a'}, {0, 'b'}}), (CharMap{{0, 'b'}, {1, 'd'}}));  // later pair wins
  EXPECT_EQ(from({{3, 'd'}}), (CharMap{{0, 'd'}}));
  EXPECT_EQ(from({}), (CharMap{{0, 'd'}}));
  // The last step has no successor: its pair sets that step alone and nothing wraps to 0.
  EXPECT_EQ(from({{kMaxTime, 'v'}}), (CharMap{{0, 'd'}, {kMaxTime, 'v'}}));
  EXPECT_EQ(from({{kMaxTime - 1, 'v'}, {kMaxTime, 'w'}}),
            (CharMap{{0, 'd'}, {kMaxTime - 1, 'v'}, {kMaxTime, 'w'}}));
  EXPECT_EQ(from({{kMaxTime, 'w'}, {kMaxTime - 1, 'v'}}),
            (CharMap{{0, 'd'}, {kMaxTime - 1, 'v'}, {kMaxTime, 'w'}}));
  // Any range of pairs with structured bindings will do, e.g. a map.
  EXPECT_EQ(sequence_from_pairs(CharMap{{2, 'x'}}, 'd').entries(),
            (CharMap{{0, 'd'}, {2, 'x'}, {3, 'd'}}));
}

// last_change_in takes the greatest step of the given set and returns the key that starts the run
// containing it. With keys 0, 2 and 12, [4, 9] has greatest step 9, which lies in the run from 2,
// giving 2. An unbounded set reaches kMaxTime, in the run from 12. An empty set has no greatest
// step and gives nullopt.
TEST(NormalizedSequence, LastChangeIn) {
  const auto s = chars({{0, 'a'}, {2, 'b'}, {12, 'c'}});
  const auto members = [](Interval interval) {
    return NormalizedSequence<bool>::from_positive_intervals({interval});
  };
  EXPECT_EQ(s.last_change_in(members(Interval::bounded(4, 9))), 2u);
  EXPECT_EQ(s.last_change_in(members(Interval::unbounded(4))), 12u);
  EXPECT_EQ(s.last_change_in(members(Interval::bounded(4, kMaxTime))), 12u);
  EXPECT_EQ(s.last_change_in(members(Interval::singleton(12))), 12u);
  EXPECT_EQ(s.last_change_in(members(Interval::singleton(11))), 2u);
  EXPECT_EQ(s.last_change_in(members(Interval::singleton(0))), 0u);
  EXPECT_EQ(s.last_change_in(members(Interval::empty())), std::nullopt);
  EXPECT_EQ(s.last_change_in(NormalizedSequence<bool>::uniform(true)), 12u);
}

// A set reaching kMaxTime has no later step at which to fall back to false, so no closing key
// appears.
TEST(NormalizedSequence, FromPositiveIntervalsUpToTheLastStep) {
  using BoolMap = std::map<TimeStep, bool>;
  using S = NormalizedSequence<bool>;
  EXPECT_EQ(S::from_positive_intervals({Interval::bounded(5, kMaxTime)}).entries(),
            (BoolMap{{0, false}, {5, true}}));
  EXPECT_EQ(S::from_positive_intervals({Interval::singleton(kMaxTime)}).entries(),
            (BoolMap{{0, false}, {kMaxTime, true}}));
}

// ---------------------------------------------------------------------------------------------
// Randomised comparison with a per-step model over a finite horizon. A model is a vector of
// kHorizon values; the value at t >= kHorizon is that at kHorizon - 1. All generated changes lie
// below kHorizon - 1, so the model's last element stands for the whole constant tail.

constexpr TimeStep kHorizon = 64;

// Index t holds the value at step t.
template <class V>
using Model = std::vector<V>;

// Reads any step, including kMaxTime, by clamping t to the last element, which stands for the
// tail.
template <class V>
const V& at(const Model<V>& m, TimeStep t) {
  return m[std::min<TimeStep>(t, kHorizon - 1)];
}

// Gives the entries a normalized sequence must have: the value at 0 plus a key at each step whose
// value differs from its predecessor. Values are compared with == only.
template <class V>
std::map<TimeStep, V> entries_of(const Model<V>& m) {
  std::map<TimeStep, V> result{{0, m[0]}};
  for (TimeStep t = 1; t < kHorizon; ++t) {
    if (!(m[t] == m[t - 1])) result.emplace(t, m[t]);
  }
  return result;
}

// entries_of already yields a normal map, so the result should match the model's entries exactly
// before any operation is applied.
template <class V>
NormalizedSequence<V> sequence_of(const Model<V>& m) {
  return NormalizedSequence<V>::normalize(PlainSequence<V>(entries_of(m)));
}

// Maximal runs of equal values that satisfy `predicate`; a run reaching the tail is unbounded.
template <class V, class Predicate>
Intervals runs_where(const Model<V>& m, Predicate predicate) {
  Intervals result;
  TimeStep start = 0;
  // t goes one past the model so that the final run is closed too. That run reaches the tail and
  // is reported unbounded, while each earlier run ends at t - 1; for example, a a b…b gives [0, 1]
  // and then [2, ∞).
  for (TimeStep t = 1; t <= kHorizon; ++t) {
    if (t < kHorizon && m[t] == m[start]) continue;
    // Runs split at every change of value, even when the predicate accepts both sides, which is
    // what intervals_where is expected to report.
    if (predicate(m[start])) {
      result.push_back(t == kHorizon ? Interval::unbounded(start)
                                     : Interval::bounded(start, t - 1));
    }
    start = t;
  }
  return result;
}

// Partition of `interval` at every step where `changes(t)` (value at t differs from t - 1).
template <class Changes>
Intervals pieces(const Interval& interval, Changes changes) {
  Intervals result;
  if (interval.is_empty()) return result;
  // An unbounded interval is scanned only up to the model's last step; no change lies beyond it,
  // so its last piece stays unbounded.
  const TimeStep end = interval.is_bounded() ? interval.ub() : kHorizon - 1;
  TimeStep start = interval.lb();
  // A change at lb itself causes no split, because a piece starts there anyway.
  for (TimeStep t = start + 1; t <= end; ++t) {
    if (changes(t)) {
      result.push_back(Interval::bounded(start, t - 1));
      start = t;
    }
  }
  result.push_back(interval.is_bounded() ? Interval::bounded(start, interval.ub())
                                         : Interval::unbounded(start));
  return result;
}

// One generator with a fixed seed serves all rounds of a test, so each run draws the same models
// and ranges and a failure reproduces.
class RandomSequences : public ::testing::Test {
 protected:
  template <class V>
  Model<V> random_model(int kinds) {
    Model<V> m(kHorizon);
    // `kinds` is the number of values V can take, 3 for Kleene and 2 for bool; V must be
    // constructible from that integer.
    m[0] = V(rng_() % kinds);
    for (TimeStep t = 1; t < kHorizon - 1; ++t) {
      // Each later step keeps the previous value four times in five and otherwise draws afresh,
      // possibly the same value, which gives runs of varied length.
      m[t] = rng_() % 5 == 0 ? V(rng_() % kinds) : m[t - 1];
    }
    // Copying the next-to-last value keeps every change below kHorizon - 1, so the last element
    // can stand for the whole constant tail.
    m[kHorizon - 1] = m[kHorizon - 2];
    return m;
  }
  Model<Kleene> random_kleene() { return random_model<Kleene>(3); }
  Model<bool> random_set() { return random_model<bool>(2); }
  // Uniform in [0, n); n must be positive.
  TimeStep below(TimeStep n) { return rng_() % n; }
  // Empty, bounded or unbounded, with bounds below kHorizon - 1.
  Interval random_interval() {
    const TimeStep lb = below(kHorizon - 1);
    // Half the draws are bounded, a quarter unbounded and a quarter empty; lb lies in [0, kHorizon
    // - 2].
    switch (below(4)) {
      case 0:
        return Interval::unbounded(lb);
      case 1:
        return Interval::empty();
      default:
        // ub is drawn from [lb, kHorizon - 2]; when lb is kHorizon - 2 the call is below(1), which
        // gives the singleton.
        return Interval::bounded(lb, lb + below(kHorizon - 1 - lb));
    }
  }

  std::mt19937 rng_{20240611};
};

// Rounds per randomised test.
constexpr int kRounds = 300;

TEST_F(RandomSequences, SetBetweenMatchesModel) {
  for (int round = 0; round < kRounds; ++round) {
    auto m = random_kleene();
    auto s = sequence_of(m);
    // Six writes per sequence, each checked at once, so an error from an earlier write cannot be
    // masked by a later one.
    for (int step = 0; step < 6; ++step) {
      const TimeStep from = below(kHorizon - 1);
      // A quarter of the ranges have no end. A bounded `to` lies in [1, kHorizon - 1] and may fall
      // at or before `from`; the model loop then also does nothing.
      const std::optional<TimeStep> to =
          below(4) == 0 ? std::nullopt : std::optional<TimeStep>(1 + below(kHorizon - 1));
      const Kleene value = Kleene(below(3));
      s.set_between(from, to, value);
      // The model mirrors the half-open range; with no end it fills through the last element, that
      // is, the tail.
      for (TimeStep t = from; t < to.value_or(kHorizon); ++t) m[t] = value;
      // value_or(0) only shapes the message; a printed 0 means no end.
      ASSERT_EQ(s.entries(), entries_of(m)) << "from " << from << " to " << to.value_or(0);
    }
  }
}

// Disjoint pieces in increasing order, the last possibly unbounded, merged in one pass.
TEST_F(RandomSequences, SetPiecesMatchesModel) {
  for (int round = 0; round < kRounds; ++round) {
    auto m = random_kleene();
    auto s = sequence_of(m);
    std::vector<std::pair<Interval, Kleene>> pieces;
    // Each piece starts 1 to 8 steps after the previous one's end, because lb is set to ub before
    // the increment. So pieces are disjoint and increasing, with occasional gaps, and bounded
    // pieces end by kHorizon - 2.
    for (TimeStep lb = below(8); lb < kHorizon - 1; lb += 1 + below(8)) {
      const Kleene value = Kleene(below(3));
      // One piece in eight is unbounded; it must be the last, so the list stops there.
      if (below(8) == 0) {
        pieces.emplace_back(Interval::unbounded(lb), value);
        for (TimeStep t = lb; t < kHorizon; ++t) m[t] = value;
        break;
      }
      const TimeStep ub = std::min<TimeStep>(lb + below(6), kHorizon - 2);
      pieces.emplace_back(Interval::bounded(lb, ub), value);
      for (TimeStep t = lb; t <= ub; ++t) m[t] = value;
      lb = ub;
    }
    // All pieces go in at once, while the model applied them one by one.
    s.set_pieces(pieces);
    ASSERT_EQ(s.entries(), entries_of(m)) << "round " << round;
  }
}

TEST_F(RandomSequences, FromPairsMatchesModel) {
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::pair<TimeStep, Kleene>> pairs;
    Model<Kleene> m(kHorizon, Kleene::Unknown);
    // Up to 11 pairs at steps below kHorizon - 1, possibly repeating a step. The model applies
    // them in order so the later pair wins, and its tail stays at the default, Unknown.
    for (TimeStep i = below(12); i > 0; --i) {
      pairs.emplace_back(below(kHorizon - 1), Kleene(below(3)));
      m[pairs.back().first] = pairs.back().second;
    }
    EXPECT_EQ(sequence_from_pairs(pairs, Kleene::Unknown).entries(), entries_of(m));
  }
}

TEST_F(RandomSequences, FromPositiveIntervalsMatchesModel) {
  for (int round = 0; round < kRounds; ++round) {
    std::vector<Interval> intervals;
    Model<bool> m(kHorizon, false);
    // Up to five intervals, possibly empty or overlapping, are OR-ed into the model; an unbounded
    // one reaches the tail.
    for (TimeStep i = below(6); i > 0; --i) {
      intervals.push_back(random_interval());
      for (TimeStep t = 0; t < kHorizon; ++t) m[t] = m[t] || intervals.back().contains(t);
    }
    EXPECT_EQ(NormalizedSequence<bool>::from_positive_intervals(intervals).entries(),
              entries_of(m));
  }
}

TEST_F(RandomSequences, QueriesMatchModel) {
  auto known = [](Kleene k) { return k != Kleene::Unknown; };
  for (int round = 0; round < kRounds; ++round) {
    const auto m = random_kleene();
    const auto other = random_set();
    const auto s = sequence_of(m);
    const auto o = sequence_of(other);

    // Steps beyond the model, up to kMaxTime, are compared through `at`, which clamps to the tail
    // value.
    for (TimeStep t : {below(kHorizon), below(2 * kHorizon), kMaxTime}) {
      EXPECT_EQ(s.value_at(t), at(m, t));
    }
    for (Kleene k : {Kleene::True, Kleene::Unknown, Kleene::False}) {
      EXPECT_EQ(s.intervals_with_value(k), runs_where(m, [k](Kleene v) { return v == k; }));
    }
    // A predicate accepting two values still reports each run of equal values on its own.
    EXPECT_EQ(s.intervals_where(known), runs_where(m, known));

    const Interval interval = random_interval();
    // interval_covering must cut the interval exactly where s changes value, and the refined
    // covering where either sequence changes; both work on the plain forms, whose keys here are
    // exactly the change steps.
    EXPECT_EQ(s.interval_covering(interval),
              pieces(interval, [&](TimeStep t) { return m[t] != m[t - 1]; }))
        << interval;
    EXPECT_EQ(
        refined_interval_covering(s.plain(), o.plain(), interval),
        pieces(interval, [&](TimeStep t) { return m[t] != m[t - 1] || other[t] != other[t - 1]; }))
        << interval;
  }
}

TEST_F(RandomSequences, LastChangeInMatchesModel) {
  for (int round = 0; round < kRounds; ++round) {
    const auto m = random_kleene();
    const auto members = random_set();
    std::optional<TimeStep> expected;
    // With no member step the expected result stays nullopt.
    if (std::find(members.begin(), members.end(), true) != members.end()) {
      // A true last element means the set runs to kMaxTime. Because the model's last two values
      // are equal, the run containing the tail is the run containing kHorizon - 1. Otherwise the
      // reverse search finds the last true: if it is at 10, base() points at 11, and 11 - 1 gives
      // 10.
      const TimeStep greatest =
          members.back() ? kHorizon - 1
                         : TimeStep(std::find(members.rbegin(), members.rend(), true).base() -
                                    members.begin() - 1);
      // Walks back to the first step of the run containing greatest.
      TimeStep k = greatest;
      while (k > 0 && m[k] == m[k - 1]) --k;
      expected = k;
    }
    const auto set = sequence_of(members);
    EXPECT_EQ(sequence_of(m).last_change_in(set), expected);
  }
}

// combine must apply mask at every step, giving Unknown wherever b is false, and transform must
// apply is_true to every value. Results are compared in normal form, so runs that become equal
// after mapping must lose the key between them.
TEST_F(RandomSequences, TransformAndCombineMatchModel) {
  for (int round = 0; round < kRounds; ++round) {
    const auto a = random_kleene();
    const auto b = random_set();
    auto mask = [](Kleene k, bool keep) { return keep ? k : Kleene::Unknown; };
    auto is_true = [](Kleene k) { return k == Kleene::True; };
    Model<Kleene> masked(kHorizon);
    Model<bool> truths(kHorizon);
    for (TimeStep t = 0; t < kHorizon; ++t) {
      masked[t] = mask(a[t], b[t]);
      truths[t] = is_true(a[t]);
    }
    EXPECT_EQ(combine(sequence_of(a), sequence_of(b), mask).entries(), entries_of(masked));
    EXPECT_EQ(sequence_of(a).transform(is_true).entries(), entries_of(truths));
  }
}

}  // namespace
}  // namespace corvane
