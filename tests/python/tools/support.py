"""Helpers of the tests of the command and the tools package: paths, runs, generated traces."""
import json
import os
import random
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
EXAMPLES = ROOT / "examples"
CORVANE = Path(sys.executable).with_name("corvane")

# Rules over the propositions of `random_trace`, with windows that reach past its end.
RULES = """\
response: G[0,10] (a -> F[0,3] b)
reach: F[0,20] c
hold: a U[0,15] b
# a comment line
X[2] !c
"""


def csv_cells(result):
    """The cells of check's CSV row for one rule's result, after the scenario's."""
    return [result.rule, result.verdict, "" if result.step is None else str(result.step)]


def run(program, *args, cwd=None, env=None, input=None):
    """Run a program of the installed package with text arguments; returns the finished process."""
    return subprocess.run([str(program), *map(str, args)], capture_output=True, text=True,
                          cwd=cwd, env=env, input=input, timeout=300)


def start(program, *args, cwd=None):
    """Start a program of the installed package in the background, its output in pipes."""
    return subprocess.Popen([str(program), *map(str, args)], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, cwd=cwd)


def wait_for(condition, timeout=120):
    """Poll `condition()` until it returns something true, and return that."""
    deadline = time.monotonic() + timeout
    while not (value := condition()):
        assert time.monotonic() < deadline, "timed out"
        time.sleep(0.02)
    return value


def _stat(pid):
    """The fields of /proc/PID/stat after the command name, or None for a process that is gone."""
    try:
        with open(f"/proc/{pid}/stat") as file:
            return file.read().rsplit(")", 1)[1].split()
    except OSError:
        return None


def children(pid):
    """The process ids of the running children of process `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        fields = _stat(entry) if entry.isdigit() else None
        if fields is not None and int(fields[1]) == pid and fields[0] != "Z":
            found.append(int(entry))
    return found


def ended(pid):
    """Whether process `pid` has ended (a zombie has: nobody may be left to reap it)."""
    fields = _stat(pid)
    return fields is None or fields[0] in "ZX"


def slow_batch(folder, count=40):
    """A rules file and `count` scenarios (one long trace, named `count` times) that take a
    fraction of a second each, long enough to stop a batch in its middle."""
    rng = random.Random(1)
    rows = ["step,a,b,c"] + [f"{step},{rng.choice('01')},{rng.choice('01')},{rng.choice('01 ')}"
                             for step in range(20_000)]
    (folder / "long.csv").write_text("\n".join(rows) + "\n")
    (folder / "slow.txt").write_text("r1: G (a -> F[0,50] b)\nr2: G[0,20000] (b | F[0,30] c)\n")
    return ["slow.txt", *["long.csv"] * count]


def random_trace(seed, steps=30, names=("a", "b", "c")):
    """(step, {name: True/False/None}) pairs; values persist for a few steps, as recorded."""
    rng = random.Random(seed)
    state = dict.fromkeys(names)
    trace = []
    for step in range(steps):
        for name in names:
            if rng.random() < 0.3:
                state[name] = rng.choice([True, False, None])
        trace.append((step, dict(state)))
    return trace


def write_trace(path, trace):
    """Write a trace as CSV, JSON Lines or JSON knowledge, by the extension of `path`."""
    names = list(trace[0][1])
    if path.suffix == ".csv":
        cell = {True: "1", False: "false", None: ""}
        lines = [",".join(["step", *names])]
        lines += [",".join([str(step), *(cell[s[n]] for n in names)]) for step, s in trace]
    elif path.suffix == ".jsonl":
        lines = [json.dumps({"step": step, **state}) for step, state in trace]
    else:
        knowledge = {str(step): [[n for n in names if s[n] is True],
                                 [n for n in names if s[n] is False], [], []]
                     for step, s in trace}
        lines = [json.dumps(knowledge)]
    path.write_text("\n".join(lines) + "\n")
    return path
