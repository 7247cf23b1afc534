"""Deciding steps in one pass: three-valued evaluation that also says when each value was known.

Under the knowledge of steps ``0 .. s``, a subformula at step ``t`` is true, false or unknown, and
as ``s`` grows it can only go from unknown to a value it then keeps. So it is described by that
value and the first ``s`` that gives it (its *decision time*; -1 for a value known without any
knowledge). One integer holds both, with ``H`` beyond every decision time::

    false decided at d  ->  d          unknown  ->  H          true decided at d  ->  2H - d

Conjunction is then the minimum (a false decided earliest wins; else unknown; else the true
decided last), disjunction the maximum, negation ``2H - key``. A window of always or eventually
is a sliding minimum or maximum, and a bounded until at each start is a composition of clamps
``y -> max(rhs, min(lhs, y))``, which compose into clamps again, so windows of any length cost
a few array operations per doubling.

This matches the augmentation exactly when each proposition of a rule occurs with one polarity
only (after negations are pushed to the literals) and the knowledge states only which
propositions hold and which do not, consistently. Then a rule is decided by some knowledge
exactly when every trace that knowledge allows gives it the same value, which for such a rule
is exactly when three-valued evaluation gives a value; the augmentation, which never decides
wrongly and turns decided subformulas into constants, decides it then too. Anything else
(`program` returning None, `Scenario.prepare` False) is left to the search over prefixes.

A table of signals is such knowledge by construction: `Scenario.held` reads its segments of
steps directly, without a knowledge dictionary.
"""

from __future__ import annotations

import re
from collections.abc import Mapping, Sequence
from dataclasses import dataclass, field
from functools import lru_cache
from itertools import groupby, repeat
from typing import Any, Literal

import numpy as np

from corvane import Formula

from .rules import proposition_text

MAX_NODES = 10_000
"""Rules printing to more nodes than this are left to the search."""

MAX_HORIZON = 1 << 16
"""Scenarios with facts at this step or later are left to the search: the arrays here cover
every step up to the last with facts, a few per proposition and node of a rule. On longer
scenarios the search, whose prefixes and chunks grow with the deciding step, costs less."""

MAX_DISTINCT = 4096
"""Scenarios stating more distinct facts tuples than this are left to the search."""

DOUBLING_WIDTH = 8192
"""Windows up to this width reduce spans of doubling length, a pass each; wider ones reduce
blocks of the window's width, in a few passes whatever the width."""

DIRECT_UNTIL = 24
"""Untils whose windows span up to this many steps apply their clamps one by one, two passes
each; longer ones compose them by doubling, in about ten passes per doubling."""

_TOKEN = re.compile(r"[()&|!]|[FGU](?:\[(\d+), (\d+|inf)\])?|#\d+|#[tf]")


@dataclass(frozen=True)
class Program:
    """A rule in negation normal form, its nodes in post-order: each a tuple whose first item
    is the kind (``lit``, ``const``, ``and``, ``or``, ``G``, ``F``, ``U``) and whose child
    arguments are indices of earlier nodes. `propositions` are the texts the literals name."""

    nodes: tuple[tuple[Any, ...], ...]
    propositions: tuple[str, ...]
    plans: dict[int, list[tuple[int, int]]] = field(default_factory=dict, compare=False)
    """`_plan` per horizon, made on first use."""


def program(formula: Formula) -> Program | None:
    """`formula` as a `Program`, or None when a proposition occurs with both polarities or the
    formula is too large."""
    texts: list[str] = []

    def placeholder(name: str, parameter: str | None) -> str:
        if parameter is None:  # the constants
            return "#t" if name == "true" else "#f"
        texts.append(proposition_text(name, parameter))
        return f"#{len(texts) - 1}"

    try:
        printed = formula.format_as_string(placeholder)
    except MemoryError:
        return None
    if len(texts) > MAX_NODES:
        return None
    return _parse(printed, texts)


