"""Knowledge in the dictionary shape `KnowledgeSequence` takes, read from JSON, faults named.

The JSON shape is one object whose keys are time steps (decimal texts) and whose values are lists
of four items::

    {"3": [["holds", ...], ["does_not_hold", ...], [["lhs", "rhs"], ...], [["lhs", "rhs"], ...]]}

the propositions that hold at that step, those that do not hold, implications (lhs implies rhs)
and equivalences. Every proposition text must be one a formula can mention: a name of ASCII
letters, digits and ``_`` (not starting with ``_``), optionally followed by a parameter in
parentheses made of those characters, spaces and commas. A document that is empty or blank is
knowledge of no steps, like ``{}``.
"""

from __future__ import annotations

import json
import re
from collections.abc import Callable, Mapping
from functools import lru_cache
from itertools import chain, compress
from operator import is_not
from pathlib import Path
from typing import Any, TypeAlias

from corvane import Formula

from .errors import HugeNumber, InputError, describe, shown
from .files import read_text, source_name

Facts: TypeAlias = tuple[list[str], list[str], list[tuple[str, str]], list[tuple[str, str]]]
"""What is known at one step: holds, does not hold, implications, equivalences."""

Knowledge: TypeAlias = dict[int, Facts]
"""Knowledge per time step, the argument `KnowledgeSequence` takes."""

class SharedFacts(dict[int, Facts]):
    """Knowledge whose steps share a few facts tuples, read from a table, with those tuples
    listed in `shared`: what it states is read from them, not from every step. Any change to
    the dictionary drops the list (None), and the steps are read again."""

    __slots__ = ("shared",)

    def __init__(self, steps: Any = (), shared: list[Facts] | None = None) -> None:
        super().__init__(steps)
        self.shared = shared

    def __setitem__(self, step: int, facts: Facts) -> None:
        self.shared = None
        super().__setitem__(step, facts)

    def __delitem__(self, step: int) -> None:
        self.shared = None
        super().__delitem__(step)

    def __ior__(self, other: Any) -> SharedFacts:  # type: ignore[override,misc]
        self.shared = None
        return super().__ior__(other)

    def update(self, *others: Any, **more: Any) -> None:
        self.shared = None
        super().update(*others, **more)

    def setdefault(self, step: int, facts: Facts) -> Facts:
        self.shared = None
        return super().setdefault(step, facts)

    def pop(self, *arguments: Any) -> Any:
        self.shared = None
        return super().pop(*arguments)

    def popitem(self) -> tuple[int, Facts]:
        self.shared = None
        return super().popitem()

    def clear(self) -> None:
        self.shared = None
        super().clear()


MAX_STEP = 4294967295
FIELDS = ("holds", "does_not_hold", "implications", "equivalences")

_DIGITS = re.compile(r"[0-9]+")
_CONSTANTS = ("True", "true", "False", "false")


@lru_cache(maxsize=4096)
def proposition_problem(text: str) -> str | None:
    """Why `text` cannot be a proposition of a formula, or None when it can.

    A text is a proposition when the formula parser reads it, whole, as that one proposition:
    ``name`` or ``name(parameter)``, where ``name()`` is the same as ``name``.
    """
    found: list[tuple[str, str | None]] = []

    def collect(name: str, parameter: str | None) -> str:
        found.append((name, parameter))
        return "@"

    try:
        printed = Formula(text).format_as_string(collect)
    except (ValueError, RecursionError, MemoryError):
        printed = ""
    if printed == "(@)" and len(found) == 1:
        name, parameter = found[0]
        if parameter is None:  # a constant
            return f"{shown(text)} is not a proposition: formulas read it as a constant"
        if text in (name, f"{name}({parameter})"):
            return None
    constant = next((word for word in _CONSTANTS if text.startswith(word)), None)
    if constant is not None:
        return (
            f"{shown(text)} is not a proposition: formulas read {constant!r} at the start of a "
            "name as a constant"
        )
    return (
        f"{shown(text)} is not a proposition: expected a name of ASCII letters, digits and '_', "
        "optionally followed by a parameter in parentheses"
    )


