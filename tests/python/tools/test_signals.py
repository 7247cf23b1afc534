"""Tables of signals: definitions evaluated in every format against a row-by-row reference,
sample and hold, ROS 2 bags, and bad input through the command."""
import bisect
import csv
import json
import math
import os
import random
import subprocess
import threading

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st
from model import PROPOSITIONS, formulas
from support import CORVANE, ROOT, csv_cells, run, write_trace

from corvane import Augmenter, Formula, KnowledgeSequence
from corvane_tools import (InputError, Rule, Timing, check_knowledge, knowledge_from_columns,
                           load_knowledge, parse_rules, parse_signals, trace_to_knowledge)
from corvane_tools import arrow_tables, csv_table, kleene, mcap_bag
from corvane_tools.check import check_held
from corvane_tools.columns import Held, TableReading, state_width, stream_knowledge
from corvane_tools.kleene import program

DEFINITIONS = """\
close := distance < 5.0
braking := accel <= -2
in_lane(left) := lane == "left#1"   # a '#' in a string is not a comment
overtaking := ego_speed > lead_speed + 2
slow := 3 >= ego_speed
gap(lead) := distance - 1.5 != lead_speed
"""
RULES = DEFINITIONS + """\
keep: G[0,20] (close -> F[0,3] braking)
lane: F[0,30] in_lane(left)
pass: G (overtaking -> !slow)
flag: flag U[0,10] gap(lead)
"""

# Each proposition: the columns it reads and its value on one row, as Python computes it.
REFERENCE = {
    "close": (("distance",), lambda r: r["distance"] < 5.0),
    "braking": (("accel",), lambda r: r["accel"] <= -2),
    "in_lane(left)": (("lane",), lambda r: r["lane"] == "left#1"),
    "overtaking": (("ego_speed", "lead_speed"), lambda r: r["ego_speed"] > r["lead_speed"] + 2),
    "slow": (("ego_speed",), lambda r: 3 >= r["ego_speed"]),
    "gap(lead)": (("distance", "lead_speed"), lambda r: r["distance"] - 1.5 != r["lead_speed"]),
    "flag": (("flag",), lambda r: r["flag"]),  # a boolean column, read as a proposition
}
CHOICES = {
    "distance": [2.0, 4.5, 5.0, 6.5, 7.5, None, math.nan],
    "accel": [-3, -2, -1, 0, None],
    "lane": ["left#1", "right", None],
    "ego_speed": [1.0, 3.0, 5.5, 9.5],
    "lead_speed": [0.5, 3.5, 6.0, None],
    "flag": [True, False, None],
}


def signal_rows(seed, rows=60):
    """Rows of signals that keep their values for a few rows, some of them missing."""
    rng = random.Random(seed)
    row = {name: rng.choice(values) for name, values in CHOICES.items()}
    table = []
    for _ in range(rows):
        for name, values in CHOICES.items():
            if rng.random() < 0.25:
                row[name] = rng.choice(values)
        table.append(dict(row))
    return table


def _missing(value):
    return value is None or (isinstance(value, float) and math.isnan(value))


def reference_state(row):
    """{proposition: True, False or None} of one row."""
    if row is None:
        return dict.fromkeys(REFERENCE)
    return {name: None if any(_missing(row[c]) for c in columns) else bool(holds(row))
            for name, (columns, holds) in REFERENCE.items()}


def reference_knowledge(states):
    """Knowledge of (step, row) pairs, without the steps where nothing is known."""
    knowledge = trace_to_knowledge((step, reference_state(row)) for step, row in states)
    return {step: facts for step, facts in knowledge.items() if facts[0] or facts[1]}


def columns_of(rows, **extra):
    return {**extra, **{name: [row[name] for row in rows] for name in CHOICES}}


def write_table(path, columns):
    """Write columns as CSV, Parquet, Arrow IPC file (.arrow) or stream (.arrows), in batches of
    a few rows so that reading crosses batch boundaries."""
    if path.suffix == ".csv":
        def cell(value):
            return ("" if value is None else "NaN" if _missing(value) else
                    "TRUE" if value is True else "0" if value is False else str(value))

        with open(path, "w", newline="") as file:
            writer = csv.writer(file)
            writer.writerow(columns)
            writer.writerows(zip(*([cell(v) for v in values] for values in columns.values())))
        return
    import pyarrow as pa
    import pyarrow.feather as feather
    import pyarrow.parquet as pq

    table = pa.table({name: pa.array(values, from_pandas=False)
                      for name, values in columns.items()})
    if path.suffix == ".parquet":
        pq.write_table(table, path, row_group_size=7)
    elif path.suffix == ".arrow":
        feather.write_feather(table, path, chunksize=7)
    else:
        with pa.OSFile(str(path), "wb") as sink, pa.ipc.new_stream(sink, table.schema) as out:
            for batch in table.to_batches(max_chunksize=7):
                out.write_batch(batch)