def _parse(printed: str, texts: list[str]) -> Program | None:
    """The post-order nodes of the module's fully parenthesised infix form."""
    nodes: list[tuple[Any, ...]] = []
    polarity: dict[str, bool] = {}
    frames: list[list[Any]] = []
    for match in _TOKEN.finditer(printed):
        token = match.group(0)
        if token == "(":
            frames.append([])
            continue
        if not frames:
            return None
        if token != ")":
            frames[-1].append(match if token[0] in "FGU" else token)
            continue
        frame = frames.pop()
        node = _node(frame, texts, polarity)
        if node is None or len(nodes) >= 4 * MAX_NODES:
            return None
        nodes.append(node)
        if frames:
            frames[-1].append(len(nodes) - 1)
    if frames or not nodes:
        return None
    return Program(tuple(nodes), tuple(dict.fromkeys(texts)))


def _bounds(match: re.Match[str]) -> tuple[int, int | None]:
    if match.group(1) is None:
        return 0, None
    end = match.group(2)
    return int(match.group(1)), None if end == "inf" else int(end)


def _node(frame: list[Any], texts: list[str], polarity: dict[str, bool]
          ) -> tuple[Any, ...] | None:
    """The node of one parenthesised group, its children already numbered."""
    negative = frame[:1] == ["!"]
    if negative:
        frame = frame[1:]
    if len(frame) == 1 and isinstance(frame[0], str):
        token = frame[0]
        if token in ("#t", "#f"):
            return ("const", (token == "#t") != negative)
        text = texts[int(token[1:])]
        if polarity.setdefault(text, not negative) == negative:
            return None  # both polarities: three-valued evaluation may decide too late
        return ("lit", text, negative)
    if negative:
        return None
    if len(frame) == 2 and isinstance(frame[0], re.Match) and isinstance(frame[1], int):
        kind = frame[0].group(0)[0]
        return (kind, *_bounds(frame[0]), frame[1]) if kind in "FG" else None
    children, operators = frame[0::2], frame[1::2]
    if not children or not all(isinstance(child, int) for child in children):
        return None
    if len(children) == 2 and isinstance(operators[0], re.Match):
        if operators[0].group(0)[0] != "U":
            return None
        return ("U", *_bounds(operators[0]), children[0], children[1])
    if len(set(operators)) != 1 or operators[0] not in ("&", "|"):
        return None
    return ("and" if operators[0] == "&" else "or", tuple(children))


@lru_cache(maxsize=4096)
def proposition_key(text: str) -> str:
    """A knowledge proposition text as the formula side writes it: the name up to the first
    ``(``, the parameter up to any further ``(``, without its closing parentheses."""
    open_at = text.find("(")
    if open_at < 0:
        return text
    parameter = text[open_at + 1:].split("(", 1)[0].rstrip(")")
    return proposition_text(text[:open_at], parameter)


