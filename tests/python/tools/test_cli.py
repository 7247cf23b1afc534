"""The corvane command, driven as a subprocess: commands, output formats, exit codes, bad input."""
import csv
import io
import json
import os
import struct
from importlib.metadata import version
from types import MappingProxyType

import pytest
from support import CORVANE, EXAMPLES, RULES, csv_cells, random_trace, run, write_trace

from corvane import Augmenter, Formula, KnowledgeSequence
from corvane_tools import (check_knowledge, load_knowledge_json, load_rules, parse_rules,
                           plot_timeline, trace_to_knowledge)
from corvane_tools.timeline import timeline_rows

OVERTAKING = ("check", "overtaking.rules", "overtaking.json")
TABLE = """\
scenario         rule                                             verdict    step
overtaking.json  overtake only into a free lane                   open
overtaking.json  a slow truck ahead is overtaken within 12 steps  open
overtaking.json  no oncoming car until the lane is free           violated   0
overtaking.json  the truck stays ahead for the first 3 steps      satisfied  3
"""


def test_check_prints_the_table_and_exits_1_on_a_violation(corvane):
    done = corvane(*OVERTAKING, cwd=EXAMPLES)
    assert (done.returncode, done.stdout, done.stderr) == (1, TABLE, "")
    assert corvane("check", "overtaking.rules", "knowledge.json", cwd=EXAMPLES).returncode == 0


def _text_rows(table):
    """The cells of an aligned table, cut at the columns where the header's words start."""
    header, *lines = table.splitlines()
    starts = [header.index(word) for word in header.split()] + [None]
    return [[line[a:b].strip() for a, b in zip(starts, starts[1:])] for line in lines]


@pytest.mark.parametrize("output_format", ["json", "csv"])
def test_machine_readable_output_holds_the_rows_of_the_table(corvane, output_format):
    arguments = (*OVERTAKING, "knowledge.json", "--show-augmented")
    table = corvane(*arguments, cwd=EXAMPLES)
    other = corvane(*arguments, "--format", output_format, cwd=EXAMPLES)
    if output_format == "json":
        rows = [["" if v is None else str(v) for v in row.values()]
                for row in json.loads(other.stdout)]
    else:
        rows = list(csv.reader(io.StringIO(other.stdout)))[1:]
    assert rows == _text_rows(table.stdout)
    assert len(rows) == 8 and rows[2][2:] == ["violated", "0", "(false)"]
    assert table.returncode == other.returncode == 1


@pytest.mark.parametrize("rule, verdict", [
    ("a & X !a", "satisfied,1"),   # 1 and false, any case, spaces around
    ("X[2] a", "open,"),           # an empty cell is unknown
    ("X[3] a", "open,"),           # a step the trace leaves out is unknown
    ("G[0,1] a", "violated,1"),
    ("b", "satisfied,0"),          # the step column need not come first
])
def test_trace_cells_become_facts_at_their_step(corvane, tmp_path, rule, verdict):
    trace = tmp_path / "t.csv"
    trace.write_text("a,step,b\n 1 ,0,TRUE\nFalse,1,\n,2,0\n\n")
    (tmp_path / "r.txt").write_text(f"r: {rule}\n")
    done = corvane("check", "r.txt", "t.csv", "--format", "csv", cwd=tmp_path)
    assert done.stdout.splitlines()[1] == f"t.csv,r,{verdict}"