def _distinct(knowledge):
    return {(tuple(facts[0]), tuple(facts[1])) for facts in knowledge.values()}


def test_more_propositions_than_one_word_of_states_holds_keep_their_facts_per_row():
    # Twelve propositions take two 64-bit words per row; rows repeat, next to each other or not.
    rng = np.random.default_rng(5)
    pool = rng.integers(0, 3, (4, 12)).astype(float)
    pool[0, 3] = np.nan
    rows = pool[rng.integers(0, 4, 200)]
    texts = [f"p{i}" for i in range(12)]
    knowledge = knowledge_from_columns({f"x{i}": rows[:, i] for i in range(12)},
                                       "".join(f"p{i} := x{i} > 0\n" for i in range(12)))
    assert knowledge == {step: ([t for t, v in zip(texts, row) if v > 0],
                                [t for t, v in zip(texts, row) if v == 0], [], [])
                         for step, row in enumerate(rows.tolist())}
    assert len({id(facts) for facts in knowledge.values()}) == len(_distinct(knowledge))


@pytest.mark.parametrize("change", [
    lambda k: k.__setitem__(5, Q), lambda k: k.update({5: Q}), lambda k: k.setdefault(5, Q),
    lambda k: k.__ior__({5: Q}), lambda k: (k.clear(), k.__setitem__(5, Q))])
def test_knowledge_read_from_columns_and_changed_states_what_it_holds_now(change):
    knowledge = knowledge_from_columns({"x": [1.0, 2.0]}, "p := x > 1\n")
    change(knowledge)
    result = check_knowledge(parse_rules("r: F[0,9] q\n"), knowledge)
    assert (result.stated, result.unmentioned) == (len(_texts(knowledge)), ())


Q = (["q"], [], [], [])


def random_held(rng, steps, texts, changes):
    """A table's propositions in `changes` + 1 segments of `steps` steps, each holding, not, or
    unknown in each."""
    starts = np.array([0] + sorted(rng.sample(range(1, steps), min(changes, steps - 1))))
    states = np.zeros((len(starts), state_width(len(texts))), dtype=np.int8)
    states[:, :len(texts)] = [[rng.choice((0, 1, 2)) for _ in texts] for _ in starts]
    return Held(texts, starts, states, steps)


@settings(max_examples=200, deadline=None)
@given(formula=formulas(max_leaves=8), rng=st.randoms(use_true_random=False))
def test_a_table_is_checked_by_one_evaluation_as_by_its_knowledge(formula, rng):
    """Verdicts, deciding steps and what the table states, without building its knowledge."""
    steps = rng.randint(1, 30)
    texts = rng.sample(PROPOSITIONS, rng.randint(0, len(PROPOSITIONS)))  # others unknown
    held = random_held(rng, steps, texts, rng.randint(0, steps))
    rules = [Rule("r", formula.format_as_string())]
    fast = check_held(rules, held)
    assert (fast is None) == (program(formula) is None)
    assert fast in (None, check_knowledge(rules, held.knowledge()))


LONG_WINDOWS = parse_rules("""\
G[0,299] (a -> F[0,20] b)
c U[0,150] d
G[50,250] F[0,40] b
b R[0,280] c
G (e -> (f U[0,10] a))
F[3,inf] (c & d)
""")


def test_batches_read_ahead_come_in_order_with_the_error_in_its_place():
    def source(fail):
        yield from range(5)
        if fail:
            raise OSError("cut short")

    assert list(arrow_tables.read_ahead(source(False))) == list(range(5))
    seen = []
    with pytest.raises(OSError, match="cut short"):
        seen.extend(arrow_tables.read_ahead(source(True)))
    assert seen == list(range(5))
    reading = arrow_tables.read_ahead(iter(range(10**9)))
    assert next(reading) == 0
    reading.close()  # stops the reading thread, which would otherwise run on
    assert not any(thread.name == "corvane batch reader" for thread in threading.enumerate())


