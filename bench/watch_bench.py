"""The online monitor: corvane watch on a long JSON Lines trace, per step and rule against
augmenting the whole trace at once, the chunk size, and check with and without deciding steps.

Run: .venv/bin/python bench/watch_bench.py [--steps 1000000] [--runs 3] [--scenarios 1000]
     [--only watch|per-step|check]
Timings are ratios against a baseline measured in the same run; the machine may be busy.
"""
import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from _timing import row
from cli_bench import CORVANE, RULES as BATCH_RULES, peak_kib, write_trace

import corvane_tools.monitor as monitor_module
from corvane import Augmenter, KnowledgeSequence
from corvane_tools import Monitor, check_scenario, load_trace_jsonl, parse_rules
from corvane_tools.check import compile_rules
from corvane_tools.watch import CHUNK

# Ten rules of the kinds of the overtaking example, over a run without end.
RULES = """\
free lane: G (overtaking -> lane_free(left))
truck overtaken: G (vehicle_ahead(truck1) & slower(truck1) -> F[0,12] overtaking)
oncoming: !oncoming(car7) U[0,10] lane_free(left)
truck ahead: G[0,3] vehicle_ahead(truck1)
indicator first: G (overtaking -> indicator(left))
view: G (overtaking -> clear_view(left) | lane_free(left))
no oncoming while overtaking: G (overtaking -> !oncoming(car7))
lane back: G (overtaking -> F[0,30] !overtaking)
slow truck seen: F[0,100] slower(truck1)
free within a while: G (oncoming(car7) -> F[0,40] lane_free(left))
"""
PROPOSITIONS = ["overtaking", "lane_free(left)", "vehicle_ahead(truck1)", "slower(truck1)",
                "oncoming(car7)", "indicator(left)", "clear_view(left)"]


def write_jsonl(path, steps, seed=1):
    """A long recorded drive: each proposition keeps its value for stretches of about fifty
    steps; overtaking comes with a free lane and an indicator, so most rules hold.

    Every value is recorded. An unknown value would leave an obligation on a past step that no
    later step can settle, so it stays in the residual (merged with its neighbours of the same
    state): the residuals, and the monitor's memory, then grow with the number of such stretches,
    as the open verdict they keep demands."""
    rng = random.Random(seed)
    state = {name: rng.choice([True, False]) for name in PROPOSITIONS}
    with open(path, "w") as file:
        for step in range(steps):
            for name in PROPOSITIONS:
                if rng.random() < 0.02:
                    state[name] = rng.choice([True, False])
            if state["overtaking"]:
                state["lane_free(left)"] = state["indicator(left)"] = True
                state["oncoming(car7)"] = False
            file.write(json.dumps({"step": step, **state}) + "\n")


def wall(command):
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    assert done.returncode in (0, 1), done.stderr.decode()
    return time.perf_counter() - start


def cpu(function, runs):
    """CPU seconds of `runs` calls of `function` (min, median)."""
    times = []
    for _ in range(runs):
        start = time.process_time()
        function()
        times.append(time.process_time() - start)
    return min(times), statistics.median(times)


def chunks(items, chunk):
    return [items[start:start + chunk] for start in range(0, len(items), chunk)]


def feed(rules, batches):
    monitor = Monitor(rules)
    for batch in batches:
        monitor.feed_many(batch)
    return monitor


def per_step_and_rule(rules, knowledge, runs):
    """The monitor fed the trace in chunks against augmenting the whole trace at once. Both are
    given their input already read: the whole trace as one dictionary, the monitor as the lists
    of (step, facts) pairs that `watch` gathers as it reads; the last row also cuts the chunks
    from one list of pairs while it is timed."""
    items = sorted(knowledge.items())
    sizes = (65536, 16384, 4096, 1024, 256)
    batches = {size: chunks(items, size) for size in sizes}
    functions = {"whole trace at once": lambda: whole(rules, knowledge)}
    for size in sizes:
        functions[f"monitor, chunks of {size}"] = (
            lambda size: lambda: feed(rules, batches[size]))(size)
    functions[f"  cut while timed, {CHUNK}"] = lambda: feed(rules, chunks(items, CHUNK))
    # All take turns in every round, so that a change in the machine's load touches all.
    times = {label: [] for label in functions}
    for _ in range(runs):
        for label, function in functions.items():
            times[label].append(cpu(function, 1)[0])
    per = len(items) * len(rules) / 1e6
    base = min(times["whole trace at once"]), statistics.median(times["whole trace at once"])
    row("how", "min", "median", "x whole (min)", "x whole (median)")
    for label, measured in times.items():
        least, middle = min(measured), statistics.median(measured)
        row(label, f"{least / per:.3f}", f"{middle / per:.3f}", f"{least / base[0]:.2f}",
            f"{middle / base[1]:.2f}")
    head = items[:2000]
    times = cpu(lambda: feed(rules, chunks(head, 1)), 1)
    row("monitor, one step at a time", f"{times[0] / (len(head) * len(rules) / 1e6):.3f}", "", "")
    finals = [(s.verdict, s.step) for s in feed(rules, batches[sizes[1]]).states()]
    assert finals == [(s.verdict, s.step) for s in feed(rules, batches[sizes[-1]]).states()]


