// Comparing two equal formulas of 100,000 nodes built separately, against hashing one of them
// once (a walk that combines a hash per node bottom-up, each shared node once). Target: comparing
// within twice the time of hashing.
//
// Build and run from the repository root (one line):
//   g++ -std=c++20 -O2 -pthread -Isrc bench/formula_compare_bench.cpp
//   src/formula/nnf_formula.cpp src/formula/literal.cpp src/formula/atomic_proposition.cpp
//   src/time/interval.cpp src/support/stack_guard.cpp src/support/interruption.cpp
//   -o /tmp/formula_compare_bench && /tmp/formula_compare_bench
//
// Each figure is the minimum and the median of 15 runs, in microseconds of CPU time.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "formula/nnf_formula.hpp"
#include "formula/traversal.hpp"

namespace {

using corvane::AtomicProposition;
using corvane::Interval;
using corvane::NNFFormula;

// 25,000 rules `G[0, k] (p_i | !q_i)`, four nodes each, in one conjunction.
NNFFormula build() {
  std::vector<NNFFormula> rules;
  for (int i = 0; i < 25000; ++i) {
    const std::string n = std::to_string(i);
    rules.push_back(NNFFormula::globally(
        Interval::bounded(0, 1 + i % 50),
        NNFFormula::or_({NNFFormula::positive(AtomicProposition::new_("p" + n)),
                         NNFFormula::negative(AtomicProposition::new_("q" + n))})));
  }
  return NNFFormula::and_(std::move(rules));
}

std::size_t hash_once(const NNFFormula& f) {
  corvane::NodeMemo<std::size_t> memo;
  return corvane::fold(f, memo, [](const NNFFormula& g, std::span<const std::size_t* const> ops) {
    std::size_t h = static_cast<std::size_t>(g.kind()) * 0x9E3779B97F4A7C15ull;
    h ^= g.is_literal() ? g.literal().hash() : g.operand_window().hash();
    for (const std::size_t* op : ops) h = (h ^ *op) * 0x100000001B3ull;
    return h;
  });
}

double cpu_microseconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

template <class Work>
void report(const char* name, Work work) {
  std::vector<double> times;
  for (int run = 0; run < 15; ++run) {
    const double start = cpu_microseconds();
    work();
    times.push_back(cpu_microseconds() - start);
  }
  std::sort(times.begin(), times.end());
  std::printf("%-44s min %10.1f us   median %10.1f us\n", name, times.front(), times[7]);
}

}  // namespace

int main() {
  const NNFFormula a = build();
  const NNFFormula b = build();
  std::size_t sink = 0;
  report("a == b (equal, built separately)", [&] { sink += a == b ? 1 : 0; });
  report("a <=> b (equal, built separately)", [&] { sink += (a <=> b) == 0 ? 1 : 0; });
  report("hashing a once (every node, bottom-up)", [&] { sink += hash_once(a); });
  std::printf("(%zu)\n", sink);
}
