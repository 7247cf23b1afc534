"""Parser throughput and memory: large formula texts must parse in time and memory linear in length.

Each case runs in a fresh interpreter, which parses the text several times and reports the CPU
seconds of each parse (the machine may be shared: CPU time is steadier than wall time) and the
peak memory the first parse added, per byte of text. With --baseline, every case runs under that
interpreter too (one with another build of corvane installed), alternating, and the table shows
both side by side.

Targets: at least 10 MB/s on a 10 MB conjunction; the 10 MB text within 1.3 times ten times the
1 MB time; at most 30 bytes of peak memory per byte of text.

Run: .venv/bin/python bench/parser_bench.py [--baseline PYTHON] [--runs N]
"""
import argparse
import json
import statistics
import subprocess
import sys

CHILD = r"""
import json, resource, sys, time
from corvane import Formula
kind, size, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def conjunction(i): return f"p{i}"
def mixed(i): return f"(G[0,{i % 50}] (req{i}(car {i % 7}) -> F[1, {i % 9 + 1}] grant{i}))"
def until_chain(i): return f"p{i}"
part, separator = {"conjunction": (conjunction, " & "), "mixed rules": (mixed, " & "),
                   "right-nested U chain": (until_chain, " U ")}[kind]
parts, length, i = [], 0, 0
while length < size:
    parts.append(part(i))
    length += len(parts[-1]) + len(separator)
    i += 1
text = separator.join(parts)
seconds, peak = [], None
for _ in range(runs):
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    start = time.process_time()
    formula = Formula(text)
    seconds.append(time.process_time() - start)
    if peak is None:
        peak = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) * 1024 / len(text)
    del formula
print(json.dumps({"bytes": len(text), "seconds": seconds, "peak": peak}))
"""

CASES = [("conjunction", 1_000_000), ("conjunction", 10_000_000), ("mixed rules", 1_000_000),
         ("mixed rules", 10_000_000), ("right-nested U chain", 5_000)]


def measure(python, kind, size, runs):
    out = subprocess.run([python, "-c", CHILD, kind, str(size), str(runs)], check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--baseline", help="an interpreter with the build to compare against")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    builds = [("before", args.baseline)] if args.baseline else []
    builds.append(("after", sys.executable))
    results = {}
    for kind, size in CASES:
        for name, python in builds:
            results[kind, size, name] = measure(python, kind, size, args.runs)

    header = f"{'text':30}{'bytes':>11}"
    for name, _ in builds:
        header += f"{name + ' MB/s min':>17}{'median':>9}{'B/byte':>8}"
    print(header)
    for kind, size in CASES:
        line = f"{kind:30}{results[kind, size, builds[0][0]]['bytes']:>11,}"
        for name, _ in builds:
            r = results[kind, size, name]
            line += (f"{r['bytes'] / min(r['seconds']) / 1e6:>17.1f}"
                     f"{r['bytes'] / statistics.median(r['seconds']) / 1e6:>9.1f}{r['peak']:>8.1f}")
        print(line)
    print("\nTime per byte at 10 MB over time per byte at 1 MB, from the minima (linear: 1.0)")
    for kind in ["conjunction", "mixed rules"]:
        line = f"{kind:30}"
        for name, _ in builds:
            large, small = results[kind, 10_000_000, name], results[kind, 1_000_000, name]
            ratio = (min(large["seconds"]) / large["bytes"]) / (min(small["seconds"]) / small["bytes"])
            line += f"{name:>10} {ratio:.2f}"
        print(line)


if __name__ == "__main__":
    main()
