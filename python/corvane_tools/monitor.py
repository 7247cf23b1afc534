"""Verdicts while a scenario runs: an online monitor, and the step that decided each verdict.

Knowledge is stated at absolute steps, and an augmented formula still speaks of absolute steps.
So the formula a rule leaves after the knowledge of steps ``0 .. t-1`` (its *residual*), augmented
with the knowledge of steps ``t .. t+k-1``, is the rule's residual after steps ``0 .. t+k-1``. The
monitor keeps one residual per rule and advances it chunk by chunk; its memory is the residuals,
whatever the number of steps seen.

A rule is decided once its residual is the constant true (``satisfied``) or false
(``violated``). Its *deciding step* is the earliest step ``s`` such that the knowledge of steps
``0 .. s`` alone decides it. When a whole chunk decides a rule, the chunk is halved again and
again, starting each half from the residual before it, until one step is left: a handful of
small augmentations per decided rule, shared by every rule decided in the same chunk. A step
with no facts adds no knowledge, so a deciding step is always a step with facts, or 0 for a rule
decided before any knowledge.

`deciding_steps`, which knows the whole scenario, reads most deciding steps off one three-valued
evaluation of each rule (`corvane_tools.kleene`). The rules and knowledge that evaluation does
not match exactly are searched: the first steps on prefixes of the knowledge, with each rule as
written (see `PREFIX_STEPS`), and only the steps after them in chunks.
"""

from __future__ import annotations

from collections.abc import Iterable, Mapping, Sequence
from dataclasses import dataclass
import operator
from operator import itemgetter
from typing import Any, SupportsIndex

from corvane import Augmenter, Formula

from .check import (Verdict, augment, augmenter_for, compile_rules, rule_programs,
                    verdict_of)
from .errors import InputError
from .kleene import Program, Scenario
from .knowledge import MAX_STEP, STEP_EXPECTED, Facts, step_order_problem
from .rules import Rule


@dataclass(frozen=True)
class VerdictChange:
    """A rule decided: its verdict and the step whose knowledge decided it."""

    rule: str
    verdict: Verdict
    step: int


@dataclass(frozen=True)
class RuleState:
    """Where a rule stands: its verdict, the deciding step (None while open) and its residual,
    the formula the rule still demands of the steps not fed yet."""

    rule: str
    verdict: Verdict
    step: int | None
    residual: Formula


class _Chunk:
    """Knowledge of consecutive steps with facts, ``steps[start:stop]`` and their facts, with
    augmenters for its slices made on demand and shared by every rule that asks for the same
    slice. The lists are shared by all the chunks of a scenario, never copied whole.
    `knowledge` is all of them as a dictionary, when the caller has one; the facts may then be
    left out (None), and are listed from it only if a slice needs them."""

    def __init__(self, steps: Sequence[int], facts: Sequence[Facts] | None, start: int = 0,
                 stop: int | None = None, knowledge: dict[int, Facts] | None = None) -> None:
        self.steps, self._facts = steps, facts
        self.start, self.stop = start, len(steps) if stop is None else stop
        self._knowledge = knowledge
        self._augmenters: dict[tuple[int, int], Augmenter] = {}

    def augmenter(self, start: int, stop: int) -> Augmenter:
        key = (start, stop)
        augmenter = self._augmenters.get(key)
        if augmenter is None:
            if start == 0 and stop == len(self.steps) and self._knowledge is not None:
                knowledge = self._knowledge  # as the monitor's chunks are
            else:
                facts = self._facts
                if facts is None:
                    facts = self._facts = list((self._knowledge or {}).values())
                knowledge = dict(zip(self.steps[start:stop], facts[start:stop]))
            augmenter = self._augmenters[key] = augmenter_for(knowledge)
        return augmenter

    def advance(self, rule: str, residual: Formula) -> tuple[Formula, Verdict, int | None]:
        """The residual after the chunk, its verdict and, when the chunk decided it, the
        deciding step. `residual` must be open."""
        after = augment(self.augmenter(self.start, self.stop), residual, rule=rule)
        verdict = quick_verdict(after)
        if verdict == "open":
            return after, verdict, None
        return after, verdict, self.deciding_step(rule, residual)

    def deciding_step(self, rule: str, residual: Formula) -> int:
        """The step whose knowledge, with that of the chunk's steps before it, decides the open
        `residual`, which the whole chunk decides."""
        # Slices that double from FIRST_SLICE steps take the residual further until one decides
        # it (a rule is often decided early in a chunk, by the first steps of a scenario above
        # all); that slice is then halved until one step is left. Either way the residual is
        # open before steps[start] and decided after steps[stop - 1].
        start, stop, size = self.start, self.stop, FIRST_SLICE
        while start + size < stop:
            partial = augment(self.augmenter(start, start + size), residual, rule=rule)
            if settled(partial):
                stop = start + size
                break
            start, residual, size = start + size, partial, 2 * size
        while stop - start > 1:
            middle = (start + stop) // 2
            partial = augment(self.augmenter(start, middle), residual, rule=rule)
            if not settled(partial):
                start, residual = middle, partial
            else:
                stop = middle
        return operator.index(self.steps[start])  # an int, whatever integer type was given


