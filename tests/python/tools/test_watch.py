"""corvane watch as a subprocess: files, standard input, a growing file, bad steps, Ctrl-C; and its
reader of CSV tables of signals, chunk by chunk."""
import csv
import io
import json
import signal
import subprocess
import time

import pytest
from support import CORVANE, RULES, random_trace, write_trace

from corvane_tools import Timing, load_knowledge, parse_signals
from corvane_tools.watch import signal_csv_records


@pytest.fixture
def scenario(tmp_path):
    (tmp_path / "rules.txt").write_text(RULES)
    for suffix in (".csv", ".jsonl"):
        write_trace(tmp_path / f"t{suffix}", random_trace(4))
    return tmp_path


@pytest.mark.parametrize("suffix", [".csv", ".jsonl"])
def test_watch_prints_each_verdict_once_then_checks_table(corvane, scenario, suffix):
    name = f"t{suffix}"
    done = corvane("watch", "rules.txt", name, cwd=scenario)
    checked = corvane("check", "rules.txt", name, cwd=scenario)
    changes, table = done.stdout.split("\n\n")
    assert table == checked.stdout and done.returncode == checked.returncode == 1
    # One line per decided rule, in the order of the deciding steps, which are check's.
    rows = csv.reader(io.StringIO(corvane("check", "rules.txt", name, "--format", "csv",
                                          cwd=scenario).stdout))
    decided = sorted((int(step), rule, verdict) for _, rule, verdict, step in list(rows)[1:]
                     if step)
    assert changes.splitlines() == [f"step {step}: {rule}: {verdict}"
                                    for step, rule, verdict in decided]
    # The same trace on standard input, in JSON Lines: one record per change, then check's rows.
    piped = subprocess.run([CORVANE, "watch", "rules.txt", "-", "--format", "json"], cwd=scenario,
                           input=(scenario / name).read_text(), capture_output=True, text=True)
    *records, final = map(json.loads, piped.stdout.splitlines())
    assert [(r["step"], r["rule"], r["verdict"]) for r in records] == decided
    check_json = json.loads(corvane("check", "rules.txt", name, "--format", "json",
                                    cwd=scenario).stdout)
    assert final == [{**row, "scenario": "-"} for row in check_json]
    assert piped.returncode == 1 and piped.stderr == ""


@pytest.mark.parametrize("lines, message, decided", [
    (["step,a", "0,0", "2,1", "2,1"], "t.csv:4: step 2 is given twice", 2),
    (['{"step": 5, "a": false}', '{"step": 4}'],
     "t.jsonl:2: step 4 comes after step 5: steps must increase", None),
    (None, "t.csv: cannot read the file: Is a directory", None),
    # Timestamps, resampled as they come: the rows before the bad one are a whole scenario.
    (["t,a", "0,0", "2.5,1", "2.4,1"], "t.csv:4: column 't': the time goes back from the row "
     "before", 3),
])
def test_steps_out_of_order_or_an_unreadable_trace_end_the_watch(corvane, tmp_path, lines,
                                                                 message, decided):
    name = message.split(":")[0]
    if lines is None:
        (tmp_path / name).mkdir()
    else:
        (tmp_path / name).write_text("\n".join(lines) + "\n")
    (tmp_path / "rules.txt").write_text("r: G[0,9] !a\n")
    options = ["--time", "t", "--period", "1"] if lines and lines[0] == "t,a" else []
    done = corvane("watch", "rules.txt", name, *options, cwd=tmp_path)
    # The verdict the good lines decided comes first; no table follows a bad input.
    assert (done.returncode, done.stderr) == (2, f"corvane: {message}\n")
    assert done.stdout == ("" if decided is None else f"step {decided}: r: violated\n")