class Scenario:
    """The knowledge of one scenario, steps with facts in increasing order, as keys per
    proposition and step."""

    def __init__(self, steps: Sequence[int], facts: Sequence[Any]) -> None:
        self.horizon = h = steps[-1] + 1
        self.dtype = np.int32 if 2 * h + 1 < 2**31 else np.int64
        self._steps, self._facts = steps, facts
        self._keys: dict[str, np.ndarray] = {}
        self._negative: dict[str, np.ndarray] = {}
        # Knowledge in segments (`held`): where each starts, and each proposition's sign in it.
        self._segments: tuple[np.ndarray, dict[str, np.ndarray]] | None = None
        self._remaining: np.ndarray | None = None

    @classmethod
    def held(cls, starts: np.ndarray, signs: Mapping[str, np.ndarray], end: int
             ) -> Scenario | None:
        """A scenario of segments of steps: from ``starts[i]`` (the first is 0) up to the next
        start or `end`, each proposition holds, does not, or is unknown as ``signs[text][i]``
        is +1, -1 or 0. None when two texts name one proposition, or there are no steps, or
        the first segment does not start at 0.

        Such knowledge never relates propositions nor contradicts itself, so the evaluation
        matches the augmentation on it for every rule `program` accepts."""
        names = [proposition_key(text) for text in signs]
        if len(set(names)) < len(names) or end <= 0 or len(starts) == 0 or starts[0] != 0:
            return None
        scenario = cls([end - 1], [])
        # Each literal's keys are made from the segments at the steps a rule reads it, and
        # dropped after: a few arrays of the scenario's length are alive at any time.
        scenario._segments = np.asarray(starts, dtype=np.int64), dict(zip(names, signs.values()))
        return scenario

    @staticmethod
    def usable(steps: Sequence[int]) -> bool:
        return bool(steps) and steps[-1] < MAX_HORIZON

    def prepare(self, propositions: Sequence[str]) -> bool:
        """Read the keys of `propositions`; False when the knowledge is not one the evaluation
        matches the augmentation on: a facts tuple relates propositions, or says that one of
        `propositions` both holds and does not, or there are too many distinct ones. (A
        contradiction about another proposition changes nothing the rule can see.)"""
        rows: dict[int, int] = {}
        run_rows: list[int] = []
        lengths: list[int] = []
        texts: tuple[list[str], list[str]] = ([], [])
        text_rows: tuple[list[int], list[int]] = ([], [])
        # Consecutive steps often share one facts tuple: each run of them is read once.
        for stated, run in groupby(self._facts):
            lengths.append(len(list(run)))
            row = rows.get(id(stated))
            if row is None:
                if len(rows) >= MAX_DISTINCT or stated[2] or stated[3]:
                    return False
                row = rows[id(stated)] = len(rows)
                for sign in (0, 1):
                    texts[sign].extend(stated[sign])
                    text_rows[sign].extend(repeat(row, len(stated[sign])))
            run_rows.append(row)
        column = {text: k for k, text in enumerate(propositions)}
        status = np.zeros((2, len(rows), len(propositions)), dtype=np.int64)
        for sign in (0, 1):
            columns = np.fromiter(map(column.get, map(proposition_key, texts[sign]), repeat(-1)),
                                  dtype=np.int64, count=len(texts[sign]))
            stated_rows = np.asarray(text_rows[sign], dtype=np.int64)
            status[sign, stated_rows[columns >= 0], columns[columns >= 0]] = 1
        if (status[0] & status[1]).any():
            return False
        per_run = (status[0] - status[1])[run_rows].T.astype(np.int8)  # propositions x runs
        h, steps, dtype = self.horizon, self._steps, self.dtype
        dense = steps[0] == 0 and len(steps) == h
        at = np.arange(h, dtype=dtype) if dense else np.asarray(steps, dtype=dtype)
        # +1 (holds) gives 2h - step, -1 gives step, 0 gives h: the keys of the encoding.
        stated = np.repeat(per_run, lengths, axis=1).astype(dtype)
        stated *= h - at
        stated += h
        if dense:
            keys = stated
        else:
            keys = np.full((len(propositions), h), h, dtype=dtype)
            keys[:, at] = stated
        self._keys = dict(zip(propositions, keys))
        return True

    def evaluate(self, compiled: Program) -> int:
        """The key of the rule at step 0 (call `prepare` with its propositions first). Each node
        is evaluated only at the steps its parent reads (see `_plan`)."""
        h, dtype, nodes = self.horizon, self.dtype, compiled.nodes
        plan = compiled.plans.get(h)
        if plan is None:
            plan = _plan(nodes, h)
            if len(compiled.plans) >= 64:
                compiled.plans.clear()
            compiled.plans[h] = plan
        # Each node's value, dropped once its parent has read it.
        values: dict[int, _Value] = {}
        for index, (node, (low, count)) in enumerate(zip(nodes, plan)):
            kind = node[0]
            if kind == "lit":
                value = _Value(self._literal(node[1], node[2], low, count), h, low)
            elif kind == "const":
                key = 2 * h + 1 if node[1] else -1
                value = _Value(np.full(count, key, dtype=dtype), key, low)
            elif kind in ("and", "or"):
                combine, pick = (np.minimum, min) if kind == "and" else (np.maximum, max)
                first, second, *rest = (values.pop(child) for child in node[1])
                keys = combine(first.keys, second.keys)
                tail = pick(first.tail, second.tail)
                for other in rest:
                    combine(keys, other.keys, out=keys)
                    tail = pick(tail, other.tail)
                value = _Value(keys, tail, low)
            elif kind in ("G", "F"):
                child = values.pop(node[3])
                keys = _window(child, h, low, count, node[1], node[2], kind == "G")
                value = _Value(keys, child.tail, low)
            else:
                lhs, rhs = values.pop(node[3]), values.pop(node[4])
                keys = _until(lhs, rhs, h, low, count, node[1], node[2])
                value = _Value(keys, rhs.tail, low)
            values[index] = value
        return int(values[len(nodes) - 1].keys[0])

    def _literal(self, text: str, negative: bool, low: int, count: int) -> np.ndarray:
        """The keys of a literal at the steps ``low .. low + count - 1``."""
        if self._segments is None:
            keys = self._keys[text] if not negative else self._negated(text)
            return keys[low:low + count]
        h, (starts, signs), end = self.horizon, self._segments, low + count
        if text not in signs or count == 0:
            return np.full(count, h, self.dtype)  # nothing is known of it
        if self._remaining is None:
            self._remaining = h - np.arange(h, dtype=self.dtype)
        first = int(np.searchsorted(starts, low, side="right")) - 1
        last = int(np.searchsorted(starts, end, side="left"))
        lengths = np.diff(np.clip(np.append(starts[first:last], end), low, end))
        # +1 (holds) gives 2h - step, -1 gives step, 0 gives h: the keys of the encoding.
        keys = np.repeat(signs[text][first:last].astype(self.dtype), lengths)
        keys *= self._remaining[low:end]
        if negative:
            np.subtract(h, keys, out=keys)
        else:
            keys += h
        return keys

    def _negated(self, text: str) -> np.ndarray:
        keys = self._negative.get(text)
        if keys is None:
            keys = self._negative[text] = 2 * self.horizon - self._keys[text]
        return keys

    def deciding_step(self, key: int
                      ) -> tuple[Literal["satisfied", "violated", "open"], int | None]:
        """The verdict a key at step 0 says, and its deciding step (None when open)."""
        h = self.horizon
        if key == h:
            return "open", None
        if key < h:
            return "violated", max(key, 0)
        return "satisfied", max(2 * h - key, 0)