def test_short_and_long_ways_of_reducing_windows_and_untils_agree(monkeypatch):
    """Each window and until, on random keys and tails, reduced the short ways and the long."""
    rng = np.random.default_rng(7)
    for _ in range(400):
        h, low, start = int(rng.integers(1, 60)), int(rng.integers(0, 4)), int(rng.integers(0, 4))
        lhs, rhs = (kleene._Value(rng.integers(0, 2 * h + 1, int(rng.integers(0, 70)),
                                               dtype=np.int32), int(rng.integers(0, 2 * h + 1)),
                                  low) for _ in range(2))
        count, width = int(rng.integers(2, 60)), int(rng.integers(2, 30))
        end = None if rng.random() < 0.1 else start + width - 1
        results = []
        for doubling, direct in ((8192, 24), (0, -1)):
            monkeypatch.setattr(kleene, "DOUBLING_WIDTH", doubling)
            monkeypatch.setattr(kleene, "DIRECT_UNTIL", direct)
            results.append([kleene._window(lhs, h, low, count, start, end, True).tolist(),
                            kleene._window(lhs, h, low, count, start, end, False).tolist(),
                            kleene._until(lhs, rhs, h, low, count, start, end).tolist()])
        assert results[0] == results[1]


@pytest.mark.parametrize("seed", range(3))
@pytest.mark.parametrize("short_ways", [True, False], ids=["short ways", "doubling ways"])
def test_long_windows_are_checked_by_one_evaluation_as_by_the_knowledge(seed, short_ways,
                                                                       monkeypatch):
    """Windows and untils are reduced one way when short and another when long; each way
    against the module, on segments long enough for windows to close."""
    if not short_ways:
        monkeypatch.setattr(kleene, "DOUBLING_WIDTH", 0)
        monkeypatch.setattr(kleene, "DIRECT_UNTIL", -1)
    held = random_held(random.Random(seed), 300, list("abcdef"), 30)
    assert check_held(LONG_WINDOWS, held) == check_knowledge(LONG_WINDOWS, held.knowledge())


def _texts(knowledge):
    return {text for facts in knowledge.values() for text in facts[0] + facts[1]}


@pytest.mark.parametrize("form", ["csv", "parquet", "arrow", "arrows", "pandas", "polars",
                                  "lists", "numpy"])
def test_every_format_gives_the_knowledge_of_a_row_by_row_evaluation(tmp_path, monkeypatch,
                                                                     form):
    monkeypatch.setattr(csv_table, "BATCH_ROWS", 7)
    monkeypatch.setattr(arrow_tables, "BATCH_ROWS", 7)
    rows = signal_rows(1)
    # Steps in any order, with a stretch of steps left out.
    steps = [i + 5 * (i >= 30) for i in range(len(rows))]
    order = random.Random(2).sample(range(len(rows)), len(rows))
    columns = columns_of([rows[i] for i in order], step=[steps[i] for i in order])
    signals = parse_signals(DEFINITIONS)
    if form in ("csv", "parquet", "arrow", "arrows"):
        path = tmp_path / f"s.{form}"
        write_table(path, columns)
        knowledge = load_knowledge(path, "arrow" if form == "arrows" else None, signals=signals)
    elif form in ("pandas", "polars"):
        library = pytest.importorskip(form)
        knowledge = knowledge_from_columns(library.DataFrame(columns), signals)
    else:
        if form == "numpy":  # NaN for missing numbers, None among strings and booleans
            columns = {name: np.array([np.nan if v is None and name not in ("lane", "flag")
                                       else v for v in values])
                       for name, values in columns.items()}
        knowledge = knowledge_from_columns(columns, DEFINITIONS)
    expected = reference_knowledge(zip(steps, rows))
    assert knowledge == expected
    # Steps in the same state share one facts tuple.
    assert len({id(facts) for facts in knowledge.values()}) == len(_distinct(knowledge))