@pytest.mark.parametrize("signum, status, message, timed", [
    (signal.SIGINT, 130, "interrupted", False),
    (signal.SIGTERM, 143, "stopped by SIGTERM", False),
    # Timestamps: a step is final once a later sample has come.
    (signal.SIGINT, 130, "interrupted", True),
])
def test_follow_reports_as_the_file_grows_and_a_stop_prints_the_table(tmp_path, signum, status,
                                                                     message, timed):
    (tmp_path / "rules.txt").write_text("late: F[0,100] a\nnever: G b\n")
    trace = tmp_path / "t.csv"
    trace.write_text(f"{'t' if timed else 'step'},a,b\n0,0,1\n")
    options = ["--time", "t", "--period", "1"] if timed else []
    watcher = subprocess.Popen([CORVANE, "watch", "rules.txt", "t.csv", "--follow", *options],
                               cwd=tmp_path, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
    try:
        time.sleep(0.5)
        with trace.open("a") as file:  # another writer, a line at a time
            file.write("1,0,1\n")
            file.flush()
            time.sleep(0.3)
            file.write("2,1,")  # half a line is kept until its end arrives
            file.flush()
            time.sleep(0.3)
            file.write("1\n" + ("2.5,0,1\n" if timed else ""))
        # The verdict comes while the file is still open for more.
        assert watcher.stdout.readline() == "step 2: late: satisfied\n"
        watcher.send_signal(signum)
        out, err = watcher.communicate(timeout=30)
    finally:
        watcher.kill()
    assert watcher.returncode == status
    assert err == f"corvane: {message}; the table holds the verdicts of the steps up to 2\n"
    assert out.splitlines() == ["", "scenario  rule   verdict    step",
                                "t.csv     late   satisfied  2", "t.csv     never  open"]


@pytest.mark.parametrize("arguments, status, err", [
    # A misspelt column: the warnings of check, once the trace has ended.
    ((), 0, ["corvane: warning: t.csv: the scenario states nothing about 'red', which rule 'r' "
             "uses", "corvane: warning: t.csv: no rule uses 'Red', which the scenario states"]),
    (("--strict",), 2, ["corvane: t.csv: the scenario states nothing about 'red', which rule "
                        "'r' uses"]),
])
def test_watch_warns_at_the_end_about_propositions_the_trace_never_stated(
        corvane, tmp_path, arguments, status, err):
    (tmp_path / "rules.txt").write_text("r: G[0,5] !red\n")
    (tmp_path / "t.csv").write_text("step,Red\n0,1\n")
    done = corvane("watch", "rules.txt", "t.csv", *arguments, cwd=tmp_path)
    assert (done.returncode, done.stderr.splitlines()) == (status, err)
    # Under --strict no table follows, as check prints no rows for the trace.
    assert ("scenario" in done.stdout) == (status == 0)


def test_standard_input_is_read_once(corvane, tmp_path):
    (tmp_path / "t.jsonl").write_text('{"step": 0, "a": true}\n')
    done = corvane("watch", "-", input="r: a\n", cwd=tmp_path)
    assert (done.returncode, done.stdout, done.stderr) == (
        2, "", "corvane: standard input ('-') can be read only once; name the trace file\n")
    rules_from_stdin = corvane("watch", "-", "t.jsonl", input="r: a\n", cwd=tmp_path)
    assert rules_from_stdin.stdout.splitlines()[0] == "step 0: r: satisfied"


def test_a_column_with_no_values_in_the_first_chunk_counts_once_it_has_some(tmp_path):
    lines = ["step,a,x", "0,,1", "1,,2", None, "2,1,3", None, "3,0,", "4,,0"]
    (tmp_path / "t.csv").write_text("\n".join(line for line in lines if line) + "\n")
    signals = parse_signals("big := x > 1")
    numbered = [None if line is None else (number, line)
                for number, line in enumerate(lines[1:], start=2)]
    read = signal_csv_records(signals, Timing())
    records = [record for record in read("t.csv", lines[0], 1, numbered) if record]
    assert {step: facts for step, facts, _ in records} == load_knowledge(tmp_path / "t.csv",
                                                                        signals=signals)