def test_trace_formats_jobs_and_folders_give_the_same_verdicts(corvane, tmp_path):
    (tmp_path / "rules.txt").write_text(RULES)
    folder = tmp_path / "runs"
    folder.mkdir()
    expected = []
    for seed in range(4):
        trace = random_trace(seed)
        result = check_knowledge(parse_rules(RULES), trace_to_knowledge(trace))
        expected += [csv_cells(r) for r in result.results]
        # Any mapping will do, not only a dict.
        proxy = check_knowledge(parse_rules(RULES), MappingProxyType(trace_to_knowledge(trace)))
        assert proxy.results == result.results
        for suffix in (".csv", ".jsonl", ".json"):
            write_trace(folder / f"{suffix[1:]}-{seed}{suffix}", trace)
    (folder / "notes.txt").write_text("not a scenario\n")
    runs = {jobs: corvane("check", "rules.txt", "runs", "--format", "csv", "--jobs", jobs,
                          cwd=tmp_path) for jobs in (1, 2)}
    assert runs[1].stdout == runs[2].stdout
    rows = list(csv.reader(io.StringIO(runs[1].stdout)))[1:]
    for prefix in ("csv", "json", "jsonl"):
        assert [row[1:] for row in rows if row[0].startswith(f"runs/{prefix}-")] == expected
    # The format can be named when the extension does not tell it.
    (tmp_path / "trace.txt").write_text((folder / "csv-0.csv").read_text())
    named = corvane("check", "rules.txt", "trace.txt", "--scenario-format", "csv",
                    "--format", "csv", cwd=tmp_path)
    assert [row[1:] for row in csv.reader(io.StringIO(named.stdout))][1:] == expected[:4]


@pytest.mark.parametrize("form", ["infix", "tree"])
def test_augment_prints_the_augmented_formula(corvane, form):
    text = "G[0,5] (overtaking -> lane_free(left))"
    done = corvane("augment", text, "knowledge.json", "--form", form, cwd=EXAMPLES)
    knowledge = KnowledgeSequence(load_knowledge_json(EXAMPLES / "knowledge.json"))
    augmented = Augmenter(knowledge).augment(Formula(text))
    expected = str(augmented) if form == "tree" else augmented.format_as_string() + "\n"
    assert (done.returncode, done.stdout) == (0, expected)


def test_parse_prints_three_forms_and_warns_about_operator_lookalikes(corvane):
    done = corvane("parse", "G(a) & F[0,5] b")
    formula = Formula("G(a) & F[0,5] b")
    assert done.stdout == (f"tree:\n{formula}debug: {formula!r}\n"
                           f"infix: {formula.format_as_string()}\n")
    assert done.stderr == ("corvane: warning: 'G(a)' is the proposition G with parameter 'a'; "
                           "for always write 'G (a)'\n")


def test_parse_error_points_at_the_character(corvane):
    done = corvane("parse", "a &\t(b c")
    assert done.returncode == 2 and done.stdout == ""
    assert done.stderr == ('corvane: formula:1:8: expected one of "&", ")", "->", "R", "U", "|"\n'
                           "  a &\t(b c\n"
                           "     \t   ^\n")


def test_a_rule_with_a_known_pitfall_gets_a_hint_line(corvane, tmp_path):
    (tmp_path / "r.txt").write_text("go: G[0,10](req -> F[0,3] ack)\n")
    done = corvane("check", "r.txt", "missing.json", cwd=tmp_path)
    assert (done.returncode, done.stderr) == (
        2, "corvane: r.txt:1:11: rule 'go': expected ['0'..='9']\n"
           "corvane: hint: a window needs a space after it: write 'G[0,10] (', not 'G[0,10]('\n")


JSON_FACTS = '[["a"], [], [], []]'