def test_the_command_reads_every_format_with_the_verdicts_of_its_knowledge(corvane, tmp_path):
    (tmp_path / "rules.txt").write_text(RULES)
    folder = tmp_path / "runs"
    folder.mkdir()
    expected = []
    for seed, suffix in enumerate([".csv", ".parquet", ".arrow", ".arrows"]):
        rows = signal_rows(seed)
        write_table(folder / f"{seed}{suffix}", columns_of(rows, step=list(range(len(rows)))))
        result = check_knowledge(parse_rules(RULES), reference_knowledge(enumerate(rows)))
        expected += [[f"runs/{seed}{suffix}", *csv_cells(r)] for r in result.results]
    for jobs in ("1", "2"):
        done = corvane("check", "rules.txt", "runs", "--format", "csv", "--jobs", jobs,
                       cwd=tmp_path)
        assert list(csv.reader(done.stdout.splitlines()))[1:] == expected, done.stderr
    # A binary table from standard input.
    piped = subprocess.run([CORVANE, "check", "rules.txt", "-", "--scenario-format", "parquet",
                            "--format", "csv"], input=(folder / "1.parquet").read_bytes(),
                           capture_output=True, cwd=tmp_path, timeout=300)
    assert [row[1:] for row in csv.reader(piped.stdout.decode().splitlines()[1:])] == [
        row[1:] for row in expected if row[0] == "runs/1.parquet"], piped.stderr
    # watch reads each table as it comes, to check's verdicts and deciding steps.
    for name in sorted(os.listdir(folder)):
        assert_watch_agrees_with_check(corvane, tmp_path, f"runs/{name}")
    assert_watch_agrees_with_check(corvane, tmp_path, "runs/0.csv", stdin=True)
    # augment takes its definitions from --definitions.
    done = corvane("augment", "G[0,9] (close -> braking)", "runs/1.parquet", "--definitions",
                   "rules.txt", cwd=tmp_path)
    augmenter = Augmenter(KnowledgeSequence(reference_knowledge(enumerate(signal_rows(1)))))
    assert done.stdout == augmenter.augment(Formula("G[0,9] (close -> braking)")
                                            ).format_as_string() + "\n", done.stderr


def assert_watch_agrees_with_check(corvane, cwd, scenario, *options, stdin=False):
    """watch, on the scenario file or on its text from standard input, prints the verdicts and
    deciding steps check prints for the file, each decided one first, in step order."""
    checked = json.loads(corvane("check", "rules.txt", scenario, *options, "--format", "json",
                                 cwd=cwd).stdout)
    source = ["-", "--scenario-format", "csv"] if stdin else [scenario]
    watched = corvane("watch", "rules.txt", *source, *options, "--format", "json", cwd=cwd,
                      input=(cwd / scenario).read_text() if stdin else None)
    *changes, table = map(json.loads, watched.stdout.splitlines())
    assert table == [{**row, "scenario": source[0]} for row in checked], watched.stderr
    steps = [change["step"] for change in changes]
    assert steps == sorted(steps) and sorted(map(json.dumps, changes)) == sorted(
        json.dumps({**row, "scenario": source[0]}) for row in checked if row["step"] is not None)


def held_states(times, rows, start, period, gap, end=None):
    """Per step, the row of the latest sample at or before the step's time, or None before the
    first sample and once the sample is older than `gap`."""
    last = math.ceil((times[-1] - start) / period) if end is None else end
    states = []
    for step in range(max(last, 0) + 1):
        now = start + step * period
        index = bisect.bisect_right(times, now) - 1
        fresh = index >= 0 and (gap is None or now - times[index] <= gap)
        states.append((step, rows[index] if fresh else None))
    return states


@pytest.mark.parametrize("seed", range(3))
@pytest.mark.parametrize("start, max_gap", [(None, None), (None, 0.25), (-300, 0.4),
                                            (700, None)])
def test_sample_and_hold_takes_the_latest_sample_at_each_step(tmp_path, monkeypatch, seed, start,
                                                              max_gap):
    rng = random.Random(seed)
    rows = signal_rows(seed, 40)
    # Milliseconds: irregular, sometimes equal (the later sample wins), with gaps, and steps
    # that fall exactly on a sample.
    times = list(np.cumsum([rng.choice([0, 50, 100, 100, 130, 300, 900]) for _ in rows]) + 40)
    timing = Timing("t", period=0.1, start=start, max_gap=max_gap, unit="ms")
    knowledge = knowledge_from_columns(columns_of(rows, t=times), DEFINITIONS, timing=timing)
    reference = held_states(times, rows, times[0] if start is None else start, 100,
                            None if max_gap is None else max_gap * 1000)
    assert knowledge == reference_knowledge(reference)
    # Read batch by batch as watch reads it, each step comes once, in order, as in the whole.
    monkeypatch.setattr(arrow_tables, "BATCH_ROWS", rng.randint(1, 9))
    write_table(tmp_path / "s.parquet", columns_of(rows, t=times))
    reading = TableReading(arrow_tables.parquet_table(tmp_path / "s.parquet"),
                           parse_signals(DEFINITIONS), timing)
    parts = list(stream_knowledge(reading))
    steps = [step for part in parts for step in part]
    assert steps == sorted(set(steps))
    assert {step: facts for part in parts for step, facts in part.items()} == knowledge