def _int_or_huge(text: str) -> int | HugeNumber:
    try:
        return int(text)
    except ValueError:  # more digits than the interpreter converts
        return HugeNumber(len(text.lstrip("-")))


def loads_json(text: str, object_pairs_hook: Callable[[list[tuple[str, Any]]], Any]) -> Any:
    """`json.loads`, with integers too long to convert kept as `HugeNumber`s, so that the reader
    can name the field that holds one instead of failing on the whole document."""
    try:
        return json.loads(text, object_pairs_hook=object_pairs_hook)
    except json.JSONDecodeError:
        raise
    except ValueError:
        return json.loads(text, object_pairs_hook=object_pairs_hook, parse_int=_int_or_huge)


def parse_step(text: str) -> int | None:
    """The time step written as decimal `text`, or None when it is not one (sign, spaces, range)."""
    if _DIGITS.fullmatch(text) is None or len(text.lstrip("0")) > len(str(MAX_STEP)):
        return None
    step = int(text)
    return step if step <= MAX_STEP else None


STEP_EXPECTED = f"expected a time step from 0 to {MAX_STEP}"


def step_order_problem(step: int, last: int) -> str | None:
    """What is wrong with `step` coming after step `last`, None when nothing is."""
    if step > last:
        return None
    if step == last:
        return f"step {step} is given twice"
    return f"step {step} comes after step {last}: steps must increase"


class _Pairs(list[tuple[str, Any]]):
    """A JSON object kept as its key-value pairs, so that repeated keys can be reported."""


def _check_text(value: object, source: str | None, step: int, field: str) -> str:
    if not isinstance(value, str):
        raise InputError(f"expected a proposition text, got {_describe(value)}",
                         source=source, step=step, field=field)
    problem = proposition_problem(value)
    if problem is not None:
        raise InputError(problem, source=source, step=step, field=field)
    return value


def _check_list(value: object, source: str | None, step: int, field: str, what: str) -> list[Any]:
    if not isinstance(value, list) or isinstance(value, _Pairs):
        raise InputError(f"expected a list of {what}, got {_describe(value)}",
                         source=source, step=step, field=field)
    return value


def _items(count: int) -> str:
    return "1 item" if count == 1 else f"{count} items"


def _describe(value: object) -> str:
    return "an object" if isinstance(value, _Pairs) else describe(value)


def facts_from_json(value: object, *, source: str | None = None, step: int = 0) -> Facts:
    """Check one step's JSON value and convert it to the four-item tuple."""
    if not isinstance(value, list) or isinstance(value, _Pairs) or len(value) != 4:
        got = f"a list of {_items(len(value))}" if type(value) is list else _describe(value)
        raise InputError(
            "expected a list of 4 items [holds, does_not_hold, implications, equivalences], "
            f"got {got}",
            source=source,
            step=step,
        )
    texts: list[list[str]] = []
    for index in (0, 1):
        items = _check_list(value[index], source, step, FIELDS[index], "proposition texts")
        texts.append([
            _check_text(item, source, step, f"{FIELDS[index]}[{position}]")
            for position, item in enumerate(items)
        ])
    pairs: list[list[tuple[str, str]]] = []
    for index in (2, 3):
        items = _check_list(value[index], source, step, FIELDS[index], "[lhs, rhs] pairs")
        converted = []
        for position, pair in enumerate(items):
            field = f"{FIELDS[index]}[{position}]"
            if type(pair) is not list or len(pair) != 2:
                raise InputError(
                    f"expected a pair [lhs, rhs] of proposition texts, got {_describe(pair)}"
                    + (f" of {_items(len(pair))}" if type(pair) is list else ""),
                    source=source, step=step, field=field,
                )
            converted.append((
                _check_text(pair[0], source, step, f"{field}[0]"),
                _check_text(pair[1], source, step, f"{field}[1]"),
            ))
        pairs.append(converted)
    return (texts[0], texts[1], pairs[0], pairs[1])


