"""Verdicts of rules on scenarios, one scenario at a time or in batches on processes or a cluster.

The verdict of a rule on a scenario is read from the rule augmented with the scenario's knowledge
at step 0: ``satisfied`` when the augmented formula is true, ``violated`` when it is false and
``open`` when it still depends on what is unknown.

Knowledge that states only which propositions hold and which do not, as traces and tables of
signals do, gives its verdicts and deciding steps through one three-valued evaluation instead,
when each proposition of each rule occurs with one polarity (`corvane_tools.kleene`): exactly
what the augmentation gives, at a fraction of its cost. A table of signals is evaluated on its
segments of steps (`check_held`), without building its knowledge.

Batches return results in input order whatever runs them. Module objects do not travel between
processes, so a task carries the rules as texts and the scenario as a path (or a knowledge
dictionary); each process parses a rule set once and keeps it for the tasks that follow.
"""

from __future__ import annotations

import os
from collections.abc import Collection, Generator, Iterable, Iterator, Mapping, Sequence, Sized
from dataclasses import dataclass, field, replace
from typing import TYPE_CHECKING, Any, Literal, TypeAlias

from corvane import Augmenter, Formula, KnowledgeSequence

from .errors import InputError
from .files import STDIN, source_name
from .knowledge import Knowledge, knowledge_shape_error, printed_texts, stated_propositions
from .rules import Rule, parse_formula, proposition_text, propositions
from .scenarios import defined_propositions, load_held, load_knowledge
from .signals import Signals, Timing

if TYPE_CHECKING:
    from .columns import Held
    from .kleene import Program

Verdict: TypeAlias = Literal["satisfied", "violated", "open"]
VERDICTS: tuple[Verdict, ...] = ("satisfied", "violated", "open")

Scenario: TypeAlias = "str | os.PathLike[str] | tuple[str, Knowledge]"
"""A scenario file, or a name and its knowledge already in memory."""


@dataclass(frozen=True)
class RuleResult:
    """The verdict of one rule on one scenario, and the augmented formula when it was asked for.

    `unprintable` says why the augmented formula, though asked for, is missing: its text would be
    too large to print.

    `step` is the deciding step of a satisfied or violated verdict: the earliest step whose
    knowledge, with that of every step before it, decides the rule. None for an open verdict.
    """

    rule: str
    verdict: Verdict
    augmented: str | None = None
    unprintable: str | None = None
    step: int | None = None


@dataclass(frozen=True)
class ScenarioResult:
    """The verdicts of every rule, in rule order, on one scenario.

    `stated` counts the propositions the scenario states something about (0 for a scenario of no
    steps). `unmentioned` lists the propositions of the rules that the scenario states nothing
    about, and `unused` those the scenario gives values that no rule uses and no implication or
    equivalence relates (sorted; empty when a rule is too large to list its propositions): often a
    misspelt name on one side.
    """

    scenario: str
    results: tuple[RuleResult, ...]
    stated: int = 0
    unmentioned: tuple[str, ...] = ()
    unused: tuple[str, ...] = ()

    @property
    def violated(self) -> bool:
        return any(result.verdict == "violated" for result in self.results)


class _NotFalse(Exception):
    pass


def _only_false(name: str, parameter: str | None) -> str:
    if name == "false" and parameter is None:
        return name
    raise _NotFalse


def verdict_of(augmented: Formula) -> Verdict:
    """The verdict an augmented formula expresses (constant true, constant false, or neither)."""
    if augmented.is_true():
        return "satisfied"
    # The printer stops at the first literal that is not the constant false, so this costs the
    # same for any formula, where negating or printing it would cost its size.
    try:
        augmented.format_as_string(_only_false)
    except (_NotFalse, MemoryError):  # a formula too large to print is not the constant
        return "open"
    return "violated"


@dataclass(frozen=True)
class _RuleSet:
    formulas: list[Formula]
    uses: dict[str, str]
    """Each proposition of the rules, with the name of the first rule that uses it."""
    unlisted: tuple[str, ...]
    """The rules whose propositions cannot be listed, their printed form being too large."""
    programs: list[Program | None] = field(default_factory=list)
    """The rules as programs of three-valued evaluation, made on first use (`rule_programs`)."""


_compiled: dict[tuple[Rule, ...], _RuleSet] = {}