def _plan(nodes: tuple[tuple[Any, ...], ...], h: int) -> list[tuple[int, int]]:
    """The first step and the count of steps at which each node is evaluated: the rule at step 0,
    an operand at the steps its parent reads, each window from its parent's first step plus the
    window's start to its last step plus the window's end, steps from `h` on left to the tail."""
    first, last = [0] * len(nodes), [0] * len(nodes)
    for index in range(len(nodes) - 1, -1, -1):
        node = nodes[index]
        if node[0] in ("and", "or"):
            for child in node[1]:
                first[child], last[child] = first[index], last[index]
        elif node[0] in ("G", "F", "U"):
            low = min(first[index] + node[1], h)
            high = h if node[2] is None else min(last[index] + node[2], h)
            for child in node[3:]:
                first[child], last[child] = low, high
    return [(low, max(0, min(high, h - 1) - low + 1)) for low, high in zip(first, last)]


class _Value:
    """A node's keys at the steps ``first .. first + len(keys) - 1``, and its key at every step
    from the horizon on."""

    __slots__ = ("keys", "tail", "first")

    def __init__(self, keys: np.ndarray, tail: int, first: int) -> None:
        self.keys, self.tail, self.first = keys, tail, first

    def stretch(self, start: int, length: int) -> np.ndarray:
        """The keys of steps ``start .. start + length - 1``."""
        part = self.keys[start - self.first:start - self.first + length]
        if len(part) == length:
            return part
        return np.concatenate([part, np.full(length - len(part), self.tail, self.keys.dtype)])


