"""Knowledge at scale, each case side by side with a plain Python baseline timed in the same run.

- chain: one step stating p0 -> p1 -> ... -> pN, asked `G[0,0] pN`, from a ready dictionary to the
  augmented formula, against a Python breadth-first search over the same pairs (adjacency built
  from the dictionary's list, then every proposition that reaches pN). Peak memory is measured in
  a fresh interpreter: the whole process (MB, and bytes per link), and the bytes per link that the
  case adds above the dictionary.
- tree: one root implying N leaves, asked about a leaf and about the root's negation.
- chains: S steps, each stating its own N-link chain over the same propositions, asked about one
  proposition at every step.
- trace: the fully known `G[0,T] (a -> F[0,10] b)` from a ready dictionary against the plain Python
  loop that decides it; `KnowledgeSequence` alone, and its share of the pipeline.
- same tuple: every step states the very same tuple object; `KnowledgeSequence` against a Python
  loop over the dictionary's items.
- memory: a fully known trace of 10 propositions; bytes per step that `KnowledgeSequence`,
  `Augmenter` and `augment` add above the dictionary, in a fresh interpreter.

Times are the min and median of several runs in seconds; the ratio is corvane's min over the
baseline's min. The machine is shared, so only ratios within one run mean much.

Run: .venv/bin/python bench/knowledge_bench.py [--repeat 5] [--skip chain,tree,...]
     [--chain-sizes 10000,100000,1000000] [--trace-steps 1000000]
Set PYTHONPATH to a directory holding another build of the module to time that one instead.
"""
import argparse
import gc
import os
import random
import subprocess
import sys
from collections import deque

from scale_bench import HORIZON, corvane_verdict, peak_added, python_verdict, status, trace_edges
from scale_bench import timed as scale_bench_timed

from corvane import Augmenter, Formula, KnowledgeSequence


def timed(function, repeat):
    """Min and median wall-clock seconds of `repeat` runs of `function()`, and its last result."""
    low, median, _cpu, result = scale_bench_timed(function, repeat)
    return low, median, result


def row(*cells, widths=(34, 10, 10, 10, 10, 10, 10, 10, 10)):
    print("".join(str(c).ljust(w) for c, w in zip(cells, widths)), flush=True)


def secs(value):
    return f"{value:.4f}"


# --- implication chains and trees, against a breadth-first search -------------------------------


def chain_edges(links):
    names = [f"p{i}" for i in range(links + 1)]
    return {0: ([], [], list(zip(names, names[1:])), [])}


def tree_edges(leaves):
    return {0: ([], [], [("root", f"leaf{i}") for i in range(leaves)], [])}


def corvane_answer(edges, formula):
    return Augmenter(KnowledgeSequence(edges)).augment(formula)


def implying(pairs, goal):
    """Every proposition from which `goal` is reached along the pairs, `goal` included."""
    sources = {}
    for lhs, rhs in pairs:
        sources.setdefault(rhs, []).append(lhs)
    seen = {goal}
    queue = deque([goal])
    while queue:
        for source in sources.get(queue.popleft(), ()):
            if source not in seen:
                seen.add(source)
                queue.append(source)
    return seen


def literal_count(formula):
    text = formula.format_as_string()
    return text.count("|") + 1 if text not in ("(true)", "(false)") else 0


