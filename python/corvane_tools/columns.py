"""Knowledge from columns of recorded signals, computed on whole arrays.

A scenario here is a table of columns (numbers, strings, booleans) with a time: a ``step`` column,
or a timestamp column that is resampled onto steps of a fixed period. Each definition of the rules
file (``close := distance < 5``) is evaluated on whole columns at once, and each boolean column
whose name is a proposition is read as that proposition. A missing value (an empty cell, null,
NaN) makes the propositions that read it unknown at that step, never false.

Timestamps (sample and hold): step ``k`` stands for the time ``start + k * period``, where
`start` is the first sample's time unless given. At step ``k`` each column has the value of its
most recent sample at or before that time; before its first sample, and once that sample is older
than `max_gap` (when given), the value is unknown. The scenario ends at the first step at or
after its last sample.

What comes out is the dictionary `KnowledgeSequence` takes, with one facts tuple shared by all the
steps that are in the same state, and no entry for steps where nothing is known. The work grows
with the rows read and with the number of steps that have knowledge; building the dictionary is the
only part done per step, in a few calls on whole arrays.
"""

from __future__ import annotations

import importlib
import operator
import re
from collections.abc import Iterable, Iterator, Mapping, Sequence
from dataclasses import dataclass
from datetime import datetime, timedelta, timezone
from itertools import chain, repeat
from typing import Any, Literal, Protocol, TypeAlias

import numpy as np
import numpy.typing as npt

from .errors import InputError
from .knowledge import (MAX_STEP, STEP_EXPECTED, Facts, Knowledge, SharedFacts,
                        proposition_problem, step_order_problem)
from .signals import TIME_UNITS, Definition, Operand, Signals, TimeUnit, Timing

ColumnKind: TypeAlias = Literal["number", "boolean", "string", "time", "other"]

MAX_KNOWLEDGE_STEPS = 50_000_000
"""Steps with knowledge a scenario may have: each costs about 100 bytes in the dictionary and as
much again in corvane, so more would exhaust the memory of most machines."""

_UNKNOWN, _TRUE, _FALSE = 0, 1, 2  # a proposition's state at a step, in int8 arrays
_NO_GAP = np.iinfo(np.int64).max // 4
_KIND_WORDS = {"number": "numbers", "boolean": "booleans", "string": "strings",
               "time": "timestamps", "other": "values of another type"}

Int64Array: TypeAlias = npt.NDArray[np.int64]
Int8Array: TypeAlias = npt.NDArray[np.int8]
BoolArray: TypeAlias = npt.NDArray[np.bool_]


@dataclass(frozen=True)
class Column:
    """A column's values in one batch of rows, with the rows whose value is missing."""

    values: npt.NDArray[Any]
    missing: BoolArray | None
    kind: ColumnKind


def kind_words(kind: ColumnKind) -> str:
    return _KIND_WORDS[kind]


# ---------------------------------------------------------------------------------------------
# Which columns a scenario is read from, and what each definition compares


@dataclass(frozen=True)
class _Proposition:
    """A proposition of the scenario: a definition, or a boolean column read as it is."""

    text: str
    definition: Definition | None = None
    column: str | None = None


@dataclass(frozen=True)
class Plan:
    """The propositions a table yields and the columns they read."""

    propositions: tuple[_Proposition, ...]
    columns: tuple[str, ...]

    @property
    def texts(self) -> list[str]:
        return [proposition.text for proposition in self.propositions]


def wanted_kinds(signals: Signals) -> dict[str, ColumnKind | None]:
    """For each column the definitions read, the kind their use asks for: number when compared
    with a number or given one to add, string when compared with a string, None when only
    compared with other columns. A text format such as CSV reads its cells accordingly."""
    wanted: dict[str, ColumnKind | None] = {}
    for definition in signals.definitions:
        left, right = definition.left, definition.right
        for side, other in ((left, right), (right, left)):
            if side.column is None:
                continue
            column = signals.column(side.column)
            kind: ColumnKind | None = None
            if isinstance(side.constant, float) and side.constant != 0:
                kind = "number"
            elif other.column is None:
                kind = "string" if isinstance(other.constant, str) else "number"
            elif isinstance(other.constant, float) and other.constant != 0:
                kind = "number"
            if wanted.get(column) is None or kind == "number":
                wanted[column] = kind
    return wanted


def _side_kind(side: Operand, kinds: Mapping[str, ColumnKind], signals: Signals) -> ColumnKind:
    if side.column is None:
        return "string" if isinstance(side.constant, str) else "number"
    kind = kinds[signals.column(side.column)]
    return "number" if kind == "boolean" else kind


def _column_label(name: str, signals: Signals) -> str:
    column = signals.column(name)
    return f"column {column!r}" + ("" if column == name else f" (alias {name})")