def test_timestamps_in_seconds_or_iso_8601_give_the_same_steps(tmp_path, corvane):
    rows = signal_rows(4, 20)
    seconds = [0.0, 0.25, 0.5, 1.5, 1.5, 1.75] + [2 + i / 10 for i in range(14)]
    iso = [f"2024-05-01T10:00:{s:09.6f}+02:00" for s in seconds]
    paths = []
    for name, times in (("seconds.csv", seconds), ("iso.parquet", iso)):
        write_table(tmp_path / name, columns_of(rows, t=times))
        paths.append(name)
    (tmp_path / "rules.txt").write_text(RULES)
    options = ("--time", "t", "--period", "0.25", "--max-gap", "0.5")
    done = corvane("check", "rules.txt", *paths, *options, "--format", "csv", cwd=tmp_path)
    lines = done.stdout.splitlines()[1:]
    knowledge = reference_knowledge(held_states(seconds, rows, 0.0, 0.25, 0.5))
    expected = [",".join(csv_cells(r)) for r in
                check_knowledge(parse_rules(RULES), knowledge).results]
    assert [line.split(",", 1)[1] for line in lines] == expected * 2, done.stderr
    for path in paths:
        assert_watch_agrees_with_check(corvane, tmp_path, path, *options)
    assert_watch_agrees_with_check(corvane, tmp_path, "seconds.csv", *options, stdin=True)


MESSAGES = {
    "my_msgs/Lead": "float64 distance\nfloat64 speed\nstring lane\n",
    "my_msgs/Ego": "geometry_msgs/Vector3 linear\nint32 accel\nbool flag\n" + "=" * 80
                   + "\nMSG: geometry_msgs/Vector3\nfloat64 x\nfloat64 y\nfloat64 z\n",
}
BAG_ALIASES = """\
distance = /lead.distance
lead_speed = /lead.speed
lane = /lead.lane
ego_speed = /ego/odometry.linear.x
accel = /ego/state.accel
flag = /ego/state.flag
"""


def write_bag(path, seed, messages=90):
    """A ROS 2 bag with three topics at irregular times; returns each column's samples."""
    from mcap_ros2.writer import Writer

    rng = random.Random(seed)
    samples = {name: ([], []) for name in CHOICES}
    with open(path, "wb") as file:
        writer = Writer(file)
        schemas = {name: writer.register_msgdef(name, text) for name, text in MESSAGES.items()}
        time_ns = 1_700_000_000 * 10**9
        row = signal_rows(seed, 1)[0]
        for _ in range(messages):
            time_ns += rng.choice([0, 20, 50, 70, 300]) * 10**6
            topic = rng.choice(["/lead", "/ego/odometry", "/ego/state"])
            for name in CHOICES:
                row[name] = rng.choice([v for v in CHOICES[name] if v is not None])
            if topic == "/lead":
                message = {"distance": row["distance"], "speed": row["lead_speed"],
                           "lane": row["lane"]}
                written = ("distance", "lead_speed", "lane")
            elif topic == "/ego/odometry":
                message = {"linear": {"x": row["ego_speed"], "y": 0.0, "z": 0.0}}
                written = ("ego_speed",)
            else:
                message = {"accel": row["accel"], "flag": row["flag"]}
                written = ("accel", "flag")
            schema = schemas["my_msgs/Lead" if topic == "/lead" else "my_msgs/Ego"]
            if topic == "/ego/state":
                schema = writer.register_msgdef("my_msgs/State", "int32 accel\nbool flag\n")
            writer.write_message(topic, schema, message, log_time=time_ns)
            for name in written:
                samples[name][0].append(time_ns)
                samples[name][1].append(row[name])
        writer.finish()
    return samples