FIRST_SLICE = 64
"""Steps with facts in the first slice of a chunk that the search for a deciding step tries."""


_started: dict[tuple[Rule, ...], tuple[list[Formula], list[Verdict]]] = {}


def _start(rules: Sequence[Rule]) -> tuple[list[Formula], list[Verdict]]:
    """Each rule augmented with no knowledge, the residual before the first step, and its
    verdict. Kept per process and rule set, as the parsed rules are, since every scenario starts
    from them."""
    key = tuple(rules)
    started = _started.get(key)
    if started is None:
        nothing = augmenter_for({})
        residuals = [augment(nothing, formula, rule=rule.name)
                     for rule, formula in zip(key, compile_rules(key))]
        if len(_started) >= 16:  # a long-lived notebook or worker may see many rule sets
            _started.clear()
        started = _started[key] = residuals, list(map(verdict_of, residuals))
    return list(started[0]), list(started[1])


class Monitor:
    """The verdicts of rules on a scenario fed step by step, as it is recorded.

    Feed it steps in increasing order, one at a time with `feed` or several at once with
    `feed_many`, each with its facts in the shape the trace readers produce (holds, does not
    hold, implications, equivalences). Both return the verdict changes the new steps caused, in
    step order: every rule is decided at most once, and stays decided. A rule that no knowledge
    is needed for (``true``, say) is decided at step 0 from the start; `states` shows it.

    A step that is not after the last one fed, or a facts tuple the module refuses, raises and
    leaves the monitor as it was; so does an interruption (Ctrl-C) in the middle of a feed.

    Feeding several steps at once is much cheaper per step than one at a time, and gives the
    same verdicts and deciding steps.
    """

    def __init__(self, rules: Sequence[Rule]) -> None:
        self.rules = tuple(rules)
        self._residuals, self._verdicts = _start(self.rules)
        self._steps: list[int | None] = [None if verdict == "open" else 0
                                         for verdict in self._verdicts]
        self._last: int | None = None

    @property
    def last_step(self) -> int | None:
        """The last step fed, None before the first."""
        return self._last

    def states(self) -> tuple[RuleState, ...]:
        """Every rule's verdict, deciding step and residual, in rule order."""
        return tuple(RuleState(rule.name, verdict, step, residual) for rule, verdict, step, residual
                     in zip(self.rules, self._verdicts, self._steps, self._residuals))

    def feed(self, step: int, facts: Facts) -> list[VerdictChange]:
        """Add the knowledge of one step."""
        return self.feed_many([(step, facts)])

    def feed_many(self, steps: Iterable[tuple[int, Facts]] | Mapping[int, Facts]
                  ) -> list[VerdictChange]:
        """Add the knowledge of several steps, given as (step, facts) pairs or a dictionary, in
        increasing step order."""
        knowledge, numbers = _batch(steps, self._last)
        if not numbers:
            return []
        residuals = list(self._residuals)
        verdicts = list(self._verdicts)
        steps_decided = list(self._steps)
        changes = []
        # Steps without facts stay in: they add no knowledge, so no halving ever stops at one.
        chunk = _Chunk(numbers, None, knowledge=knowledge)
        try:
            for index, rule in enumerate(self.rules):
                if verdicts[index] != "open":
                    continue
                residual, verdict, step = chunk.advance(rule.name, residuals[index])
                residuals[index], verdicts[index], steps_decided[index] = residual, verdict, step
                if step is not None:
                    changes.append(VerdictChange(rule.name, verdict, step))
        except InputError:
            _check_each(numbers, self._last)  # a step the module refused, named as such
            raise
        # Nothing above changed the monitor; from here on nothing can fail.
        self._residuals, self._verdicts, self._steps = residuals, verdicts, steps_decided
        self._last = operator.index(numbers[-1])  # an int, whatever integer type was given
        changes.sort(key=lambda change: change.step)
        return changes