def _rule_set(rules: Sequence[Rule]) -> _RuleSet:
    """The rules parsed, once per process and rule set."""
    key = tuple(rules)
    compiled = _compiled.get(key)
    if compiled is None:
        formulas = [parse_formula(rule.text, field=f"rule {rule.name!r}") for rule in key]
        uses: dict[str, str] = {}
        unlisted = []
        for rule, formula in zip(key, formulas):
            found = propositions(formula)
            if found is None:
                unlisted.append(rule.name)
            for name, parameter in found or ():
                uses.setdefault(proposition_text(name, parameter), rule.name)
        if len(_compiled) >= 16:  # a long-lived notebook or worker may see many rule sets
            _compiled.clear()
        compiled = _compiled[key] = _RuleSet(formulas, uses, tuple(unlisted))
    return compiled


def rule_programs(rules: Sequence[Rule]) -> list[Program | None]:
    """The rules as programs of `corvane_tools.kleene` (None for a rule it does not take), once
    per process and rule set."""
    from .kleene import program  # numpy, which the command imports only when it needs it

    compiled = _rule_set(rules)
    if len(compiled.programs) < len(compiled.formulas):
        compiled.programs[:] = [program(formula) for formula in compiled.formulas]
    return compiled.programs


def compile_rules(rules: Sequence[Rule]) -> list[Formula]:
    """The formulas of `rules`, parsed once per process and rule set."""
    return _rule_set(rules).formulas


def rule_propositions(rules: Sequence[Rule]) -> tuple[dict[str, str], tuple[str, ...]]:
    """Each proposition the rules use, with the name of the first rule that uses it; and the
    names of the rules too large to list their propositions (left out of the first)."""
    compiled = _rule_set(rules)
    return compiled.uses, compiled.unlisted


def coverage(rules: Sequence[Rule], values: set[str], related: set[str], *, name: str = "",
             strict: bool = False, defined: Collection[str] = ()
             ) -> tuple[int, tuple[str, ...], tuple[str, ...]]:
    """What a scenario states of the rules' propositions, from those it gives values (`values`)
    and those it relates to others (`related`): the fields `stated`, `unmentioned` and `unused`
    of its `ScenarioResult`. With `strict`, a proposition of the rules that the scenario states
    nothing about raises `InputError`.

    `defined` are the propositions that the rules file defines from columns the scenario has:
    stated whatever their values, and never unused (the rules file, not the scenario, names
    them)."""
    compiled = _rule_set(rules)
    values = values - set(defined)
    stated = values | related | set(defined)
    unmentioned = tuple(text for text in compiled.uses if text not in stated)
    if strict and unmentioned:
        text = unmentioned[0]
        raise InputError(f"the scenario states nothing about {text!r}, which rule "
                         f"{compiled.uses[text]!r} uses" if stated else
                         "the scenario states nothing (no steps, or only unknown values)",
                         source=name or None)
    # Propositions that the knowledge relates to others may matter through them; only those it
    # merely gives values count as unused.
    unused = () if compiled.unlisted else tuple(sorted(values - related - compiled.uses.keys()))
    return len(stated), unmentioned, unused


def augment(augmenter: Augmenter, formula: Formula, *, scenario: str | None = None,
            rule: str | None = None) -> Formula:
    """`augmenter.augment(formula)`, with a too-large result reported as bad input."""
    try:
        return augmenter.augment(formula)
    except MemoryError as error:
        field = None if rule is None else f"rule {rule!r}"
        raise InputError(f"the augmented formula is too large to build ({error})",
                         source=scenario, field=field) from None


def _augmented_text(augmented: Formula) -> tuple[str | None, str | None]:
    """The infix text of an augmented formula, or None and why it cannot be printed."""
    try:
        return augmented.format_as_string(), None
    except MemoryError as error:
        return None, f"too large to print ({error})"


def augmenter_for(knowledge: dict[Any, Any], source: str | None = None) -> Augmenter:
    """An `Augmenter` of knowledge in `KnowledgeSequence` shape; a shape the module refuses
    raises `InputError` naming the step and field, in words of this package."""
    try:
        return Augmenter(KnowledgeSequence(knowledge))
    except (TypeError, ValueError, OverflowError) as error:
        raise knowledge_shape_error(knowledge, source, error) from None