def whole(rules, knowledge):
    augmenter = Augmenter(KnowledgeSequence(knowledge))
    return [augmenter.augment(formula) for formula in compile_rules(rules)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--steps", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--scenarios", type=int, default=1000)
    parser.add_argument("--only", choices=["watch", "per-step", "check"],
                        help="run one section alone")
    options = parser.parse_args()
    wanted = {options.only} if options.only else {"watch", "per-step", "check"}
    rules = parse_rules(RULES)
    with tempfile.TemporaryDirectory() as directory:
        root = Path(directory)
        (root / "rules.txt").write_text(RULES)
        small, large = root / "small.jsonl", root / "large.jsonl"
        write_jsonl(small, options.steps // 10)
        write_jsonl(large, options.steps)

        if "watch" in wanted:
            print(f"== corvane watch on a JSON Lines trace, 10 rules ({options.runs} runs)")
            row("trace", "s (min)", "s (median)", "steps/s", "peak MiB")
            for path, steps in ((small, options.steps // 10), (large, options.steps)):
                command = [CORVANE, "watch", str(root / "rules.txt"), str(path)]
                times = [wall(command) for _ in range(options.runs)]
                peak = peak_kib(command) / 1024
                row(f"{steps:,} steps", f"{min(times):.2f}", f"{statistics.median(times):.2f}",
                    f"{steps / min(times):,.0f}", f"{peak:.1f}")

        if "per-step" in wanted:
            print("\n== per step and rule, knowledge already read (CPU microseconds)")
            per_step_and_rule(rules, load_trace_jsonl(large), options.runs)

        if "check" not in wanted:
            return
        folder = root / "batch"
        folder.mkdir()
        batch, drives = [], []
        for seed in range(options.scenarios):
            batch.append(folder / f"s{seed:05}.csv")
            write_trace(batch[-1], 1000, seed)
            drives.append(folder / f"d{seed:05}.jsonl")
            write_jsonl(drives[-1], 1000, seed)
        for title, rule_set, paths in (
                ("the rules and traces of cli_bench.py (unknown stretches)", BATCH_RULES, batch),
                ("the rules above on recorded drives", RULES, drives)):
            print(f"\n== check on {options.scenarios} scenarios x 10 rules x 1000 steps, "
                  f"{title} (CPU seconds, in process)")
            check_with_and_without(parse_rules(rule_set), paths, options.runs)


def check_with_and_without(rules, paths, runs):
    """check as it is, against check computing verdicts alone by augmentation (as it does for
    knowledge the evaluation does not take), and deciding steps found the other ways."""
    real_steps, real_evaluated = monitor_module.deciding_steps, monitor_module.evaluated

    def check_all():
        for path in paths:
            check_scenario(rules, path)

    def no_steps(rules, knowledge, verdicts, **_):
        return [None] * len(rules)

    def search_only(rules, knowledge, verdicts, **options):
        return real_steps(rules, knowledge, verdicts, evaluate=False, **options)

    def not_evaluated(rules, knowledge):
        return None

    # Each takes turns in every round, so that a change in the machine's load touches all.
    functions = {"without deciding steps": (no_steps, not_evaluated),
                 "with (check as it is)": (real_steps, real_evaluated),
                 "with, verdicts augmented": (real_steps, not_evaluated),
                 "with, by the search alone": (search_only, not_evaluated)}
    times = {label: [] for label in functions}
    try:
        for _ in range(runs):
            for label, (steps, evaluated) in functions.items():
                monitor_module.deciding_steps, monitor_module.evaluated = steps, evaluated
                times[label].append(cpu(check_all, 1)[0])
    finally:
        monitor_module.deciding_steps, monitor_module.evaluated = real_steps, real_evaluated
    row("check", "min", "median", "x (min)", "x (median)")
    first = min(times["without deciding steps"]), statistics.median(times["without deciding steps"])
    for label, measured in times.items():
        least, middle = min(measured), statistics.median(measured)
        row(label, f"{least:.2f}", f"{middle:.2f}", f"{least / first[0]:.2f}",
            f"{middle / first[1]:.2f}")


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(__file__))
    main()