def _batch(steps: Iterable[tuple[int, Facts]] | Mapping[int, Facts], last: int | None
           ) -> tuple[dict[int, Facts], list[int]]:
    """The knowledge of a batch of steps as a dictionary, and its steps in order, once they are
    checked (see `check_steps`). A dictionary is used as it is, and a list of pairs is read once
    by the built-in `dict`; only a batch that fails the checks is looked at again, pair by
    pair, to report its first bad step."""
    if type(steps) is dict:
        numbers = list(steps)
        check_steps(numbers, last)
        return steps, numbers
    items = steps if type(steps) is list else list(
        steps.items() if isinstance(steps, Mapping) else steps)
    try:
        knowledge = dict(items)
    except (TypeError, ValueError):  # not pairs, or a step that cannot be a key
        knowledge = {}
    numbers = list(knowledge)
    if len(numbers) != len(items):  # a step given twice, or the error above
        _check_each(list(map(itemgetter(0), items)), last)
        knowledge = dict(items)  # the steps are sound: raise what the built-in dict raises
    check_steps(numbers, last)
    return knowledge, numbers


def check_steps(steps: list[Any], last: int | None) -> None:
    """Raise `InputError` unless `steps`, distinct (as the keys of a dictionary are), are time
    steps in increasing order, all after `last`.

    The usual case is checked by built-in functions over the whole list, with no look at each
    step's type: the module reads every step as an integer and refuses the others, which
    `Monitor.feed_many` then reports as `check_next_step` does. A bool it would read as 0 or 1,
    but among distinct steps in increasing order a bool can only be the first or the second."""
    if not steps:
        return
    try:
        if (0 <= steps[0] and steps[-1] <= MAX_STEP and (last is None or last < steps[0])
                and sorted(steps) == steps
                and not any(isinstance(step, bool) for step in steps[:2])):
            return
    except TypeError:  # steps that do not compare with ints
        pass
    _check_each(steps, last)


def _check_each(steps: Iterable[Any], last: int | None) -> None:
    for step in steps:
        check_next_step(step, last)
        last = step


def check_next_step(step: object, last: int | None) -> None:
    """Raise `InputError` unless `step` is a time step after `last`: an int, or an integer of
    another type that the module reads as one (a numpy integer), but not a bool."""
    try:
        value = operator.index(step) if isinstance(step, SupportsIndex) else -1
    except TypeError:  # a type that refuses to be read as an integer (a numpy bool)
        value = -1
    if isinstance(step, bool) or not 0 <= value <= MAX_STEP:
        raise InputError(f"{STEP_EXPECTED}, got {step!r}", field="step")
    problem = None if last is None else step_order_problem(value, last)
    if problem is not None:
        raise InputError(problem)


def quick_verdict(augmented: Formula) -> Verdict:
    """`verdict_of(augmented)`, in time that grows with the size of `augmented` (see
    `settled`): for the small residuals that a monitor carries, a fraction of the cost of
    `verdict_of`, which stops a printing by raising an exception."""
    if augmented.is_true():
        return "satisfied"
    return "violated" if settled(augmented) else "open"