def check_knowledge(rules: Sequence[Rule], knowledge: Mapping[int, Any], *, name: str = "",
                    show_augmented: bool = False, strict: bool = False,
                    defined: Collection[str] = ()) -> ScenarioResult:
    """Verdicts of `rules` on a scenario whose knowledge is given in `KnowledgeSequence` shape.

    With `strict`, a scenario that states nothing about a proposition of the rules raises
    `InputError` instead of leaving the rules that use it open on it. `defined` names the
    propositions defined from the scenario's columns (see `coverage`).
    """
    # The module reads a dict only; any other mapping is copied into one.
    edges = knowledge if isinstance(knowledge, dict) else dict(knowledge)
    augmenter = augmenter_for(edges, name or None)
    compiled = _rule_set(rules)
    stated, unmentioned, unused = coverage(rules, *stated_propositions(edges), name=name,
                                           strict=strict, defined=defined)
    # Imported here: the monitor builds on this module's verdicts.
    from .monitor import deciding_steps, evaluated

    found = None if show_augmented else evaluated(rules, edges)
    if found is not None:
        results = tuple(RuleResult(rule.name, verdict, step=step)
                        for rule, (verdict, step) in zip(rules, found))
        return ScenarioResult(name, results, stated, unmentioned, unused)
    verdicts: list[Verdict] = []
    texts: list[tuple[str | None, str | None]] = []
    for rule, formula in zip(rules, compiled.formulas):
        augmented = augment(augmenter, formula, scenario=name, rule=rule.name)
        texts.append(_augmented_text(augmented) if show_augmented else (None, None))
        verdicts.append(verdict_of(augmented))
    steps = deciding_steps(rules, edges, verdicts, scenario=name)
    results = tuple(
        RuleResult(rule.name, verdict, infix, unprintable, step)
        for rule, verdict, (infix, unprintable), step in zip(rules, verdicts, texts, steps))
    return ScenarioResult(name, results, stated, unmentioned, unused)


MAX_HELD_STEPS = 1 << 22
"""Tables of signals with more steps than this are checked through their knowledge: the
evaluation holds a few arrays per proposition and operator of a rule, each the length of the
scenario, where the knowledge grows with its changes."""


def check_held(rules: Sequence[Rule], held: Held, *, name: str = "", strict: bool = False,
               defined: Collection[str] = ()) -> ScenarioResult | None:
    """What `check_knowledge` gives on ``held.knowledge()``, from one three-valued evaluation
    of the segments, without building the knowledge; None when a rule or the table is one the
    evaluation does not take (see `corvane_tools.kleene`).

    A table states only which propositions hold and which do not, never both, so the evaluation
    gives exactly the augmentation's verdict and deciding step for every rule whose
    propositions each occur with one polarity."""
    programs = rule_programs(rules)
    if held.end > MAX_HELD_STEPS or None in programs:
        return None
    from .kleene import Scenario as Evaluation

    scenario = Evaluation.held(held.starts, held.signs(), held.end)
    if scenario is None:
        return None
    stated, unmentioned, unused = coverage(rules, printed_texts(held.stated()), set(), name=name,
                                           strict=strict, defined=defined)
    results = []
    for rule, compiled in zip(rules, programs):
        assert compiled is not None
        verdict, step = scenario.deciding_step(scenario.evaluate(compiled))
        results.append(RuleResult(rule.name, verdict, step=step))
    return ScenarioResult(name, tuple(results), stated, unmentioned, unused)


def check_scenario(rules: Sequence[Rule], scenario: Scenario, *,
                   scenario_format: str | None = None, show_augmented: bool = False,
                   strict: bool = False, signals: Signals | None = None,
                   timing: Timing | None = None) -> ScenarioResult:
    """Verdicts of `rules` on one scenario file (format by extension unless given) or
    ``(name, knowledge)`` pair. A table of signals is read with the definitions of `signals`
    and the steps of `timing`."""
    defined: frozenset[str] = frozenset()
    if isinstance(scenario, tuple):
        name, knowledge = scenario
    else:
        name = os.fspath(scenario)
        held = load_held(name, scenario_format, signals=signals, timing=timing)
        defined = defined_propositions(name, scenario_format, signals)
        if held is None:
            knowledge = load_knowledge(name, scenario_format, signals=signals, timing=timing)
        else:
            result = None if show_augmented else check_held(rules, held, name=name,
                                                            strict=strict, defined=defined)
            if result is not None:
                return result
            knowledge = held.knowledge()
    return check_knowledge(rules, knowledge, name=name, show_augmented=show_augmented,
                           strict=strict, defined=defined)


@dataclass(frozen=True)
class Task:
    """A few consecutive scenarios of a batch, checked by one worker in one go. Each scenario is
    its name as the caller gave it and what to read: a path, absolute so that a worker in another
    folder finds it, or the knowledge itself."""

    rules: tuple[Rule, ...]
    scenarios: tuple[tuple[str, str | Knowledge], ...]
    scenario_format: str | None
    show_augmented: bool
    strict: bool
    signals: Signals | None = None
    timing: Timing | None = None