def _window(child: _Value, h: int, low: int, count: int, start: int, end: int | None,
            always: bool) -> np.ndarray:
    """At each step t of ``low .. low + count - 1``, the minimum (always) or maximum
    (eventually) of the child's keys at steps t+start .. t+end."""
    combine = np.minimum if always else np.maximum
    if count == 0 or low + start >= h:
        return np.full(count, child.tail, dtype=child.keys.dtype)
    if end is None or low + end >= h:
        # Every window reaches past the last step: a suffix reduction and the tail.
        suffix = combine.accumulate(child.stretch(low + start, h - low - start)[::-1])[::-1]
        return np.asarray(combine(_Value(suffix, child.tail, 0).stretch(0, count), child.tail))
    width = end - start + 1
    if count == 1:
        keys = child.stretch(low + start, width)
        return keys[keys.argmin() if always else keys.argmax(), None]
    if width == 1:
        return child.stretch(low + start, count)
    if width <= DOUBLING_WIDTH:
        # Reductions over spans that double in length: after the loop each key covers `span`
        # steps, and each window is two such spans that overlap.
        keys, span = child.stretch(low + start, count + width - 1), 1
        while span * 2 <= width:
            keys = combine(keys[:-span], keys[span:])
            span *= 2
        return np.asarray(combine(keys[:count], keys[width - span:width - span + count]))
    # Sliding reduction by blocks of the window's width: each window is the end of one block
    # and the start of the next.
    blocks = -(-(count + width - 1) // width)
    rows = child.stretch(low + start, blocks * width).reshape(blocks, width)
    prefix = combine.accumulate(rows, axis=1).ravel()
    suffix = combine.accumulate(rows[:, ::-1], axis=1)[:, ::-1].ravel()
    return combine(suffix[:count], prefix[width - 1:width - 1 + count])


def _clamp(keys: np.ndarray, low: np.ndarray, high: np.ndarray) -> np.ndarray:
    return np.asarray(np.minimum(np.maximum(keys, low), high))


def _until(lhs: _Value, rhs: _Value, h: int, low: int, count: int, start: int,
           end: int | None) -> np.ndarray:
    """At each step t of ``low .. low + count - 1``: some step t+k, k in the window, where rhs
    holds, with lhs at every step from t+start up to it."""
    first = low + start
    if count == 0 or first >= h:
        return np.full(count, rhs.tail, dtype=lhs.keys.dtype)
    # A window reaching past the last step from every t is the same as one that just does: the
    # steps past the last all compose to the same clamp, which applied to the tail is the tail.
    length = h - first if end is None or first + end - start >= h else end - start
    if count == 1:
        # lhs throughout the steps before each candidate step, as a running minimum.
        later = rhs.stretch(first, length + 1)
        if length == 0:
            return later
        before = np.minimum.accumulate(lhs.stretch(first, length))
        best = max(int(later[0]), int(np.minimum(later[1:], before).max()))
        return np.full(1, best, dtype=lhs.keys.dtype)
    later = rhs.stretch(first, count + length)
    if length <= DIRECT_UNTIL:
        # The clamps applied one by one, from the window's last step back to its first.
        result = later[length:length + count].copy()
        lhs_keys = lhs.stretch(first, count + length)
        for step in range(length - 1, -1, -1):
            np.minimum(result, lhs_keys[step:step + count], out=result)
            np.maximum(result, later[step:step + count], out=result)
        return result
    low_keys, high_keys = later, np.maximum(lhs.stretch(first, count + length), later)
    acc: tuple[np.ndarray, np.ndarray] | None = None
    span, offset, remaining = 1, 0, length
    # Binary lifting: (low_keys, high_keys)[s] is the clamp of steps s .. s+span-1 composed;
    # `acc` the composition of the first `offset` steps from each t.
    while remaining:
        if remaining & 1:
            block = low_keys[offset:offset + count], high_keys[offset:offset + count]
            acc = block if acc is None else (_clamp(block[0], *acc), _clamp(block[1], *acc))
            offset += span
        remaining >>= 1
        if remaining:
            low_keys, high_keys = (
                _clamp(low_keys[span:], low_keys[:-span], high_keys[:-span]),
                _clamp(high_keys[span:], low_keys[:-span], high_keys[:-span]))
            span *= 2
    result = later[length:length + count]
    return result if acc is None else _clamp(result, *acc)