def chain_case(sizes, repeat):
    print("== chain p0 -> ... -> pN at one step, asked G[0,0] pN: dictionary to augmented formula")
    row("links", "corvane", "median", "bfs", "median", "ratio", "peak MB", "B/link", "added")
    for links in sizes:
        edges = chain_edges(links)
        formula = Formula(f"G[0,0] p{links}")
        runs = repeat if links <= 100_000 else max(2, repeat // 2)
        c_min, c_med, result = timed(lambda: corvane_answer(edges, formula), runs)
        p_min, p_med, answer = timed(lambda: implying(edges[0][2], f"p{links}"), runs)
        assert literal_count(result) == len(answer) == links + 1
        del result, edges
        gc.collect()
        process_mb, added_mb = map(float, in_subprocess("chain-memory", links).split())
        row(links, secs(c_min), secs(c_med), secs(p_min), secs(p_med), f"{c_min / p_min:.1f}x",
            f"{process_mb:.0f}", f"{process_mb * 2**20 / links:.0f}",
            f"{added_mb * 2**20 / links:.0f}")


def tree_case(leaves, repeat):
    print(f"== one root implying {leaves} leaves, asked G[0,0] (leaf7 & !root)")
    row("", "corvane", "median", "bfs", "median", "ratio")
    edges = tree_edges(leaves)
    formula = Formula("G[0,0] (leaf7 & !root)")
    # The negated root is implied by every negated leaf (the contrapositives).
    negated = [(f"!{rhs}", f"!{lhs}") for lhs, rhs in edges[0][2]]
    c_min, c_med, result = timed(lambda: corvane_answer(edges, formula), repeat)
    p_min, p_med, _ = timed(
        lambda: (implying(edges[0][2], "leaf7"), implying(negated, "!root")), repeat)
    assert result.format_as_string().count("!") == leaves + 1
    row("", secs(c_min), secs(c_med), secs(p_min), secs(p_med), f"{c_min / p_min:.1f}x")


def rotated_chains(steps, links):
    """Step t states the chain q(t) -> q(t+1) -> ... over the same links + 1 propositions, taken
    round from t on, so that every step's chain differs."""
    names = [f"q{i}" for i in range(links + 1)]
    edges = {}
    for t in range(steps):
        order = [names[(t + i) % len(names)] for i in range(len(names))]
        edges[t] = ([], [], list(zip(order, order[1:])), [])
    return edges


def chains_case(steps, links, repeat):
    print(f"== {steps} steps, each its own {links}-link chain, asked G[0,{steps - 1}] q0")
    row("", "corvane", "median", "bfs", "median", "ratio")
    edges = rotated_chains(steps, links)
    formula = Formula(f"G[0,{steps - 1}] q0")
    c_min, c_med, _ = timed(lambda: corvane_answer(edges, formula), repeat)
    p_min, p_med, _ = timed(lambda: [implying(v[2], "q0") for v in edges.values()], repeat)
    row("", secs(c_min), secs(c_med), secs(p_min), secs(p_med), f"{c_min / p_min:.1f}x")


# --- a fully known trace, against the plain loop --------------------------------------------------


def known_trace(steps, others=0, seed=4):
    """The fully known trace of a and b that the plain loop decides, with `others` more
    propositions, each holding or failing at random at every step."""
    edges = trace_edges(steps)
    rng = random.Random(seed)
    for holds, fails, _, _ in edges.values():
        for i in range(others):
            (holds if rng.random() < 0.5 else fails).append(f"p{i}")
    return edges


def trace_case(T, repeat):
    print(f"== G[0,T] (a -> F[0,10] b) at T = {T}, fully known, from a ready dictionary")
    edges = known_trace(T + HORIZON + 1)
    formula = Formula(f"G[0,{T}] (a -> F[0,{HORIZON}] b)")
    c_min, c_med, verdict = timed(lambda: corvane_verdict(edges, formula), repeat)
    p_min, p_med, expected = timed(lambda: python_verdict(edges, T), repeat)
    k_min, k_med, _ = timed(lambda: KnowledgeSequence(edges), repeat)
    assert verdict == expected, (verdict, expected)
    row("", "min", "median", "ratio")
    row("pipeline", secs(c_min), secs(c_med), f"{c_min / p_min:.2f}x")
    row("python loop", secs(p_min), secs(p_med))
    row("KnowledgeSequence alone", secs(k_min), secs(k_med), f"{k_min / c_min:.2f} of pipeline")


def same_tuple_case(steps, repeat):
    print(f"== {steps} steps stating the very same tuple: KnowledgeSequence against a loop")
    state = (["a", "b(x)"], ["c"], [("d", "e")], [])
    edges = {t: state for t in range(steps)}

    def python_loop():
        count = 0
        for _step, value in edges.items():
            count += len(value)
        return count

    k_min, k_med, _ = timed(lambda: KnowledgeSequence(edges), repeat)
    p_min, p_med, _ = timed(python_loop, repeat)
    row("", "min", "median", "ratio")
    row("KnowledgeSequence", secs(k_min), secs(k_med), f"{k_min / p_min:.2f}x")
    row("for step, value in items()", secs(p_min), secs(p_med))


# --- memory, each in a fresh interpreter ------------------------------------------------------


def in_subprocess(case, *args):
    out = subprocess.run([sys.executable, __file__, "--child", case, *map(str, args)],
                         capture_output=True, text=True, check=True)
    return out.stdout.strip()


def child(case, *args):
    if case == "chain-memory":
        links = int(args[0])
        formula = Formula(f"G[0,0] p{links}")
        added = peak_added(lambda: chain_edges(links), lambda edges: corvane_answer(edges, formula))
        print(f"{status('VmHWM')} {added}")
    elif case == "trace-memory":
        steps, kept = int(args[0]), []
        formula = Formula(f"G[0,{steps - HORIZON - 1}] (a -> F[0,{HORIZON}] b)")
        work = {"prepare": lambda e: kept.append(Augmenter(KnowledgeSequence(e))),
                "verdict": lambda e: corvane_verdict(e, formula)}[args[1]]
        added = peak_added(lambda: known_trace(steps, others=8), work)
        print(f"{added * 2**20 / steps:.0f}")
    else:
        raise SystemExit(f"unknown child case {case}")


def memory_case(steps):
    print(f"== fully known trace of 10 propositions over {steps} steps: bytes per step above the "
          "dictionary (fresh interpreter)")
    row("KnowledgeSequence + Augmenter", in_subprocess("trace-memory", steps, "prepare"))
    row("the same + augment", in_subprocess("trace-memory", steps, "verdict"))


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        child(*sys.argv[2:])
        return
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--chain-sizes", default="10000,100000,1000000")
    parser.add_argument("--trace-steps", type=int, default=1_000_000)
    parser.add_argument("--skip", default="")
    args = parser.parse_args()
    skip = set(filter(None, args.skip.split(",")))
    print(f"python {sys.version.split()[0]}, {os.cpu_count()} cores, "
          f"load average {os.getloadavg()[0]:.2f}")
    if "chain" not in skip:
        chain_case([int(s) for s in args.chain_sizes.split(",")], args.repeat)
    if "tree" not in skip:
        tree_case(100_000, args.repeat)
    if "chains" not in skip:
        chains_case(1_000, 1_000, max(2, args.repeat // 2))
    if "trace" not in skip:
        trace_case(args.trace_steps, args.repeat)
    if "same" not in skip:
        same_tuple_case(args.trace_steps, args.repeat)
    if "memory" not in skip:
        memory_case(args.trace_steps)


if __name__ == "__main__":
    main()