def run_task(task: Task) -> tuple[list[ScenarioResult], InputError | None]:
    """The work of a worker (module-level so that workers import it): the results of the task's
    scenarios up to the first bad one, and that one's error, named as the caller named it."""
    results = []
    for name, source in task.scenarios:
        try:
            knowledge = (source if isinstance(source, dict)
                         else load_knowledge(source, task.scenario_format,
                                             signals=task.signals, timing=task.timing))
            # Standard input was read by the caller, and any other file here.
            read = isinstance(source, str) or name == STDIN
            defined = (defined_propositions(name, task.scenario_format, task.signals) if read
                       else frozenset())
            results.append(check_knowledge(task.rules, knowledge, name=name,
                                           show_augmented=task.show_augmented,
                                           strict=task.strict, defined=defined))
        except InputError as error:
            if isinstance(source, str) and error.source == source_name(source):
                error.source = source_name(name)
            return results, error
    return results, None


def _tasks(template: Task, scenarios: Iterable[Scenario], size: int) -> Iterator[Task]:
    """The batch cut into tasks of `size` scenarios, each like `template`. Standard input is read
    here, once, since no worker shares it."""
    chunk: list[tuple[str, str | Knowledge]] = []
    for scenario in scenarios:
        if isinstance(scenario, tuple):
            chunk.append(scenario)
        else:
            name = os.fspath(scenario)
            source: str | Knowledge = os.path.abspath(name)
            if name == STDIN:
                source = load_knowledge(name, template.scenario_format, signals=template.signals,
                                        timing=template.timing)
            chunk.append((name, source))
        if len(chunk) == size:
            yield replace(template, scenarios=tuple(chunk))
            chunk = []
    if chunk:
        yield replace(template, scenarios=tuple(chunk))


def _chunk_size(scenarios: Iterable[Scenario], workers: int) -> int:
    """Scenarios per task: few enough that every worker gets several tasks, many enough that the
    cost of a task's trip to the worker and back stays small beside the work."""
    if not isinstance(scenarios, Sized):
        return 4
    return max(1, min(16, len(scenarios) // (8 * max(workers, 1))))


MAX_JOBS = 1024
"""The most local worker processes a batch may ask for."""


def check_many(
    rules: Sequence[Rule],
    scenarios: Iterable[Scenario],
    *,
    scenario_format: str | None = None,
    show_augmented: bool = False,
    strict: bool = False,
    jobs: int = 1,
    scheduler: str | None = None,
    worker_timeout: float = 60.0,
    signals: Signals | None = None,
    timing: Timing | None = None,
) -> Generator[ScenarioResult, None, None]:
    """Verdicts of `rules` on every scenario, yielded in input order.

    With `jobs` above 1 the scenarios are checked in that many local worker processes; with
    `scheduler` (a Dask distributed scheduler address, e.g. ``tcp://host:8786``) on that cluster,
    whose workers must have corvane installed and read the scenario files (paths are made
    absolute before they are sent). Either way only a few scenarios per worker are in flight at a
    time, so memory does not grow with the batch. The first bad scenario (in input order) raises
    `InputError` once the results before it are out. A worker that dies, a lost cluster, or a
    cluster without workers for `worker_timeout` seconds raises `RunError`, which names the
    worker; local workers end when the caller's process does.

    Tables of signals are read with the definitions of `signals` and the steps of `timing`.

    Worker processes start fresh and may import the calling script, so a script that asks for
    jobs calls this under ``if __name__ == "__main__":``.
    """
    if not 1 <= jobs <= MAX_JOBS:
        raise InputError(f"the number of jobs must be from 1 to {MAX_JOBS}, got {jobs}")
    template = Task(tuple(rules), (), scenario_format, show_augmented, strict, signals, timing)
    if scheduler is not None:
        from .cluster import run_on_cluster

        def cut(workers: int) -> Iterator[Task]:
            return _tasks(template, scenarios, _chunk_size(scenarios, workers))

        yield from run_on_cluster(scheduler, cut, worker_timeout)
    elif jobs == 1:
        for scenario in scenarios:
            yield check_scenario(template.rules, scenario, scenario_format=scenario_format,
                                 show_augmented=show_augmented, strict=strict, signals=signals,
                                 timing=timing)
    else:
        from .workers import run_in_processes

        yield from run_in_processes(_tasks(template, scenarios, _chunk_size(scenarios, jobs)),
                                    jobs)