# (file name, content, arguments after the rules file, the message after "corvane: ")
BAD_INPUTS = [
    ("trace.csv", "step,a,b\n0,1,0\n1,1,maybe\n", [],
     "trace.csv:3: column 'b': expected 1, 0, true, false or empty, got 'maybe'"),
    ("trace.csv", "step,a,b\n0,1\n", [], "trace.csv:2: expected 3 cells as in the header, got 2"),
    ("trace.csv", "step,a\n0,1\n0,0\n", [], "trace.csv:3: column 'step': step 0 is given twice"),
    ("trace.csv", "step,a\n1.5,1\n", [],
     "trace.csv:2: column 'step': expected a time step from 0 to 4294967295, got '1.5'"),
    ("trace.csv", "time,a\n0,1\n", [], "trace.csv:1: the header has no 'step' column"),
    ("trace.csv", "step,lane free\n0,1\n", [],
     "trace.csv:1: column 2: 'lane free' is not a proposition: expected a name of ASCII "
     "letters, digits and '_', optionally followed by a parameter in parentheses"),
    # Numbers past the interpreter's 4,300-digit conversion limit.
    ("trace.csv", "step,a\n" + "1" * 5000 + ",1\n", [],
     "trace.csv:2: column 'step': expected a time step from 0 to 4294967295, got "
     f"'{'1' * 40}'... (5000 characters)"),
    ("trace.jsonl", '{"step": 1' + "0" * 5000 + "}\n", [],
     "trace.jsonl:1: key 'step': expected a time step from 0 to 4294967295, got a number of "
     "5001 digits"),
    ("k.json", '{"0": [[' + "1" * 5000 + "], [], [], []]}", [],
     "k.json: step 0: holds[0]: expected a proposition text, got a number of 5000 digits"),
    ("trace.jsonl", '{"step": 0, "a": true}\n{"step": 1, "a": 1}\n', [],
     "trace.jsonl:2: key 'a': expected true, false or null, got a number (1)"),
    ("trace.jsonl", '{"step": "3", "a": true}\n', [],
     "trace.jsonl:1: key 'step': expected a time step from 0 to 4294967295, got a string ('3')"),
    ("trace.jsonl", '{"step": 3, "a": true, "a": false}\n', [],
     "trace.jsonl:1: key 'a' appears twice"),
    ("k.json", '{"0": ["ab", [], [], []]}', [],
     "k.json: step 0: holds: expected a list of proposition texts, got a string ('ab')"),
    ("k.json", f"[{JSON_FACTS}]", [],
     "k.json: expected an object mapping time steps to facts, got a list"),
    ("k.json", '{"0": [[], [], []]}', [],
     "k.json: step 0: expected a list of 4 items [holds, does_not_hold, implications, "
     "equivalences], got a list of 3 items"),
    ("k.json", '{"0": [[], [], [["a", "b", "c"]], []]}', [],
     "k.json: step 0: implications[0]: expected a pair [lhs, rhs] of proposition texts, "
     "got a list of 3 items"),
    ("k.json", f'{{"-1": {JSON_FACTS}}}', [],
     "k.json: key '-1': expected a time step from 0 to 4294967295"),
    ("k.json", f'{{"4294967296": {JSON_FACTS}}}', [],
     "k.json: key '4294967296': expected a time step from 0 to 4294967295"),
    ("k.json", f'{{"1": {JSON_FACTS},\n"01": {JSON_FACTS}}}', [],
     "k.json: key '01': step 1 is given twice"),
    ("k.json", '{"0": [[], [], [], []],}', [],
     "k.json:1:23: invalid JSON: Illegal trailing comma before end of object"),
    ("k.txt", "", [], "k.txt: cannot tell the scenario format from the extension; name the file "
     ".json, .csv, .jsonl, .parquet, .arrow or .mcap, or give the format"),
    (None, None, ["missing.csv"], "missing.csv: cannot read the file: No such file or directory"),
    (None, None, ["rules.txt"],
     "rules.txt:2:11: rule 'bad': expected one of \"!\", \"(\", \"F\", \"False\", \"G\", "
     "\"True\", \"X\", \"false\", \"true\", ['a'..='z' | 'A'..='Z' | '0'..='9']"),
]


@pytest.mark.parametrize("name, content, arguments, message", BAD_INPUTS)
def test_bad_input_is_one_line_on_stderr_and_status_2(corvane, tmp_path, name, content,
                                                      arguments, message):
    (tmp_path / "rules.txt").write_text("ok: a\nbad: a -> \n" if "rules" in message else "a\n")
    if name is not None:
        (tmp_path / name).write_text(content)
    done = corvane("check", "rules.txt", *(arguments or [name]), cwd=tmp_path)
    assert (done.returncode, done.stdout, done.stderr) == (2, "", f"corvane: {message}\n")


@pytest.mark.parametrize("name, content", [
    ("t.jsonl", "".join(f'{{"step": {step}, "a": true}}\n' for step in range(300))),
    ("t.csv", "step,a\n" + "".join(f"{step},1\n" for step in range(2500))),
    ("t.json", '{\n"0": [["a"], [], [], []],\n"1": [[], ["a"], [], []]\n}\n'),
])
def test_invalid_utf8_is_reported_at_its_line(corvane, tmp_path, name, content):
    lines = content.encode().split(b"\n")
    lines.insert(len(lines) - 3, b"\xff")
    (tmp_path / name).write_bytes(b"\n".join(lines))
    (tmp_path / "r.txt").write_text("a\n")
    done = corvane("check", "r.txt", name, cwd=tmp_path)
    assert (done.returncode, done.stderr) == (
        2, f"corvane: {name}:{len(lines) - 3}: the file is not UTF-8 text\n")