FIRST_CHUNK = 64
"""Steps with facts in the first prefix, or chunk, of a recorded scenario; each further one
doubles, chunks up to `LAST_CHUNK`."""

LAST_CHUNK = 65536
"""The most steps with facts in a chunk: a rule decided late in a long scenario then halves a
chunk of this size, not one as large as half the scenario, and the slices' dictionaries stay
small beside the scenario's."""

PREFIX_STEPS = 4096
"""Steps with facts at the start of a scenario that are searched on prefixes of the knowledge
with the rules themselves. A rule's residual carries what it still demands of every step seen,
and an augmentation of it costs that much however few steps it adds; the rule augmented with a
short prefix costs the prefix's changes, and far less when the prefix settles it. Past this,
prefixes would be rebuilt from too many steps, so chunks of steps take the residuals further."""


class _Prefixes:
    """Augmenters of the knowledge of the first steps with facts, made on demand and shared by
    every rule that asks for the same prefix."""

    def __init__(self, steps: Sequence[int], facts: Sequence[Facts]) -> None:
        self.steps, self.facts = steps, facts
        self._augmenters: dict[int, Augmenter] = {}

    def decides(self, count: int, rule: str, formula: Formula) -> Formula | None:
        """`formula` augmented with the knowledge of the first `count` steps with facts, or
        None when that decides it."""
        augmenter = self._augmenters.get(count)
        if augmenter is None:
            augmenter = self._augmenters[count] = augmenter_for(
                dict(zip(self.steps[:count], self.facts[:count])))
        augmented = augment(augmenter, formula, rule=rule)
        return None if settled(augmented) else augmented

    def search(self, rule: str, formula: Formula, first: int, limit: int
               ) -> tuple[int | None, Formula]:
        """The deciding step of `formula`, which the whole knowledge decides, when the first
        `limit` steps with facts decide it (and `formula`); else None and its residual after
        them. Prefixes grow from `first` steps, doubling, then are halved."""
        low, high, count = 0, None, min(first, limit)
        while high is None:
            # The whole knowledge decides the rule: no need to see it again.
            residual = None if count == len(self.steps) else self.decides(count, rule, formula)
            if residual is None:
                high = count
            elif count == limit:
                return None, residual
            else:
                low, count = count, min(2 * count, limit)
        while high - low > 1:
            middle = (low + high) // 2
            if self.decides(middle, rule, formula) is None:
                high = middle
            else:
                low = middle
        return self.steps[high - 1], formula


def settled(augmented: Formula) -> bool:
    """Whether `augmented` is a constant (``verdict_of(augmented) != "open"``), in time that
    grows with its size: for a formula just built by augmenting a rule, less than building it
    cost, and far less than the test of `verdict_of` on a small one. Negation maps each formula
    to its dual, so only the constant false has the constant true as its negation."""
    if augmented.is_true():
        return True
    try:
        return Formula.negation(augmented).is_true()
    except MemoryError:  # as `verdict_of`: a formula too large is not the constant
        return False