def test_a_ros_bag_holds_each_topic_on_its_own_times(tmp_path, corvane, monkeypatch):
    pytest.importorskip("mcap_ros2")
    samples = write_bag(tmp_path / "drive.mcap", 5)
    period, gap = 50 * 10**6, 120 * 10**6
    start = min(times[0] for times, _ in samples.values())
    end = max(math.ceil((times[-1] - start) / period) for times, _ in samples.values())
    per_column = {name: held_states(times, values, start, period, gap, end)
                  for name, (times, values) in samples.items()}
    rows = [(step, {name: per_column[name][step][1] for name in CHOICES})
            for step in range(end + 1)]
    expected = reference_knowledge(rows)
    signals = parse_signals(BAG_ALIASES + DEFINITIONS)
    knowledge = load_knowledge(tmp_path / "drive.mcap", signals=signals,
                               timing=Timing(period=0.05, max_gap=0.12))
    assert knowledge == expected
    # Read a few messages at a time, as watch reads it, each step comes once, in order.
    monkeypatch.setattr(mcap_bag, "BATCH_MESSAGES", 7)
    parts = list(mcap_bag.stream_mcap_knowledge(tmp_path / "drive.mcap", signals,
                                                Timing(period=0.05, max_gap=0.12)))
    steps = [step for part in parts for step in part]
    assert len(parts) > 2 and steps == sorted(set(steps))
    assert {step: facts for part in parts for step, facts in part.items()} == expected
    (tmp_path / "rules.txt").write_text(BAG_ALIASES + RULES)
    done = corvane("check", "rules.txt", "drive.mcap", "--period", "0.05", "--max-gap", "0.12",
                   "--format", "csv", cwd=tmp_path)
    verdicts = check_knowledge(parse_rules(RULES), expected).results
    assert done.stdout.splitlines()[1:] == [",".join(["drive.mcap", *csv_cells(r)])
                                            for r in verdicts], done.stderr
    assert_watch_agrees_with_check(corvane, tmp_path, "drive.mcap", "--period", "0.05",
                                   "--max-gap", "0.12")


STEPS = "step,distance,lane\n0,4,left\n1,6,right\n"
# (rules, scenario file name and content, options, the message after "corvane: ")
BAD_SIGNALS = [
    ("x := speed < 3", "s.csv", STEPS, [],
     "rules.txt:1:6: definition of x: no column 'speed' in s.csv"),
    ("v = /ego/speed.data\nx := v < 3", "s.csv", STEPS, [],
     "rules.txt:2:6: definition of x: no column '/ego/speed.data' (alias v) in s.csv"),
    ("x := lane < 3", "s.csv", STEPS, [],
     "rules.txt:1:6: definition of x: column 'lane' of s.csv holds strings; it cannot be "
     "compared with a number"),
    ('x := distance == "far"', "s.parquet", STEPS, [],
     "rules.txt:1:6: definition of x: column 'distance' of s.parquet holds numbers; it cannot "
     "be compared with a string"),
    ("x := lane + 1 > distance", "s.parquet", STEPS, [],
     "rules.txt:1:6: definition of x: column 'lane' of s.parquet holds strings; a number "
     "cannot be added to it"),
    ("x := distance <", "s.csv", STEPS, [],
     "rules.txt:1:16: expected a column name, a number or a quoted string"),
    ("x := distance ~ 3", "s.csv", STEPS, [],
     "rules.txt:1:15: expected a comparison: <, <=, >, >=, == or !="),
    ("x := 3 < 4", "s.csv", STEPS, [],
     "rules.txt:1:6: a definition compares a column with a constant or with another column "
     "plus a constant, not two constants"),
    ('x := lane == "left', "s.csv", STEPS, [], "rules.txt:1:14: the quoted text has no closing \""),
    ("x := distance < 3\nx := distance > 3", "s.csv", STEPS, [],
     "rules.txt:2: definition of x: x is already defined on line 1"),
    ("x := distance < 3", "s.parquet", "step,distance\n0,1\n1,2\n0,3\n", [],
     "s.parquet: row 3: column 'step': step 0 is given twice"),
    ("x := distance < 3", "s.csv", "t,distance\n0,1\n", [],
     "s.csv: the scenario has no 'step' column; give the time column with --time"),
    ("x := distance < 3", "s.csv", STEPS, ["--period", "1", "--max-gap", "2"],
     "--period and --max-gap need timestamps: name the time column with --time"),
    ("x := distance < 3", "s.csv", "t,distance\n0,1\n", ["--time", "t"],
     "a scenario with timestamps needs --period SECONDS, the time between two steps"),
    ("x := distance < 3", "s.csv", "t,distance\n0,1\n2,1\n1,1\n", ["--time", "t", "--period", "1"],
     "s.csv:4: column 't': the time goes back from the row before"),
    ("x := distance < 3", "s.csv", "t,distance\n0,1\nnoon,1\n", ["--time", "t", "--period", "1"],
     "s.csv:3: column 't': expected a time (a number or ISO 8601), got 'noon'"),
    ("x := distance < 3", "s.csv", "t,distance\n0,1\n100,1\n", ["--time", "t", "--period", "1e-9"],
     "s.csv: the scenario reaches step 100000000000, past the last time step 4294967295; "
     "choose a longer period"),
    ("x := distance < 3", "s.csv", "t,distance\n0,1\n1,1\n", ["--time", "t", "--period", "1e-8"],
     "s.csv: the scenario has knowledge at 100000001 steps, more than the 50000000 that fit "
     "in memory; choose a longer period"),
    ("x := distance < 3", "s.jsonl", '{"step": 0, "x": true}\n', [],
     "s.jsonl: a JSON Lines trace holds booleans only; definitions and --time need a CSV, "
     "Parquet, Arrow or MCAP scenario"),
    ("a = /nothing.data", "s.mcap", None, ["--period", "1"],
     "rules.txt:1: alias a: no messages on the topic /nothing in s.mcap"),
    ("a = /ego/odometry.linear.x", "s.mcap", "cut short", ["--period", "1"],
     "s.mcap: the file is not a complete MCAP file: it does not end with the MCAP magic bytes"),
    ("a = ego.data", "s.mcap", None, ["--period", "1"],
     "rules.txt:1: alias a: 'ego.data' is not an MCAP column: write /topic.field, e.g. "
     "/ego/odometry.twist.twist.linear.x"),
]


