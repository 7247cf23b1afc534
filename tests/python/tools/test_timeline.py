"""The timeline picture: rows by runs of equal states, whatever the step values."""
from corvane_tools import load_knowledge, parse_rules
from corvane_tools.timeline import timeline_rows

LAST = 4294967295


def test_a_far_step_costs_one_run_and_too_many_steps_are_refused(corvane, tmp_path):
    (tmp_path / "far.jsonl").write_text(f'{{"step": {LAST}, "a": true}}\n')
    (tmp_path / "rules.txt").write_text("eventually: F a\nnow: a\n")
    rows = timeline_rows(parse_rules("eventually: F a\nnow: a\n"),
                         load_knowledge(tmp_path / "far.jsonl"), LAST + 1)
    assert [(row.label, row.runs, row.decided) for row in rows] == [
        ("a", ((0, LAST, "unknown"), (LAST, 1, "known true")), None),
        ("eventually", ((0, LAST, "open"), (LAST, 1, "satisfied")), LAST),
        ("now", ((0, LAST + 1, "open"),), None),
    ]
    drawn = corvane("plot", "rules.txt", "far.jsonl", "-o", "far.png", cwd=tmp_path)
    assert drawn.returncode == 0 and (tmp_path / "far.png").stat().st_size > 0
    refused = corvane("plot", "rules.txt", "far.jsonl", "-o", "x.png", "--steps",
                      "1000000000000", cwd=tmp_path)
    assert (refused.returncode, refused.stderr) == (
        2, "corvane: the number of steps to draw must be from 1 to 4294967296, "
        "got 1000000000000\n")
