"""Rules over recorded signals: a large Parquet table checked against reading it with pyarrow and
thresholding with numpy, the knowledge dictionary from arrays against fresh lists per step, and
an MCAP bag read and checked.

Run: .venv/bin/python bench/signals_bench.py [--rows 1000000] [--messages 100000] [--runs 5]
Timings are min and median of several runs, with the baseline timed in the same run and in the
same way; the machine may be busy, so the ratios are what to read.
"""
import argparse
import gc
import json
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np
import pyarrow as pa
import pyarrow.parquet as pq

from corvane_tools import (Timing, check_knowledge, check_scenario, knowledge_from_columns,
                           load_knowledge, load_rules, load_signals)

COLUMNS = [f"x{i}" for i in range(10)]
THRESHOLDS = [(">", 0.5), ("<", -0.5), (">=", 1.0), ("<=", -1.0), (">", 0.0), ("<", 0.0),
              (">", 1.5), ("<", -1.5), (">=", 0.25), ("!=", 0.0)]
NUMPY_OPERATORS = {">": np.greater, "<": np.less, ">=": np.greater_equal, "<=": np.less_equal,
                   "!=": np.not_equal}
DEFINITIONS = "".join(f"p{i} := x{i} {op} {value}\n"
                      for i, (op, value) in enumerate(THRESHOLDS))
RULES = DEFINITIONS + """\
r0: G[0,999999] (p0 -> F[0,20] p1)
r1: F[0,999999] (p2 & p3)
r2: p4 U[0,500] p5
r3: G[0,999999] (p6 | p7 | !p0)
r4: G[100,900] F[0,50] p1
r5: (p2 -> X p3) & G[0,300] !p4
r6: F[0,999999] G[0,30] p5
r7: G[0,999999] (p6 -> (p7 U[0,10] p0))
r8: p1 R[0,800] p2
r9: G[0,999999] (p3 -> F[0,100] p8 | p9)
"""


def signals_table(rows, seed=1):
    """Ten smooth signals (random walks) and a step column: each crosses its threshold now and
    then, as a recorded drive does, not at every row."""
    rng = np.random.default_rng(seed)
    columns = {"step": np.arange(rows, dtype=np.int64)}
    for name in COLUMNS:
        walk = np.cumsum(rng.normal(0, 0.02, rows))
        columns[name] = np.sin(walk) * 2
    return pa.table(columns)


def stats(values):
    return f"{min(values):.3f}", f"{statistics.median(values):.3f}"


def interleaved(functions, runs):
    """Wall times of `runs` rounds, each round running every function once."""
    times = {label: [] for label in functions}
    for _ in range(runs):
        for label, function in functions.items():
            gc.collect()
            start = time.perf_counter()
            function()
            times[label].append(time.perf_counter() - start)
    return times


def report(times, base):
    print(f"{'':34}{'min s':>10}{'median s':>10}{'x base (min)':>14}{'x base (med)':>14}")
    for label, values in times.items():
        low, middle = min(values), statistics.median(values)
        print(f"{label:34}{low:10.3f}{middle:10.3f}{low / min(times[base]):14.2f}"
              f"{middle / statistics.median(times[base]):14.2f}")


PEAK = """
import json, sys
sys.path[:0] = [{bench!r}]
import numpy, pyarrow, pyarrow.parquet, corvane, corvane_tools
import signals_bench as b


def high_water():
    # The peak resident set of this process; unlike ru_maxrss it starts afresh at exec.
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))


before = high_water()
b.{function}({path!r}, {rules!r})
print(json.dumps([before, high_water()]))
"""


def peak_kib(function, path, rules):
    """Peak resident memory of a fresh process after its imports and after `function` (KiB)."""
    code = PEAK.format(bench=str(Path(__file__).parent), function=function, path=str(path),
                       rules=str(rules))
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          check=True)
    return json.loads(done.stdout.splitlines()[-1])


def corvane_way(path, rules_path):
    rules = load_rules(rules_path)
    return check_scenario(rules, path, signals=load_signals(rules_path))


def baseline_way(path, rules_path=None):
    """Read the file with pyarrow and compute the ten comparisons with numpy."""
    table = pq.read_table(path)
    return [NUMPY_OPERATORS[op](table.column(name).to_numpy(), value)
            for name, (op, value) in zip(COLUMNS, THRESHOLDS)]


def fresh_lists(columns):
    """The per-step way: thresholds in numpy, then fresh lists for every step."""
    states = [NUMPY_OPERATORS[op](columns[name], value).tolist()
              for name, (op, value) in zip(COLUMNS, THRESHOLDS)]
    names = [f"p{i}" for i in range(len(COLUMNS))]
    knowledge = {}
    for step, row in enumerate(zip(*states)):
        knowledge[step] = ([n for n, s in zip(names, row) if s],
                           [n for n, s in zip(names, row) if not s], [], [])
    return knowledge