def knowledge_from_json_text(text: str, *, source: str | None = None) -> Knowledge:
    """Parse and check a JSON knowledge document (see the module description for its shape)."""
    if not text.strip():
        return {}
    try:
        document = loads_json(text, object_pairs_hook=_Pairs)
    except json.JSONDecodeError as error:
        raise InputError(f"invalid JSON: {error.msg}", source=source, line=error.lineno,
                         column=error.colno) from None
    except RecursionError:
        raise InputError("invalid JSON: nested too deeply", source=source) from None
    if not isinstance(document, _Pairs):
        raise InputError(
            f"expected an object mapping time steps to facts, got {_describe(document)}",
            source=source,
        )
    knowledge: Knowledge = {}
    for key, value in document:
        step = parse_step(key)
        if step is None:
            raise InputError(STEP_EXPECTED, source=source, field=f"key {shown(key)}")
        if step in knowledge:
            raise InputError(f"step {step} is given twice", source=source,
                             field=f"key {shown(key)}")
        knowledge[step] = facts_from_json(value, source=source, step=step)
    return knowledge


def load_knowledge_json(path: str | Path) -> Knowledge:
    """Read and check a JSON knowledge file."""
    return knowledge_from_json_text(read_text(path), source=source_name(path))


def stated_propositions(knowledge: Mapping[int, Facts]) -> tuple[set[str], set[str]]:
    """The propositions that `knowledge` states to hold or not to hold at some step, and those it
    relates by implications or equivalences, written as formulas print them (``p()`` is ``p``)."""
    values: set[str] = set()
    related: set[str] = set()
    shared = getattr(knowledge, "shared", None) if isinstance(knowledge, SharedFacts) else None
    if shared is None:
        # Consecutive steps of a trace usually share one facts tuple: each tuple is read once,
        # the steps that repeat the one before them skipped by built-in functions alone.
        facts = knowledge.values()
        changes = compress(facts, map(is_not, facts, chain((None,), facts)))
        shared = list({id(item): item for item in changes}.values())
    for holds, does_not_hold, implications, equivalences in shared:
        values.update(holds, does_not_hold)
        for pair in (*implications, *equivalences):
            related.update(pair)
    return printed_texts(values), printed_texts(related)


def printed_texts(texts: set[str]) -> set[str]:
    """Proposition texts as formulas print them (``p()`` is ``p``)."""
    return {text[:-2] if text.endswith("()") else text for text in texts}


def _shape_problem(step: object, facts: object) -> tuple[str, str | None] | None:
    """What is wrong with one entry of a knowledge dictionary as `KnowledgeSequence` reads it:
    (message, field), or None."""
    if type(step) is not int or not 0 <= step <= MAX_STEP:
        return f"{STEP_EXPECTED}, got {describe(step)}", f"key {step!r}"
    if type(facts) is not tuple or len(facts) != 4:
        got = f"a tuple of {_items(len(facts))}" if type(facts) is tuple else describe(facts)
        return ("expected a tuple of 4 items (holds, does_not_hold, implications, "
                f"equivalences), got {got}"), None
    for index, items in enumerate(facts):
        if not isinstance(items, (list, tuple)):
            return f"expected a list, got {describe(items)}", FIELDS[index]
        for position, item in enumerate(items):
            field = f"{FIELDS[index]}[{position}]"
            if index < 2 and not isinstance(item, str):
                return f"expected a proposition text, got {describe(item)}", field
            if index >= 2 and (type(item) is not tuple or len(item) != 2
                               or not all(isinstance(text, str) for text in item)):
                return f"expected a pair (lhs, rhs) of proposition texts, got {item!r:.60}", field
    return None


def knowledge_shape_error(knowledge: Mapping[object, object], source: str | None,
                          refusal: Exception) -> InputError:
    """The error to report for knowledge that `KnowledgeSequence` refused with `refusal`: the step
    and field of the first entry of the wrong shape, in words of this package."""
    for step, facts in knowledge.items():
        problem = _shape_problem(step, facts)
        if problem is not None:
            message, field = problem
            at_step = step if type(step) is int and 0 <= step <= MAX_STEP else None
            return InputError(message, source=source, step=at_step, field=field)
    return InputError(f"the knowledge is refused: {refusal}", source=source)
