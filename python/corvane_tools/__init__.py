"""Files and batches around corvane: rules files, scenario files, verdicts, pictures.

The functions behind the ``corvane`` command, for use from notebooks and scripts::

    from corvane_tools import load_rules, check_many

    rules = load_rules("rules.txt")
    for result in check_many(rules, ["run1.csv", "run2.jsonl"], jobs=2):
        print(result.scenario, [(r.rule, r.verdict, r.step) for r in result.results])

    # Or while a scenario is recorded: each verdict as soon as the knowledge decides it.
    monitor = Monitor(rules)
    for step, facts in recording:  # (holds, does_not_hold, implications, equivalences)
        for change in monitor.feed(step, facts):
            print(change.rule, change.verdict, "decided at step", change.step)

Scenarios may also be tables of numeric and text signals (CSV, Parquet, Arrow IPC, MCAP, or
arrays and DataFrames through `knowledge_from_columns`), read with the definitions of a rules file
(`load_signals`) and a `Timing`.

Every bad input raises `InputError`, whose text names the file, line or step, and field; a batch
that cannot be run to its end (a worker or the cluster lost) raises its subclass `RunError`.
`formula_hints` explains known pitfalls of a formula text that does not parse.
"""

from .check import (
    RuleResult,
    Scenario,
    ScenarioResult,
    Verdict,
    check_knowledge,
    check_many,
    check_scenario,
    verdict_of,
)
from .errors import InputError, RunError
from .knowledge import Facts, Knowledge, knowledge_from_json_text, load_knowledge_json
from .monitor import Monitor, RuleState, VerdictChange, deciding_steps
from .rules import (
    Rule,
    formula_hints,
    load_rules,
    operator_lookalikes,
    parse_formula,
    parse_rules,
)
from .scenarios import knowledge_from_columns, load_knowledge, scenario_paths
from .signals import Alias, Definition, Signals, Timing, load_signals, parse_signals
from .timeline import plot_timeline
from .trace import load_trace_csv, load_trace_jsonl, trace_to_knowledge

__all__ = [
    "Alias",
    "Definition",
    "Facts",
    "InputError",
    "Knowledge",
    "Monitor",
    "Rule",
    "RuleResult",
    "RuleState",
    "RunError",
    "Scenario",
    "ScenarioResult",
    "Signals",
    "Timing",
    "Verdict",
    "VerdictChange",
    "check_knowledge",
    "check_many",
    "check_scenario",
    "deciding_steps",
    "formula_hints",
    "knowledge_from_columns",
    "knowledge_from_json_text",
    "load_knowledge",
    "load_knowledge_json",
    "load_rules",
    "load_signals",
    "load_trace_csv",
    "load_trace_jsonl",
    "operator_lookalikes",
    "parse_formula",
    "parse_rules",
    "parse_signals",
    "plot_timeline",
    "scenario_paths",
    "trace_to_knowledge",
    "verdict_of",
]