def write_bag(path, messages):
    """A bag of `messages` messages on three topics: speed at 50 Hz, distance at 25 Hz and a
    brake flag at 25 Hz."""
    from mcap_ros2.writer import Writer

    rng = np.random.default_rng(3)
    with open(path, "wb") as file:
        writer = Writer(file)
        double = writer.register_msgdef("std_msgs/Float64", "float64 data")
        flag = writer.register_msgdef("std_msgs/Bool", "bool data")
        speed = 10.0
        for index in range(messages):
            time_ns = 1_700_000_000_000_000_000 + index * 10_000_000
            topic = index % 4
            if topic in (0, 2):
                speed += rng.normal(0, 0.1)
                writer.write_message("/ego/speed", double, {"data": speed}, log_time=time_ns)
            elif topic == 1:
                writer.write_message("/lead/distance", double,
                                     {"data": 20 + 15 * np.sin(index / 5000)}, log_time=time_ns)
            else:
                writer.write_message("/ego/brake", flag, {"data": bool(index // 4000 % 2)},
                                     log_time=time_ns)
        writer.finish()


BAG_RULES = """\
speed = /ego/speed.data
distance = /lead/distance.data
braking = /ego/brake.data
close := distance < 10
fast := speed > 12
keep: G (close -> F[0,100] braking)
calm: G[0,1000] !fast
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--messages", type=int, default=100_000)
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    with tempfile.TemporaryDirectory() as directory:
        root = Path(directory)
        table = signals_table(options.rows)
        path = root / "signals.parquet"
        pq.write_table(table, path, row_group_size=65536)
        rules_path = root / "rules.txt"
        rules_path.write_text(RULES)
        rules = load_rules(rules_path)
        checked = [(r.verdict, r.step) for r in corvane_way(path, rules_path).results]
        verdicts = [verdict for verdict, _ in checked]

        print(f"== {options.rows:,} rows x {len(COLUMNS)} numeric columns, {len(COLUMNS)} "
              f"definitions, {len(rules)} rules; {options.runs} runs")
        print(f"verdicts: {verdicts}")
        signals = load_signals(rules_path)
        knowledge = load_knowledge(path, signals=signals)
        times = interleaved({
            "pyarrow read + numpy comparisons": lambda: baseline_way(path),
            "corvane: file to verdicts": lambda: corvane_way(path, rules_path),
            "dict way: file to knowledge": lambda: load_knowledge(path, signals=signals),
            "dict way: knowledge to verdicts": lambda: check_knowledge(rules, knowledge),
        }, options.runs)
        report(times, "pyarrow read + numpy comparisons")
        del knowledge

        columns = {name: table.column(name).to_numpy() for name in COLUMNS}
        definitions = DEFINITIONS
        knowledge = knowledge_from_columns(columns, definitions)
        check = check_knowledge(rules, knowledge)
        # check reads the table's segments without the dictionary: the same verdicts and steps.
        assert [(r.verdict, r.step) for r in check.results] == checked
        print(f"\n== knowledge dictionary for {options.rows:,} steps from arrays "
              f"({len(set(map(id, knowledge.values())))} distinct facts tuples)")
        times = interleaved({
            "fresh lists per step": lambda: fresh_lists(columns),
            "knowledge_from_columns": lambda: knowledge_from_columns(columns, definitions),
        }, options.runs)
        report(times, "fresh lists per step")
        assert fresh_lists(columns) == knowledge

        print("\n== peak resident memory of a fresh process (MiB; growth after the imports)")
        table_mib = table.nbytes / 2**20
        for label, function in (("pyarrow read + numpy", "baseline_way"),
                                ("corvane: file to verdicts", "corvane_way")):
            before, after = peak_kib(function, path, rules_path)
            print(f"{label:34}peak {after / 1024:8.1f}   growth {(after - before) / 1024:8.1f}"
                  f"   growth / table {(after - before) / 1024 / table_mib:5.2f}")
        print(f"{'the table in memory':34}{table_mib:13.1f}")

        bag = root / "drive.mcap"
        write_bag(bag, options.messages)
        bag_rules = root / "bag.txt"
        bag_rules.write_text(BAG_RULES)
        signals, timing = load_signals(bag_rules), Timing(period=0.01)
        rules = load_rules(bag_rules)
        times = interleaved({"MCAP: file to verdicts": lambda: check_scenario(
            rules, bag, signals=signals, timing=timing)}, max(1, options.runs // 2))
        result = check_scenario(rules, bag, signals=signals, timing=timing)
        print(f"\n== MCAP bag, {options.messages:,} messages on 3 topics "
              f"({bag.stat().st_size / 2**20:.1f} MiB), period 10 ms")
        print(f"verdicts: {[r.verdict for r in result.results]}")
        values = times["MCAP: file to verdicts"]
        print(f"{'seconds (min, median)':34}{stats(values)[0]:>10}{stats(values)[1]:>10}")
        print(f"{'messages per second (best)':34}{options.messages / min(values):10.0f}")


if __name__ == "__main__":
    main()