@pytest.mark.parametrize("name, options, message", [
    ("s.parquet", ["--follow"], "s.parquet: --follow reads CSV or JSON Lines as they grow; a "
     "Parquet file is readable only once it is complete (its index is at its end)"),
    ("s.arrows", ["--follow"], "s.arrows: --follow reads CSV or JSON Lines as they grow; an "
     "Arrow IPC reader takes the end of what is written so far for the table's end"),
    ("s.mcap", ["--follow", "--period", "1"], "s.mcap: --follow reads CSV or JSON Lines as they "
     "grow; an MCAP bag is readable only once it is complete (it ends with its magic bytes)"),
    ("s.json", [], "s.json: watch reads traces and tables of signals; a JSON knowledge file has "
     "no order of steps: check it with 'corvane check'"),
    ("s.jsonl", [], "s.jsonl: a JSON Lines trace holds booleans only; definitions and --time "
     "need a CSV, Parquet, Arrow or MCAP scenario"),
])
def test_watch_refuses_what_it_cannot_stream(corvane, tmp_path, name, options, message):
    (tmp_path / "rules.txt").write_text("x := distance < 3\nr: G x\n")
    done = corvane("watch", "rules.txt", name, *options, cwd=tmp_path)
    assert (done.returncode, done.stdout, done.stderr) == (2, "", f"corvane: {message}\n")