TYPO_RULES = "go: G (green -> !red)\nstop: F red\n"
TYPO_TRACE = "step,green,Red\n0,1,0\n1,0,1\n"


@pytest.mark.parametrize("jobs", ["1", "2"])
def test_propositions_that_rules_and_scenarios_do_not_share_are_warned_about(corvane, tmp_path,
                                                                             jobs):
    (tmp_path / "rules.txt").write_text(TYPO_RULES)
    for name in ("s1.csv", "s2.csv"):
        (tmp_path / name).write_text(TYPO_TRACE)
    done = corvane("check", "rules.txt", "s1.csv", "s2.csv", "--jobs", jobs, cwd=tmp_path)
    assert done.returncode == 0 and done.stdout.count("open") == 4
    # Once per batch, at the first scenario that shows it; the workers send what they found.
    assert done.stderr == (
        "corvane: warning: s1.csv: the scenario states nothing about 'red', which rule 'go' uses\n"
        "corvane: warning: s1.csv: no rule uses 'Red', which the scenario states\n")
    strict = corvane("check", "rules.txt", "s1.csv", "s2.csv", "--jobs", jobs, "--strict",
                     cwd=tmp_path)
    assert (strict.returncode, strict.stdout, strict.stderr) == (
        2, "", "corvane: s1.csv: the scenario states nothing about 'red', which rule 'go' uses\n")


@pytest.mark.parametrize("name, content", [
    ("e.json", ""), ("e.json", " {} \n"), ("e.csv", ""), ("e.csv", "step,a\n\n"),
    ("e.jsonl", ""), ("e.jsonl", "\n\n"), ("e.jsonl", '{"step": 0, "a": null}\n'),
])
def test_a_scenario_that_states_nothing_is_checked_with_a_warning(corvane, tmp_path, name,
                                                                   content):
    (tmp_path / "r.txt").write_text("G a\n")
    (tmp_path / name).write_text(content)
    done = corvane("check", "r.txt", name, "--format", "csv", cwd=tmp_path)
    warning = f"{name}: the scenario states nothing (no steps, or only unknown values)\n"
    assert (done.returncode, done.stdout, done.stderr) == (
        0, f"scenario,rule,verdict,step\n{name},G a,open,\n", f"corvane: warning: {warning}")
    strict = corvane("check", "r.txt", name, "--strict", cwd=tmp_path)
    assert (strict.returncode, strict.stderr) == (2, f"corvane: {warning}")


def test_standard_input_stands_for_one_file(corvane):
    rules = (EXAMPLES / "overtaking.rules").read_text()
    scenario = (EXAMPLES / "overtaking.json").read_text()
    from_stdin = corvane("check", "-", "overtaking.json", input=rules, cwd=EXAMPLES)
    assert (from_stdin.returncode, from_stdin.stdout) == (1, TABLE)
    scenario_stdin = corvane("check", "overtaking.rules", "-", "--scenario-format", "json",
                             "--jobs", "2", "--format", "csv", input=scenario, cwd=EXAMPLES)
    from_file = corvane(*OVERTAKING, "--format", "csv", cwd=EXAMPLES)
    assert scenario_stdin.stdout == from_file.stdout.replace("overtaking.json", "-")
    for arguments, message in [
        (("-", "-", "--scenario-format", "json"), "standard input ('-') can be read only once"),
        (("overtaking.rules", "-"), "standard input has no extension to tell its format by; "
         "give the scenario format (--scenario-format json, csv or jsonl)"),
    ]:
        done = corvane("check", *arguments, input=scenario, cwd=EXAMPLES)
        assert (done.returncode, done.stderr) == (2, f"corvane: {message}\n")


def test_version_options_and_documented_exit_codes(corvane):
    assert corvane("--version").stdout == f"corvane {version('corvane')}\n"
    assert "130  interrupted" in corvane("check", "--help").stdout
    for option in (("--jobs", "99999999999999999999"), ("--jobs", "-1"),
                   ("--worker-timeout", "0")):
        done = corvane("check", "r.txt", "s.csv", *option)
        assert done.returncode == 2 and done.stderr.count("\n") == 1, done.stderr