def deciding_steps(rules: Sequence[Rule], knowledge: Mapping[int, Facts],
                   verdicts: Sequence[Verdict], *, scenario: str | None = None,
                   first_chunk: int = FIRST_CHUNK, last_chunk: int = LAST_CHUNK,
                   prefix_steps: int = PREFIX_STEPS, evaluate: bool = True
                   ) -> list[int | None]:
    """The deciding step of each rule whose verdict (on the whole `knowledge`) is satisfied or
    violated, None for the open ones.

    Where it matches the augmentation exactly (see `corvane_tools.kleene`), and unless
    `evaluate` is false, one three-valued evaluation with decision times finds them. The other
    rules are searched: the first `prefix_steps` steps with facts on prefixes of the knowledge
    (see `PREFIX_STEPS`); beyond, the steps go to the residuals in chunks of growing size (from
    `first_chunk` steps with facts to `last_chunk`), so that a rule decided early costs little;
    rules already decided, and open ones, are not carried.
    """
    result: list[int | None] = [None] * len(rules)
    pending: dict[int, Formula] = {}
    for index, (residual, before_any) in enumerate(zip(*_start(rules))):
        if verdicts[index] == "open":
            continue
        if before_any != "open":
            result[index] = 0
        else:
            pending[index] = residual
    steps, facts = _in_order(knowledge)
    if not steps:
        return result
    if evaluate and pending and Scenario.usable(steps):
        _evaluate(rules, Scenario(steps, facts), verdicts, pending, result)
    if not pending:
        return result
    limit = max(1, min(prefix_steps, len(steps)))
    prefixes = _Prefixes(steps, facts)
    formulas = compile_rules(rules)
    try:
        for index in list(pending):
            step, residual = prefixes.search(rules[index].name, formulas[index], first_chunk,
                                             limit)
            if step is None:
                pending[index] = residual
            else:
                result[index] = step
                del pending[index]
        start, size = limit, max(first_chunk, limit)
        while pending and start < len(steps):
            # A chunk that would leave fewer steps than itself after it takes them as well: the
            # last chunk needs no augmentation of its own (see below).
            stop = start + size if start + 2 * size <= len(steps) else len(steps)
            chunk = _Chunk(steps, facts, start, stop)
            start, size = chunk.stop, min(2 * size, last_chunk)
            for index in list(pending):
                name = rules[index].name
                if chunk.stop < len(steps):
                    residual, _, decided = chunk.advance(name, pending[index])
                else:
                    # The whole knowledge decides every rule still pending, so the last chunk
                    # does: only its deciding step is left to find.
                    decided = chunk.deciding_step(name, pending[index])
                if decided is None:
                    pending[index] = residual
                else:
                    result[index] = decided
                    del pending[index]
    except InputError as error:
        raise error.located(scenario) if scenario is not None else error
    return result


def evaluated(rules: Sequence[Rule], knowledge: Mapping[int, Facts]
              ) -> list[tuple[Verdict, int | None]] | None:
    """Each rule's verdict and deciding step from one three-valued evaluation, when that gives
    exactly what the augmentation gives for every rule (see `corvane_tools.kleene`): each
    proposition of each rule with one polarity, knowledge of values alone. None otherwise."""
    programs = [compiled for compiled in rule_programs(rules) if compiled is not None]
    steps, facts = _in_order(knowledge)
    if len(programs) < len(rules) or not Scenario.usable(steps):
        return None
    scenario = Scenario(steps, facts)
    if not _prepared(scenario, programs):
        return None
    return [scenario.deciding_step(scenario.evaluate(compiled)) for compiled in programs]


def _prepared(scenario: Scenario, programs: Iterable[Program]) -> bool:
    """Whether the scenario could read the keys the programs need: False for knowledge of a
    shape the module refuses (the augmentation reports it), or knowledge that relates
    propositions (no rule can be evaluated on it)."""
    try:
        return scenario.prepare(list(dict.fromkeys(
            text for compiled in programs for text in compiled.propositions)))
    except (TypeError, ValueError, IndexError, AttributeError):
        return False


def _evaluate(rules: Sequence[Rule], scenario: Scenario, verdicts: Sequence[Verdict],
              pending: dict[int, Formula], result: list[int | None]) -> None:
    """Deciding steps of the pending rules that three-valued evaluation finds exactly, moved
    from `pending` to `result`."""
    programs = rule_programs(rules)
    chosen = {index: compiled for index in pending
              if (compiled := programs[index]) is not None}
    if not _prepared(scenario, chosen.values()):
        return  # the search takes them all
    for index, compiled in chosen.items():
        verdict, step = scenario.deciding_step(scenario.evaluate(compiled))
        if verdict == verdicts[index]:  # always so; the search is the safe side otherwise
            result[index] = step
            del pending[index]


def _in_order(knowledge: Mapping[int, Facts]) -> tuple[list[int], list[Facts]]:
    """The steps of `knowledge` in increasing order and their facts. The trace readers give
    them in order already, which costs one pass over the steps to see."""
    steps = list(knowledge)
    if steps == sorted(steps):
        return steps, list(knowledge.values())
    steps.sort()
    return steps, [knowledge[step] for step in steps]