@pytest.mark.parametrize("rules, name, content, options, message", BAD_SIGNALS)
def test_bad_signal_input_is_one_line_on_stderr_and_status_2(corvane, tmp_path, rules, name,
                                                             content, options, message):
    (tmp_path / "rules.txt").write_text(rules + "\nr: G x\n")
    path = tmp_path / name
    if name.endswith(".mcap"):
        write_bag(path, 1, messages=5)
        if content:  # a recording that stopped halfway
            path.write_bytes(path.read_bytes()[:path.stat().st_size // 2])
    elif name.endswith(".parquet"):
        header, *lines = content.splitlines()
        cells = list(zip(*(line.split(",") for line in lines)))
        write_table(path, {column: [float(v) if v.isdigit() and column != "lane" else v
                                    for v in values]
                           for column, values in zip(header.split(","), cells)})
    else:
        path.write_text(content)
    done = corvane("check", "rules.txt", name, *options, cwd=tmp_path)
    assert (done.returncode, done.stdout, done.stderr) == (2, "", f"corvane: {message}\n")


def test_a_later_value_that_does_not_fit_its_column_is_an_error_at_its_line(tmp_path,
                                                                          monkeypatch):
    monkeypatch.setattr(csv_table, "BATCH_ROWS", 2)
    (tmp_path / "s.csv").write_text(STEPS + "\n2,far,left\n")
    with pytest.raises(InputError) as error:
        load_knowledge(tmp_path / "s.csv", signals=parse_signals("x := distance < 3"))
    assert str(error.value) == (f"{tmp_path / 's.csv'}:5: column 'distance': expected a number, "
                                "got 'far'")


def test_without_the_optional_packages_only_their_formats_are_refused(tmp_path):
    # Packages that raise ImportError, found before the installed ones.
    for package in ("pyarrow", "mcap", "mcap_ros2", "pandas", "polars"):
        (tmp_path / package).mkdir()
        (tmp_path / package / "__init__.py").write_text("raise ImportError('not here')\n")
    rule = "r: G[0,3] (close -> braking)\n"
    (tmp_path / "signals.txt").write_text(DEFINITIONS + rule)
    (tmp_path / "booleans.txt").write_text(rule)
    write_table(tmp_path / "s.csv", columns_of(signal_rows(3, 10), step=list(range(10))))
    write_trace(tmp_path / "b.csv", [(0, {"close": True, "braking": False})])
    (tmp_path / "s.parquet").write_bytes(b"PAR1")
    (tmp_path / "s.mcap").write_bytes(b"")
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(
        [str(tmp_path), *filter(None, [os.environ.get("PYTHONPATH")])])}
    for rules, scenario, message in [
        ("signals.txt", "s.csv", ""),
        ("booleans.txt", "b.csv", ""),
        ("signals.txt", "s.parquet",
         "corvane: reading Parquet needs pyarrow: pip install 'corvane[arrow]'\n"),
        ("signals.txt", "s.mcap",
         "corvane: reading MCAP needs mcap and mcap-ros2-support: pip install 'corvane[mcap]'\n"),
    ]:
        options = ["--period", "1"] if scenario.endswith(".mcap") else []
        done = run(CORVANE, "check", rules, scenario, *options, cwd=tmp_path, env=env)
        # Warnings aside ('flag', a boolean column, is used by no rule).
        errors = [line for line in done.stderr.splitlines() if ": warning: " not in line]
        assert errors == message.splitlines() and done.returncode in ((2,) if message else (0, 1))


def test_plot_draws_each_signal_above_the_states_its_definition_gives(corvane, tmp_path):
    from corvane_tools.signal_plot import signal_series

    rows = signal_rows(6, 30)
    times = [i * 0.3 + (i > 15) * 2 for i in range(len(rows))]
    write_table(tmp_path / "s.parquet", columns_of(rows, t=times))
    signals, timing = parse_signals(DEFINITIONS), Timing("t", period=0.1, max_gap=0.5)
    knowledge = load_knowledge(tmp_path / "s.parquet", signals=signals, timing=timing)
    series = signal_series(tmp_path / "s.parquet", signals=signals, timing=timing)
    assert [s.definition.proposition for s in series] == [
        "close", "braking", "overtaking", "slow", "gap(lead)"]  # numbers only, not the lane
    for item in series:
        name = item.definition.proposition
        steps = np.repeat(item.states, np.diff(np.append(item.starts, item.end)))
        expected = [1 if name in knowledge.get(s, ([], []))[0] else
                    2 if name in knowledge.get(s, ([], []))[1] else 0 for s in range(item.end)]
        assert steps.tolist() == expected, name
    (tmp_path / "rules.txt").write_text(RULES)
    options = ("--time", "t", "--period", "0.1", "--max-gap", "0.5", "-o", "p.png")
    done = corvane("plot", "rules.txt", "s.parquet", *options, "--signals", cwd=tmp_path)
    assert done.returncode == 0 and (tmp_path / "p.png").read_bytes()[:4] == b"\x89PNG"
    done = corvane("plot", "rules.txt", "s.parquet", *options, "--signals", "close,in_lane(left)",
                   cwd=tmp_path)
    assert done.stderr == ("corvane: in_lane(left) is not defined by comparing numbers, so it has "
                           "no signal to draw\n")


def test_the_readme_shows_what_the_command_prints_for_the_following_example(corvane):
    readme = (ROOT / "README.md").read_text()
    blocks = {}
    for block in readme.split("$ ")[1:]:
        command, _, output = block.partition("\n")
        blocks[command] = output.split("```")[0].split("\n$")[0]
    for command in ("cat examples/following.rules", "head -4 examples/following.csv"):
        text = (ROOT / command.split()[-1]).read_text()
        head = command.startswith("head")
        assert blocks[command] == ("".join(text.splitlines(True)[:4]) if head else text)
    command = next(c for c in blocks if c.startswith("corvane check examples/following"))
    done = corvane(*command.split()[1:], cwd=ROOT)
    assert done.stdout == blocks[command] and done.returncode == 1


def test_a_defined_proposition_is_stated_by_its_columns_whatever_their_values(corvane, tmp_path):
    (tmp_path / "rules.txt").write_text("close := distance < 3\nfar := distance > 9\nr: G close\n")
    (tmp_path / "s.csv").write_text("step,distance\n0,\n1,\n")
    done = corvane("check", "rules.txt", "s.csv", "--strict", cwd=tmp_path)
    # No warning for the missing values nor for 'far', which no rule uses.
    assert (done.returncode, done.stderr) == (0, ""), done.stderr