def make_plan(kinds: Mapping[str, ColumnKind], signals: Signals, *, scenario: str,
              reserved: Iterable[str] = (), read_booleans: bool = True) -> Plan:
    """Check the definitions against the columns a scenario has and list what to read.

    `kinds` maps each column of the scenario to its kind, in the scenario's order; `reserved`
    names the columns that give the time. A definition that names a missing column, compares a
    string with a number or adds a number to a string is an `InputError` at the definition.
    """
    propositions: list[_Proposition] = []
    needed: dict[str, None] = {}
    defined = {definition.proposition for definition in signals.definitions}
    for definition in signals.definitions:
        for side in (definition.left, definition.right):
            if side.column is not None and signals.column(side.column) not in kinds:
                raise definition.error(f"no {_column_label(side.column, signals)} in {scenario}",
                                       side)
        sides = (definition.left, definition.right)
        side_kinds = [_side_kind(side, kinds, signals) for side in sides]
        for side, kind in zip(sides, side_kinds):
            if kind not in ("number", "string"):
                assert side.column is not None  # constants are numbers or strings
                raise definition.error(
                    f"{_column_label(side.column, signals)} of {scenario} holds "
                    f"{kind_words(kind)}, which a definition cannot compare", side)
            if kind == "string" and side.column is not None and side.constant != 0:
                raise definition.error(
                    f"{_column_label(side.column, signals)} of {scenario} holds strings; a "
                    "number cannot be added to it", side)
        if side_kinds[0] != side_kinds[1]:
            column_side = next(side for side in sides if side.column is not None)
            assert column_side.column is not None
            column_kind = _side_kind(column_side, kinds, signals)
            other = "a string" if column_kind == "number" else "a number"
            raise definition.error(
                f"{_column_label(column_side.column, signals)} of {scenario} holds "
                f"{kind_words(column_kind)}; it cannot be compared with {other}", column_side)
        propositions.append(_Proposition(definition.proposition, definition=definition))
        for column in definition.columns:
            needed[signals.column(column)] = None
    if read_booleans:
        names = {alias.column: alias.name for alias in signals.aliases}
        taken = set(reserved)
        for column, kind in kinds.items():
            text = names.get(column, column)
            if (kind != "boolean" or column in taken or text in defined
                    or proposition_problem(text) is not None):
                continue
            propositions.append(_Proposition(text, column=column))
            needed[column] = None
    return Plan(tuple(propositions), tuple(needed))


def _operand_values(side: Operand, columns: Mapping[str, Column],
                    signals: Signals) -> tuple[npt.NDArray[Any] | Any, BoolArray | None]:
    if side.column is None:
        return side.constant, None
    column = columns[signals.column(side.column)]
    values = column.values
    if column.kind == "string":
        if column.missing is not None and column.missing.any():
            # Missing strings may be None, which does not compare with a string.
            values = np.where(column.missing, "", values)
        return values, column.missing
    if side.constant != 0:
        values = values + side.constant
    return values, column.missing


_COMPARE = {"<": np.less, "<=": np.less_equal, ">": np.greater, ">=": np.greater_equal,
            "==": np.equal, "!=": np.not_equal}


def _set_states(target: Int8Array, holds: BoolArray, missing: BoolArray | None) -> None:
    np.subtract(_FALSE, holds.view(np.int8), out=target)  # true 1, false 2
    if missing is not None:
        target[missing] = _UNKNOWN