# 21 releases print to billions of characters: check still gives verdicts, parse and the
# augmented column say that the forms are too large to print.
CHAIN = " R ".join(f"a{i}" for i in range(21))
UNLISTED = ("corvane: warning: rule 'chain' is too large to list its propositions; it is left out "
            "of the warnings about propositions that scenarios do not state")


@pytest.mark.parametrize("arguments, status, message", [
    (("check", "r.txt", "k.json"), 0, None),
    (("check", "r.txt", "k.json", "--show-augmented"), 2,
     "k.json: the augmented formula of rule 'chain' is left out of the table: too large to "
     "print (the "),
    (("parse", CHAIN), 2, "formula: the tree form of the formula is too large to print (the "),
    (("augment", CHAIN, "k.json"), 2, "k.json: the augmented formula is too large to print ("),
])
def test_forms_too_large_to_print_are_reported_without_stopping_the_rest(
        corvane, tmp_path, arguments, status, message):
    (tmp_path / "r.txt").write_text(f"chain: {CHAIN}\nsmall: a0\n")
    (tmp_path / "k.json").write_text('{"0": [["a0"], [], [], []]}')
    done = corvane(*arguments, cwd=tmp_path)
    lines = done.stderr.splitlines()
    assert done.returncode == status
    if arguments[0] == "check":
        assert lines[0] == UNLISTED and done.stdout.splitlines()[1:] == [
            "k.json    chain  open" + ("                   (too large to print)" if status else ""),
            "k.json    small  satisfied  0" + ("           (true)" if status else "")]
        lines = lines[1:]
    assert lines == ([] if message is None else [lines[0]])
    assert message is None or lines[0].startswith(f"corvane: {message}")


def test_plot_draws_one_row_per_proposition_and_rule(corvane, tmp_path):
    done = corvane("plot", "overtaking.rules", "overtaking.json", "-o", tmp_path / "t.png",
                   cwd=EXAMPLES)
    assert done.returncode == 0, done.stderr
    png = (tmp_path / "t.png").read_bytes()
    assert png[:8] == b"\x89PNG\r\n\x1a\n" and png[12:16] == b"IHDR"
    rules = load_rules(EXAMPLES / "overtaking.rules")
    knowledge = load_knowledge_json(EXAMPLES / "overtaking.json")
    figure = plot_timeline(rules, knowledge)
    width, height = figure.get_size_inches() * 100
    assert struct.unpack(">II", png[16:24]) == (round(width), round(height))
    labels = [label.get_text() for label in figure.axes[0].get_yticklabels()]
    propositions = ["clear_view(left)", "indicator(left)", "lane_free(left)", "oncoming(car7)",
                    "overtaking", "slower(truck1)", "vehicle_ahead(truck1)"]
    assert labels == propositions + [rule.name for rule in rules]
    rows = {row.label: (row.runs, row.decided) for row in timeline_rows(rules, knowledge, 21)}
    assert rows["lane_free(left)"] == (
        ((0, 6, "known false"), (6, 6, "known true"), (12, 9, "unknown")), None)
    # A rule's row ends in check's verdict, from its deciding step on.
    assert rows["no oncoming car until the lane is free"] == (((0, 21, "violated"),), 0)
    assert rows["the truck stays ahead for the first 3 steps"] == (
        ((0, 3, "open"), (3, 18, "satisfied")), 3)


def test_plot_without_matplotlib_says_how_to_get_it(tmp_path):
    blocker = tmp_path / "matplotlib"
    blocker.mkdir()
    (blocker / "__init__.py").write_text("raise ImportError('no matplotlib here')\n")
    done = run(CORVANE, "plot", "overtaking.rules",
               "overtaking.json", "-o", tmp_path / "t.png", cwd=EXAMPLES,
               env={**os.environ, "PYTHONPATH": str(tmp_path)})
    assert (done.returncode, done.stderr) == (
        2, "corvane: plotting needs matplotlib: pip install 'corvane[plot]'\n")