def state_width(propositions: int) -> int:
    """Columns of a states array: the propositions, padded to whole 8-byte words so that rows
    compare as a few 64-bit integers (`words`)."""
    return max(8, -(-propositions // 8) * 8)


def words(states: Int8Array) -> npt.NDArray[np.uint64]:
    """The rows of a states array as 64-bit words, for comparing rows."""
    return np.ascontiguousarray(states).view(np.uint64)


def rows_differ(packed: npt.NDArray[np.uint64]) -> BoolArray:
    """For each row of `words` after the first, whether it differs from the row before; a
    word at a time, many times faster than a reduction along the rows' short axis."""
    differ: BoolArray = packed[1:, 0] != packed[:-1, 0]
    for word in range(1, packed.shape[1]):
        differ |= packed[1:, word] != packed[:-1, word]
    return differ


def evaluate(plan: Plan, columns: Mapping[str, Column], signals: Signals,
             rows: int) -> Int8Array:
    """The state (unknown, true, false) of every proposition of `plan` in every row: an int8
    array of `rows` x `state_width` columns, one per proposition in order, then padding."""
    # Each proposition is written straight into its column of the padded rows.
    padded = np.zeros((rows, state_width(len(plan.propositions))), dtype=np.int8)
    states = padded.T
    for index, proposition in enumerate(plan.propositions):
        if proposition.definition is None:
            assert proposition.column is not None
            column = columns[proposition.column]
            _set_states(states[index], column.values.astype(bool, copy=False), column.missing)
            continue
        definition = proposition.definition
        left, left_missing = _operand_values(definition.left, columns, signals)
        right, right_missing = _operand_values(definition.right, columns, signals)
        with np.errstate(invalid="ignore"):  # NaN compares false; it is marked missing anyway
            holds = np.asarray(_COMPARE[definition.operator](left, right), dtype=bool)
        if left_missing is None:
            missing = right_missing
        elif right_missing is None:
            missing = left_missing
        else:
            missing = left_missing | right_missing
        _set_states(states[index], np.broadcast_to(holds, (rows,)), missing)
    return padded


# ---------------------------------------------------------------------------------------------
# Times and steps


@dataclass(frozen=True)
class StepBase:
    """Steps in nanoseconds: step k is the time ``start + k * period``; a sample is held for at
    most `gap` nanoseconds (`_NO_GAP` when it is held until the next one)."""

    start: int
    period: int
    gap: int

    def first_steps(self, times: Int64Array) -> Int64Array:
        """The first step at or after each time (0 for times before the start)."""
        if self.period == 1:  # steps as given: no division
            return np.maximum(times - self.start, 0)
        return np.maximum(-((self.start - times) // self.period), 0)

    def last_steps(self, times: Int64Array) -> Int64Array:
        """The last step whose time is at most `gap` after each time (-1 when none is)."""
        if self.gap >= _NO_GAP:
            return np.full(times.shape, _NO_GAP, dtype=np.int64)
        if self.period == 1:
            return times - (self.start - self.gap)
        return (times - self.start + self.gap) // self.period


STEPS_AS_GIVEN = StepBase(0, 1, 0)
"""The steps of a ``step`` column: each row's value holds at its own step only."""


_ISO_FRACTION = re.compile(r"(?<=\d\d:\d\d:\d\d)[.,](\d+)")
_EPOCH = datetime(1970, 1, 1, tzinfo=timezone.utc)


def iso_nanoseconds(text: str) -> int | None:
    """Nanoseconds since 1970-01-01 UTC of an ISO 8601 date and time (naive texts are UTC), or
    None when `text` is not one. Fractions of a second keep up to nanoseconds."""
    fraction = _ISO_FRACTION.search(text)
    nanoseconds = 0
    if fraction is not None:
        nanoseconds = int(fraction.group(1)[:9].ljust(9, "0"))
        text = text[:fraction.start()] + text[fraction.end():]
    try:
        moment = datetime.fromisoformat(text.strip())
    except ValueError:
        return None
    if moment.tzinfo is None:
        moment = moment.replace(tzinfo=timezone.utc)
    return (moment - _EPOCH) // timedelta(microseconds=1) * 1000 + nanoseconds


def time_value(value: float | str, unit: TimeUnit, what: str) -> int:
    """A time given as an option (a number in `unit` or an ISO 8601 text), in nanoseconds."""
    if isinstance(value, str):
        text = value
        try:
            value = float(text)
        except ValueError:
            nanoseconds = iso_nanoseconds(text)
            if nanoseconds is None:
                raise InputError(f"{what} must be a number or an ISO 8601 time, got "
                                 f"{text!r}") from None
            return nanoseconds
    if not np.isfinite(value) or abs(value * TIME_UNITS[unit]) >= 2**62:
        raise InputError(f"{what} is out of range: {value!r}")
    return round(value * TIME_UNITS[unit])


def step_base(timing: Timing, first_time: int) -> StepBase:
    """The steps of a timestamped scenario whose first sample is at `first_time` (ns)."""
    assert timing.period is not None  # checked by Timing.check
    start = first_time if timing.start is None else time_value(timing.start, timing.unit,
                                                                "the start")
    gap = _NO_GAP if timing.max_gap is None else round(timing.max_gap * 1e9)
    return StepBase(start, max(1, round(timing.period * 1e9)), gap)


def column_nanoseconds(column: Column, unit: TimeUnit, where: WhereRow,
                       name: str) -> Int64Array:
    """The times of a time column in nanoseconds; a missing or unreadable time is an error."""
    if column.missing is not None and column.missing.any():
        row = int(np.flatnonzero(column.missing)[0])
        raise InputError("the time is missing", **where(row, f"column {name!r}"))
    if column.kind == "time":
        return column.values.astype(np.int64, copy=False)
    if column.kind == "number":
        scaled = column.values * TIME_UNITS[unit]
        if scaled.dtype.kind == "f":
            bad = ~(np.abs(scaled) < 2.0**62)
            if bad.any():
                row = int(np.flatnonzero(bad)[0])
                raise InputError(f"the time {column.values[row]!r} is out of range",
                                 **where(row, f"column {name!r}"))
            return np.rint(scaled).astype(np.int64)
        return scaled.astype(np.int64, copy=False)
    if column.kind == "string":
        times = np.empty(len(column.values), dtype=np.int64)
        for row, text in enumerate(column.values.tolist()):
            try:
                nanoseconds: int | None = time_value(text, unit, "the time")
            except InputError:
                nanoseconds = None
            if nanoseconds is None:
                raise InputError(f"expected a time (a number or ISO 8601), got {text!r}",
                                 **where(row, f"column {name!r}"))
            times[row] = nanoseconds
        return times
    raise InputError(f"the time column holds {kind_words(column.kind)}",
                     **where(0, f"column {name!r}"))


def column_steps(column: Column, where: WhereRow) -> Int64Array:
    """The steps of a ``step`` column, each a whole number from 0 to 4294967295."""
    values = column.values
    bad = np.zeros(len(values), dtype=bool) if column.missing is None else column.missing.copy()
    if column.kind == "number":
        with np.errstate(invalid="ignore"):
            bad |= ~((values >= 0) & (values <= MAX_STEP))
            if values.dtype.kind == "f":
                bad |= values != np.floor(values)
    else:
        bad[:] = True
    if bad.any():
        row = int(np.flatnonzero(bad)[0])
        shown = "nothing" if column.missing is not None and column.missing[row] else (
            repr(values[row].item() if hasattr(values[row], "item") else values[row]))
        raise InputError(f"{STEP_EXPECTED}, got {shown}", **where(row, "column 'step'"))
    return values.astype(np.int64)


# ---------------------------------------------------------------------------------------------
# Rows to runs, runs to steps


class WhereRow(Protocol):
    """The location of a row of a scenario and a field of it, as keyword arguments of
    `InputError`."""

    def __call__(self, row: int, field: str | None = None) -> dict[str, Any]: ...


TIME_BACK = "the time goes back from the row before"


def time_back(times: Int64Array, previous: int | None) -> int | None:
    """The first row of a batch whose time is before the one of the row before it (`previous`:
    the last time of the batch before, if any), None when times never go back."""
    if previous is not None and len(times) and times[0] < previous:
        return 0
    back = np.flatnonzero(times[1:] < times[:-1])
    return int(back[0]) + 1 if len(back) else None


class Runs:
    """Rows gathered into runs as they are read: consecutive rows in one state whose steps follow
    each other without a gap. Memory grows with the runs, not with the rows.

    A run covers the steps from its first row's first step to its last row's last step (see
    `StepBase`), or up to the next run's first step when that comes earlier.
    """

    def __init__(self, propositions: int, *, in_order: bool) -> None:
        # In order: times never go back (timestamps); otherwise steps may come in any order
        # and each at most once (a step column).
        self.in_order = in_order
        self.propositions = propositions
        self.first: list[Int64Array] = []
        self.last: list[Int64Array] = []
        self.states: list[Int8Array] = []
        self.rows: list[Int64Array] = []
        self.final_step = -1
        self.previous_time: int | None = None

    def add(self, times: Int64Array, states: Int8Array, base: StepBase, first_row: int,
            where: WhereRow, time_field: str) -> None:
        """Add a batch of rows: their times (ns, or steps), states and index of the first row."""
        count = len(times)
        if count == 0:
            return
        if self.in_order:
            back = time_back(times, self.previous_time)
            if back is not None:
                raise InputError(TIME_BACK, **where(first_row + back, time_field))
        first = base.first_steps(times)
        last = base.last_steps(times)
        self.final_step = max(self.final_step, int(first.max()))
        breaks = np.ones(count, dtype=bool)
        if count > 1:
            packed = words(states)
            breaks[1:] = (first[1:] > last[:-1] + 1) | rows_differ(packed)
            if not self.in_order:
                breaks[1:] |= times[1:] <= times[:-1]
        breaks[0] = not (self.first and self._continues(first[0], states[0], times[0]))
        starts = np.flatnonzero(breaks)
        if not breaks[0]:
            # The batch's first rows extend the previous batch's last run.
            through = int(starts[0]) if len(starts) else count
            self.last[-1][-1] = last[through - 1]
        self.previous_time = int(times[-1])
        if len(starts) == 0:
            return
        ends = np.append(starts[1:], count) - 1
        self.first.append(first[starts])
        self.last.append(last[ends])
        self.states.append(states[starts])
        self.rows.append(starts.astype(np.int64) + first_row)

    def _continues(self, first: np.int64, state: Int8Array, time: np.int64) -> bool:
        if not np.array_equal(self.states[-1][-1], state):
            return False
        if not self.in_order and self.previous_time is not None and time <= self.previous_time:
            return False
        return bool(first <= self.last[-1][-1] + 1)

    def segments(self, where: WhereRow) -> tuple[Int64Array, Int8Array, int]:
        """The steps where the state changes, the state from each on, and the end (one past the
        last step)."""
        first = _concatenate(self.first, np.int64)
        last = _concatenate(self.last, np.int64)
        states = (np.concatenate(self.states) if self.states
                  else np.zeros((0, state_width(self.propositions)), dtype=np.int8))
        if not self.in_order and len(first):
            order = np.argsort(first, kind="stable")
            first, last, states = first[order], last[order], states[order]
            rows = _concatenate(self.rows, np.int64)[order]
            overlap = np.flatnonzero(first[1:] <= last[:-1])
            if len(overlap):
                # Two runs hold the same step: report the one read later, at that step's row.
                pair = int(overlap[0])
                step = int(first[pair + 1])
                later = pair + 1 if rows[pair + 1] > rows[pair] else pair
                row = int(rows[later]) + step - int(first[later])
                raise InputError(f"step {step} is given twice", **where(row, "column 'step'"))
        end = self.final_step + 1
        starts, index = hold(first, last, end)
        unknown = np.zeros((1, states.shape[1]), dtype=np.int8)  # where no run holds
        return starts, np.concatenate([states, unknown])[index], end


def _concatenate(parts: list[Int64Array], dtype: type[np.int64]) -> Int64Array:
    return np.concatenate(parts) if parts else np.zeros(0, dtype=dtype)


def hold(first: Int64Array, last: Int64Array, end: int) -> tuple[Int64Array, Int64Array]:
    """Steps where the held sample changes, and which sample holds from each (-1: none).

    Sample ``i`` (sorted by `first`) holds from step ``first[i]`` up to the next sample's first
    step, but not past ``last[i]``, nor past `end`; a later sample with the same first step
    replaces it. Before the first sample and after a sample stops holding, no sample holds.
    """
    count = len(first)
    if count == 0:
        return np.zeros(1, dtype=np.int64), np.full(1, -1, dtype=np.int64)
    following = np.append(first[1:], end)
    stop = np.minimum(following, last + 1)
    held = stop > first
    gap = held & (stop < following)
    # Interleave each held sample's segment with the gap after it, then drop what is not there.
    starts = np.stack([first, stop], axis=1).ravel()
    index = np.stack([np.arange(count), np.full(count, -1)], axis=1).ravel()
    keep = np.stack([held, gap], axis=1).ravel()
    starts, index = starts[keep], index[keep]
    if len(starts) == 0 or starts[0] > 0:
        starts = np.concatenate([[0], starts])
        index = np.concatenate([[-1], index])
    return starts.astype(np.int64), index.astype(np.int64)


def align(sequences: Sequence[tuple[Int64Array, Int64Array]]) -> tuple[Int64Array,
                                                                         list[Int64Array]]:
    """Merge the change points of several held sequences: the union of their steps, and for each
    sequence which sample holds from each of those steps."""
    starts = np.unique(np.concatenate([steps for steps, _ in sequences]))
    held = [index[np.searchsorted(steps, starts, side="right") - 1]
            for steps, index in sequences]
    return starts, held


# ---------------------------------------------------------------------------------------------
# States to knowledge


def _codes(states: Int8Array) -> tuple[Int8Array, Int64Array]:
    """The distinct rows of `states` and, for each row, the index of its distinct row."""
    packed = words(states)
    if packed.shape[1] == 1:
        _, first, inverse = np.unique(packed[:, 0], return_index=True, return_inverse=True)
        return states[first], inverse.astype(np.int64).ravel()
    # Rows of several words: sorted by their words (the last key of lexsort sorts first), many
    # times faster than unique rows, which compares them as raw bytes.
    order = np.lexsort(packed.T[::-1])
    ordered = packed[order]
    new = np.ones(len(order), dtype=bool)
    new[1:] = rows_differ(ordered)
    inverse = np.empty(len(order), dtype=np.int64)
    inverse[order] = np.cumsum(new) - 1
    return states[order[new]], inverse


def past_last_step(step: int, source: str | None) -> InputError:
    return InputError(f"the scenario reaches step {step}, past the last time step {MAX_STEP}; "
                      "choose a longer period", source=source)


@dataclass(frozen=True)
class Held:
    """A scenario as segments of steps: from ``starts[i]`` up to the next start (or `end`) the
    propositions `texts` are in the states ``states[i]`` (unknown, true, false; then padding)."""

    texts: Sequence[str]
    starts: Int64Array
    states: Int8Array
    end: int
    source: str | None = None

    def knowledge(self) -> Knowledge:
        """The knowledge of the segments (see `knowledge_from_states`)."""
        return knowledge_from_states(self.starts, self.states, self.end, self.texts,
                                     source=self.source)

    def signs(self) -> dict[str, npt.NDArray[np.int8]]:
        """Each proposition's state per segment as +1 (holds), -1 (does not) or 0 (unknown)."""
        sign = np.array([0, 1, -1], dtype=np.int8)  # indexed by _UNKNOWN, _TRUE, _FALSE
        return {text: sign[self.states[:, index]] for index, text in enumerate(self.texts)}

    def stated(self) -> set[str]:
        """The propositions with a value at some step."""
        lengths = np.diff(np.append(self.starts, self.end))
        known = self.states[lengths > 0, :len(self.texts)].any(axis=0)
        return {text for text, value in zip(self.texts, known.tolist()) if value}


def knowledge_from_states(starts: Int64Array, states: Int8Array, end: int,
                          propositions: Sequence[str], *, source: str | None = None) -> Knowledge:
    """The knowledge of segments of steps: from ``starts[i]`` up to the next start (or `end`)
    the propositions are in the states ``states[i]`` (unknown, true, false).

    Steps in the same state share one facts tuple; steps where nothing is known are left out.
    """
    if end - 1 > MAX_STEP:
        raise past_last_step(end - 1, source)
    if len(starts) == 0:
        return {}
    keep = np.ones(len(starts), dtype=bool)
    packed = words(states)
    keep[1:] = rows_differ(packed)
    starts, states = starts[keep], states[keep]
    lengths = np.diff(np.append(starts, end))
    distinct, inverse = _codes(states)
    facts: list[Facts | None] = []
    for row in distinct[:, :len(propositions)].tolist():
        holds = [text for text, state in zip(propositions, row) if state == _TRUE]
        does_not_hold = [text for text, state in zip(propositions, row) if state == _FALSE]
        facts.append((holds, does_not_hold, [], []) if holds or does_not_hold else None)
    known = np.array([item is not None for item in facts], dtype=bool)[inverse] & (lengths > 0)
    starts, lengths, inverse = starts[known], lengths[known], inverse[known]
    total = int(lengths.sum())
    if total > MAX_KNOWLEDGE_STEPS:
        raise InputError(f"the scenario has knowledge at {total} steps, more than the "
                         f"{MAX_KNOWLEDGE_STEPS} that fit in memory; choose a longer period",
                         source=source)
    # The steps of each run and its facts, repeated, fill the dictionary in one C-level loop.
    first, count = starts.tolist(), lengths.tolist()
    steps: Iterable[int]
    if len(starts) and np.array_equal(starts[1:], starts[:-1] + lengths[:-1]):
        steps = range(first[0], first[0] + total)  # no step without knowledge in between
    else:
        steps = chain.from_iterable(map(range, first, map(operator.add, first, count)))
    values = chain.from_iterable(map(repeat, map(facts.__getitem__, inverse.tolist()), count))
    used = [facts[index] for index in np.unique(inverse).tolist()]
    return SharedFacts(zip(steps, values), used)


# ---------------------------------------------------------------------------------------------
# Tables


class Table(Protocol):
    """A scenario read as a table: its columns' kinds, then its rows in batches."""

    name: str

    def kinds(self, wanted: Mapping[str, ColumnKind | None]) -> dict[str, ColumnKind]:
        """Each column's kind, in the table's order. Typed formats know it; text formats read
        a column as `wanted` asks (``time``: numbers or ISO 8601 texts), or as its first values
        look."""
        ...

    def batches(self, columns: Sequence[str]) -> Iterator[tuple[int, dict[str, Column]]]:
        """The index of each batch's first row and the batch's columns of `columns`."""
        ...

    def where(self, row: int, field: str | None = None) -> dict[str, Any]:
        """The location of a row and a field for `InputError`: the file, and its line or
        row."""
        ...


class TableReading:
    """A table read with definitions and a timing: what its rows hold and at which times.

    Without a time column the table needs a ``step`` column, unless `rows_are_steps`, when a
    table without one takes the row numbers as steps.
    """

    def __init__(self, table: Table, signals: Signals, timing: Timing, *,
                 rows_are_steps: bool = False) -> None:
        timing.check()
        self.table, self.signals, self.timing = table, signals, timing
        time_column = timing.column if timing.timestamped else "step"
        assert time_column is not None
        wanted = wanted_kinds(signals)
        wanted[time_column] = "time" if timing.timestamped else "number"
        kinds = table.kinds(wanted)
        if time_column not in kinds:
            if timing.timestamped:
                raise InputError(f"there is no time column {time_column!r}", source=table.name)
            if not rows_are_steps:
                raise InputError("the scenario has no 'step' column; give the time column "
                                 "with --time", source=table.name)
        self.time_column = time_column if time_column in kinds else None
        self.plan = make_plan(kinds, signals, scenario=table.name,
                              reserved=() if self.time_column is None else (time_column,))

    def batches(self) -> Iterator[tuple[int, Int64Array, StepBase, dict[str, Column]]]:
        """Each batch's first row, its rows' times (steps, or nanoseconds for timestamps), the
        steps they fall on, and its columns."""
        time_column, timing, where = self.time_column, self.timing, self.table.where
        reading = list(self.plan.columns) + ([] if time_column is None else [time_column])
        base = STEPS_AS_GIVEN
        started = False
        for first_row, columns in self.table.batches(list(dict.fromkeys(reading))):
            if not columns:
                break
            rows = len(next(iter(columns.values())).values)
            if time_column is None:
                times = np.arange(first_row, first_row + rows, dtype=np.int64)
            elif timing.timestamped:
                times = column_nanoseconds(columns[time_column], timing.unit, where,
                                           time_column)
                if len(times) and not started:
                    base, started = step_base(timing, int(times[0])), True
            else:
                times = column_steps(columns[time_column], where)
            yield first_row, times, base, columns

    def held(self) -> Held:
        """The table's propositions in segments of steps, read batch by batch."""
        plan, where = self.plan, self.table.where
        runs = Runs(len(plan.propositions), in_order=self.timing.timestamped)
        time_field = f"column {self.time_column!r}"
        for first_row, times, base, columns in self.batches():
            states = evaluate(plan, columns, self.signals, len(times))
            runs.add(times, states, base, first_row, where, time_field)
        starts, states, end = runs.segments(where)
        return Held(plan.texts, starts, states, end, self.table.name)

    def knowledge(self) -> Knowledge:
        """The table's knowledge (see the module description)."""
        return self.held().knowledge()


class SampleHold:
    """The knowledge of a table read as its batches come, each step given once it is final: the
    same knowledge as `TableReading.knowledge` gives for the whole table, in bounded memory.

    Rows must come in time order: timestamps never go back (the later of two equal ones wins)
    and the steps of a ``step`` column increase. Then a step is final once a row whose first step
    is later has come, as no later row can fall at or before the step's time; the steps from the
    latest row's first step on wait for the next row, or for the end of the table.
    """

    def __init__(self, reading: TableReading) -> None:
        self.reading = reading
        self.base: StepBase | None = None
        # The latest row's first and last steps and its state: its steps are not final yet.
        self.latest: tuple[int, int, Int8Array] | None = None
        self.previous_time: int | None = None
        self.error: InputError | None = None

    def add(self, first_row: int, times: Int64Array, columns: Mapping[str, Column]) -> Knowledge:
        """The knowledge of the steps a batch of rows (as `TableReading.batches` gives them, the
        table's `where` locating its rows) makes final.

        A row out of order ends the table: the knowledge of the rows before it comes first, as
        at the end of the table, and the `InputError` at the row from the next call."""
        if self.error is not None:
            raise self.error
        if len(times) == 0:
            return {}
        reading = self.reading
        wrong = self._out_of_order(times, first_row)
        if wrong == 0:
            return self._end()
        if wrong is not None:
            times = times[:wrong]
            columns = {name: Column(column.values[:wrong], None if column.missing is None
                                    else column.missing[:wrong], column.kind)
                       for name, column in columns.items()}
        if self.base is None:
            self.base = (step_base(reading.timing, int(times[0])) if reading.timing.timestamped
                         else STEPS_AS_GIVEN)
        states = evaluate(reading.plan, columns, reading.signals, len(times))
        first, last = self.base.first_steps(times), self.base.last_steps(times)
        if int(first[-1]) > MAX_STEP:
            raise past_last_step(int(first[-1]), reading.table.name)
        origin = 0
        if self.latest is not None:
            origin = self.latest[0]
            first = np.concatenate([[origin], first])
            last = np.concatenate([[self.latest[1]], last])
            states = np.concatenate([self.latest[2][None], states])
        self.previous_time = int(times[-1])
        self.latest = (int(first[-1]), int(last[-1]), states[-1])
        knowledge = self._held(first, last, states, origin, int(first[-1]))
        if wrong is not None:
            knowledge.update(self._end())
        return knowledge

    def replan(self, reading: TableReading) -> None:
        """Go on with a new reading of the same table, whose propositions may differ: those
        that are new are unknown in the rows before."""
        old, self.reading = self.reading.plan.texts, reading
        new = reading.plan.texts
        if self.latest is not None and new != old:
            first, last, state = self.latest
            row = np.zeros(state_width(len(new)), dtype=np.int8)
            for index, text in enumerate(old):
                if text in new:
                    row[new.index(text)] = state[index]
            self.latest = (first, last, row)

    def finish(self) -> Knowledge:
        """The knowledge of the steps left at the end of the table: the latest row's first."""
        if self.error is not None:
            raise self.error
        return self._end()

    def _end(self) -> Knowledge:
        if self.latest is None:
            return {}
        first, last, state = self.latest
        self.latest = None
        return self._held(np.array([first]), np.array([last]), state[None], first, first + 1)

    def _held(self, first: Int64Array, last: Int64Array, states: Int8Array, origin: int,
              end: int) -> Knowledge:
        """The knowledge of steps `origin` to `end` - 1, held from rows starting at `origin`
        (or later, when `origin` is 0: no row holds before the first)."""
        starts, index = hold(first - origin, last - origin, end - origin)
        unknown = np.zeros((1, states.shape[1]), dtype=np.int8)
        return knowledge_from_states(starts + origin, np.concatenate([states, unknown])[index],
                                     end, self.reading.plan.texts, source=self.reading.table.name)

    def _out_of_order(self, times: Int64Array, first_row: int) -> int | None:
        """The first row of the batch out of order, with `error` set for it; None if none is."""
        reading, previous = self.reading, self.previous_time
        if reading.timing.timestamped:
            row = time_back(times, previous)
            if row is not None:
                self.error = InputError(TIME_BACK, **reading.table.where(
                    first_row + row, f"column {reading.time_column!r}"))
            return row
        before = np.concatenate([[-1 if previous is None else previous], times[:-1]])
        wrong = np.flatnonzero(times <= before)
        if len(wrong) == 0:
            return None
        row = int(wrong[0])
        problem = step_order_problem(int(times[row]), int(before[row]))
        self.error = InputError(str(problem), **reading.table.where(first_row + row))
        return row


def stream_knowledge(reading: TableReading) -> Iterator[Knowledge]:
    """The knowledge of a table batch by batch, each step once (see `SampleHold`)."""
    held = SampleHold(reading)
    for first_row, times, _, columns in reading.batches():
        yield held.add(first_row, times, columns)
    yield held.finish()


def table_knowledge(table: Table, signals: Signals, timing: Timing, *,
                    rows_are_steps: bool = False) -> Knowledge:
    """Read a table in batches and turn it into knowledge (see `TableReading`)."""
    return TableReading(table, signals, timing, rows_are_steps=rows_are_steps).knowledge()


class ArrayTable:
    """A table of arrays in memory: a mapping from column name to a sequence of values."""

    def __init__(self, data: Mapping[str, Any], name: str = "the table") -> None:
        self.name = name
        self.data: dict[str, Column] = {}
        lengths = set()
        for key, values in data.items():
            if not isinstance(key, str):
                raise InputError(f"column names must be texts, got {key!r}", source=name)
            column = array_column(values, key, name)
            lengths.add(len(column.values))
            self.data[key] = column
        if len(lengths) > 1:
            raise InputError(f"the columns have different lengths: {sorted(lengths)}",
                             source=name)

    def kinds(self, wanted: Mapping[str, ColumnKind | None]) -> dict[str, ColumnKind]:
        return {key: column.kind for key, column in self.data.items()}

    def batches(self, columns: Sequence[str]) -> Iterator[tuple[int, dict[str, Column]]]:
        yield 0, {key: self.data[key] for key in columns}

    def where(self, row: int, field: str | None = None) -> dict[str, Any]:
        return {"source": self.name, "field": join_fields(f"row {row + 1}", field)}


def join_fields(row: str, field: str | None) -> str:
    return row if field is None else f"{row}: {field}"


def array_column(values: Any, name: str, source: str) -> Column:
    """A column of any array-like of numbers, booleans, strings or datetimes, with None or NaN
    for a missing value."""
    array = np.asarray(values)
    if array.ndim != 1:
        raise InputError(f"expected a one-dimensional column, got shape {array.shape}",
                         source=source, field=f"column {name!r}")
    kind = array.dtype.kind
    if kind == "b":
        return Column(array, None, "boolean")
    if kind in "iu":
        return Column(array, None, "number")
    if kind == "f":
        missing = np.isnan(array)
        return Column(array, missing if missing.any() else None, "number")
    if kind == "M":
        missing = np.isnat(array)
        return Column(array.astype("datetime64[ns]").view(np.int64),
                      missing if missing.any() else None, "time")
    if kind in "UO":
        items = array.tolist()
        missing = np.array([item is None or (isinstance(item, float) and item != item)
                            for item in items], dtype=bool)
        present = [item for item, absent in zip(items, missing.tolist()) if not absent]
        types = {type(item) for item in present}
        if types <= {bool}:
            return Column(np.array([bool(item) for item in items]), missing, "boolean")
        if types <= {int, float}:
            numbers = np.array([np.nan if absent else item
                                for item, absent in zip(items, missing.tolist())], dtype=float)
            return Column(numbers, missing, "number")
        if types <= {str}:
            return Column(np.array(items, dtype=object), missing if missing.any() else None,
                          "string")
    return Column(array, None, "other")


def data_table(data: Any, name: str) -> Table:
    """A table of signals in memory: a mapping of column names to arrays, or a table offering
    the Arrow interchange."""
    if isinstance(data, Mapping):
        return ArrayTable(data, name)
    table: Table = _arrow_module().interchange_table(data, name)
    return table


def _arrow_module() -> Any:
    """The Arrow readers, which need pyarrow (an optional dependency)."""
    return importlib.import_module("corvane_tools.arrow_tables")
